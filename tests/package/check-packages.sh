#!/bin/sh
# Makes the Debian packages of a build, unpacks them into a temporary root
# (dpkg-deb -x), checks what they hold, then builds the C example through
# pkg-config and the C++ example through the CMake package against that root
# and runs them and the tool from it.
# Usage: check-packages.sh BUILD_DIR SOURCE_DIR INSTALL_PREFIX RELOCATABLE(ON|OFF)
set -eu
build=$1
source=$2
prefix=$3
relocatable=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-packages: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
root="$work/root"
for package in libzelarmt1 libzelarca1 libzelsys1 libzelnlxf1 libzelarmt-dev zelarmt; do
    deb=$(ls "$work"/packages/"${package}"_*.deb 2>/dev/null) || fail "no package $package"
    dpkg-deb -x "$deb" "$root"
    [ -f "$root$prefix/share/doc/$package/copyright" ] || fail "$package has no copyright file"
done
libdir=$(dirname "$(dirname "$(find "$root" -name zelarmt.pc)")")

# Each library under its SONAME; a run path only in a relocatable build.
for library in zelarmt zelarca zelsys zelnlxf; do
    file="$libdir/lib$library.so.1"
    [ -f "$file" ] || fail "no $file"
    readelf -d "$file" | grep -q "Library soname: \[lib$library.so.1\]" || fail "lib$library: SONAME is not lib$library.so.1"
    runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    if [ "$relocatable" = ON ]; then
        [ "$runpath" = '$ORIGIN' ] || fail "lib$library: run path '$runpath', expected \$ORIGIN"
    else
        [ -z "$runpath" ] || fail "lib$library: run path '$runpath' under $prefix"
    fi
done
tool="$root$prefix/bin/zelarmt"
if [ "$relocatable" != ON ] && readelf -d "$tool" | grep -q 'RUNPATH\|RPATH'; then
    fail "the tool has a run path under $prefix"
fi
zcat "$root$prefix/share/man/man1/zelarmt.1.gz" | grep -q '^\.SH NAME' || fail "no man page for the tool"

# The consumers; the packaged libraries carry no run path, so the loader is told where they are.
export LD_LIBRARY_PATH="$libdir"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
version=$(pkg-config --modversion zelarmt)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror "$source/examples/save_and_load.c" -o "$work/c-example" \
    $(pkg-config --cflags --libs zelarmt)
"$work/c-example" "$work/c.zar" | grep -q "^zelarmt $version," || fail "the C example does not give version $version"

mkdir "$work/consumer"
cat > "$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer CXX)
find_package(zelarmt $version EXACT REQUIRED)
add_executable(cpp-example "$source/examples/save_and_load.cpp")
set_target_properties(cpp-example PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON)
target_compile_options(cpp-example PRIVATE -Wall -Wextra -pedantic -Werror)
target_link_libraries(cpp-example PRIVATE zelarmt::zelarmt)
CMAKE
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$root$prefix" \
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/consumer/build" >/dev/null
"$work/consumer/build/cpp-example" "$work/cpp.zar" >/dev/null

"$tool" check "$work/c.zar"
"$tool" check "$work/cpp.zar"
"$tool" --version | grep -q "$version" || fail "the tool's --version does not give $version"
cmp "$work/c.zar" "$work/cpp.zar" || fail "the C and C++ examples wrote different archives"
echo "$(ls "$work"/packages/*.deb | wc -l) packages unpacked; both examples built and ran against them"
