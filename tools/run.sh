#!/usr/bin/env bash
# Installs what is missing, builds the release build and runs the game program
# on the bundled demo data (demo/main.cs, or the arguments given, which run in
# demo/ in its place).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target KestrovaGames

cd demo
exec "../$build/KestrovaGames" "${@:-main.cs}"
