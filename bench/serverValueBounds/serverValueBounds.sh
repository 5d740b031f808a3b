#!/usr/bin/env bash
# The server-value bounds table in running programs: for each row a game
# program runs bounds.cs (a server with its own client and a window, one
# effect with a huge value), and once the state is reached plus a second
# this prints the peak resident size (VmHWM) and the time from SIGTERM to
# the program's exit. Off screen (SDL's offscreen driver, Mesa).
# Usage: bench/serverValueBounds/serverValueBounds.sh <game program> [row ...]
set -euo pipefail
program=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
rows=${*:-"drops dropPercentage dropBox foliageItems foliageRetries foliageCells splashSegments
   splashEjections particles lightningStrikes weatherStrikes strings"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bounds" "$work/run"
chmod 700 "$work/run"
cp "$here/bounds.cs" "$work/"
cp "$here/../../demo/art/scene/grass.png" "$work/bounds/grass.png"
printf '%-18s %10s %10s %12s %s\n' row "VmHWM MB" "VmRSS MB" "SIGTERM s" "exit"
for row in $rows; do
   log="$work/$row.log"
   (cd "$work" && XDG_RUNTIME_DIR="$work/run" SDL_VIDEODRIVER=offscreen exec "$program" bounds.cs "$row") \
      > "$log" 2>&1 &
   pid=$!
   for _ in $(seq 300); do
      grep -q -- '--- state reached ---' "$log" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
   done
   sleep 1
   if ! kill -0 "$pid" 2>/dev/null; then
      printf '%-18s ended before its state (see below)\n' "$row"
      tail -5 "$log"
      continue
   fi
   hwm=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status")
   rss=$(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status")
   reached=$(grep -c -- '--- state reached ---' "$log" || true)
   start=$(date +%s.%N)
   kill -TERM "$pid"
   status=0
   wait "$pid" || status=$?
   end=$(date +%s.%N)
   printf '%-18s %10s %10s %12.3f %s%s\n' "$row" "$hwm" "$rss" "$(echo "$end - $start" | bc)" "$status" \
      "$([ "$reached" = 1 ] || echo " (state line missing)")"
done
