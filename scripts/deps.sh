#!/usr/bin/env bash
# Installs the Debian packages Quorvane needs to build, test and run, but only
# those that are missing, so a second run needs neither the network nor root.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  libcurl4-openssl-dev libssl-dev zlib1g-dev libbrotli-dev libgumbo-dev libpsl-dev libidn2-dev
  qt6-base-dev libgl-dev libqt6sql6-sqlite libfontconfig-dev
  libcli11-dev
  libgtest-dev libgmock-dev nlohmann-json3-dev python3-jsonschema
  fonts-noto-color-emoji fonts-dejavu-core
  curl nghttp2-server
  xvfb xauth libx11-dev
  dpkg-dev file desktop-file-utils appstream
)
# Only the fuzz targets need a second compiler (scripts/test.sh builds them);
# the scripts that build without them pass --no-fuzz, so a first start does
# not fetch it.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
[[ "${1:-}" == --no-fuzz ]] || PACKAGES+=("${FUZZ_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
