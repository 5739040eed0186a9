#!/bin/sh
# Installs the build into a temporary prefix, then builds and runs the example
# program against it twice: through pkg-config and through the CMake package.
# RELOCATABLE (ON or OFF, default ON) is ZELARMT_RELOCATABLE: without the
# $ORIGIN run path, the loader is told where the installed libraries are.
set -eu
build=$1
source=$2
relocatable=${3:-ON}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(find "$prefix" -name zelarmt.pc -exec dirname {} \;)
[ "$relocatable" = ON ] || export LD_LIBRARY_PATH="$(dirname "$libdir")"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror "$source/examples/save_and_load.c" -o "$work/by-pkg-config" \
    $(PKG_CONFIG_PATH="$libdir" pkg-config --define-variable=prefix="$prefix" --cflags --libs zelarmt) -Wl,-rpath,"$(dirname "$libdir")"
"$work/by-pkg-config" "$work/a.zar" >/dev/null

mkdir "$work/consumer"
cat > "$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(zelarmt 1 REQUIRED)
add_executable(example "$source/examples/save_and_load.c")
target_link_libraries(example PRIVATE zelarmt::zelarmt)
CMAKE
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
"$work/consumer/build/example" "$work/b.zar" >/dev/null
"$prefix/bin/zelarmt" check "$work/b.zar"
