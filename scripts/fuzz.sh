#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each of them for a while, in parallel.
# Usage: scripts/fuzz.sh [--short] [--no-malloc-limit] SECONDS_PER_TARGET JOBS [TARGET...]
#
# Every allocation is limited (-malloc_limit_mb, -rss_limit_mb) and ASan does
# not let allocations fail quietly, so a reader that asks for far more memory
# than its input could fill is a finding like a crash. --no-malloc-limit lifts
# both limits and lets ASan return null instead, to measure past such findings.
#
# By default each target runs in libFuzzer's fork mode with JOBS processes and
# keeps going after a finding; every finding lands in build-fuzz/findings/TARGET
# and makes the script fail at the end. --short runs each target once on JOBS
# workers and stops at the first finding (CI's form). The grown corpora stay in
# build-fuzz/corpus/TARGET between runs; the seeds come from fuzz/corpus/TARGET
# (fuzz/corpus/archive for the tool's targets).
set -euo pipefail
cd "$(dirname "$0")/.."

short=0
limited=1
while [ $# -gt 0 ]; do
    case $1 in
        --short) short=1; shift ;;
        --no-malloc-limit) limited=0; shift ;;
        -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] || { sed -n 's/^# Usage: /usage: /p' "$0" >&2; exit 2; }
seconds=$1
jobs=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(records roundtrip archive tool check)

bash scripts/setup-debian.sh --fuzz
build=build-fuzz
CC=clang CXX=clang++ bash scripts/build.sh "$build" -DZELARMT_BUILD_FUZZERS=ON \
    -DZELARMT_SANITIZE=address,undefined -DBUILD_TESTING=OFF

if [ $limited -eq 1 ]; then
    export ASAN_OPTIONS=allocator_may_return_null=0:detect_leaks=1
    limits=(-malloc_limit_mb=256 -rss_limit_mb=2048)
else
    export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
    limits=(-malloc_limit_mb=0 -rss_limit_mb=0)
fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    log=$build/fuzz-$target.log
    seeds=fuzz/corpus/$target
    case $target in tool | check) seeds=fuzz/corpus/archive ;; esac
    mkdir -p "$corpus" "$findings"
    mode=(-fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
    [ $short -eq 1 ] && mode=(-jobs="$jobs" -workers="$jobs")
    echo "== $target: ${seconds}s, $jobs jobs, log in $log"
    ran=0
    "./$build/fuzz/zelarmt_fuzz_$target" "${mode[@]}" "${limits[@]}" -timeout=10 -max_total_time="$seconds" \
        -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1 || ran=$?
    # In --short mode every job writes its own log, fuzz-N.log, in the current folder.
    if [ $short -eq 1 ]; then
        cat fuzz-[0-9]*.log >>"$log" 2>/dev/null || true
        rm -f fuzz-[0-9]*.log
    fi
    grep -E '^#[0-9]+' "$log" | tail -n 1 || true
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | tail -n 2 || true
    found=$(find "$findings" -type f | wc -l)
    if [ "$ran" -ne 0 ] || [ "$found" -gt 0 ]; then
        echo "$target: exit $ran, $found findings in $findings"
        grep -E 'ERROR|SUMMARY' "$log" | sort | uniq -c | head -n 20
        if [ $short -eq 1 ]; then grep -m 1 -A 40 'ERROR' "$log" || tail -n 40 "$log"; fi
        status=1
    fi
done
exit $status
