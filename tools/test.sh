#!/usr/bin/env bash
# Installs what is missing, builds the debug build with the sanitizers and runs
# every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage's time is printed at the end.
source tools/stageTimes.sh

kg_stage "dependencies"
bash tools/install-deps.sh

jobs=$(nproc)
build=build/test
kg_stage "Linux build"
# Line tables only (-g1): the sanitizers' reports still name file and line,
# and the build takes about a third less time than with full debug
# information.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
   -DKG_SANITIZE=ON -DKG_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"

kg_stage "Linux tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The programs time the processor for a second at start-up; the tests start
# them many times and never read the figure.
export KG_CLOCK_TIMING_MS=20
# Entries labelled "waits" spend their time waiting on other processes (a
# daemon, a transfer at a set rate): they run in a pass of their own with
# more jobs than cores. Both passes run before a failure ends the script.
failed=0
ctest --test-dir "$build" -LE 'waits|fuzz' -j "$jobs" --output-on-failure --timeout 300 || failed=1
ctest --test-dir "$build" -L waits -j $((jobs * 4)) --output-on-failure --timeout 300 || failed=1
[ "$failed" = 0 ]

# Every fuzz target, built with the tests as a replayer, reads its seed
# corpus once (fuzz/build.sh builds them with libFuzzer for real runs).
kg_stage "fuzz corpora"
ctest --test-dir "$build" -L fuzz -j "$jobs" --output-on-failure --timeout 300

# The Windows step: the same sources cross-built with MinGW-w64, tested under Wine.
kg_stage_end
bash tools/test-windows.sh
