#!/usr/bin/env bash
# Installs what building and testing zelarmt needs on Debian, when it is missing.
# Usage: scripts/setup-debian.sh [--fuzz]   (--fuzz adds clang and libFuzzer)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev file help2man abigail-tools
          libxxhash-dev nlohmann-json3-dev libcli11-dev valgrind jq
          libcereal-dev libboost-serialization-dev python3)
if [ "${1:-}" = --fuzz ]; then
    packages+=(clang libclang-rt-14-dev)
fi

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
