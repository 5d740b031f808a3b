#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need.
# "install-deps.sh run" installs only what building and running the programs
# needs (tools/run.sh, tools/run-launcher.sh); without an argument the test
# and benchmark libraries come too (tools/test.sh); "install-deps.sh fuzz"
# adds the compiler of fuzz/build.sh to what running needs.
# Only missing packages are installed; when nothing is missing this does nothing.
set -euo pipefail

case "${1:-all}" in
   run | all | fuzz) ;;
   *)
      echo "usage: install-deps.sh [run|fuzz]" >&2
      exit 2
      ;;
esac

PACKAGES=(
   # tool chain
   g++ make cmake ninja-build pkg-config ccache
   # the launcher's synchronisation tool and its stand-in web service
   rsync python3
   # libraries
   zlib1g-dev
   # parser generator (script grammar)
   bison
   libsdl2-dev
   libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl1 libegl-mesa0
   libpng-dev
   libjpeg62-turbo-dev
   libgif-dev
   libfreetype-dev libfontconfig-dev fonts-dejavu-core
   libopenal-dev libopenal1 libvorbis-dev
   libtheora-dev libogg-dev
   libtinyxml-dev
   libcurl4-openssl-dev ca-certificates
)
if [ "${1:-all}" = fuzz ]; then
   # fuzz/build.sh: the compiler with the fuzzing engine and its runtimes.
   PACKAGES+=(clang libclang-rt-dev)
fi
if [ "${1:-all}" = all ]; then
   PACKAGES+=(
      # tests and benchmarks
      libgtest-dev libgmock-dev libbenchmark-dev
      liblua5.4-dev
      libenet-dev libbullet-dev
      libpixman-1-dev
      openssl
      # an X server for the tests of the game's real window, and the tool
      # that presses keys on it
      xvfb xauth xdotool
   )
fi

# One dpkg-query for all packages keeps the nothing-to-do case fast.
installed=" $(dpkg-query -W -f='${Package}:${db:Status-Status} ' "${PACKAGES[@]}" 2>/dev/null || true) "
missing=()
for p in "${PACKAGES[@]}"; do
   [[ "$installed" == *" $p:installed "* ]] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
