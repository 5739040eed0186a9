#!/bin/sh
# The shared library exports exactly the names listed, and every call between
# its own exported functions binds inside it (no PLT slot for them).
set -eu
library=$1
expected=$2
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
nm -D --defined-only "$library" | awk '$2 ~ /^[TtWwDdBbRrVv]$/ {print $3}' | sed 's/@.*//' | grep -v '^ZELARMT_1$' | sort > "$actual"
if ! diff -u "$expected" "$actual"; then
    echo "exported symbols differ from $expected" >&2
    exit 1
fi
slots=$(readelf -W -r "$library" | awk '/JUMP_SLOT/ {print $5}' | sed 's/@.*//' | grep '_cmath_' || true)
if [ -n "$slots" ]; then
    echo "calls through the PLT to the library's own functions:" >&2
    echo "$slots" >&2
    exit 1
fi
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
if [ "$soname" != "libzelarmt.so.1" ]; then
    echo "SONAME is '$soname', expected libzelarmt.so.1" >&2
    exit 1
fi
echo "$(wc -l < "$actual") exported functions, as listed"
