#ifndef FUZZ_FUZZUSE_H
#define FUZZ_FUZZUSE_H

// Touches what a reader produced, as a program using it would. Under valgrind
// (fuzz/valgrindReplay.sh) every byte must also be defined: copying an
// undefined byte is not an error memcheck reports by itself, so it is asked.

#include <cstddef>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define FUZZ_CHECK_DEFINED(bytes, count) VALGRIND_CHECK_MEM_IS_DEFINED(bytes, count)
#else
#define FUZZ_CHECK_DEFINED(bytes, count) ((void)0)
#endif

inline void fuzzUseBytes(const void* bytes, size_t count)
{
   if (!bytes || count == 0) return;
   FUZZ_CHECK_DEFINED(bytes, count);
   volatile unsigned char sink = 0;
   const unsigned char* p = static_cast<const unsigned char*>(bytes);
   for (size_t i = 0; i < count; i++)
      sink = sink + p[i];
}

#endif
