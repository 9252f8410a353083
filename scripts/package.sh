#!/usr/bin/env bash
# Builds the Debian package build/quorvane_<version>_<arch>.deb (or in
# $QUORVANE_BUILD_DIR); install it with: sudo apt install ./build/quorvane_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
# Only what the package holds; the tests are not needed to pack it.
cmake --build "$build" -j"$(nproc)" --target quorvane quorvane_icons quorvane-cli
cd "$build"
cpack -G DEB
