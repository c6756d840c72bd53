#!/usr/bin/env bash
# Installs what is missing, builds the three programs, makes the demo directory when
# there is none, and starts Rubricon against rubricon-directory on this
# machine; the service stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
echo "Compilazione dei programmi (la prima volta richiede alcuni minuti)..."
scripts/build.sh

directory=build/apps/directory/rubricon-directory
port=${RUBRICON_DEMO_PORT:-8631}
data_home=${XDG_DATA_HOME:-}
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
database="$data_home/rubricon/directory.sqlite"

if [ ! -f "$database" ]; then
  echo "Creazione del database dimostrativo in $database (una volta sola)..."
  "$directory" demo --db "$database"
fi

started=$(mktemp)
"$directory" serve --listen "127.0.0.1:$port" --db "$database" >"$started" &
service=$!
trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null || true; rm -f "$started"' EXIT

# The service says so once it listens; it ends at once when it cannot (busy port).
until grep -q "in ascolto" "$started"; do
  kill -0 "$service" 2>/dev/null || { echo "rubricon-directory non si avvia." >&2; exit 1; }
  sleep 0.1
done

RUBRICON_DIRECTORY_HOST="127.0.0.1:$port" RUBRICON_REVERSE_HOST="127.0.0.1:$port" build/apps/rubricon/rubricon "$@"
