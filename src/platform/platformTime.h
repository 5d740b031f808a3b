#ifndef PLATFORM_PLATFORMTIME_H
#define PLATFORM_PLATFORMTIME_H

// Clocks and sleeping.

#include "platform/types.h"

struct LocalTime
{
   U8 sec;      // 0-59 (60 on a leap second)
   U8 min;      // 0-59
   U8 hour;     // 0-23
   U8 month;    // 0-11
   U8 monthday; // 1-31
   U8 weekday;  // 0-6, 0 Sunday
   U16 year;    // years since 1900
   U16 yearday; // 0-365
   bool isdst;
};

namespace Platform
{
   // System tick count in milliseconds; wraps after about 49.7 days.
   U32 getRealTimeMs();

   // The virtual clock: starts at 0 and is advanced only by the main loop's
   // time events, so a journal replays it identically.
   U32 getVirtualTimeMs();
   void advanceVirtualTime(U32 ms);

   // Calendar time in seconds, low 32 bits.
   U32 getTime();
   void getLocalTime(LocalTime& time);
   void sleep(U32 ms);

   // High-resolution counter and its ticks per second; false when the system
   // has none.
   bool getPerformanceCounter(U64& counter);
   bool getPerformanceFrequency(U64& frequency);

   // The real clock as the GUI reads it: the system tick count unless a test
   // has set a fixed value.
   U32 getRealMilliseconds();

   // Test-only: getRealMilliseconds returns `ms` until cleared, so checks
   // at a given elapsed time need no sleeping. getRealTimeMs is unaffected.
   void setRealMillisecondsOverride(U32 ms);
   void clearRealMillisecondsOverride();
   bool hasRealMillisecondsOverride();

   inline U32 getVirtualMilliseconds() { return getVirtualTimeMs(); }
}

#endif
