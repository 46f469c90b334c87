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
  desktop-file-utils                # validates the installed desktop entry (install test)
)
# The front end builds with Node.js 20 (20.19 or later) and npm; Debian's own nodejs is older, so a
# machine without node gets Debian's as a start and is told to upgrade.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
if command -v node >/dev/null && ! node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "setup: the front end needs Node.js 20.19 or later (found $(node --version))" >&2
fi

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
