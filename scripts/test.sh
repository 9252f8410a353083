#!/usr/bin/env bash
# Builds Quorvane and runs every test: the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the engine's tests under ThreadSanitizer, the
# fuzz targets for a bounded time, and finally the plain build's suite.
# QUORVANE_QUICK=1 runs the plain suite alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
fuzz_seconds=${QUORVANE_FUZZ_SECONDS:-60}

"$root/scripts/deps.sh"

configure_and_build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300 "$@")
}

if [[ "${QUORVANE_QUICK:-0}" != 1 ]]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
  configure_and_build "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DQUORVANE_SANITIZE=address,undefined -DQUORVANE_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest "$root/build-asan" -LE packaging

  echo "== ThreadSanitizer (engine)"
  configure_and_build "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug \
    -DQUORVANE_SANITIZE=thread -DQUORVANE_BUILD_GUI=OFF -DQUORVANE_BUILD_BENCH=OFF
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest "$root/build-tsan"

  echo "== Fuzzing (${fuzz_seconds} s a target)"
  CXX=clang++-14 configure_and_build "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVANE_SANITIZE=address,undefined -DQUORVANE_BUILD_GUI=OFF -DQUORVANE_BUILD_TESTS=OFF \
    -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_BUILD_FUZZ=ON
  for target in host_part report html_discovery css_discovery; do
    work=$(mktemp -d)
    set +e
    "$root/build-fuzz/fuzz/${target}_fuzz" -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work" "$root/fuzz/corpus/$target" >"$work/log" 2>&1
    status=$?
    set -e
    if [[ $status -ne 0 ]]; then
      tail -n 60 "$work/log" >&2
      echo "fuzz target $target failed" >&2
      exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units)' "$work/log" | sed "s/^/$target: /"
    rm -rf "$work"
  done
fi

echo "== Test suite"
configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest "$build"
