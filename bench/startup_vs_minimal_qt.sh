#!/usr/bin/env bash
# Time from start until the first window is mapped, under a real X server
# (Xvfb) of its own, for rubricon beside a minimal Qt Widgets program that
# shows one 640x480 label. first_map waits for the X server's MapNotify.
# The minimal program runs twice: as it is, and with its text measured before
# it is shown, which moves the loading of the fonts before the map, as every
# window laid out by its texts has it. The programs run in turn, RUNS times;
# medians and the ratios are printed.
#   bench/startup_vs_minimal_qt.sh [BUILD_DIR]     (RUNS=15 by default)
set -euo pipefail
build="${1:-build}"
runs="${RUNS:-15}"
work="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it takes clients;
# -noreset keeps it from restarting, and refusing clients, as each program ends.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb
# Private settings and temporary folders, so no run sees another's.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" TEMP="$work/temp"
mkdir -p "$work/temp"

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# One run of each first, so all start with their libraries in the page cache.
minimal="$build/bench/minimal_qt_window"
"$build/bench/first_map" "$minimal" > /dev/null
"$build/bench/first_map" "$minimal" --measure-text > /dev/null
"$build/bench/first_map" "$build/apps/rubricon/rubricon" > /dev/null
for _ in $(seq "$runs"); do
  "$build/bench/first_map" "$minimal" >> "$work/minimal"
  "$build/bench/first_map" "$minimal" --measure-text >> "$work/measured"
  "$build/bench/first_map" "$build/apps/rubricon/rubricon" >> "$work/rubricon"
done
awk -v r="$(median < "$work/rubricon")" -v m="$(median < "$work/minimal")" -v t="$(median < "$work/measured")" -v n="$runs" 'BEGIN {
  printf "first window mapped, medians of %d runs:\n", n
  printf "  rubricon                                   %6.1f ms\n", r
  printf "  minimal Qt program                         %6.1f ms   ratio %.2fx\n", m, r / m
  printf "  minimal Qt program, text measured first    %6.1f ms   ratio %.2fx\n", t, r / t }'
