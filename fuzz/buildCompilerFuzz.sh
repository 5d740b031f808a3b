#!/bin/sh
# Builds the script compiler's fuzz targets with clang and libFuzzer (not part
# of the normal build or test run). Usage: fuzz/buildCompilerFuzz.sh [folder]
# Run: build/fuzz/scriptParserFuzz -max_total_time=300 build/fuzz/corpus-scripts
#      build/fuzz/codeFileFuzz -max_total_time=300 build/fuzz/corpus-codeFiles
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -g -O1"

cmake -S "$root" -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKG_BUILD_TESTS=OFF \
   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
   -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
# Objects that fail to build (other subsystems mid-change) are left out: the
# targets take only what they reach from an archive of the objects that built.
cmake --build "$out/engine" --target kgEngine -- -k 0 || true
rm -f "$out/compilerFuzz.a"
find "$out/engine/CMakeFiles/kgEngine.dir" -name '*.o' -print0 | xargs -0 ar qc "$out/compilerFuzz.a"

# The libraries the engine links with, as the program's own link line names them.
deps=$(cd "$out/engine" && ninja -t commands KestrovaGames | tail -1 | sed -e 's/.*--pop-state//' -e 's/&&.*//')
# Only the objects the targets reach are linked: the compiler needs none of
# the console registrations of other subsystems.
libs="$out/compilerFuzz.a $deps -lpthread"
for target in scriptParserFuzz codeFileFuzz; do
   clang++ -std=c++17 $flags -fsanitize=fuzzer -I"$root/src" -I"$out/engine/generated" \
      "$root/fuzz/$target.cpp" $libs -o "$out/$target"
done

# Seed scripts; compiled files are found by the fuzzer itself.
mkdir -p "$out/corpus-scripts" "$out/corpus-codeFiles"
cp "$root"/fuzz/corpus/scripts/* "$out/corpus-scripts/" 2>/dev/null || true
echo "built $out/scriptParserFuzz and $out/codeFileFuzz"
