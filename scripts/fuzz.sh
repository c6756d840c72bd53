#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each one from its seed corpus.
#   scripts/fuzz.sh               a short, repeatable run of every target (as CI does)
#   scripts/fuzz.sh 3600 NAME     NAME (e.g. reverse_page) for an hour, keeping what it finds in fuzz/found/NAME
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

if [ $# -ge 2 ]; then
  mkdir -p "fuzz/found/$2"
  exec "build-fuzz/fuzz/fuzz_$2" -max_total_time="$1" -artifact_prefix="fuzz/found/$2/" "fuzz/found/$2" "fuzz/corpus/$2"
fi

# A fixed seed and run count: the same inputs every time, so a finding is never luck.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  mkdir -p "$work/$name"
  if ! "$target" -seed=1 -runs=5000 -artifact_prefix="$work/" "$work/$name" "fuzz/corpus/$name" >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log"
    echo "fuzz_$name found a fault" >&2
    exit 1
  fi
  echo "fuzz_$name: $(grep -Eo 'Done [0-9]+ runs' "$work/$name.log")"
done
