#!/usr/bin/env bash
# Installs what zelarmt needs on Debian 12, when it is missing, in steps.
# Usage: scripts/setup-debian.sh [--full] [--bench] [--fuzz]
#   (none)   the base step: what building and using the library, the tool and
#            the examples needs (CMake, Ninja, g++, pkg-config, xxHash,
#            nlohmann-json, CLI11); scripts/demo.sh uses this step
#   --full   the base step and what the whole test suite, the Debian packages
#            and CI's checks need (GoogleTest, valgrind, abigail-tools, jq,
#            mandoc, dpkg-dev, file, lintian, pybind11, numpy, pytest)
#   --bench  adds what the benchmark needs: Google Benchmark and the peers it
#            compares with (cereal, Boost.Serialization); bench/run.sh uses it
#   --fuzz   adds clang and libFuzzer (scripts/fuzz.sh, the ThreadSanitizer build)
# Runs apt-get as root, or through sudo when it is there; installs nothing when
# all is present.
set -euo pipefail

base=(cmake ninja-build g++ pkg-config libxxhash-dev nlohmann-json3-dev libcli11-dev)
full=(libgtest-dev libgmock-dev          # the tests
      valgrind                           # CI's memory check
      jq                                 # reads the tool's dump --json, as docs/tool.md shows
      mandoc                             # checks the tool's man page (mandoc -T lint)
      python3                            # runs the man page's examples
      dpkg-dev file lintian              # the Debian packages (scripts/package.sh, ctest -R package)
      abigail-tools                      # the ABI check (scripts/abi.sh)
      pybind11-dev python3-dev python3-numpy python3-pytest python3-mypy python3-hypothesis   # the Python package and its tests
      python3-pip python3-setuptools python3-pybind11)   # the Python package built by pip (scripts/python-pip.sh)
bench=(libbenchmark-dev libcereal-dev libboost-serialization-dev python3)   # bench/: the benchmark, its peers, its report
fuzz=(clang libclang-rt-14-dev)

packages=("${base[@]}")
for argument in "$@"; do
    case $argument in
        --full) packages+=("${full[@]}") ;;
        --bench) packages+=("${bench[@]}") ;;
        --fuzz) packages+=("${fuzz[@]}") ;;
        -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
        *) echo "setup-debian.sh: unknown argument '$argument' (--help shows the usage)" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "missing packages (${missing[*]}) and no way to install them: run as root or install them yourself" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
