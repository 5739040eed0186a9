#!/usr/bin/env bash
# Builds the Python package with pip over an installed zelarmt, as a user of the installed library would, and reads
# an archive through it: the library of a build folder is installed into a scratch prefix, found through
# pkg-config, and `pip install ./python --no-build-isolation` (Debian's python3, python3-pip, python3-setuptools and
# python3-pybind11) builds the module into a scratch site folder.
# Usage: scripts/python-pip.sh [BUILD_DIR]   (default: build; it must hold a built library and tool)
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
build=${1:-build}
python=/usr/bin/python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
# lib/pkgconfig, or lib/<multiarch>/pkgconfig for a build configured for the prefix /usr.
pc=$(find "$scratch/prefix" -name zelarmt.pc -print -quit)
[ -n "$pc" ] || { echo "python-pip.sh: $build installs no zelarmt.pc" >&2; exit 1; }
# zelarmt.pc names the prefix the build was configured for; the scratch prefix takes its place, as if configured so.
sed -i "s|^prefix=.*|prefix=$scratch/prefix|" "$pc"
# A copy of the package's sources, as setuptools builds in the tree it is given.
cp -r python "$scratch/source"
rm -rf "$scratch/source/build" "$scratch/source/tests" "$scratch/source/bench"
PKG_CONFIG_PATH=$(dirname "$pc") "$python" -m pip install --quiet --no-build-isolation --no-deps \
    --no-cache-dir --target "$scratch/site" "$scratch/source" 2>&1 | grep -v "Running pip as the 'root' user" || true
[ -f "$scratch/site/zelarmt/__init__.py" ] || { echo "python-pip.sh: pip did not install the package" >&2; exit 1; }
"$build/tools/zelarmt" sample "$scratch/sample.zar"
# From outside the source and build trees, with nothing but the scratch site folder on the path.
cd "$scratch"
env -u PYTHONPATH -u LD_LIBRARY_PATH PYTHONPATH="$scratch/site" "$python" - "$scratch" <<'PYTHON'
import pathlib, sys
import zelarmt
scratch = pathlib.Path(sys.argv[1])
assert pathlib.Path(zelarmt.__file__).parent == scratch / "site" / "zelarmt", zelarmt.__file__
objects = zelarmt.load(scratch / "sample.zar")
assert [type(records[0]) for records in objects] == list(zelarmt.TYPES)
assert zelarmt.to_bytes(objects) == (scratch / "sample.zar").read_bytes()
print(f"python-pip.sh: zelarmt {zelarmt.__version__} built by pip reads the sample: {len(objects)} objects")
PYTHON
