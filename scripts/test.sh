#!/usr/bin/env bash
# Builds and runs every test of Vandrelico:
#   1. the unit tests (warnings are errors),
#   2. the front end's unit tests (Vitest),
#   3. the end-to-end tests of the program in its real window, under Xvfb, and the release start,
#   4. the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
#   5. each fuzz target for a bounded time (when clang is present; one clang build serves 4 and 5).
# --quick: only steps 1 to 3, then each benchmark program once.
# FUZZ_SECONDS sets the time of each fuzz run (default 30). VANDRELICO_SEQUENCES_SAMPLE sets how
# many first steps of each write-sequence walk run under the sanitizers, VANDRELICO_SEQUENCES_SEED
# which.
# Each stage's time is printed at its end, and all of them at the end of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/xvfb.sh

quick=0
if [[ ${1:-} == --quick ]]; then quick=1; fi

bash scripts/setup.sh

jobs=$(nproc)
failures=()
# First steps of each write-sequence walk that run under the sanitizers, each with all that follows
# from it. A first step costs there some 2 s in the walks over pairs of kinds and some 15 s in the
# new-loop walks: 3 gives 15 to 55 s a test on 2 cores.
sanitizer_sample=3

# stage NAME: ends the stage under way (printing its time) and starts NAME, if not empty.
stage_name=""; stage_start=0; stage_times=(); run_start=$(date +%s)
stage() {
  local now; now=$(date +%s)
  if [[ -n $stage_name ]]; then
    local t; t=$(printf '%dm%02ds' $(((now - stage_start) / 60)) $(((now - stage_start) % 60)))
    echo "-- $stage_name: $t"
    stage_times+=("$t  $stage_name")
  fi
  stage_name=$1; stage_start=$now
  if [[ -n $stage_name ]]; then echo "== $stage_name ($(date -u +%H:%M:%S) UTC)"; fi
}

# Debug information is line tables only (-g1): stack traces keep their files and lines, and the
# builds take a fifth less time than with full debug information. Each test program's files compile
# together: they instantiate the same templates, once then.
configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDRELICO_WERROR=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DVANDRELICO_UNITY_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

stage "build (build/)"
configure_and_build build -DVANDRELICO_E2E=ON
stage "unit tests"
# The write sequences walk in full here, whatever the environment asks.
env -u VANDRELICO_SEQUENCES_SAMPLE ctest --test-dir build -j "$jobs" --output-on-failure || failures+=("unit tests")

stage "front-end tests"
(
  cd ui
  # Reinstall only when the lock file changed since the last install.
  if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund
  fi
  # Vitest keeps one core for itself unless told: on 2 cores that is a single worker.
  npm test -- --maxWorkers="$jobs"
) || failures+=("front-end tests")

# One clang build serves the tests under the sanitizers and the fuzz targets: every library is
# instrumented for both, the test programs keep GoogleTest's main. Without clang, g++ runs the
# tests under the sanitizers and the fuzz targets are skipped. Only what the tests need is built
# (the Qt shell and its tests run in the first build).
# It runs beside the end-to-end tests at the lowest CPU and I/O priority: the window's journeys
# leave a quarter of the cores idle while they wait on it, and the build takes only what is left.
san_build=""
if ((!quick)); then
  if command -v clang++ >/dev/null; then
    san_stage="sanitizer and fuzz build (clang, build-san/)"
    compiler=(-DCMAKE_CXX_COMPILER=clang++ -DVANDRELICO_FUZZ=ON)
  else
    san_stage="sanitizer build (no clang++: g++, and the fuzz targets are skipped; build-san/)"
    compiler=(-DVANDRELICO_SANITIZE=ON -DVANDRELICO_FUZZ=OFF)
  fi
  san_log="$root/build/sanitizer-build.log"
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    ionice -c 3 -p "$BASHPID" 2>/dev/null || true
    # A debug build, so that assertions are checked too.
    configure_and_build build-san -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
      "${compiler[@]}" -DVANDRELICO_APP=OFF -DVANDRELICO_BENCH=OFF
  ) >"$san_log" 2>&1 &
  san_build=$!
fi

stage "end-to-end tests (screenshots in build/e2e-screens/)"
(
  start_xvfb
  cd tests/e2e
  if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund
  fi
  VANDRELICO_BUILD_DIR="$root/build" npm test
) || failures+=("end-to-end tests")

# In every mode too: the executable a user runs, which no end-to-end test starts.
stage "release start (build/vandrelico on the demo package, as scripts/run.sh runs it without a display)"
(
  start_xvfb
  VANDRELICO_BUILD_DIR="$root/build" node tests/e2e/release-start.mjs
) || failures+=("release start")

if ((quick)); then
  stage "benchmarks"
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
  # What is left of the sanitizer build (alone now, its low priority no longer matters).
  stage "$san_stage"
  if ! wait "$san_build"; then
    cat "$san_log"
    echo "FAILED: the sanitizer build"
    exit 1
  fi
  cat "$san_log"
  stage "unit tests under ASan and UBSan"
  # The write sequences walk in full in the first pass; here each walks a seeded sample.
  sample=${VANDRELICO_SEQUENCES_SAMPLE:-$sanitizer_sample}
  seed=${VANDRELICO_SEQUENCES_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
  echo "write sequences under the sanitizers: VANDRELICO_SEQUENCES_SAMPLE=$sample VANDRELICO_SEQUENCES_SEED=$seed" \
    "(set both to replay this sample)"
  VANDRELICO_SEQUENCES_SAMPLE=$sample VANDRELICO_SEQUENCES_SEED=$seed \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-san -j "$jobs" --output-on-failure || failures+=("sanitizer tests")
  # What each sequence test said it ran.
  grep -h '^\[ sequences \]' build-san/Testing/Temporary/LastTest.log || true

  if [[ -d build-san/fuzz ]]; then
    stage "fuzz targets, ${FUZZ_SECONDS:-30} s each"
    seconds=${FUZZ_SECONDS:-30}
    pids=(); names=()
    for f in build-san/fuzz/*; do
      [[ -x $f ]] || continue
      name=$(basename "$f")
      mkdir -p "build-san/corpus/$name" "build-san/artifacts"
      seeds=()
      if [[ -d "$root/fuzz/seeds/$name" ]]; then seeds=("$root/fuzz/seeds/$name"); fi
      "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="build-san/artifacts/$name-" \
        "build-san/corpus/$name" "${seeds[@]}" >"build-san/$name.log" 2>&1 &
      pids+=($!); names+=("$name")
    done
    for i in "${!pids[@]}"; do
      if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: $(grep -E '^Done [0-9]+ runs' "build-san/${names[$i]}.log" || echo ok)"
      else
        echo "fuzz ${names[$i]} FAILED:"; tail -n 40 "build-san/${names[$i]}.log"
        failures+=("fuzz ${names[$i]}")
      fi
    done
  fi
fi
stage ""

echo "== times"
printf '%s\n' "${stage_times[@]}"
echo "total: $((($(date +%s) - run_start) / 60))m$(printf '%02d' $((($(date +%s) - run_start) % 60)))s"

if ((${#failures[@]})); then
  echo "FAILED: ${failures[*]}"
  exit 1
fi
echo "all tests passed"
