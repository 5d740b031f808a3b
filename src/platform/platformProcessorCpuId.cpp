// Identification instruction and time-stamp counter of this processor, through
// the compiler's intrinsics (the same on every system).

#include "platform/platformProcessor.h"

#include <cstdlib>

#include "platform/platformTime.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Only x86 targets define this, so elsewhere systemCpuId answers null and the clock has no counter
// to read.
#define KG_HAVE_CPUID 1
#endif

namespace
{
#ifdef KG_HAVE_CPUID
   bool systemCpuIdLeaf(U32 leaf, U32 out[4])
   {
      unsigned int a = 0, b = 0, c = 0, d = 0;
      // __get_cpuid answers zero when leaf is above the highest leaf the processor reports; out is
      // then left untouched and false comes back.
      if (!__get_cpuid(leaf, &a, &b, &c, &d))
         return false;
      out[0] = a;
      out[1] = b;
      out[2] = c;
      out[3] = d;
      return true;
   }

   U64 readTimeStampCounter()
   {
      return U64(__rdtsc());
   }
#endif

   U32 tickCount()
   {
      return Platform::getRealTimeMs();
   }
}

Processor::CpuIdFunction Processor::systemCpuId()
{
#ifdef KG_HAVE_CPUID
   return systemCpuIdLeaf;
#else
   return nullptr;
#endif
}

Processor::ClockSource Processor::systemClock()
{
   ClockSource clock;
#ifdef KG_HAVE_CPUID
   clock.readCounter = readTimeStampCounter;
#else
   clock.readCounter = nullptr;
#endif
   clock.tickMs = tickCount;
   // Whole milliseconds from 1 to 1000; anything else keeps the second.
   if (const char* window = std::getenv("KG_CLOCK_TIMING_MS"))
   {
      char* end = nullptr;
      const long ms = std::strtol(window, &end, 10);
      // end != window rejects text with no digits, and *end == 0 rejects trailing characters:
      // "250" sets windowMs to 250, while "50ms", "0" or "2000" leave it as it was.
      if (end != window && *end == 0 && ms >= 1 && ms <= 1000)
         clock.windowMs = U32(ms);
   }
   return clock;
}
