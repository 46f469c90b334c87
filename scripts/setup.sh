#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Vandrelico needs.
# Idempotent: packages already installed are skipped, and apt is not touched when none is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev          # fuzz targets (libFuzzer)
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libtomlplusplus-dev librtmidi-dev
  sox libsox-fmt-all                # independent WAV tool the audio tests compare against
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libx11-dev   # the program's window
  xvfb xdotool x11-utils imagemagick   # a virtual display: headless runs, end-to-end tests
)
# Node.js and npm build the front end and run the end-to-end tests; a Node.js from elsewhere
# (with its own npm) is kept.
if ! command -v npm >/dev/null; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
