#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix:
#    wineRun.sh <prefix folder> <program.exe> [arguments...]
# The prefix is made on first use; concurrent first uses wait for one another.
set -euo pipefail
prefix="$1"
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No .NET or HTML engine installers: the programs use neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Dialogs would wait for a click nobody makes.
export KG_NO_MESSAGE_BOX=1
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/system.reg" ]; then
   mkdir -p "$(dirname "$prefix")"
   (
      flock 9
      if [ ! -f "$prefix/system.reg" ]; then
         wineboot -i >/dev/null 2>&1 || true
         wineserver -w || true
      fi
   ) 9>"$prefix.lock"
fi
exec wine "$@"
