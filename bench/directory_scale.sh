#!/usr/bin/env bash
# How the directory service's cost grows with the directory, on both stores,
# each figure beside its yardstick measured in the same run:
#  - demo --entries N and import of its entries as a CSV in entries/s,
#    beside loading as many rows into a plain table with no index in one
#    transaction (SQLite) or with \copy (PostgreSQL);
#  - searches/s and p99 of the two generated mixes (bench/search_mix: 100,000
#    distinct typical searches, and as many heavy ones) at 16 and at 100
#    connections, each beside the same process serving a static text of its
#    mix's mean reply size (/lastver.txt), wrk runs of the two sides alternating;
#  - instructions per search of each mix (SQLite, bench/search_instructions.sh);
#  - the larger directories' searches/s beside the smallest's; peak memory of
#    demo and import, file size per entry and serving memory (VmHWM);
#  - PostgreSQL: the database's size beside its entries table's; the typical
#    mix at 16 connections served from a streaming replica (pg_basebackup -R)
#    beside the same from the primary, runs alternating; whether both stores
#    give the same replies to both whole mixes (bench/directory_replies.sh);
#    how long an entry removed on the primary stays on the replica's service.
# Medians of RUBRICON_BENCH_RUNS runs (3) of RUBRICON_BENCH_SECONDS (10);
# "errors" and "non-2xx" are the worst run's. Loopback only.
#
#   bench/directory_scale.sh [FOLDER]
# RUBRICON_BENCH_SIZES lists the sizes (250000 2500000); RUBRICON_BENCH_NATIONAL=1
# adds 20000000 (hours and ~15 GB). RUBRICON_BENCH_STORES lists the stores
# (sqlite postgresql). FOLDER (a new temporary one when not given) keeps the
# SQLite files, reused by later runs: their load is then not measured again.
# PostgreSQL listens on RUBRICON_BENCH_PG_PORT (18632), its replica on
# RUBRICON_BENCH_PG_REPLICA_PORT (18634).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in wrk curl sqlite3 iconv; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install $tool)" >&2; exit 1; }
done
for built in apps/directory/rubricon-directory bench/search_mix bench/search_instructions; do
  [ -x "build/$built" ] || { scripts/build.sh >/dev/null; break; }
done
service=$PWD/build/apps/directory/rubricon-directory
folder=$(realpath -m "${1:-$(mktemp -d)}")
mkdir -p "$folder"
port=${RUBRICON_BENCH_PORT:-18633}
duration=${RUBRICON_BENCH_SECONDS:-10}
runs=${RUBRICON_BENCH_RUNS:-3}
read -r -a sizes <<<"${RUBRICON_BENCH_SIZES:-250000 2500000}"
[ "${RUBRICON_BENCH_NATIONAL:-0}" = 1 ] && sizes+=(20000000)
read -r -a stores <<<"${RUBRICON_BENCH_STORES:-sqlite postgresql}"
pg_bin=/usr/lib/postgresql/15/bin
pg_port=${RUBRICON_BENCH_PG_PORT:-18632}
replica_pg_port=${RUBRICON_BENCH_PG_REPLICA_PORT:-18634}
# Clear of the PostgreSQL ports next to the service's own.
replica_port=$((port + 2))
pg_data=""
replica_data=""
server=""
replica_server=""
as_postgres() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=postgres --regid=postgres --init-groups "$@"; else "$@"; fi; }
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  [ -n "$replica_server" ] && kill "$replica_server" 2>/dev/null && wait "$replica_server" 2>/dev/null
  [ -n "$replica_data" ] && as_postgres "$pg_bin/pg_ctl" -D "$replica_data" -m fast -w stop >/dev/null
  [ -n "$pg_data" ] && as_postgres "$pg_bin/pg_ctl" -D "$pg_data" -m fast -w stop >/dev/null
  # The servers' data is of no use to a later run, which starts its own; their logs stay beside it.
  [ -n "$pg_data" ] && rm -rf "$pg_data" "$replica_data"
  true
}
trap cleanup EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.3f", a / b}'; }
# Seconds that "$@" takes.
seconds() {
  local started
  started=$(date +%s.%N)
  "$@" >/dev/null
  awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f", b - a}'
}
per_second() { awk -v n="$1" -v s="$2" 'BEGIN {printf "%.0f", n / s}'; }
# Runs "$@" with its output thrown away; prints "seconds peak-memory-kB".
seconds_and_peak() {
  /usr/bin/time -f "%e %M" -o "$folder/time" "$@" >/dev/null
  cat "$folder/time"
}

for mix in typical heavy; do
  build/bench/search_mix "$mix" 100000 >"$folder/$mix.mix"
done

# N rows as wide as an entry, in a plain table with no index, in one transaction.
plain_sqlite_load() {
  rm -f "$folder/plain.sqlite"
  sqlite3 "$folder/plain.sqlite" "CREATE TABLE plain(surname, given_name, street, house_number, house_value, cap,
      town, province, region, prefix, number, phone, reverse_consent, sort_key);
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
    INSERT INTO plain SELECT 'Cognome' || (i % 9973), 'Nome' || (i % 997), 'Via Giuseppe Garibaldi ' || (i % 311),
      i % 200, i % 200, '00' || (100 + i % 899), 'Comune ' || (i % 7919), 'RM', 'Regione ' || (i % 20),
      '06', 1000000 + i, '06' || (1000000 + i), i % 2, 'cognome' || (i % 9973) || ' nome' || (i % 997) FROM n;
    COMMIT;"
}

# The demo directory's entries as an import file.
export_csv() {
  sqlite3 -csv "$1" "SELECT surname, given_name, street, house_number, cap, town, province, region, prefix,
      number, CASE reverse_consent WHEN 1 THEN 'si' ELSE 'no' END FROM entries ORDER BY phone" |
    { echo "cognome,nome,indirizzo,civico,cap,comune,provincia,regione,prefisso,numero,consenso_inversa"; cat; } >"$2"
}

start_postgres() {
  [ -n "$pg_data" ] && return
  pg_data=$(mktemp -d)/pg
  [ "$(id -u)" -eq 0 ] && chown postgres "$(dirname "$pg_data")" && chmod 755 "$folder"
  as_postgres "$pg_bin/initdb" -D "$pg_data" -A trust -U postgres -E UTF8 --locale=C -N >/dev/null
  printf "listen_addresses = '127.0.0.1'\nunix_socket_directories = ''\nport = %s\nshared_buffers = 256MB\n" \
    "$pg_port" >>"$pg_data/postgresql.conf"
  as_postgres "$pg_bin/pg_ctl" -D "$pg_data" -l "$pg_data.log" -w start >/dev/null
}
# Without the notices of DROP ... IF EXISTS among the figures.
psql_on() { PGOPTIONS=--client-min-messages=warning "$pg_bin/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -U postgres "$@"; }
psql_run() { psql_on -p "$pg_port" "$@"; }
replica_psql() { psql_on -p "$replica_pg_port" "$@"; }

start_replica() {
  [ -n "$replica_data" ] && return
  replica_data=$(dirname "$pg_data")/replica
  # The slot keeps the WAL that a replica slowed by a large load has yet to replay.
  as_postgres "$pg_bin/pg_basebackup" -D "$replica_data" -h 127.0.0.1 -p "$pg_port" -U postgres -R -X stream \
    -C -S bench_replica -c fast
  printf "port = %s\nhot_standby = on\n" "$replica_pg_port" >>"$replica_data/postgresql.conf"
  as_postgres "$pg_bin/pg_ctl" -D "$replica_data" -l "$replica_data.log" -w start >/dev/null
}
# Waits until the replica has replayed everything the primary wrote so far.
replica_caught_up() {
  local written
  written=$(psql_run -d postgres -At -c "SELECT pg_current_wal_lsn()")
  for _ in $(seq 3000); do
    [ "$(replica_psql -d postgres -At -c "SELECT pg_last_wal_replay_lsn() >= '$written'")" = t ] && return
    sleep 0.1
  done
  echo "the replica did not catch up with the primary" >&2
  exit 1
}

wait_for_service() {
  for _ in $(seq 300); do
    curl -s -o /dev/null "http://127.0.0.1:$1/lastver.txt" && return
    sleep 0.1
  done
  echo "the service did not start" >&2
  exit 1
}
start_service() {
  "$service" serve --listen "127.0.0.1:$port" --db "$1" "${@:2}" >/dev/null 2>>"$folder/service.log" &
  server=$!
  wait_for_service "$port"
}
stop_service() {
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
}
start_replica_service() {
  "$service" serve --listen "127.0.0.1:$replica_port" --db "$1" >/dev/null 2>>"$folder/replica-service.log" &
  replica_server=$!
  wait_for_service "$replica_port"
}
stop_replica_service() {
  kill "$replica_server"
  wait "$replica_server" 2>/dev/null || true
  replica_server=""
}

# One wrk run: "requests/s p99-ms socket-errors non-2xx".
measure() {
  local connections=$1
  shift
  wrk -t2 -c"$connections" -d"${duration}s" --latency "$@" | awk -f bench/wrk_summary.awk
}

# The mean size of the replies to the first 1,000 searches of MIX on DB, for the static text.
mean_reply() {
  start_service "$1"
  local total=0 count=0
  for target in $(head -1000 "$folder/$2.mix"); do
    total=$((total + $(curl -s "http://127.0.0.1:$port$target" | wc -c)))
    count=$((count + 1))
  done
  stop_service
  echo $((total / count))
}

# Searches of MIX and static text on DB at 16 and 100 connections; prints one line:
# "s16 static16 p99s16 p99static16 s100 static100 p99s100 p99static100 errors non2xx hwm-kB".
serve_and_measure() {
  local db=$1 mean=$2
  export RUBRICON_BENCH_MIX=$folder/$3.mix
  start_service "$db" --latest-version "$(head -c "$mean" /dev/zero | tr '\0' 'x')"
  local line=""
  for connections in 16 100; do
    : >"$folder/searches" && : >"$folder/static"
    for _ in $(seq "$runs"); do
      measure "$connections" -s bench/directory_searches.lua "http://127.0.0.1:$port" >>"$folder/searches"
      measure "$connections" "http://127.0.0.1:$port/lastver.txt" >>"$folder/static"
    done
    line+="$(cut -d' ' -f1 "$folder/searches" | median) $(cut -d' ' -f1 "$folder/static" | median) "
    line+="$(cut -d' ' -f2 "$folder/searches" | median) $(cut -d' ' -f2 "$folder/static" | median) "
    [ "$connections" = 100 ] && line+="$(cut -d' ' -f3 "$folder/searches" | sort -g | tail -1) "
    [ "$connections" = 100 ] && line+="$(cut -d' ' -f4 "$folder/searches" | sort -g | tail -1) "
  done
  line+=$(awk '/VmHWM/ {print $2}' "/proc/$server/status")
  stop_service
  echo "$line"
}

# The typical mix at 16 connections from the primary's database DB and from the replica's
# REPLICA_DB, wrk runs of the two sides alternating; leaves the replica's service running.
replica_beside_primary() {
  export RUBRICON_BENCH_MIX=$folder/typical.mix
  start_service "$1"
  start_replica_service "$2"
  : >"$folder/primary" && : >"$folder/replica"
  for _ in $(seq "$runs"); do
    measure 16 -s bench/directory_searches.lua "http://127.0.0.1:$port" >>"$folder/primary"
    measure 16 -s bench/directory_searches.lua "http://127.0.0.1:$replica_port" >>"$folder/replica"
  done
  stop_service
  local primary replica
  primary=$(cut -d' ' -f1 "$folder/primary" | median)
  replica=$(cut -d' ' -f1 "$folder/replica" | median)
  echo "replica, typical mix at 16 connections: searches $replica/s, primary $primary/s"
  echo "  replica searches/s beside primary: $(ratio "$replica" "$primary") (target >= 0.9)"
}

# The replies of both whole mixes from the SQLite file and from the PostgreSQL database, byte for byte.
same_replies() {
  bench/directory_replies.sh build "$1" "$folder/replies-sqlite.txt"
  bench/directory_replies.sh build "$2" "$folder/replies-postgresql.txt"
  if cmp -s "$folder/replies-sqlite.txt" "$folder/replies-postgresql.txt"; then
    echo "replies: the same bytes on both stores ($(grep -c '^== /' "$folder/replies-sqlite.txt") searches)"
    rm -f "$folder/replies-sqlite.txt" "$folder/replies-postgresql.txt"
  else
    # cmp names the first differing byte and line, or the line after which one file ends.
    echo "replies: DIFFER (target: the same): $(cmp "$folder/replies-sqlite.txt" "$folder/replies-postgresql.txt" 2>&1)"
  fi
}

# What the replica's service answers the reverse lookup of PHONE: "found" (200 with NAME,
# Windows-1252, in it), "gone" (200 without) or the status.
reverse_lookup() {
  local status
  status=$(curl -s -o "$folder/reverse" -w '%{http_code}' \
    "http://127.0.0.1:$replica_port/it/italy/Inverse.aspx?qPhone=$1" || true)
  if [ "$status" != 200 ]; then
    echo "$status"
  elif LC_ALL=C grep -qaF -- "$2" "$folder/reverse"; then
    echo found
  else
    echo gone
  fi
}

# An entry that the reverse lookup finds is removed through the primary's database DB (named
# DATABASE); how soon the replica's service stops finding it.
erasure_on_replica() {
  local phone surname name started elapsed
  IFS=$'\t' read -r phone surname < <(psql_run -d "$2" -At -F $'\t' \
    -c "SELECT prefix || number, surname FROM entries WHERE reverse_consent LIMIT 1")
  name=$(iconv -f UTF-8 -t CP1252 <<<"$surname")
  if [ "$(reverse_lookup "$phone" "$name")" != found ]; then
    echo "erasure: the replica's service does not find $phone by the reverse lookup (target: found before removal)"
    return
  fi
  started=$(date +%s%N)
  "$service" remove "$phone" --db "$1" >/dev/null
  # Half a minute is far beyond the target: the entry is not going to go.
  until [ "$(reverse_lookup "$phone" "$name")" = gone ]; do
    if [ $(($(date +%s%N) - started)) -gt 30000000000 ]; then
      echo "erasure: still on the replica after 30000 ms (target <= 1000)"
      return
    fi
  done
  elapsed=$((($(date +%s%N) - started) / 1000000))
  echo "erasure: gone from the replica after $elapsed ms (target <= 1000)"
}

echo "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg); ${duration}s per run, median of $runs runs"
declare -A searches
declare -A means
for entries in "${sizes[@]}"; do
  for store in "${stores[@]}"; do
    echo "== $store, $entries entries"
    if [ "$store" = sqlite ]; then
      db=$folder/demo-$entries.sqlite
      if [ ! -f "$db" ]; then
        read -r demo demo_peak < <(seconds_and_peak "$service" demo --entries "$entries" --db "$db")
        plain=$(seconds plain_sqlite_load "$entries")
        echo "demo:   $(per_second "$entries" "$demo") entries/s, plain load $(per_second "$entries" "$plain") rows/s:" \
          "$(ratio "$plain" "$demo") (target >= 0.25); $demo s; peak memory $((demo_peak / 1024)) MB (target <= 512)"
        echo "file:   $(du -m "$db" | cut -f1) MB, $(( $(stat -c %s "$db") / entries )) B an entry (target <= 400)"
        export_csv "$db" "$folder/import.csv"
        rm -f "$folder/import.sqlite"
        read -r import import_peak < <(seconds_and_peak "$service" import "$folder/import.csv" --db "$folder/import.sqlite")
        echo "import: $(per_second "$entries" "$import") entries/s, plain load $(per_second "$entries" "$plain") rows/s:" \
          "$(ratio "$plain" "$import") (target >= 0.25); $import s; peak memory $((import_peak / 1024)) MB (target <= 512)"
        rm -f "$folder/import.sqlite" "$folder/import.csv" "$folder/plain.sqlite"
      fi
      if command -v valgrind >/dev/null; then
        bench/search_instructions.sh "$db" "${RUBRICON_BENCH_COUNTED:-2000}" |
          sed -e 's/^typical.*/& (target: median <= 100000)/' -e 's/^heavy.*/& (target: median <= 250000)/'
      fi
    else
      start_postgres
      psql_run -d postgres -c "DROP DATABASE IF EXISTS demo_$entries" -c "CREATE DATABASE demo_$entries"
      db=postgresql://postgres@127.0.0.1:$pg_port/demo_$entries
      demo=$(seconds "$service" demo --entries "$entries" --db "$db")
      sqlite_demo=$folder/demo-$entries.sqlite
      if [ -f "$sqlite_demo" ]; then
        export_csv "$sqlite_demo" "$folder/plain.csv"
        psql_run -d "demo_$entries" -c "CREATE TABLE plain(surname text, given_name text, street text,
          house_number text, cap text, town text, province text, region text, prefix text, number text, consent text)"
        plain=$(seconds psql_run -d "demo_$entries" -c "\\copy plain FROM '$folder/plain.csv' WITH (FORMAT csv, HEADER)")
        psql_run -d "demo_$entries" -c "DROP TABLE plain"
        echo "demo:   $(per_second "$entries" "$demo") entries/s, \\copy $(per_second "$entries" "$plain") rows/s:" \
          "$(ratio "$plain" "$demo") (target >= 0.25); $demo s"
        psql_run -d postgres -c "DROP DATABASE IF EXISTS import_$entries" -c "CREATE DATABASE import_$entries"
        import=$(seconds "$service" import "$folder/plain.csv" --db "postgresql://postgres@127.0.0.1:$pg_port/import_$entries")
        psql_run -d postgres -c "DROP DATABASE import_$entries"
        rm -f "$folder/plain.csv"
        echo "import: $(per_second "$entries" "$import") entries/s, \\copy $(per_second "$entries" "$plain") rows/s:" \
          "$(ratio "$plain" "$import") (target >= 0.25); $import s"
      else
        echo "demo:   $(per_second "$entries" "$demo") entries/s ($demo s)"
      fi
      # Fresh statistics and visibility map, as autovacuum would leave them.
      as_postgres "$pg_bin/vacuumdb" -h 127.0.0.1 -p "$pg_port" -U postgres -z "demo_$entries" >/dev/null
      read -r database_bytes heap_bytes < <(psql_run -d "demo_$entries" -At -F ' ' \
        -c "SELECT pg_database_size(current_database()), pg_relation_size('entries')")
      echo "size:   database $((database_bytes / 1048576)) MB, entries table $((heap_bytes / 1048576)) MB:" \
        "$(ratio "$database_bytes" "$heap_bytes") (target <= 3)"
    fi
    for mix in typical heavy; do
      # Every size and store is measured beside the static text of the first one's replies.
      [ -n "${means[$mix]:-}" ] || means[$mix]=$(mean_reply "$db" "$mix")
      read -r s16 t16 ps16 pt16 s100 t100 ps100 pt100 errors non2xx hwm < <(serve_and_measure "$db" "${means[$mix]}" "$mix")
      searches[$store-$entries-$mix]=$s16
      echo "$mix mix, mean reply ${means[$mix]} B"
      echo "  16 connections:  searches $s16/s, static text $t16/s: $(ratio "$s16" "$t16")" \
        "(target >= $([ "$mix" = typical ] && echo 0.5 || echo 0.25)); p99 $ps16 ms (static $pt16 ms)"
      echo "  100 connections: searches $s100/s, static text $t100/s; p99 $ps100 ms beside $pt100 ms:" \
        "$(ratio "$ps100" "$pt100") (target <= 2); socket errors $errors, non-2xx $non2xx (target 0, 0)"
      echo "  serving memory (VmHWM): $((hwm / 1024)) MB"
      smallest=${sizes[0]}
      if [ "$entries" != "$smallest" ]; then
        echo "  searches/s beside $smallest entries: $(ratio "$s16" "${searches[$store-$smallest-$mix]}")" \
          "(target >= $([ "$entries" = 20000000 ] && echo 0.5 || echo 0.7))"
      fi
      if [ "$store" = postgresql ] && [ -n "${searches[sqlite-$entries-$mix]:-}" ]; then
        echo "  PostgreSQL searches/s beside SQLite: $(ratio "$s16" "${searches[sqlite-$entries-$mix]}") (target >= 0.5)"
      fi
    done
    if [ "$store" = postgresql ]; then
      start_replica
      replica_caught_up
      replica_beside_primary "$db" "postgresql://postgres@127.0.0.1:$replica_pg_port/demo_$entries"
      if [ -f "$sqlite_demo" ]; then
        same_replies "$sqlite_demo" "$db"
      fi
      # Last: the removal changes the PostgreSQL side.
      erasure_on_replica "$db" "demo_$entries"
      stop_replica_service
    fi
  done
done
