#!/usr/bin/env bash
# Builds and runs every test of Vandrelico:
#   1. the unit tests (warnings are errors),
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. each fuzz target for a bounded time (when clang is present),
#   4. the front end's unit tests (Vitest), in every mode,
#   5. the end-to-end tests of the program in its real window, under Xvfb, in every mode.
# --quick: only steps 1, 4 and 5, then each benchmark program once.
# FUZZ_SECONDS sets the time of each fuzz run (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/xvfb.sh

quick=0
if [[ ${1:-} == --quick ]]; then quick=1; fi

bash scripts/setup.sh

jobs=$(nproc)
failures=()

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDRELICO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== unit tests"
configure_and_build build -DVANDRELICO_E2E=ON
ctest --test-dir build -j "$jobs" --output-on-failure || failures+=("unit tests")

echo "== front-end tests"
(
  cd ui
  # Reinstall only when the lock file changed since the last install.
  if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund
  fi
  npm test
) || failures+=("front-end tests")

echo "== end-to-end tests (screenshots in build/e2e-screens/)"
(
  start_xvfb
  cd tests/e2e
  if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund
  fi
  VANDRELICO_BUILD_DIR="$root/build" npm test
) || failures+=("end-to-end tests")

# In every mode too: the executable a user runs, which no end-to-end test starts.
echo "== release start (build/vandrelico on the demo package, as scripts/run.sh runs it without a display)"
(
  start_xvfb
  VANDRELICO_BUILD_DIR="$root/build" node tests/e2e/release-start.mjs
) || failures+=("release start")

if ((quick)); then
  echo "== benchmarks"
  for b in build/bench/*/bench_*; do
    [[ -x $b && -f $b ]] || continue
    echo "-- $b"
    "$b" || failures+=("benchmark $b")
  done
  # The window's benchmarks drive the test build on a virtual display of their own.
  for b in bench/ui/*.mjs; do
    echo "-- $b"
    (start_xvfb && VANDRELICO_BUILD_DIR="$root/build" node "$b") || failures+=("benchmark $b")
  done
else
  echo "== unit tests under ASan and UBSan"
  # A debug build, so that assertions are checked too.
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
    -DVANDRELICO_SANITIZE=ON -DVANDRELICO_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j "$jobs" --output-on-failure || failures+=("sanitizer tests")

  if command -v clang++ >/dev/null; then
    echo "== fuzz targets"
    configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVANDRELICO_FUZZ=ON \
      -DVANDRELICO_TESTS=OFF -DVANDRELICO_BENCH=OFF -DVANDRELICO_APP=OFF
    seconds=${FUZZ_SECONDS:-30}
    pids=(); names=()
    for f in build-fuzz/fuzz/*; do
      [[ -x $f ]] || continue
      name=$(basename "$f")
      mkdir -p "build-fuzz/corpus/$name" "build-fuzz/artifacts"
      seeds=()
      if [[ -d "$root/fuzz/seeds/$name" ]]; then seeds=("$root/fuzz/seeds/$name"); fi
      "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="build-fuzz/artifacts/$name-" \
        "build-fuzz/corpus/$name" "${seeds[@]}" >"build-fuzz/$name.log" 2>&1 &
      pids+=($!); names+=("$name")
    done
    for i in "${!pids[@]}"; do
      if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: $(grep -E '^Done [0-9]+ runs' "build-fuzz/${names[$i]}.log" || echo ok)"
      else
        echo "fuzz ${names[$i]} FAILED:"; tail -n 40 "build-fuzz/${names[$i]}.log"
        failures+=("fuzz ${names[$i]}")
      fi
    done
  else
    echo "== fuzz targets skipped: no clang++"
  fi
fi

if ((${#failures[@]})); then
  echo "FAILED: ${failures[*]}"
  exit 1
fi
echo "all tests passed"
