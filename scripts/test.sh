#!/usr/bin/env bash
# Builds zelarmt and runs every test, then sums them up per group.
# Usage: scripts/test.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
dir=${1:-build}
shift || true
bash scripts/build.sh "$dir" "$@"
log="$dir/Testing/test-output.log"
mkdir -p "$dir/Testing"
status=0
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" >"$log" 2>&1 || status=$?
# The whole output when something failed: each failed test's own output is in it.
[ "$status" -eq 0 ] || cat "$log"

echo
echo "== summary of $dir (the whole output: $log)"
awk '
    / Test +#[0-9]+: / {
        name = $0
        sub(/.* Test +#[0-9]+: /, "", name)
        sub(/ .*/, "", name)
        group = name
        sub(/\..*/, "", group)
        result = ($0 ~ / Passed /) ? "passed" : ($0 ~ /Not Run \(Disabled\)|Skipped/) ? "skipped" : "failed"
        count[group, result]++
        groups[group] = 1
        total[result]++
        if (result == "failed") failedNames = failedNames "\n  " name
    }
    END {
        printf "%-12s %7s %7s %7s\n", "group", "passed", "failed", "skipped"
        for (group in groups) {
            printf "%-12s %7d %7d %7d\n", group, count[group, "passed"], count[group, "failed"], count[group, "skipped"] | "sort"
        }
        close("sort")
        if (total["failed"] > 0) {
            printf "%d of %d tests FAILED:%s\n", total["failed"], total["passed"] + total["failed"], failedNames
        } else if (total["passed"] > 0) {
            printf "all %d tests passed", total["passed"]
            if (total["skipped"] > 0) printf " (%d switched off: ctest -N shows them)", total["skipped"]
            printf "\n"
        } else {
            print "no test ran"
        }
    }' "$log"
[ "$status" -eq 0 ] || echo "ctest exit status $status" >&2
exit "$status"
