#!/bin/sh
# Fills the seed corpora of the fuzz targets: corpus-<name> folders under the
# folder given, made by the program's own writers (the seed programs, built
# beside the targets) and from the texts below. fuzz/corpus/<name> holds the
# seeds kept in the tree, found inputs among them; the targets read both.
# Usage: fuzz/seeds.sh <corpus folder> <folder of the seed programs>
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
tools=$2
[ -n "$out" ] && [ -n "$tools" ] || { echo "usage: fuzz/seeds.sh <corpus folder> <seed programs folder>" >&2; exit 2; }
mkdir -p "$out/corpus-bits" "$out/corpus-chunks" "$out/corpus-scripts" "$out/corpus-codeFiles" \
   "$out/corpus-bitmaps" "$out/corpus-audio" "$out/corpus-video" "$out/corpus-net" "$out/corpus-mathml" \
   "$out/corpus-ghost" "$out/corpus-shapes" "$out/corpus-terrain" "$out/corpus-interior" "$out/corpus-shapesOld" "$out/corpus-sequences" \
   "$out/corpus-xml"
cp "$root"/fuzz/corpus/scripts/* "$out/corpus-scripts/" 2>/dev/null || true
# Small starting points for the readers of raw bytes: flags, numbers and a
# text for the bit stream, a truncated chunk file and code file, and one
# record of each kind for the ghost reader.
printf '\001\377\200\000\100\017hello\000\252\125' > "$out/corpus-bits/mixed.bin"
printf 'TORQUECHUNK\000\001\000\000\000' > "$out/corpus-chunks/short.bin"
printf '\044\000\000\000\003\000\000\000abc' > "$out/corpus-codeFiles/short.bin"
printf '\000\004\001\002\003\004\001\002\001\000\002\003abc\003\002\000\000\004\002\000\000' \
   > "$out/corpus-ghost/records.bin"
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
"$tools/bitmapSeeds" "$out/corpus-bitmaps"
"$tools/theoraSeeds" "$out/corpus-video"
"$tools/tsShapeSeeds" "$out/corpus-shapes" "$out/corpus-shapesOld" "$out/corpus-sequences"
"$tools/interiorSeeds" "$out/corpus-interior"
"$tools/terrainSeeds" "$out/corpus-terrain"
# The videos with a Vorbis stream beside the picture seed the Ogg sound reader.
cp "$out/corpus-video/mono.ogv" "$out/corpus-video/stereo.ogv" "$out/corpus-audio/"
# A 16-bit mono WAV of four samples at 22,050 Hz.
printf 'RIFF\054\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\042\126\000\000\104\254\000\000\002\000\020\000data\010\000\000\000\000\000\377\177\000\200\000\000' \
   > "$out/corpus-audio/mono16.wav"
mkdir -p "$out/corpus-dataBlocks"
"$tools/dataBlockSeeds" "$out/corpus-dataBlocks"
mkdir -p "$out/corpus-zip"
"$tools/zipSeeds" "$out/corpus-zip"
mkdir -p "$out/corpus-fonts"
"$tools/fontSeeds" "$out/corpus-fonts"
# A language file as Stream::writeString writes one: a length byte, then the
# text; an empty string, a 255-byte one, and one cut off by the end.
mkdir -p "$out/corpus-lang"
{
   printf '\005Hello\000\016Welcome back!\n\377'
   awk 'BEGIN { for (i = 0; i < 255; i++) printf "x" }'
   printf '\012cut off'
} > "$out/corpus-lang/strings.lso"
# The tool's dry-run summary, progress lines and failures, and service texts.
mkdir -p "$out/corpus-rsync"
printf 'receiving file list ... done\n\nNumber of files: 12 (reg: 10, dir: 2)\nNumber of regular files transferred: 1,234\nTotal file size: 4,096 bytes\nsent 1,024 bytes  received 2,048 bytes  6,144.00 bytes/sec\n' \
   > "$out/corpus-rsync/summary.txt"
printf 'scripts/main.cs\n          4,096 100%%    3.91MB/s    0:00:00 (xfr#3, to-chk=7/12)\n' > "$out/corpus-rsync/progress.txt"
printf 'rsync: [Receiver] failed to connect to 127.0.0.1 (127.0.0.1): Connection refused (111)\n' \
   > "$out/corpus-rsync/refused.txt"
printf 'rsync://127.0.0.1:8873/kestrova/game' > "$out/corpus-rsync/repository.txt"
printf 'math:1,science_2:0,bad id:3' > "$out/corpus-rsync/packs.txt"
# Telnet console sessions (after a first byte of flags: echo, one byte per
# receive): logins with each password, a wrong one three times, line editing
# and an over-long line.
mkdir -p "$out/corpus-telnet" "$out/corpus-debugger" "$out/corpus-http" "$out/corpus-learning" "$out/corpus-lighting"
printf '\000secret\r\necho("hi");\r\nab\010\010c\n' > "$out/corpus-telnet/full.bin"
printf '\001listen\nignored line\n\010\n' > "$out/corpus-telnet/listen.bin"
printf '\002no\nnope\r\nwrong\nsecret\n' > "$out/corpus-telnet/tries.bin"
{ printf '\001secret\n'; awk 'BEGIN { for (i = 0; i < 600; i++) printf "x" }'; printf '\n'; } > "$out/corpus-telnet/long.bin"
# Telnet debugger sessions on scripts/main.cs (lines 3 to 8 hold code).
printf 'secret\r\nBRKSET scripts/main.cs 4 false 0 1\nBRKSET scripts/main.cs 1 true 3 $x == 2\nBRKSET later.cs 9 0 1 1\nBREAKLIST scripts/main.cs\nFILELIST\nBRKCLR scripts/main.cs 4\nBRKNEXT\nSTEPOVER\nSTEPOUT\nSTEPIN\nCONTINUE\nBRKCLRALL\n' \
   > "$out/corpus-debugger/breakpoints.bin"
printf 'secret\nEVAL tag 5 $x + 1\nCEVAL echo(1);\nBRKVARSET $x 1 y\nBRKVARCLR $x\nunknown\n\000\r\n' > "$out/corpus-debugger/commands.bin"
printf 'wrong\nFILELIST\n' > "$out/corpus-debugger/wrongPassword.bin"
{ printf 'secret\n'; awk 'BEGIN { for (i = 0; i < 2100; i++) printf "y" }'; } > "$out/corpus-debugger/fullBuffer.bin"
# Web responses after three bytes (object, batch size, status): chunked and
# plain HTTP, TCP lines and binary, and an HTTPS body.
printf '\000\007\000HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n7\r\nfirst\r\n\r\n1a;ext=1\r\nsecond line\r\nthird part\r\n0\r\n\r\nafter\n' \
   > "$out/corpus-http/chunked.bin"
printf '\000\377\000HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nline one\r\ndelete\r\nnever\r\n' > "$out/corpus-http/plain.bin"
printf '\001\003\000ab\r\ncd\000ef\ndisconnect\ngh' > "$out/corpus-http/lines.bin"
printf '\002\017\000\211PNG\r\n\032\n\000\000\000\rIHDR' > "$out/corpus-http/binary.bin"
printf '\003\100\000line one\r\nline two\nlast' > "$out/corpus-http/https.bin"
printf '\003\100\200Not Found\n' > "$out/corpus-http/httpsError.bin"
# Learning content: the seed writer's documents and the demo's topic file.
"$tools/learningSeeds" "$out/corpus-learning"
{ printf '\000'; cat "$root/demo/topics/quickSums.xml"; } > "$out/corpus-learning/quickSums.xml"
# A lighting cache as the game writes it: a lighting pass over a terrain, a
# sun and the demo's building, run in a scratch folder.
game=
for candidate in "$tools/../KestrovaGames" "$tools/engine/KestrovaGames"; do
   [ -x "$candidate" ] && game=$(cd "$(dirname "$candidate")" && pwd)/KestrovaGames && break
done
[ -n "$game" ] || { echo "seeds.sh: no game program beside $tools for the lighting seeds" >&2; exit 1; }
scratch=$(mktemp -d)
mkdir -p "$scratch/m" "$scratch/runtime"
chmod 700 "$scratch/runtime"
for name in building.dif buildingDoor.png buildingRoof.png buildingWall.png grass.png; do
   cp "$root/demo/art/scene/$name" "$scratch/m/"
done
cp "$root/fuzz/lightingSeeds.cs" "$scratch/"
# The run's exit status is not asked: the cache file is what counts.
(cd "$scratch" && XDG_RUNTIME_DIR="$scratch/runtime" SDL_VIDEODRIVER=offscreen timeout 100 "$game" lightingSeeds.cs \
   > run.log 2>&1) || true
cp "$scratch"/m/*.ml "$out/corpus-lighting/" || { cat "$scratch/run.log" >&2; rm -rf "$scratch"; exit 1; }
rm -rf "$scratch"
# The game connection's readers: packets both ways, ghost updates and a
# demo from a local game session; the server's answers to queries.
"$tools/gameSessionSeeds" "$out"
mkdir -p "$out/corpus-serverQuery"
"$tools/serverQuerySeeds" "$out/corpus-serverQuery"
