#!/usr/bin/env bash
# Builds zelarmt, then runs the example program and shows a sample archive decoded.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== examples/save_and_load"
./build/examples/save_and_load "$out/example.zar"
echo "== examples/save_and_load_cpp (the same through zelarmt.hpp)"
./build/examples/save_and_load_cpp "$out/example-cpp.zar"
if [ -x build/tools/zelarmt ]; then
    echo "== zelarmt sample + zelarmt dump"
    ./build/tools/zelarmt sample "$out/sample.zar"
    ./build/tools/zelarmt dump "$out/sample.zar"
fi
