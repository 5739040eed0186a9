#!/usr/bin/env bash
# Builds the Debian packages: a Release build for the prefix /usr with Debian's build flags (dpkg-buildflags,
# every hardening feature on), then CPack, then lintian on the packages.
# Usage: scripts/package.sh [BUILD_DIR] [extra cmake arguments...]   (default: build-package)
# The .deb files land in BUILD_DIR/packages; install them with
#   sudo apt-get install ./BUILD_DIR/packages/*.deb
# The packager's fields are cache variables (cmake/packaging.cmake), e.g.
#   -DCPACK_DEBIAN_PACKAGE_MAINTAINER="Name <address>" -DCPACK_DEBIAN_PACKAGE_HOMEPAGE=URL
#   -DZELARMT_DEBIAN_UPSTREAM_SOURCE=URL -DCPACK_DEBIAN_PACKAGE_RELEASE=2
# lintian's findings fail the script, but for those docs/COMPATIBILITY.md explains (cmake/debian/lintian-known).
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
dir=${1:-build-package}
shift || true
bash scripts/setup-debian.sh --full
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
CFLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" LDFLAGS=$(flags LDFLAGS) \
    bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF "$@"
rm -rf "$dir/packages"
cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages" >"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log" >&2; exit 1; }
rm -rf "$dir/packages/_CPack_Packages"
for deb in "$dir"/packages/*.deb; do
    echo "$deb"
done
echo "== lintian"
known=$(grep -v '^#' cmake/debian/lintian-known | tr '\n' ',')
lintian --allow-root --pedantic --fail-on error,warning --suppress-tags "$known" "$dir"/packages/*.deb
echo "lintian: no finding but those docs/COMPATIBILITY.md explains"
