#!/usr/bin/env bash
# Runs a command under openbox on the X server that DISPLAY names, so that
# windows are framed, stacked and focused as on a user's desktop. The command
# waits for the window manager itself.
set -euo pipefail
folder=$(mktemp -d)
manager=""
trap '[ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null; rm -rf "$folder"' EXIT
# Its own settings folders, so a developer's openbox setup does not change what the tests see.
XDG_CONFIG_HOME="$folder" openbox --sm-disable --config-file "$(dirname "$0")/openbox-rc.xml" 2>"$folder/log" &
manager=$!
set +e
"$@"
status=$?
[ "$status" -eq 0 ] || cat "$folder/log" >&2
exit "$status"
