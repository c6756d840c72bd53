#!/usr/bin/env bash
# Instructions per directory search, counted by callgrind around each answer
# of the service's router (no sockets): median, 90th percentile and mean over
# the first COUNT searches of each generated mix (typical and heavy).
#
#   bench/search_instructions.sh DB [COUNT]
# Prints "MIX median p90 mean" lines. Needs valgrind and a built tree.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 DB [COUNT]" >&2; exit 2; }
db=$(realpath "$1") count=${2:-2000}
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for mix in typical heavy; do
  build/bench/search_mix "$mix" 100000 >"$work/$mix.txt"
  mkdir "$work/$mix"
  valgrind --tool=callgrind --collect-atstart=no --dump-instr=no --compress-strings=no \
    --callgrind-out-file="$work/$mix/out.%p" build/bench/search_instructions "$db" "$work/$mix.txt" "$count" \
    2>"$work/$mix.log"
  # One dump per search; the last file is the run's remainder, outside every search.
  find "$work/$mix" -name 'out.*.*' -exec awk '/^summary:/ {print $2}' {} + | sort -g >"$work/$mix.counts"
  awk -v mix="$mix" '{v[NR] = $1; sum += $1}
    END {printf "%s searches %d: median %d, p90 %d, mean %d instructions\n", mix, NR, v[int((NR + 1) / 2)],
         v[int(NR * 0.9)], sum / NR}' "$work/$mix.counts"
done
