#!/usr/bin/env bash
# Renders the window offscreen in each of its views (welcome, loading,
# results, error) into a folder, building the render tool first when needed.
# Usage: scripts/screenshot.sh [FOLDER] [--compare EARLIER_FOLDER]
# Without a folder the pictures go to build/screens/ and the welcome view,
# the README's picture, is copied to docs/welcome.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$root/build}
out=${1:-$build/screens}
shift || true
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} -DQUORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target quorvane_render_views
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/tests/ui/quorvane_render_views" "$out" "$@"
if [[ $# -eq 0 && "$out" == "$build/screens" ]]; then
  cp "$out/welcome.png" "$root/docs/welcome.png"
  echo "Wrote $root/docs/welcome.png"
fi
