#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Rubricon.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh >/dev/null
exec build/apps/rubricon "$@"
