#!/usr/bin/env bash
# Runs a command against a private Xvfb. The server picks a free display
# itself (-displayfd), so test runs side by side never race for one.
set -euo pipefail
folder=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
mkfifo "$folder/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>"$folder/log" &
server=$!
# The number comes once the server takes connections; nothing comes when it fails to start.
if ! read -r display <"$folder/display"; then
  cat "$folder/log" >&2
  exit 1
fi
set +e
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
status=$?
exit "$status"
