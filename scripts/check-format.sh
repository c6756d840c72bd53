#!/usr/bin/env bash
# Fails on the first C++ file that is not as .clang-format says; with --fix,
# formats them all instead. Run by CI before the build.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[ "${1:-}" = "--fix" ] && mode=(-i)
git ls-files -z '*.cpp' '*.h' '*.cpp.in' '*.h.in' | xargs -0 clang-format-16 "${mode[@]}"
