#!/usr/bin/env bash
# Builds Quorvane and starts its window. Only the program is built, so a first
# start does not wait for the tests, benchmarks and fuzz targets; scripts/test.sh
# builds those.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" --target quorvane
exec "${QUORVANE_BUILD_DIR:-$root/build}/src/ui/quorvane"
