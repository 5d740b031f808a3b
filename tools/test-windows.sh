#!/usr/bin/env bash
# The Windows step: installs the MinGW tool chain, Wine and the libraries'
# MinGW builds (tools/install-win-deps.sh), cross-builds the programs and the
# tests into build/win and runs every test that needs no GL context under
# Wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/stageTimes.sh

kg_stage "Windows libraries"
prefix="$(bash tools/install-win-deps.sh | tail -n 1)"

jobs=$(nproc)
build="${KG_WIN_BUILD:-build/win}"
kg_stage "Windows build"
# Assertions on, as the tests expect them, but no debug information, no
# optimisation and no sanitizers: the step only has to build what the Wine
# tests run, and compiling is most of its time.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
   -DKG_MINGW_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG= -DCMAKE_CXX_FLAGS_DEBUG= \
   -DKG_BUILD_TESTS=ON -DKG_SANITIZE=OFF
cmake --build "$build" -j "$jobs"

kg_stage "Wine tests"
# As in tools/test.sh: no second of processor timing at each start.
export KG_CLOCK_TIMING_MS=20
ctest --test-dir "$build" -L wine -j "$jobs" --output-on-failure --timeout 900
