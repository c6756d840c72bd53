#!/usr/bin/env bash
# Times "tr -d '\r\n'" on the benchmarks' own inputs, then runs the benchmarks,
# so that the readers' throughput can be set beside a plain byte filter.
# Usage: bench/compare_with_tr.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT

"$build/bench/make_bench_page" page $((100 << 20)) "$folder/page.html"
"$build/bench/make_bench_page" reply 1000000 "$folder/reply.txt"
cat "$folder/page.html" "$folder/reply.txt" > /dev/null # both in the page cache first

TIMEFORMAT='%R s'
for input in page.html reply.txt; do
  echo "tr -d '\\r\\n' < $input ($(stat -c %s "$folder/$input") bytes):"
  for run in 1 2 3; do time tr -d '\r\n' < "$folder/$input" > /dev/null; done
done

run_bench() { "$build/bench/readers_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true; }
echo "Benchmarks:"
run_bench
# The first touch of a fresh 100 MB string costs more than reading it; with
# transparent huge pages for malloc that cost mostly goes, leaving the scan.
echo "Benchmarks with malloc on huge pages:"
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 run_bench
