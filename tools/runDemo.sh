#!/usr/bin/env bash
# Runs a built game program in the current folder (demo/, or a copy of it) on
# main.cs or the arguments given, and reports the pictures this run saved.
# Without a display the demo's own run (main.cs) saves its screens and fails
# when it saved none: the program quits with 0 even when it could not make
# its window.
# Usage: runDemo.sh <game program> [script [arguments]]
set -euo pipefail

program=$1
shift

started=$(mktemp)
status=0
"$program" "${@:-main.cs}" || status=$?
# Only pictures written by this run are reported.
saved=0
for picture in "options screen:optionsScreen" "start screen:startScreen" "question screen:questionScreen" \
   "3D scene:scene" "editor:editor"; do
   shot="screenshots/${picture#*:}.png"
   if [ -f "$shot" ] && [ "$shot" -nt "$started" ]; then
      echo "Picture of the ${picture%%:*}: $PWD/$shot"
      saved=1
   fi
done
rm -f "$started"

# The program draws off screen when asked to or when there is no display.
headless=0
if [ "${SDL_VIDEODRIVER:-}" = offscreen ] ||
   { [ -z "${SDL_VIDEODRIVER:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
   headless=1
fi
if [ "$status" = 0 ] && [ "$headless" = 1 ] && [ "$saved" = 0 ] && [ "${1:-main.cs}" = main.cs ]; then
   echo "tools/run.sh: the demo saved no picture (see the messages above)." >&2
   status=1
fi
exit "$status"
