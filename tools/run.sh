#!/usr/bin/env bash
# Installs what is missing, builds the release build and runs the game program
# on the bundled demo data. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target KestrovaGames

cd demo
exec "../$build/KestrovaGames" main.cs "$@"
