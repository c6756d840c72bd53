#!/usr/bin/env bash
# CPU time and peak memory of "rubricon-lookup numero" beside curl making the
# same two GETs (the update check, then the reverse page), for a 60 KB page
# over http and over https, and for a 100 MB page, where curl's output also
# goes through tr -d '\r\n' as the reader joins the lines. The pages come from
# servers on 127.0.0.1 started here, the https one with a certificate of an
# authority made here; both sides trust the system's authorities plus that
# one, from the same file. Both sides run in turn, RUNS times, and medians
# are printed.
#   bench/compare_fetch_with_curl.sh [BUILD_DIR]     (RUNS=7 by default)
set -euo pipefail
build="${1:-build}"
runs="${RUNS:-7}"
lookup="$build/apps/lookup/rubricon-lookup"
work="$(mktemp -d)"
servers=()
cleanup() {
  for server in "${servers[@]}"; do kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site/it/italy" "$work/temp"
# An empty published version is no news: the lookup goes straight on to the page.
: > "$work/site/lastver.txt"

# The https server's certificate, for localhost, from an authority of the run's own.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=Bench authority" -days 1 \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=localhost" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
echo "subjectAltName=DNS:localhost" > "$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 1 \
  -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
cat /etc/ssl/certs/ca-certificates.crt "$work/ca.pem" > "$work/authorities.pem"

# A port of the kernel's choosing, written to a file once the socket listens;
# with a certificate and key, the server speaks https.
serve() {
  python3 - "$work/site" "$@" <<'PY' &
import functools, http.server, os, ssl, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(sys.argv[2] + ".tmp", "w") as f: f.write(str(server.server_port))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
PY
  servers+=($!)
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
}
serve "$work/port"
serve "$work/tls-port" "$work/server.pem" "$work/server.key"

# Prints "user+system seconds" and "peak KiB" of one command and everything
# it started, to the microsecond (wait4 gives the whole tree's usage).
measure() {
  python3 -c '
import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
print("%.6f %d" % (usage.ru_utime + usage.ru_stime, usage.ru_maxrss))' "$@"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

row() {
  local label="$1" bytes="$2" with_tr="$3" service="$4"
  local update_url="$service/lastver.txt" page_url="$service/it/italy/Inverse.aspx?qPhone=051+1234567"
  "$build/bench/make_bench_page" page "$bytes" "$work/site/it/italy/Inverse.aspx"
  : > "$work/ours"; : > "$work/theirs"; : > "$work/peak"
  for _ in $(seq "$runs"); do
    measure env TEMP="$work/temp" RUBRICON_REVERSE_HOST="$service" RUBRICON_DIRECTORY_HOST="$service" \
      SSL_CERT_FILE="$work/authorities.pem" "$lookup" numero 051 1234567 > "$work/one"
    cut -d' ' -f1 "$work/one" >> "$work/ours"; cut -d' ' -f2 "$work/one" >> "$work/peak"
    if [ "$with_tr" = yes ]; then
      measure sh -c "curl -s '$update_url' > /dev/null && curl -s '$page_url' | tr -d '\r\n'" | cut -d' ' -f1 >> "$work/theirs"
    else
      measure curl -s --cacert "$work/authorities.pem" -o /dev/null "$update_url" -o /dev/null "$page_url" |
        cut -d' ' -f1 >> "$work/theirs"
    fi
  done
  local ours theirs peak
  ours=$(median < "$work/ours"); theirs=$(median < "$work/theirs"); peak=$(median < "$work/peak")
  awk -v l="$label" -v o="$ours" -v t="$theirs" -v p="$peak" -v b="$bytes" 'BEGIN {
    printf "%-34s rubricon-lookup %.3f s  curl %.3f s  ratio %.2fx  peak %.1f MiB (page %.1f MiB)\n",
           l, o, t, (t > 0 ? o / t : 0), p / 1024, b / 1048576 }'
}

plain="http://127.0.0.1:$(cat "$work/port")"
secure="https://localhost:$(cat "$work/tls-port")"
echo "CPU time (user+system), medians of $runs runs:"
row "60 KB page, beside curl:" $((60 * 1024)) no "$plain"
row "60 KB page over https, beside curl:" $((60 * 1024)) no "$secure"
row "100 MB page, beside curl | tr:" $((100 << 20)) yes "$plain"
