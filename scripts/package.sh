#!/usr/bin/env bash
# Builds the Debian packages: a Release build for the prefix /usr, then CPack.
# Usage: scripts/package.sh [BUILD_DIR] [extra cmake arguments...]   (default: build-package)
# The .deb files land in BUILD_DIR/packages; install them with
#   sudo apt-get install ./BUILD_DIR/packages/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
shift || true
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF "$@"
cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages" >/dev/null
rm -rf "$dir/packages/_CPack_Packages"
for deb in "$dir"/packages/*.deb; do
    echo "$deb"
done
