#!/usr/bin/env bash
# Configures and builds into a folder (default: build), installing what is missing first.
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
# The build type is RelWithDebInfo unless an argument sets CMAKE_BUILD_TYPE. What it installs
# (scripts/setup-debian.sh) follows the arguments: the base step for -DBUILD_TESTING=OFF, the
# full step otherwise, and the benchmark's step as well when the benchmarks are on.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    -*) echo "build.sh: the first argument is the build folder, not '$1' (--help shows the usage)" >&2; exit 2 ;;
esac
dir=${1:-build}
shift || true
step=(--full)
case " $* " in
    *" -DBUILD_TESTING=OFF "*) step=() ;;
esac
case " $* " in
    *" -DZELARMT_BUILD_BENCHMARKS=ON "*) step=(--full --bench) ;;
esac
bash scripts/setup-debian.sh "${step[@]}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir"
