#!/bin/sh
# Builds the bitmap readers' fuzz target with clang and libFuzzer (not part of
# the normal build or test run) and writes its seed files.
# Usage: fuzz/buildBitmapFuzz.sh [folder]
# Run: build/fuzz/bitmapReadersFuzz -max_total_time=300 -rss_limit_mb=2048 build/fuzz/corpus-bitmaps
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -g -O1"

cmake -S "$root" -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKG_BUILD_TESTS=OFF \
   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
   -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
# Objects that fail to build (other subsystems mid-change) are left out: the
# target takes only what it reaches from an archive of the objects that built.
cmake --build "$out/engine" --target kgEngine -- -k 0 || true
rm -f "$out/bitmapFuzz.a"
find "$out/engine/CMakeFiles/kgEngine.dir" -name '*.o' -print0 | xargs -0 ar qc "$out/bitmapFuzz.a"

libs="$out/bitmapFuzz.a -lpng -ljpeg -lgif -lz $(pkg-config --libs sdl2) -ldl -lpthread"
clang++ -std=c++17 $flags -fsanitize=fuzzer -I"$root/src" "$root/fuzz/bitmapReadersFuzz.cpp" $libs \
   -o "$out/bitmapReadersFuzz"
clang++ -std=c++17 $flags -I"$root/src" "$root/fuzz/bitmapSeeds.cpp" $libs -o "$out/bitmapSeeds"

mkdir -p "$out/corpus-bitmaps"
"$out/bitmapSeeds" "$out/corpus-bitmaps"
echo "built $out/bitmapReadersFuzz"
