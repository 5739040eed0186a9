#!/usr/bin/env bash
# The tool's reading speed, side by side in one run: dd of the sample archive,
# `zelarmt check` of it as a file, as a redirected file and through a pipe,
# on one thread and on several, and `dump` of the file and of the stream.
# Usage: bench/tool.sh [ZELARMT] [REPEAT] [JOBS]
#   ZELARMT  the tool (default build/tools/zelarmt)
#   REPEAT   `zelarmt sample --repeat` (default 320000: 507 MB, 4.48 million objects)
#   JOBS     the threads of the -j case (default 8)
# The sample is made in a scratch folder under ${TMPDIR:-/tmp} and removed at the
# end. Each case is run three times, warm; the best wall time is printed, with
# the peak memory of that run. The one-thread cases are pinned to one core
# (ZELARMT_BENCH_CORE, default the last core allowed), the -j case to JOBS cores.
set -euo pipefail
tool=$(realpath "${1:-build/tools/zelarmt}")
repeat=${2:-320000}
jobs=${3:-8}
allowed=$(taskset -pc $$ | sed 's/.*: //')
last=$(echo "$allowed" | tr ',' '\n' | tail -1 | sed 's/.*-//')
core=${ZELARMT_BENCH_CORE:-$last}
first=$(echo "$allowed" | tr ',' '\n' | head -1 | sed 's/-.*//')
cores="$first-$((first + jobs - 1))"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelarmt-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$tool" sample --repeat "$repeat" big.zar
size=$(stat -c %s big.zar)

# One case: its label, then the shell command; best of three, warm.
measure() {
    local label=$1 command=$2 best="" memory=""
    sh -c "$command" >/dev/null 2>&1 || true
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %M" -o time.txt sh -c "$command" >/dev/null 2>&1 || true
        read -r seconds kilobytes <time.txt
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
            memory=$kilobytes
        fi
    done
    awk -v l="$label" -v s="$best" -v m="$memory" -v n="$size" \
        'BEGIN { printf "%-34s %7.2f s %7.2f GB/s %8d KB\n", l, s, (s > 0 ? n / s / 1e9 : 0), m }'
}

echo "sample: $size bytes (--repeat $repeat); one core: $core; -j $jobs on cores $cores"
measure "dd" "dd if=big.zar of=/dev/null bs=1M"
measure "check FILE -j 1" "taskset -c $core '$tool' check --quiet -j 1 big.zar"
measure "check - < FILE -j 1" "taskset -c $core '$tool' check --quiet -j 1 - < big.zar"
measure "cat FILE | check - -j 1" "cat big.zar | taskset -c $core '$tool' check --quiet -j 1 -"
measure "check FILE -j $jobs" "taskset -c $cores '$tool' check --quiet -j $jobs big.zar"
measure "check - < FILE -j $jobs" "taskset -c $cores '$tool' check --quiet -j $jobs - < big.zar"
measure "cat FILE | check - -j $jobs" "cat big.zar | taskset -c $cores '$tool' check --quiet -j $jobs -"
measure "dump FILE" "taskset -c $core '$tool' dump big.zar"
measure "dump - < FILE" "taskset -c $core '$tool' dump - < big.zar"
