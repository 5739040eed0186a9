#!/usr/bin/env bash
# The ABI of the four shared libraries, against the baselines kept in abi/.
# Usage: scripts/abi.sh check [BUILD_DIR]    fails on any change: a type's layout, a signature, the exported set
#        scripts/abi.sh update [BUILD_DIR]   writes the baselines anew from the build, to be committed
#        scripts/abi.sh check-built BUILD_DIR  check, of the libraries as built, without building (ctest's interface.abi)
# BUILD_DIR (default: build) is built first, with debug information (the build type RelWithDebInfo), which is
# where abidw finds the types; only types declared in the public headers count.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
mode=${1:-check}
dir=${2:-build}
case "$mode" in
    check | update | check-built) ;;
    *) echo "usage: scripts/abi.sh check|update|check-built [BUILD_DIR]" >&2; exit 2 ;;
esac
[ "$mode" = check-built ] || bash scripts/build.sh "$dir" >/dev/null

# library name, then the folder of its public headers
libraries=(
    "zelarmt $dir/libzelarmt.so.1 include"
    "zelarca $dir/platform/zelarca/libzelarca.so.1 services"
    "zelsys $dir/platform/zelsys/libzelsys.so.1 services"
    "zelnlxf $dir/platform/zelnlxf/libzelnlxf.so.1 services"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for entry in "${libraries[@]}"; do
    read -r name file headers <<<"$entry"
    abidw --no-corpus-path --no-comp-dir-path --no-show-locs --drop-undefined-syms --drop-private-types \
        --type-id-style hash --headers-dir "$headers" --headers-dir services --headers-dir include \
        --headers-dir "$dir/include" "$file" |
        sed -e "s|path='$PWD/|path='|" >"$work/lib$name.abi"  # no path of this machine in the baseline
    if [ "$mode" = update ]; then
        cp "$work/lib$name.abi" "abi/lib$name.abi"
        echo "abi/lib$name.abi updated"
    elif abidiff --no-show-locs "abi/lib$name.abi" "$work/lib$name.abi" >"$work/diff" 2>&1; then
        echo "lib$name: ABI as in abi/lib$name.abi"
    else
        echo "lib$name: ABI differs from abi/lib$name.abi:" >&2
        cat "$work/diff" >&2
        status=1
    fi
done
if [ "$status" -ne 0 ]; then
    echo "an intended change: run 'bash scripts/abi.sh update' and commit abi/ (docs/COMPATIBILITY.md says when" \
         "the SONAME or the version node must change too)" >&2
fi
exit "$status"
