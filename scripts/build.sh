#!/usr/bin/env bash
# Builds the three programs, and what they link, into build/; Ninja shows
# its progress. A first configure leaves out the tests and benchmarks, whose
# packages running does not need; test.sh turns them on.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default -DRUBRICON_BUILD_TESTS=OFF -DRUBRICON_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build build --target rubricon rubricon-lookup rubricon-directory
