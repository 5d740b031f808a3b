# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model,
# which std::thread needs). Libraries Debian packages only for Linux come from
# the prefix tools/install-win-deps.sh fills.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KG_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KG_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KG_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${KG_MINGW_HOST}-windres)

if(NOT KG_MINGW_PREFIX)
   if(DEFINED ENV{KG_MINGW_PREFIX})
      set(KG_MINGW_PREFIX $ENV{KG_MINGW_PREFIX})
   else()
      set(KG_MINGW_PREFIX $ENV{HOME}/.cache/kg-mingw)
   endif()
endif()
set(KG_MINGW_PREFIX ${KG_MINGW_PREFIX} CACHE PATH "Prefix of the MinGW builds of the libraries")

set(CMAKE_FIND_ROOT_PATH ${KG_MINGW_PREFIX} /usr/${KG_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only static archives exist in the prefix; prefer them over import libraries.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# pkg-config must see the prefix's files and never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${KG_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# One file per program: no MinGW run-time DLLs to ship beside it. Stacks of
# 8 MB as on Linux (Windows' default is 1 MB): deep script recursion must
# reach the interpreter's own limit before the thread's stack ends.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--stack,8388608")
# zlib comes as both; the static one keeps zlib1.dll out of the picture.
set(ZLIB_USE_STATIC_LIBS ON)
