#!/usr/bin/env bash
# Searches per second and p99 latency of rubricon-directory on the demo
# directory, beside the same process answering a static text of the same
# size (/lastver.txt, set to that many bytes), at 16 and at 100 connections,
# and at 16 the same searches asked as the public result pages (the ratio
# pages/searches: rendering must cost little beside the search),
# with the ratio and the service's memory (VmHWM is the peak); and the cost
# of one search that finds nothing on one connection. Each figure is the
# median of RUBRICON_BENCH_RUNS runs (3). Loopback only. The load test that a
# release must pass, with no socket error and no non-2xx reply:
#   RUBRICON_BENCH_SECONDS=60 RUBRICON_BENCH_RUNS=1 bench/directory_wrk.sh
# RUBRICON_BENCH_THREADS sets the service's --threads (one per processor).
#
#   bench/directory_wrk.sh [sqlite|postgresql]
# sqlite (the default) serves a demo file; postgresql starts a PostgreSQL 15
# server of its own on 127.0.0.1 (as user postgres when run as root) unless
# RUBRICON_BENCH_PG_URI names a database to use. RUBRICON_BENCH_ENTRIES sets
# the size of the demo directory (250000).
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v wrk >/dev/null || missing+=(wrk)
command -v curl >/dev/null || missing+=(curl)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
[ -x build/apps/directory/rubricon-directory ] || scripts/build.sh >/dev/null

store=${1:-sqlite}
case "$store" in sqlite|postgresql) ;; *) echo "usage: $0 [sqlite|postgresql]" >&2; exit 2 ;; esac
service=build/apps/directory/rubricon-directory
work=$(mktemp -d)
server=""
pg_bin=/usr/lib/postgresql/15/bin
pg_data=""
as_postgres() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=postgres --regid=postgres --init-groups "$@"; else "$@"; fi; }
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  [ -n "$pg_data" ] && as_postgres "$pg_bin/pg_ctl" -D "$pg_data" -m fast -w stop >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

entries=${RUBRICON_BENCH_ENTRIES:-250000}
if [ "$store" = sqlite ]; then
  db=${RUBRICON_BENCH_DB:-$work/demo.sqlite}
  [ -f "$db" ] || "$service" demo --entries "$entries" --db "$db" >/dev/null
elif [ -n "${RUBRICON_BENCH_PG_URI:-}" ]; then
  db=$RUBRICON_BENCH_PG_URI
else
  pg_port=${RUBRICON_BENCH_PG_PORT:-18632}
  [ "$(id -u)" -eq 0 ] && chown postgres "$work"
  pg_data=$work/pg
  as_postgres "$pg_bin/initdb" -D "$pg_data" -A trust -U postgres -E UTF8 --locale=C -N >/dev/null
  printf "listen_addresses = '127.0.0.1'\nunix_socket_directories = ''\nport = %s\nshared_buffers = 256MB\n" \
    "$pg_port" >>"$pg_data/postgresql.conf"
  as_postgres "$pg_bin/pg_ctl" -D "$pg_data" -l "$work/pg.log" -w start >/dev/null
  db=postgresql://postgres@127.0.0.1:$pg_port/postgres
  echo "demo of $entries entries into PostgreSQL..."
  started=$SECONDS
  "$service" demo --entries "$entries" --db "$db" >/dev/null
  echo "demo: $((SECONDS - started)) s"
  # Fresh statistics and visibility map, as autovacuum would leave them.
  as_postgres "$pg_bin/vacuumdb" -h 127.0.0.1 -p "$pg_port" -U postgres -z postgres >/dev/null
fi
port=${RUBRICON_BENCH_PORT:-18631}
duration=${RUBRICON_BENCH_SECONDS:-10}
runs=${RUBRICON_BENCH_RUNS:-3}
threads=()
[ -n "${RUBRICON_BENCH_THREADS:-}" ] && threads=(--threads "$RUBRICON_BENCH_THREADS")

start() {
  "$service" serve --listen "127.0.0.1:$port" --db "$db" "${threads[@]}" "$@" >/dev/null &
  server=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/lastver.txt" && return
    sleep 0.1
  done
  echo "the service did not start" >&2
  exit 1
}

stop() {
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
}

# The searches: the typical generated mix; and the mean size of their replies, for the static text.
[ -x build/bench/search_mix ] || scripts/build.sh >/dev/null
build/bench/search_mix typical 100000 >"$work/mix"
export RUBRICON_BENCH_MIX=$work/mix
start
total=0
count=0
for target in $(head -1000 "$work/mix"); do
  size=$(curl -s "http://127.0.0.1:$port$target" | wc -c)
  total=$((total + size))
  count=$((count + 1))
done
mean=$((total / count))
stop

# One wrk run: "requests/s p99-in-ms socket-errors non-2xx".
measure() {
  local connections=$1
  shift
  wrk -t"$(( connections < 2 ? 1 : 2 ))" -c"$connections" -d"${duration}s" --latency "$@" | awk -f bench/wrk_summary.awk
}
# The median of a column of numbers.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

start --latest-version "$(head -c "$mean" /dev/zero | tr '\0' 'x')"
echo "store: $store, $entries entries; mean reply: $mean bytes; ${duration}s per run, median of $runs runs;" \
  "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
memory() { awk '/VmRSS|VmHWM/ {printf "%s %s kB  ", $1, $2} END {print ""}' "/proc/$server/status"; }
echo "service memory at start: $(memory)"
nothing="http://127.0.0.1:$port/api/api.php?s=1&cognome=Zzzzq&nome=&dove=Roma"
searches=(-s bench/directory_searches.lua "http://127.0.0.1:$port")
static=("http://127.0.0.1:$port/lastver.txt")
pages=(-s bench/directory_searches.lua "http://127.0.0.1:$port")
printf "%-34s %12s %10s %8s %8s\n" "what" "requests/s" "p99 ms" "errors" "non-2xx"
for connections in 16 100; do
  : >"$work/searches" && : >"$work/static" && : >"$work/pages"
  sides=(searches static)
  [ "$connections" -eq 16 ] && sides+=(pages)
  for _ in $(seq "$runs"); do
    measure "$connections" "${searches[@]}" >>"$work/searches"
    measure "$connections" "${static[@]}" >>"$work/static"
    [ "$connections" -eq 16 ] && RUBRICON_BENCH_AS=pages measure "$connections" "${pages[@]}" >>"$work/pages"
  done
  for side in "${sides[@]}"; do
    printf "%-34s %12s %10s %8s %8s\n" "$side, $connections connections" \
      "$(cut -d' ' -f1 "$work/$side" | median)" "$(cut -d' ' -f2 "$work/$side" | median)" \
      "$(cut -d' ' -f3 "$work/$side" | sort -g | tail -1)" "$(cut -d' ' -f4 "$work/$side" | sort -g | tail -1)"
  done
  echo "ratio searches/static at $connections connections: $(awk -v a="$(cut -d' ' -f1 "$work/searches" | median)" \
    -v b="$(cut -d' ' -f1 "$work/static" | median)" 'BEGIN {printf "%.3f", a / b}')  (errors, non-2xx: worst run)"
  [ "$connections" -eq 16 ] && echo "ratio pages/searches at 16 connections: $(awk \
    -v a="$(cut -d' ' -f1 "$work/pages" | median)" -v b="$(cut -d' ' -f1 "$work/searches" | median)" \
    'BEGIN {printf "%.3f", a / b}')  (the same searches as result pages; at least 0.8)"
  echo "service memory: $(memory)"
done
: >"$work/nothing" && : >"$work/static"
for _ in $(seq "$runs"); do
  measure 1 "$nothing" >>"$work/nothing"
  measure 1 "${static[@]}" >>"$work/static"
done
per_request() { awk -v r="$(cut -d' ' -f1 "$1" | median)" 'BEGIN {printf "%.0f", 1e6 / r}'; }
echo "one search that finds nothing, 1 connection: $(per_request "$work/nothing") us a request" \
  "(static text: $(per_request "$work/static") us)"
echo "service memory at the end: $(memory)"
