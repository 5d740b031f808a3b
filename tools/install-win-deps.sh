#!/usr/bin/env bash
# Installs what the Windows build and its Wine tests need: the MinGW-w64 tool
# chain and Wine from Debian, and the libraries Debian packages only for
# Linux, built for MinGW from Debian's own source packages into a prefix
# outside the clone. A library is rebuilt only when its Debian version
# changes. Prints the prefix on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."

PREFIX="${KG_MINGW_PREFIX:-$HOME/.cache/kg-mingw}"
HOST=x86_64-w64-mingw32

PACKAGES=(
   g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
   libz-mingw-w64-dev
   wine wine64
   dpkg-dev googletest
   cmake ninja-build ccache pkg-config bison make autoconf automake libtool
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

installed=" $(dpkg-query -W -f='${Package}:${db:Status-Status} ' "${PACKAGES[@]}" 2>/dev/null || true) "
missing=()
for p in "${PACKAGES[@]}"; do
   [[ "$installed" == *" $p:installed "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
   echo "install-win-deps: installing ${missing[*]}" >&2
   $SUDO apt-get update -q >&2
   $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

# Source packages come from the same suites as the binary ones.
SRC_LIST=/etc/apt/sources.list.d/kg-deb-src.sources
if ! apt-cache showsrc zlib >/dev/null 2>&1 || [ -z "$(apt-cache showsrc zlib 2>/dev/null)" ]; then
   if [ ! -f "$SRC_LIST" ]; then
      echo "install-win-deps: adding a deb-src entry ($SRC_LIST)" >&2
      . /etc/os-release
      $SUDO tee "$SRC_LIST" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME} ${VERSION_CODENAME}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
   fi
   $SUDO apt-get update -q >&2
fi

mkdir -p "$PREFIX/stamps" "$PREFIX/include" "$PREFIX/lib/pkgconfig"
export CC="$HOST-gcc-posix" CXX="$HOST-g++-posix" AR="$HOST-ar" RANLIB="$HOST-ranlib"
export CFLAGS="-O2" CXXFLAGS="-O2"
export CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig"
JOBS="${KG_JOBS:-$(nproc)}"

# The candidate version of a source package; the stamp names it.
source_version() {
   apt-cache showsrc "$1" | awk '/^Version:/ { print $2; exit }'
}

# Fetches and unpacks source package $1 into a fresh work folder; prints
# the unpacked tree.
fetch_source() {
   local work="$PREFIX/work/$1"
   rm -rf "$work" && mkdir -p "$work"
   (cd "$work" && apt-get source -q --only-source "$1" >&2)
   find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

configure_static() {
   ./configure --host="$HOST" --prefix="$PREFIX" --enable-static --disable-shared "$@" >&2
}

build_libogg() {
   configure_static
   make -j"$JOBS" >&2 && make install >&2
}

build_libvorbis() {
   configure_static --disable-oggtest --disable-docs --disable-examples
   make -j"$JOBS" -C lib >&2 && make -C lib install >&2
   make -C include install >&2 && make install-pkgconfigDATA >&2
}

build_libtheora() {
   # The tarball's configure predates this libtool; regenerate it.
   [ -x ./configure ] || ./autogen.sh >&2
   configure_static --disable-oggtest --disable-vorbistest --disable-sdltest --disable-examples \
      --disable-doc --disable-asm
   make -j"$JOBS" -C lib >&2 && make -C lib install >&2
   make -C include install >&2 && make install-pkgconfigDATA >&2
}

build_libpng1_6() {
   configure_static
   make -j"$JOBS" libpng16.la >&2 && make install-libLTLIBRARIES install-pkgincludeHEADERS \
      install-nodist_pkgincludeHEADERS install-pkgconfigDATA install-header-links install-library-links >&2
}

build_libjpeg_turbo() {
   cmake -S . -B kg-build -G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
      -DCMAKE_C_COMPILER="$CC" -DCMAKE_RC_COMPILER="$HOST-windres" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
      -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >&2
   cmake --build kg-build -j"$JOBS" --target jpeg-static >&2
   cp kg-build/libjpeg.a "$PREFIX/lib/libjpeg.a"
   cp jpeglib.h jmorecfg.h jerror.h kg-build/jconfig.h "$PREFIX/include/"
}

build_giflib() {
   # The library part of the Makefile is a plain list of C files.
   local objects=()
   for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
      [ -f "$f.c" ] || continue
      "$CC" $CFLAGS -c "$f.c" -o "$f.o" >&2
      objects+=("$f.o")
   done
   rm -f "$PREFIX/lib/libgif.a"
   "$AR" rcs "$PREFIX/lib/libgif.a" "${objects[@]}"
   cp gif_lib.h "$PREFIX/include/"
}

build_tinyxml() {
   # Built as Debian builds it: with the standard library's strings.
   local objects=()
   for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
      "$CXX" $CXXFLAGS -DTIXML_USE_STL -c "$f.cpp" -o "$f.o" >&2
      objects+=("$f.o")
   done
   rm -f "$PREFIX/lib/libtinyxml.a"
   "$AR" rcs "$PREFIX/lib/libtinyxml.a" "${objects[@]}"
   cp tinyxml.h tinystr.h "$PREFIX/include/"
   cat >"$PREFIX/lib/pkgconfig/tinyxml.pc" <<EOF
prefix=$PREFIX
Name: TinyXml
Description: simple, small, C++ XML parser
Version: $2
Cflags: -I\${prefix}/include -DTIXML_USE_STL
Libs: -L\${prefix}/lib -ltinyxml
EOF
}

# GoogleTest from the sources Debian's googletest package installs.
build_googletest() {
   local build="$PREFIX/work/googletest"
   rm -rf "$build"
   cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
      -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" -Dgtest_disable_pthreads=OFF >&2
   cmake --build "$build" -j"$JOBS" >&2
   cmake --install "$build" >&2
}

# Builds source package $1 unless its stamp names the current version.
build_package() {
   local pkg="$1" version stamp tree
   version="$(source_version "$pkg")"
   [ -n "$version" ] || { echo "install-win-deps: no source package $pkg" >&2; return 1; }
   stamp="$PREFIX/stamps/$pkg"
   if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then return 0; fi
   echo "install-win-deps: building $pkg $version for $HOST" >&2
   tree="$(fetch_source "$pkg")"
   (cd "$tree" && "build_${pkg//[-.]/_}" "$pkg" "$version")
   echo "$version" >"$stamp"
   rm -rf "$PREFIX/work/$pkg"
}

build_googletest_package() {
   local gtest_version
   gtest_version="$(dpkg-query -W -f='${Version}' googletest)"
   if [ ! -f "$PREFIX/stamps/googletest" ] || [ "$(cat "$PREFIX/stamps/googletest")" != "$gtest_version" ]; then
      echo "install-win-deps: building googletest $gtest_version for $HOST" >&2
      build_googletest
      echo "$gtest_version" >"$PREFIX/stamps/googletest"
      rm -rf "$PREFIX/work/googletest"
   fi
}

# Two chains side by side: a configure script runs on one core, so a second
# chain keeps the other busy. Vorbis and Theora need Ogg, hence their order.
( set -e; build_package libogg; build_package libvorbis; build_package libtheora ) &
media_chain=$!
( set -e; for pkg in libpng1.6 libjpeg-turbo giflib tinyxml; do build_package "$pkg"; done
  build_googletest_package ) &
other_chain=$!
failed=0
wait "$media_chain" || failed=1
wait "$other_chain" || failed=1
[ "$failed" = 0 ] || { echo "install-win-deps: a library failed to build" >&2; exit 1; }

echo "$PREFIX"
