#!/usr/bin/env bash
# Builds Quorvane and starts its window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "${QUORVANE_BUILD_DIR:-$root/build}/src/ui/quorvane"
