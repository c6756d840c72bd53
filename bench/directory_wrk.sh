#!/usr/bin/env bash
# Searches per second and p99 latency of rubricon-directory on the demo
# directory, beside the same process answering a static text of the same
# size (/lastver.txt, set to that many bytes), with the service's memory
# (VmHWM is the peak). Loopback only. The load test that a release must pass:
#   RUBRICON_BENCH_SECONDS=60 RUBRICON_BENCH_CONNECTIONS=100 bench/directory_wrk.sh
# with no socket error and no non-2xx reply.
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
[ -x build/apps/rubricon-directory ] || scripts/build.sh >/dev/null

service=build/apps/rubricon-directory
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

db=${RUBRICON_BENCH_DB:-$work/demo.sqlite}
[ -f "$db" ] || "$service" demo --db "$db" >/dev/null
port=${RUBRICON_BENCH_PORT:-18631}
duration=${RUBRICON_BENCH_SECONDS:-10}
connections=${RUBRICON_BENCH_CONNECTIONS:-16}

start() {
  "$service" serve --listen "127.0.0.1:$port" --db "$db" "$@" >/dev/null &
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

# The mean size of the replies the searches get, for the static text.
start
total=0
count=0
for target in $(grep -o '"/api/[^"]*"' bench/directory_searches.lua | tr -d '"'); do
  size=$(curl -s "http://127.0.0.1:$port$target" | wc -c)
  total=$((total + size))
  count=$((count + 1))
done
mean=$((total / count))
stop

start --latest-version "$(head -c "$mean" /dev/zero | tr '\0' 'x')"
echo "mean reply: $mean bytes, ${duration}s per run, 2 wrk threads (1 for one connection)"
memory() { awk '/VmRSS|VmHWM/ {printf "%s %s kB  ", $1, $2} END {print ""}' "/proc/$server/status"; }
echo "service memory at start: $(memory)"
for connections in 1 $connections; do
  echo "== $connections connection(s): searches (bench/directory_searches.lua)"
  wrk -t"$(( connections < 2 ? 1 : 2 ))" -c"$connections" -d"${duration}s" --latency -s bench/directory_searches.lua "http://127.0.0.1:$port" |
    grep -E "requests in|Requests/sec|Thread Stats|Latency +[0-9]|99%|Non-2xx|Socket errors"
  echo "service memory: $(memory)"
  echo "== $connections connection(s): static text of the same size (/lastver.txt)"
  wrk -t"$(( connections < 2 ? 1 : 2 ))" -c"$connections" -d"${duration}s" --latency "http://127.0.0.1:$port/lastver.txt" |
    grep -E "Requests/sec|99%|Non-2xx|Socket errors"
done
