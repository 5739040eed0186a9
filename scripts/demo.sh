#!/usr/bin/env bash
# Builds the library, the zelarmt tool and the two example programs (no tests) into build-demo, runs the
# examples, then writes a sample archive with one record of each type and decodes it with the tool.
# Usage: scripts/demo.sh
# Installs only what building needs (scripts/setup-debian.sh, its base step). The archives it writes stay in
# build-demo/demo/; the build's own output goes to build-demo/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    ?*) echo "demo.sh: takes no argument (--help shows the usage)" >&2; exit 2 ;;
esac
dir=build-demo
bash scripts/setup-debian.sh
mkdir -p "$dir"
echo "== building the library, the tool and the examples into $dir (log: $dir/build.log)"
if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZELARMT_BUILD_TOOLS=ON &&
       cmake --build "$dir"; } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log" >&2
    echo "demo.sh: the build failed (the log above is $dir/build.log)" >&2
    exit 1
fi
out=$dir/demo
mkdir -p "$out"
echo "== examples/save_and_load (C)"
"./$dir/examples/save_and_load" "$out/example.zar"
echo "== examples/save_and_load_cpp (the same through zelarmt.hpp)"
"./$dir/examples/save_and_load_cpp" "$out/example-cpp.zar"
echo "== zelarmt sample, then zelarmt dump"
"./$dir/tools/zelarmt" sample "$out/sample.zar"
"./$dir/tools/zelarmt" dump "$out/sample.zar"
cat <<WHERE

== where everything is
the tool:      $dir/tools/zelarmt   (try: $dir/tools/zelarmt --help)
the examples:  $dir/examples/save_and_load  $dir/examples/save_and_load_cpp
the libraries: $dir/libzelarmt.so.1  $dir/platform/zelarca/libzelarca.so.1
               $dir/platform/zelsys/libzelsys.so.1  $dir/platform/zelnlxf/libzelnlxf.so.1
the archives:  $out/sample.zar (one record of each type)  $out/example.zar  $out/example-cpp.zar
WHERE
