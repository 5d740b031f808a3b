#!/bin/sh
# Replays fuzz corpora under valgrind memcheck, which sees reads of
# uninitialised memory that the sanitizer build of fuzz/build.sh cannot.
# The engine and the targets are built without sanitizers, each target linked
# to fuzz/replayMain.cpp in place of libFuzzer.
#
# Usage: fuzz/valgrindReplay.sh [target ...]
#   Targets default to all; each replays the folder fuzz/build.sh fills
#   (corpus-bits, corpus-chunks, corpus-scripts, corpus-codeFiles,
#   corpus-bitmaps, corpus-audio, corpus-video) plus fuzz/corpus/<name> when
#   that exists. For the image and audio corpora:
#      fuzz/valgrindReplay.sh bitmapReadersFuzz audioWavFuzz
# Environment: CORPUS_DIR (default build/fuzz, where fuzz/build.sh puts its
# corpora), OUT (default build/fuzz-valgrind), JOBS (default 4).
# Prints the error count per target and exits 1 when any target had errors;
# each target's full valgrind log is kept as OUT/<target>.log.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
corpora=${CORPUS_DIR:-$root/build/fuzz}
out=${OUT:-$root/build/fuzz-valgrind}
jobs=${JOBS:-4}
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)"; exit 2; }

targets=${*:-"bitStreamFuzz chunkFileFuzz scriptParserFuzz codeFileFuzz bitmapReadersFuzz audioWavFuzz theoraFuzz"}

corpusOf()
{
   case $1 in
      bitStreamFuzz) echo bits ;;
      chunkFileFuzz) echo chunks ;;
      scriptParserFuzz) echo scripts ;;
      codeFileFuzz) echo codeFiles ;;
      bitmapReadersFuzz) echo bitmaps ;;
      audioWavFuzz) echo audio ;;
      theoraFuzz) echo video ;;
      *) echo "unknown target $1" >&2; exit 2 ;;
   esac
}

cmake -S "$root" -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKG_BUILD_TESTS=OFF -DKG_SANITIZE=OFF >/dev/null
cmake --build "$out/engine" -j"$jobs" --target KestrovaGames >/dev/null

# The engine's own dependencies, as the program links them.
deps=$(cd "$out/engine" && ninja -t commands KestrovaGames | tail -1 | sed -e 's/.*--pop-state//' -e 's/&&.*//')
libs="-Wl,--whole-archive $out/engine/libkgEngine.a -Wl,--no-whole-archive $deps -lpthread"
includes="-I$root/src -I$out/engine/generated"

status=0
for target in $targets; do
   name=$(corpusOf "$target")
   folders=""
   [ -d "$corpora/corpus-$name" ] && folders="$corpora/corpus-$name"
   [ -d "$root/fuzz/corpus/$name" ] && folders="$folders $root/fuzz/corpus/$name"
   if [ -z "$folders" ]; then
      echo "$target: no corpus (run fuzz/build.sh first)"
      continue
   fi
   c++ -std=c++17 -g -O1 $includes "$root/fuzz/$target.cpp" "$root/fuzz/replayMain.cpp" $libs -o "$out/$target"
   log="$out/$target.log"
   # Leaks are the sanitizer build's business; memcheck looks for bad reads.
   valgrind --tool=memcheck --leak-check=no --track-origins=yes --num-callers=30 \
      "$out/$target" $folders >"$log" 2>&1 || true
   inputs=$(sed -n 's/^replay: \([0-9]*\) inputs$/\1/p' "$log")
   errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -1)
   [ -n "$inputs" ] || { echo "$target: did not finish (see $log)"; status=1; continue; }
   [ "$inputs" != 0 ] || { echo "$target: empty corpus"; continue; }
   echo "$target: $inputs inputs, ${errors:-?} errors"
   [ "${errors:-1}" = 0 ] || status=1
done
exit $status
