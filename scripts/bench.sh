#!/usr/bin/env bash
# Builds the benchmark suite in Release (build-bench/) and runs it: Quorvane and
# its reference in turn, several rounds, then one table of medians and ratios,
# also kept in bench/RESULTS.md.
#   scripts/bench.sh          the full suite (about two minutes)
#   scripts/bench.sh --tiny   a seconds-long run that only shows it still works
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BENCH_BUILD_DIR:-$root/build-bench}
"$root/scripts/deps.sh" --no-fuzz
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_all
export QT_QPA_PLATFORM=offscreen
if [[ "${1:-}" == "--tiny" ]]; then
  exec "$build/bench/quorvane_bench" --tiny
fi
suite=("$build/bench/quorvane_bench" --markdown "$root/bench/RESULTS.md" "$@")
# The close figure needs a real X server (the others draw offscreen); without
# a display the suite gets a virtual one of its own.
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "${suite[@]}"
fi
exec "${suite[@]}"
