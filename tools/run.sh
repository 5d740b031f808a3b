#!/usr/bin/env bash
# Installs what is missing, builds the release build and runs the game program
# on the bundled demo data (demo/main.cs, or the arguments given, which run in
# demo/ in its place). Without a display the demo draws off screen, saves its
# options, start and question screens under demo/screenshots/ and quits.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program would quietly fall back to demo/main.cs for a script it cannot
# open; say so before anything is built instead.
if [ $# -gt 0 ] && ! (cd demo && [ -f "$1" ]); then
   echo "tools/run.sh: no script '$1' (names are taken relative to demo/; give an absolute path for a script elsewhere)." >&2
   exit 1
fi

bash tools/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target KestrovaGames

cd demo
started=$(mktemp)
status=0
"../$build/KestrovaGames" "${@:-main.cs}" || status=$?
# Only pictures written by this run are reported.
for screen in options start question; do
   shot="screenshots/${screen}Screen.png"
   if [ -f "$shot" ] && [ "$shot" -nt "$started" ]; then
      echo "Picture of the $screen screen: $PWD/$shot"
   fi
done
rm -f "$started"
exit "$status"
