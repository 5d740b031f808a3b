#!/bin/sh
# Instruction counts of one run of each scriptVsLua program in both engines
# (callgrind; independent of the machine's load). Usage:
#   bench/callgrindRatios.sh build/rel/bench/bench_scriptVsLua
set -e
bench=${1:?path to bench_scriptVsLua}
out=$(mktemp -d)
printf '%-8s %14s %14s %8s\n' program script Lua ratio
for label in fib fibFile loop concat method array words replace fields switch methods append append10x; do
   valgrind --tool=callgrind --callgrind-out-file="$out/$label.out" \
      --toggle-collect='*countedScriptRun*' --toggle-collect='*countedLuaRun*' \
      "$bench" --count=$label >/dev/null 2>&1
   callgrind_annotate --inclusive=yes --threshold=100 "$out/$label.out" 2>/dev/null |
      awk -v label=$label '
         # Code inlined from headers is listed again under the function:
         # the whole function is its largest line.
         /countedScriptRun/ { gsub(",", "", $1); if ($1 + 0 > script) script = $1 + 0 }
         /countedLuaRun/ { gsub(",", "", $1); if ($1 + 0 > lua) lua = $1 + 0 }
         END {
            if (lua > 0) printf "%-8s %14d %14d %7.2fx\n", label, script, lua, script / lua
            else printf "%-8s %14d %14s %8s\n", label, script, "-", "-"
         }'
done
rm -rf "$out"
