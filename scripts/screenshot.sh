#!/usr/bin/env bash
# Renders the window as it opens (the welcome view) offscreen into
# docs/welcome.png, building the small render tool first when needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$root/build}
out=${1:-$root/docs/welcome.png}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$build" -j2 --target quorvane_render_welcome
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=offscreen "$build/tests/ui/quorvane_render_welcome" "$out"
echo "Wrote $out"
