#!/usr/bin/env bash
# Renders the window offscreen in each of its views (welcome, loading,
# results, error, history) into a folder, building the render tools first
# when needed.
# Usage: scripts/screenshot.sh [FOLDER] [--compare EARLIER_FOLDER]
# Without a folder the pictures go to build/screens/, and the README's
# offscreen pictures (the welcome view, the results page and its first screen,
# the grade's explanation, a 404, a plain-HTTP answer, the page card, the
# history) are copied to docs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$root/build}
out=${1:-$build/screens}
shift || true
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} -DQUORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target quorvane_render_views quorvane_render_history
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/tests/ui/quorvane_render_views" "$out" "$@"
QT_QPA_PLATFORM=offscreen "$build/tests/history/quorvane_render_history" "$out"
if [[ $# -eq 0 && "$out" == "$build/screens" ]]; then
  for picture in welcome page_card audits_card history history_sorted history_filtered history_result history_trend \
    results_first_screen grade_explained \
    not_found error_plain_http; do
    cp "$out/$picture.png" "$root/docs/$picture.png"
    echo "Wrote $root/docs/$picture.png"
  done
  cp "$out/results_page.png" "$root/docs/where_the_time_went.png"
  echo "Wrote $root/docs/where_the_time_went.png"
fi
