#!/usr/bin/env bash
# Configures and builds Quorvane in build/ (or $QUORVANE_BUILD_DIR).
#   scripts/build.sh [--target NAME]... [CMake options]
# Every target is built unless some are named; the other arguments go to the
# configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$root/build}
targets=()
configure=()
while (($#)); do
  if [[ "$1" == --target && $# -ge 2 ]]; then
    targets+=(--target "$2")
    shift 2
  else
    configure+=("$1")
    shift
  fi
done
"$root/scripts/deps.sh" --no-fuzz
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "${configure[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
