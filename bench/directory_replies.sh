#!/usr/bin/env bash
# The replies of every search of both generated mixes (bench/search_mix,
# 100,000 typical and 100,000 heavy searches), and of a few that read deeper
# or find nothing, as one text: two builds or two layouts must give the same
# bytes, which `cmp` of their outputs checks. The replies are the service's
# router's own, without sockets.
#
#   bench/directory_replies.sh BUILD DB OUT
# BUILD is a build folder holding bench/search_mix and bench/search_instructions;
# DB is a SQLite file or a postgresql:// URI, so that the two stores can be compared.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BUILD DB OUT" >&2; exit 2; }
build=$(realpath "$1") out=$(realpath -m "$3")
case "$2" in
  postgresql://* | postgres://*) db=$2 ;;
  *) db=$(realpath "$2") ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  "$build/bench/search_mix" typical 100000
  "$build/bench/search_mix" heavy 100000
  cat <<'TARGETS'
/api/api.php?s=1&cognome=Zzzzq&nome=&dove=Roma
/api/api.php?s=1&cognome=M&nome=&dove=Lombardia
/api/api.php?s=1&cognome=Ma&nome=G&dove=Piemonte
/api/api.php?s=1&cognome=Rossi&nome=Mar&dove=Reggio+Emilia
/api/api.php?s=1&cognome=Bianchi&nome=&dove=RM
/api/api.php?s=1&cognome=De+Luca&nome=&dove=TO
/api/api.php?s=1&cognome=DAmico&nome=&dove=Napoli
/api/api.php?s=2&dove=Lazio&indirizzo=Via&nc=7
/api/api.php?s=2&dove=Milano&indirizzo=Corso+B&nc=0
TARGETS
} >"$work/targets"
"$build/bench/search_instructions" "$db" "$work/targets" "$(wc -l <"$work/targets")" replies >"$out" 2>/dev/null
