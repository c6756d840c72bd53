#!/usr/bin/env bash
# Numbers per second of "rubricon-lookup numeri" beside one "rubricon-lookup
# numero" process per number, on the same numbers of the demo directory,
# served here by rubricon-directory on 127.0.0.1.
# Usage: bench/numbers_per_second.sh [BUILD_DIR] [COUNT]
#   the demo database is $RUBRICON_DEMO_DB, else the one ./run.sh made.
set -euo pipefail
build="${1:-build}"
count="${2:-1000}"
lookup="$build/apps/lookup/rubricon-lookup"
directory="$build/apps/directory/rubricon-directory"
database="${RUBRICON_DEMO_DB:-${XDG_DATA_HOME:-$HOME/.local/share}/rubricon/directory.sqlite}"
[ -f "$database" ] || { echo "no demo directory at $database: run ./run.sh first" >&2; exit 1; }

folder="$(mktemp -d)"
"$directory" serve --listen 127.0.0.1:0 --db "$database" > "$folder/serve.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 100); do
  grep -q "in ascolto su" "$folder/serve.log" 2>/dev/null && break
  sleep 0.1
done
host="$(sed -n 's/.*in ascolto su \([0-9.]*:[0-9]*\).*/\1/p' "$folder/serve.log")"
[ -n "$host" ] || { cat "$folder/serve.log" >&2; exit 1; }
export RUBRICON_REVERSE_HOST="$host" RUBRICON_DIRECTORY_HOST="$host"

# Listed numbers (every demo prefix is a real district or operator code),
# written as callers write them.
python3 - "$database" "$count" > "$folder/numbers.txt" <<'PY'
import sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
rows = db.execute(
    "select prefix, number from entries where reverse_consent = 1 order by id limit ?", (int(sys.argv[2]),))
for prefix, number in rows:
    print(f"+39 {prefix} {number}")
PY
numbers=$(wc -l < "$folder/numbers.txt")

start=$(date +%s%N)
"$lookup" numeri < "$folder/numbers.txt" > "$folder/numeri.out"
numeri_ns=$(( $(date +%s%N) - start ))

start=$(date +%s%N)
while IFS= read -r number; do
  "$lookup" numero "$number" > /dev/null || true
done < "$folder/numbers.txt"
numero_ns=$(( $(date +%s%N) - start ))

found=$(awk -F'\t' '$2 != ""' "$folder/numeri.out" | wc -l)
python3 - "$numbers" "$found" "$numeri_ns" "$numero_ns" <<'PY'
import sys
numbers, found, numeri_ns, numero_ns = map(int, sys.argv[1:])
numeri = numbers / (numeri_ns / 1e9)
numero = numbers / (numero_ns / 1e9)
print(f"{numbers} numbers ({found} found by numeri)")
print(f"numeri, one process:           {numeri:10.1f} numbers/s")
print(f"numero, one process per number: {numero:10.1f} numbers/s")
print(f"ratio numeri / numero:          {numeri / numero:10.1f}")
PY
