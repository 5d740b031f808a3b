#!/bin/sh
# Builds every fuzz target with clang and libFuzzer; they are not part of the
# normal build or test run. Usage: fuzz/build.sh [build folder]
# Run one, for example:
#    build/fuzz/bitStreamFuzz -max_total_time=300 build/fuzz/corpus-bits
# Targets and their seed folders: bitStreamFuzz (corpus-bits), chunkFileFuzz
# (corpus-chunks), scriptParserFuzz (corpus-scripts), codeFileFuzz
# (corpus-codeFiles), bitmapReadersFuzz (corpus-bitmaps), audioWavFuzz
# (corpus-audio), theoraFuzz (corpus-video), mathMLFuzz (corpus-mathml),
# netPacketFuzz (corpus-net), netGhostFuzz (corpus-ghost), tsShapeFuzz
# (corpus-shapes), tsShapeOldFuzz (corpus-shapesOld), tsShapeImportFuzz
# (corpus-sequences), terrainFileFuzz (corpus-terrain), interiorFileFuzz
# (corpus-interior), xmlDepthFuzz (corpus-xml), dataBlockFuzz
# (corpus-dataBlocks), zipVolumeFuzz (corpus-zip), fontCacheFuzz
# (corpus-fonts), langFileFuzz (corpus-lang), rsyncOutputFuzz (corpus-rsync),
# sceneLightingPersistFuzz (corpus-lighting), telnetConsoleFuzz
# (corpus-telnet), telnetDebuggerFuzz (corpus-debugger), httpObjectFuzz
# (corpus-http), learningContentFuzz (corpus-learning),
# gameConnectionReadPacketFuzz (corpus-gamePackets), unpackUpdateFuzz
# (corpus-ghostUpdates), demoPlaybackFuzz (corpus-demos), serverQueryFuzz
# (corpus-serverQuery).
# The sanitizers cannot see reads of uninitialised memory; fuzz/valgrindReplay.sh
# replays these corpora under valgrind's memcheck for that.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" fuzz
out=${1:-$root/build/fuzz}
# UndefinedBehaviorSanitizer reports are fatal, so the fuzzer stops and keeps the
# input as it does for a crash.
# fuzz/coverageIgnore.txt names the arithmetic left without coverage.
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
flags="$flags -fsanitize-coverage-ignorelist=$root/fuzz/coverageIgnore.txt"

cmake -S "$root" -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKG_BUILD_TESTS=OFF \
   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
   -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
cmake --build "$out/engine" --target KestrovaGames PlayKestrovaGames

# The engine's own dependencies, as the program links them.
deps=$(cd "$out/engine" && ninja -t commands KestrovaGames | tail -1 | sed -e 's/.*--pop-state//' -e 's/&&.*//')
# The targets link as the game does: its own library over the shared engine.
libs="-Wl,--whole-archive $out/engine/libkgGame.a $out/engine/libkgEngine.a -Wl,--no-whole-archive $deps -lpthread"
includes="-I$root/src -I$root/tools -I$out/engine/generated"

for target in bitStreamFuzz chunkFileFuzz scriptParserFuzz codeFileFuzz bitmapReadersFuzz audioWavFuzz theoraFuzz \
   mathMLFuzz netPacketFuzz netGhostFuzz tsShapeFuzz xmlDepthFuzz dataBlockFuzz zipVolumeFuzz fontCacheFuzz langFileFuzz \
   sceneLightingPersistFuzz telnetConsoleFuzz telnetDebuggerFuzz httpObjectFuzz learningContentFuzz; do
   clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/$target.cpp" $libs -o "$out/$target"
done
clang++ -std=c++17 $flags $includes "$root/fuzz/bitmapSeeds.cpp" $libs -o "$out/bitmapSeeds"
# The launcher's own library over the engine, as PlayKestrovaGames links.
clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/rsyncOutputFuzz.cpp" \
   -Wl,--whole-archive "$out/engine/libkgLauncher.a" "$out/engine/libkgEngine.a" -Wl,--no-whole-archive $deps -lpthread \
   -o "$out/rsyncOutputFuzz"
clang++ -std=c++17 $flags $includes "$root/fuzz/dataBlockSeeds.cpp" $libs -o "$out/dataBlockSeeds"
clang++ -std=c++17 $flags $includes -I"$root/tests/core" "$root/fuzz/zipSeeds.cpp" $libs -o "$out/zipSeeds"
clang++ -std=c++17 $flags $includes "$root/fuzz/fontSeeds.cpp" $libs -o "$out/fontSeeds"
clang++ -std=c++17 $flags $includes "$root/fuzz/learningSeeds.cpp" $libs -o "$out/learningSeeds"
clang++ -std=c++17 $flags -I"$root/tests/dgl" "$root/fuzz/theoraSeeds.cpp" $libs -o "$out/theoraSeeds"
clang++ -std=c++17 $flags $includes "$root/fuzz/tsShapeSeeds.cpp" $libs -o "$out/tsShapeSeeds"
for target in tsShapeOldFuzz tsShapeImportFuzz; do
   clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/$target.cpp" $libs -o "$out/$target"
done
clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/terrainFileFuzz.cpp" $libs -o "$out/terrainFileFuzz"
clang++ -std=c++17 $flags $includes "$root/fuzz/terrainSeeds.cpp" $libs -o "$out/terrainSeeds"
clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/interiorFileFuzz.cpp" $libs -o "$out/interiorFileFuzz"
clang++ -std=c++17 $flags $includes -I"$root/tests/interior" "$root/fuzz/interiorSeeds.cpp" $libs -o "$out/interiorSeeds"

# The game connection's readers over a local game session, and the query
# answers.
for target in gameConnectionReadPacketFuzz unpackUpdateFuzz demoPlaybackFuzz; do
   clang++ -std=c++17 $flags -fsanitize=fuzzer $includes -I"$root/tests/game" "$root/fuzz/$target.cpp" $libs -o "$out/$target"
done
clang++ -std=c++17 $flags $includes -I"$root/tests/game" "$root/fuzz/gameSessionSeeds.cpp" $libs -o "$out/gameSessionSeeds"
clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/serverQueryFuzz.cpp" $libs -o "$out/serverQueryFuzz"
clang++ -std=c++17 $flags $includes -I"$root/tests" "$root/fuzz/serverQuerySeeds.cpp" $libs -o "$out/serverQuerySeeds"

sh "$root/fuzz/seeds.sh" "$out" "$out"
echo "built the fuzz targets in $out"
