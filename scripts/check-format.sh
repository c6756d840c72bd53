#!/usr/bin/env bash
# Fails on the first C++ file that is not as .clang-format says (templates
# that CMake fills in are not C++ until then, so they are left out); with --fix,
# formats them all instead. Run by CI before the build.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[ "${1:-}" = "--fix" ] && mode=(-i)
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-16 "${mode[@]}"
