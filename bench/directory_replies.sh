#!/usr/bin/env bash
# The replies of every search of bench/directory_searches.lua (and a few that
# read deeper or find nothing), as one text: two builds or two layouts must
# give the same bytes, which `cmp` of their outputs checks. Loopback only.
#
#   bench/directory_replies.sh PROGRAM DB OUT [PORT]
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 PROGRAM DB OUT [PORT]" >&2; exit 2; }
program=$(realpath "$1") db=$(realpath "$2") out=$(realpath -m "$3") port=${4:-18634}
cd "$(dirname "$0")/.."
"$program" serve --listen "127.0.0.1:$port" --db "$db" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/lastver.txt" && break
  sleep 0.1
done
targets=$(grep -o '"/api/[^"]*"' bench/directory_searches.lua | tr -d '"')
targets+="
/api/api.php?s=1&cognome=Zzzzq&nome=&dove=Roma
/api/api.php?s=1&cognome=M&nome=&dove=Lombardia
/api/api.php?s=1&cognome=Ma&nome=G&dove=Piemonte
/api/api.php?s=1&cognome=Rossi&nome=Mar&dove=Reggio+Emilia
/api/api.php?s=1&cognome=Bianchi&nome=&dove=RM
/api/api.php?s=2&dove=Lazio&indirizzo=Via&nc=7
/api/api.php?s=2&dove=Milano&indirizzo=Corso+B&nc=0"
for target in $targets; do
  echo "== $target"
  curl -s "http://127.0.0.1:$port$target"
  echo
done >"$out"
