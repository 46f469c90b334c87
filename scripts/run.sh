#!/usr/bin/env bash
# Installs what is missing, builds the front end and the program, prepares a demo pedal folder
# and package and starts Vandrelico on the package. With no display it runs under a virtual one
# (Xvfb) and saves a screenshot of the window to build/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/xvfb.sh

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vandrelico demo-pedal

demo=$(./build/tools/demo-pedal/demo-pedal build/demo)
package="$(dirname "$demo")/Demo.vandrelico"
echo "Demo pedal folder: $demo"
echo "Demo scene package: $package (opened at start)"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  start_xvfb
  echo "No display: running Vandrelico on the virtual display $DISPLAY"
  ./build/vandrelico "$package" &
  app=$!
  window=root
  for _ in $(seq 1 100); do
    if id=$(xdotool search --onlyvisible --name '^Vandrelico$' 2>/dev/null); then window=${id%%$'\n'*}; break; fi
    sleep 0.1
  done
  sleep 2  # let the page open the package and paint its list
  import -window "$window" build/screenshot.png
  echo "Screenshot of the window: build/screenshot.png (stop with Ctrl+C)"
  trap 'kill "$app" 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true' EXIT INT TERM
  wait "$app"
else
  exec ./build/vandrelico "$package"
fi
