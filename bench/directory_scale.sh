#!/usr/bin/env bash
# How the directory service's cost grows with the directory: the demo built
# at 250,000 and at 2,500,000 entries (import speed), then searches/s and p99
# at 16 connections (wrk, bench/directory_searches.lua) on each, median of
# RUBRICON_BENCH_RUNS runs (3) of RUBRICON_BENCH_SECONDS (10), and the ratio
# of the large to the small. Loopback only.
#
#   bench/directory_scale.sh [FOLDER]
# The demo files are made once in FOLDER (a new temporary folder when not
# given) and reused by later runs; the large one takes minutes and ~1 GB.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
[ -x build/apps/directory/rubricon-directory ] || scripts/build.sh >/dev/null
service=build/apps/directory/rubricon-directory
folder=${1:-$(mktemp -d)}
mkdir -p "$folder"
port=${RUBRICON_BENCH_PORT:-18633}
duration=${RUBRICON_BENCH_SECONDS:-10}
runs=${RUBRICON_BENCH_RUNS:-3}
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; true; }
trap cleanup EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# "entries/s" of the demo made into FILE, or "-" when FILE was made earlier.
build_demo() {
  local entries=$1 file=$2
  if [ -f "$file" ]; then
    echo "-"
    return
  fi
  local started finished
  started=$(date +%s.%N)
  "$service" demo --entries "$entries" --db "$file" >/dev/null
  finished=$(date +%s.%N)
  awk -v n="$entries" -v a="$started" -v b="$finished" 'BEGIN {printf "%.0f", n / (b - a)}'
}

# "searches/s p99-ms" at 16 connections on FILE, medians of the runs.
serve_and_measure() {
  local file=$1
  "$service" serve --listen "127.0.0.1:$port" --db "$file" >/dev/null &
  server=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/lastver.txt" && break
    sleep 0.1
  done
  : >"$folder/runs"
  for _ in $(seq "$runs"); do
    wrk -t2 -c16 -d"${duration}s" --latency -s bench/directory_searches.lua "http://127.0.0.1:$port" |
      awk '/Requests\/sec/ {rate = $2}
           /^ +99%/ {v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v)
                     p99 = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v}
           END {printf "%s %.3f\n", rate, p99}' >>"$folder/runs"
  done
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
  echo "$(cut -d' ' -f1 "$folder/runs" | median) $(cut -d' ' -f2 "$folder/runs" | median)"
}

echo "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg); ${duration}s per run, median of $runs runs"
printf "%-12s %14s %12s %10s\n" "entries" "import/s" "searches/s" "p99 ms"
declare -A rate
for entries in 250000 2500000; do
  file=$folder/demo-$entries.sqlite
  imported=$(build_demo "$entries" "$file")
  read -r searches p99 < <(serve_and_measure "$file")
  rate[$entries]=$searches
  printf "%-12s %14s %12s %10s\n" "$entries" "$imported" "$searches" "$p99"
done
echo "searches/s at 2,500,000 beside 250,000: $(awk -v a="${rate[2500000]}" -v b="${rate[250000]}" 'BEGIN {printf "%.2f", a / b}')"
