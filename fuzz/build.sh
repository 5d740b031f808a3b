#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer (not part of the normal
# build or test run). Usage: fuzz/build.sh [build folder]
# Run: build/fuzz/bitStreamFuzz -max_total_time=300 build/fuzz/corpus-bits
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -g -O1"

cmake -S "$root" -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKG_BUILD_TESTS=OFF \
   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
   -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
cmake --build "$out/engine" --target kgEngine

libs="-Wl,--whole-archive $out/engine/libkgEngine.a -Wl,--no-whole-archive $(pkg-config --libs sdl2) -lpng -ljpeg -lgif -lz -ldl -lpthread"
for target in bitStreamFuzz chunkFileFuzz; do
   clang++ -std=c++17 $flags -fsanitize=fuzzer -I"$root/src" "$root/fuzz/$target.cpp" $libs -o "$out/$target"
done
mkdir -p "$out/corpus-bits" "$out/corpus-chunks"
echo "built $out/bitStreamFuzz and $out/chunkFileFuzz"
