#!/usr/bin/env bash
# Builds the benchmark suite in Release (build-bench/) and runs it: Quorvane and
# its reference in turn, several rounds, then one table of medians and ratios,
# also kept in bench/RESULTS.md; then the whole page against headless Chromium,
# in a section of its own there.
#   scripts/bench.sh          the full suite (about three minutes)
#   scripts/bench.sh --tiny   a seconds-long run that only shows it still works
#   scripts/bench.sh --page   the page against Chromium alone (about a minute)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BENCH_BUILD_DIR:-$root/build-bench}
"$root/scripts/deps.sh" --no-fuzz

# Chromium is the page figures' reference and nothing else needs it, so it
# is installed here, and only when missing, never for a build or the tests.
ensure_chromium() {
  [[ $(dpkg-query -W -f='${Status}' chromium 2>/dev/null || true) == "install ok installed" ]] && return
  echo "Installing: chromium"
  local sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends chromium
}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_all
export QT_QPA_PLATFORM=offscreen
page=("$build/bench/bench_page" --markdown "$root/bench/RESULTS.md")
case "${1:-}" in
  --tiny) exec "$build/bench/quorvane_bench" --tiny ;;
  --page) shift; ensure_chromium; exec "${page[@]}" "$@" ;;
esac
ensure_chromium
suite=("$build/bench/quorvane_bench" --markdown "$root/bench/RESULTS.md" "$@")
# The close figure needs a real X server (the others draw offscreen); without
# a display the suite gets a virtual one of its own.
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "${suite[@]}"
else
  "${suite[@]}"
fi
"${page[@]}"
