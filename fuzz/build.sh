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
# (corpus-interior), xmlDepthFuzz (corpus-xml).
# The sanitizers cannot see reads of uninitialised memory; fuzz/valgrindReplay.sh
# replays these corpora under valgrind's memcheck for that.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -g -O1"

cmake -S "$root" -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKG_BUILD_TESTS=OFF \
   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
   -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
cmake --build "$out/engine" --target KestrovaGames

# The engine's own dependencies, as the program links them.
deps=$(cd "$out/engine" && ninja -t commands KestrovaGames | tail -1 | sed -e 's/.*--pop-state//' -e 's/&&.*//')
# The targets link as the game does: its own library over the shared engine.
libs="-Wl,--whole-archive $out/engine/libkgGame.a $out/engine/libkgEngine.a -Wl,--no-whole-archive $deps -lpthread"
includes="-I$root/src -I$out/engine/generated"

for target in bitStreamFuzz chunkFileFuzz scriptParserFuzz codeFileFuzz bitmapReadersFuzz audioWavFuzz theoraFuzz \
   mathMLFuzz netPacketFuzz netGhostFuzz tsShapeFuzz xmlDepthFuzz; do
   clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/$target.cpp" $libs -o "$out/$target"
done
clang++ -std=c++17 $flags $includes "$root/fuzz/bitmapSeeds.cpp" $libs -o "$out/bitmapSeeds"
clang++ -std=c++17 $flags -I"$root/tests/dgl" "$root/fuzz/theoraSeeds.cpp" $libs -o "$out/theoraSeeds"
clang++ -std=c++17 $flags $includes -I"$root/tests/shapes" "$root/fuzz/tsShapeSeeds.cpp" $libs -o "$out/tsShapeSeeds"
for target in tsShapeOldFuzz tsShapeImportFuzz; do
   clang++ -std=c++17 $flags -fsanitize=fuzzer $includes -I"$root/tests/shapes" "$root/fuzz/$target.cpp" $libs -o "$out/$target"
done
clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/terrainFileFuzz.cpp" $libs -o "$out/terrainFileFuzz"
clang++ -std=c++17 $flags $includes "$root/fuzz/terrainSeeds.cpp" $libs -o "$out/terrainSeeds"
clang++ -std=c++17 $flags -fsanitize=fuzzer $includes "$root/fuzz/interiorFileFuzz.cpp" $libs -o "$out/interiorFileFuzz"
clang++ -std=c++17 $flags $includes -I"$root/tests/interior" "$root/fuzz/interiorSeeds.cpp" $libs -o "$out/interiorSeeds"

mkdir -p "$out/corpus-bits" "$out/corpus-chunks" "$out/corpus-scripts" "$out/corpus-codeFiles" \
   "$out/corpus-bitmaps" "$out/corpus-audio" "$out/corpus-video" "$out/corpus-net" "$out/corpus-mathml" \
   "$out/corpus-ghost" "$out/corpus-shapes" "$out/corpus-terrain" "$out/corpus-interior" "$out/corpus-shapesOld" "$out/corpus-sequences" \
   "$out/corpus-xml"
cp "$root"/fuzz/corpus/scripts/* "$out/corpus-scripts/" 2>/dev/null || true
cp "$root"/fuzz/corpus/mathml/* "$out/corpus-mathml/" 2>/dev/null || true
# Formulas nested 100,000 deep, closed and unclosed.
awk 'BEGIN { printf "<math>"; for (i = 0; i < 100000; i++) printf "<mrow>"; for (i = 0; i < 100000; i++) printf "</mrow>"; printf "</math>" }' \
   > "$out/corpus-mathml/deep.xml"
awk 'BEGIN { printf "<math>"; for (i = 0; i < 100000; i++) printf "<msup><mi>x</mi>"; }' > "$out/corpus-mathml/deepOpen.xml"
# Packets that once reached the game connection's events on a plain
# connection (a mission CRC, and a data block left waiting to load).
printf '\261\335\011\000\100\000\250\100\000\250\000' > "$out/corpus-net/missionCrc.bin"
printf '\025\063\025\000\000\330\005\000\076\000\000\000\363\000' > "$out/corpus-net/dataBlock.bin"
# XML as the content files hold it, a declared encoding, and a text nested
# 2,000 deep.
printf '<?xml version="1.0"?>\n<Topics TopicId="9"><SubTopics SubTopicId="1"><Skills SkillId="2"><Items ItemId="3" Question="&lt;IML Version=&quot;1&quot;/&gt;"><Answers AnswerId="4" Value="a" Correct="1"/></Items></Skills></SubTopics></Topics>\n' \
   > "$out/corpus-xml/topic.xml"
printf '<IML Version="1"><Question Pos="0 0" Size="10 10"><Comp Type="text"><Data><![CDATA[x<y & z]]></Data></Comp><!-- <a> --></Question></IML>' \
   > "$out/corpus-xml/iml.xml"
printf '<?xml version="1.0" encoding="ISO-8859-1"?><dynamicads><ads><ad slot="top" link="x&#x3b;y">\351t\351</ad></ads></dynamicads>' \
   > "$out/corpus-xml/ads.xml"
awk 'BEGIN { for (i = 0; i < 2000; i++) printf "<a>"; for (i = 0; i < 2000; i++) printf "</a>" }' > "$out/corpus-xml/deep.xml"
"$out/bitmapSeeds" "$out/corpus-bitmaps"
"$out/theoraSeeds" "$out/corpus-video"
"$out/tsShapeSeeds" "$out/corpus-shapes" "$out/corpus-shapesOld" "$out/corpus-sequences"
"$out/interiorSeeds" "$out/corpus-interior"
# The seed writer saves through the resource manager, which wants a folder.
"$out/terrainSeeds" "$out/corpus-terrain" && mv "$out"/corpus-terrain/seeds/*.ter "$out/corpus-terrain/" &&
   rmdir "$out/corpus-terrain/seeds"
# The videos with a Vorbis stream beside the picture seed the Ogg sound reader.
cp "$out/corpus-video/mono.ogv" "$out/corpus-video/stereo.ogv" "$out/corpus-audio/"
# A 16-bit mono WAV of four samples at 22,050 Hz.
printf 'RIFF\054\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\042\126\000\000\104\254\000\000\002\000\020\000data\010\000\000\000\000\000\377\177\000\200\000\000' \
   > "$out/corpus-audio/mono16.wav"
echo "built the fuzz targets in $out"
