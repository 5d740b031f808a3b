#ifndef FUZZ_FUZZMEMORY_H
#define FUZZ_FUZZMEMORY_H

// The sanitizer keeps freed memory unused for a while to catch reads of it.
// Its default 256 MB quarantine, over a target that frees thousands of
// small blocks per input, fills up and, with the allocator's memory the
// freed blocks leave behind, takes a run past the -rss_limit_mb=512 the
// README gives though the live heap stays flat. 64 MB holds the freed memory
// of many inputs. ASAN_OPTIONS overrides it. For the libFuzzer build
// (fuzz/build.sh, clang); the engine's gcc sanitizer build has defaults of
// its own (posixSanitizerOptions.cpp), and its replayers read each seed
// once. One translation unit per program includes this; the game-session
// targets set the same in gameSessionFuzz.h.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
   return "quarantine_size_mb=64";
}
#endif

#endif
