#!/usr/bin/env bash
# Builds and runs the benchmark pinned to one core, keeps the JSON and prints
# per case the medians and the ratios (bench/report.py).
# Usage: bench/run.sh [--smoke] [BUILD_DIR] [extra benchmark arguments...]
#   BUILD_DIR   default build-bench; configured with the benchmarks on
#   --smoke     one short run of every case at its smallest size, for CI: seconds
# Environment: ZELARMT_BENCH_CORE (the core to pin to; default the last one
# this process may use), ZELARMT_BENCH_REPETITIONS (default 9),
# ZELARMT_BENCH_MIN_TIME (seconds per repetition, default 0.05).
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
smoke=0
if [ "${1:-}" = "--smoke" ]; then
    smoke=1
    shift
fi
dir=${1:-build-bench}
shift || true
bash scripts/build.sh "$dir" -DZELARMT_BUILD_BENCHMARKS=ON
core=${ZELARMT_BENCH_CORE:-$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')}
json="$dir/bench-results.json"
if [ "$smoke" = 1 ]; then
    arguments=(--benchmark_min_time=0.0005 --benchmark_repetitions=1
               "--benchmark_filter=-/(1000000|256|1024)/")
    "$dir/bench/zelarca_throughput" 1000000
else
    arguments=(--benchmark_min_time="${ZELARMT_BENCH_MIN_TIME:-0.05}"
               --benchmark_repetitions="${ZELARMT_BENCH_REPETITIONS:-9}" --benchmark_report_aggregates_only=true)
fi
taskset -c "$core" "$dir/bench/zelarmt_bench" "${arguments[@]}" --benchmark_out="$json" --benchmark_out_format=json \
    "$@" > "$dir/bench-console.txt"
echo "results: $json (pinned to core $core)"
python3 bench/report.py "$json"
