#!/bin/sh
# Makes the Debian packages of a build, unpacks them into a temporary root
# (dpkg-deb -x), checks what they hold, then builds the C example through
# pkg-config and the C++ example through the CMake package against that root
# and runs them and the tool from it. Checks the packages' control fields too:
# the version with its Debian revision, Homepage, Source, Multi-Arch, each
# library's shlibs (>= the version) and symbols file (dpkg-gensymbols), and
# the machine-readable copyright file in each. Given the interpreter the
# Python package was built for, checks python3-zelarmt as well: its files,
# its dependencies, and that this interpreter imports it from the unpacked
# root and reads the tool's sample archive through it.
# Usage: check-packages.sh BUILD_DIR SOURCE_DIR INSTALL_PREFIX RELOCATABLE(ON|OFF) [PYTHON|none]
set -eu
build=$1
source=$2
prefix=$3
relocatable=$4
python=${5:-none}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-packages: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
root="$work/root"
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
upstream=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
version="$upstream-$(cached CPACK_DEBIAN_PACKAGE_RELEASE)"
homepage=$(cached CPACK_DEBIAN_PACKAGE_HOMEPAGE)
sourcepackage=$(cached CPACK_DEBIAN_PACKAGE_SOURCE)
[ -n "$homepage" ] && [ -n "$sourcepackage" ] || fail "no Homepage or Source in $build/CMakeCache.txt"
summaries=
packages="libzelarmt1 libzelarca1 libzelsys1 libzelnlxf1 libzelarmt-dev zelarmt"
[ "$python" = none ] || packages="$packages python3-zelarmt"
for package in $packages; do
    deb=$(ls "$work"/packages/"${package}"_*.deb 2>/dev/null) || fail "no package $package"
    dpkg-deb -x "$deb" "$root"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Version)" = "$version" ] || fail "$package: version '$(field Version)', expected $version"
    [ "$(field Homepage)" = "$homepage" ] || fail "$package: Homepage '$(field Homepage)', expected $homepage"
    [ "$(field Source)" = "$sourcepackage" ] || fail "$package: Source '$(field Source)', expected $sourcepackage"
    case $package in
        zelarmt) multiarch=foreign section=utils ;;
        python3-zelarmt) multiarch=no section=python ;;   # no field: dpkg-deb gives the default
        libzelarmt-dev) multiarch=same section=libdevel ;;
        *) multiarch=same section=libs ;;
    esac
    [ "$(field Multi-Arch)" = "$multiarch" ] || fail "$package: Multi-Arch '$(field Multi-Arch)', expected $multiarch"
    [ "$(field Section)" = "$section" ] || fail "$package: Section '$(field Section)', expected $section"
    # Each package its own short description.
    summary=$(field Description | head -n 1)
    case " $summaries " in *"|$summary|"*) fail "$package: the short description '$summary' is another package's too" ;; esac
    summaries="$summaries|$summary|"
    copyright="$root$prefix/share/doc/$package/copyright"
    [ -f "$copyright" ] || fail "$package has no copyright file"
    # Machine-readable: the format's URL, a Files paragraph, and the text of each licence it names.
    head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$package: the copyright file is not machine-readable (no Format line)"
    grep -q '^Files: \*$' "$copyright" || fail "$package: the copyright file has no 'Files: *' paragraph"
    for licence in $(awk '/^Files:/ { files = 1 } files && /^License:/ { print $2; files = 0 }' "$copyright"); do
        awk -v l="$licence" 'prev ~ /^$/ && $0 == "License: " l { found = 1 } { prev = $0 } END { exit !found }' \
            "$copyright" || fail "$package: the copyright file names the licence $licence without its text"
    done
    [ -f "$root$prefix/share/doc/$package/changelog.Debian.gz" ] || fail "$package has no Debian changelog"

    # A library: its shlibs accepts any later version; its symbols file lists exactly what it exports.
    case $package in libzel*1) ;; *) continue ;; esac
    control="$work/control-$package"
    dpkg-deb -e "$deb" "$control"
    library=${package%1}
    echo "$library 1 $package (>= $upstream)" | cmp -s - "$control/shlibs" ||
        fail "$package: shlibs is '$(cat "$control/shlibs")', expected '$library 1 $package (>= $upstream)'"
    [ -f "$control/symbols" ] || fail "$package has no symbols file"
    dpkg-deb -x "$deb" "$work/tree-$package"
    dpkg-gensymbols -q -c4 -p"$package" -v"$version" -P"$work/tree-$package" -I"$control/symbols" \
        -O"$work/$package.symbols" -e"$(find "$work/tree-$package" -name "$library.so.1")" ||
        fail "$package: its symbols file differs from what $library.so.1 exports"
done
libdir=$(dirname "$(dirname "$(find "$root" -name zelarmt.pc)")")
# The pkg-config file names the prefix, as the system's own do.
grep -qx "prefix=$prefix" "$libdir/pkgconfig/zelarmt.pc" || fail "zelarmt.pc: no line prefix=$prefix"
grep -qx 'includedir=${prefix}/include/zelarmt' "$libdir/pkgconfig/zelarmt.pc" ||
    fail "zelarmt.pc: includedir is not \${prefix}/include/zelarmt"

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
[ "$(pkg-config --modversion zelarmt)" = "$upstream" ] || fail "pkg-config gives version $(pkg-config --modversion zelarmt)"
version=$upstream
# Both include forms: <zelarmt.h> through pkg-config, <zelarmt/zelarmt.h> from the prefix's include folder.
printf '#include <zelarmt/zelarmt.h>\n#include <zelarmt/zelarmt.hpp>\nint main() { return zelarmt_resultName(0) == 0; }\n' \
    > "$work/include-form.cpp"
c++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$root$prefix/include" "$work/include-form.cpp" ||
    fail "#include <zelarmt/zelarmt.h> does not compile against the packages"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror "$source/examples/save_and_load.c" -o "$work/c-example" \
    $(pkg-config --define-variable=prefix="$root$prefix" --cflags --libs zelarmt)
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

# python3-zelarmt: the package's four files in the interpreter's site folder, the module with no run path
# (or one to the libraries in a relocatable build), the interpreter of the version it was built for.
if [ "$python" != none ]; then
    deb=$(ls "$work"/packages/python3-zelarmt_*.deb)
    site="$root$prefix/$(cached ZELARMT_PYTHON_INSTALL_DIR)"
    suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
    printf '%s\n' "_zelarmt$suffix" __init__.py __init__.pyi _errors.py py.typed | sort > "$work/python-expected"
    (cd "$site/zelarmt" && find . -type f | sed 's|^\./||' | sort) > "$work/python-files" ||
        fail "python3-zelarmt: no package folder $site/zelarmt"
    diff "$work/python-expected" "$work/python-files" || fail "python3-zelarmt holds other files than expected"
    module="$site/zelarmt/_zelarmt$suffix"
    runpath=$(readelf -d "$module" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    if [ "$relocatable" = ON ]; then
        case $runpath in
            '$ORIGIN/'*) [ "$(cd "$site/zelarmt/${runpath#\$ORIGIN/}" && pwd -P)" = "$(cd "$libdir" && pwd -P)" ] ||
                             fail "python3-zelarmt: run path '$runpath' does not lead to the libraries" ;;
            *) fail "python3-zelarmt: run path '$runpath', expected \$ORIGIN/..." ;;
        esac
    else
        [ -z "$runpath" ] || fail "python3-zelarmt: run path '$runpath' under $prefix"
    fi
    # Its dependencies: the four libraries, and python3 of the module's own version, with numpy.
    dependencies=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//')
    depends() {   # PATTERN (a basic regular expression for a whole entry)
        printf '%s\n' "$dependencies" | grep -q -x "$1" ||
            fail "python3-zelarmt: no dependency '$1' in '$(dpkg-deb -f "$deb" Depends)'"
    }
    for name in libzelarmt1 libzelarca1 libzelsys1 libzelnlxf1 python3-numpy; do
        depends "$name\( (.*)\)\{0,1\}"
    done
    bounds=$("$python" -c 'import sys; print("%d\\.%d %d\\.%d" % (*sys.version_info[:2], sys.version_info[0], sys.version_info[1] + 1))')
    depends "python3 (>= ${bounds% *})"
    depends "python3 (<< ${bounds#* })"
    # Byte-compiled on installation, its caches removed with it.
    dpkg-deb -e "$deb" "$work/control-python3-zelarmt"
    for script in "postinst:py3compile -p python3-zelarmt" "prerm:py3clean -p python3-zelarmt"; do
        file="$work/control-python3-zelarmt/${script%%:*}"
        [ -x "$file" ] && grep -q -F "${script#*:}" "$file" || fail "python3-zelarmt: no ${script%%:*} calling ${script#*:}"
    done

    # Imported from the unpacked root (not the build tree), it reads the tool's sample archive as the tool dumps
    # it, rebuilds its bytes, and reads the archive of the C example.
    "$tool" sample "$work/sample.zar"
    "$tool" dump --json "$work/sample.zar" > "$work/sample.json"
    PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 "$python" -s - "$site" "$upstream" "$work/sample.zar" \
        "$work/sample.json" "$work/c.zar" <<'PYTHON' || fail "python3-zelarmt does not work from the packages"
import json
import os
import sys

import zelarmt

site, version, sample, dump, example = sys.argv[1:]
here = os.path.realpath(os.path.join(site, "zelarmt"))
for module in zelarmt, zelarmt._zelarmt:
    assert os.path.dirname(os.path.realpath(module.__file__)) == here, f"{module.__name__} from {module.__file__}"
assert zelarmt.__version__ == version, f"version {zelarmt.__version__}, expected {version}"
objects = zelarmt.load(sample)
with open(dump, encoding="utf-8") as lines:
    records = [json.loads(line) for line in lines]
assert len(objects) == len(records) == len(zelarmt.TYPES), f"{len(objects)} objects, the tool dumps {len(records)}"
for values, record in zip(objects, records):
    assert len(values) == 1, f"object {record['object']}: {values!r}"
    assert values[0].name == record["type"], f"object {record['object']}: {values[0].name}, the tool says {record['type']}"
    assert values[0].to_dict() == record["value"], f"object {record['object']}: {values[0].to_dict()} != {record['value']}"
with open(sample, "rb") as file:
    assert zelarmt.to_bytes(objects) == file.read(), "the sample archive is not rebuilt byte for byte"
assert len(zelarmt.load(example)) > 0, "nothing read from the C example's archive"
PYTHON
fi
echo "$(ls "$work"/packages/*.deb | wc -l) packages unpacked; both examples built and ran against them"
