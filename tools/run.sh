#!/usr/bin/env bash
# Installs what is missing, builds the release build and runs the game program
# on the bundled demo data (demo/main.cs, or the arguments given, which run in
# demo/ in its place). Without a display the demo draws off screen, saves its
# options, start and question screens, its 3D scene and its editor under
# demo/screenshots/ and quits; a demo run that saved no picture fails. CMAKE_BUILD_PARALLEL_LEVEL sets the
# build's jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."

# The program would quietly fall back to demo/main.cs for a script it cannot
# open; say so before anything is built instead.
if [ $# -gt 0 ] && ! (cd demo && [ -f "$1" ]); then
   echo "tools/run.sh: no script '$1' (names are taken relative to demo/; give an absolute path for a script elsewhere)." >&2
   exit 1
fi

# What running needs; tools/test.sh installs the test libraries too.
bash tools/install-deps.sh run

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_TESTS=OFF
# The demo's shape writers too (docs/guide.md, step 2).
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target KestrovaGames makeDemoShape makeDemoBuilding makeDemoPlayer makeDemoCar

cd demo
exec bash ../tools/runDemo.sh "../$build/KestrovaGames" "$@"
