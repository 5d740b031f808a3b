/*
 * Supplies the GUI's real clock with a fixed test value, calendar seconds, local date parts and a
 * virtual clock that moves only through advanceVirtualTime. The test value lives in two atomics:
 * the setter stores the value before it publishes the flag with release order, and the reader
 * loads the flag with acquire order before the value. A reader that sees the flag set therefore
 * also sees the value stored with it. The virtual clock is a plain counter with no atomics.
 */
#include "platform/platformTime.h"
#include "platform/platformTimeInternal.h"

#include <atomic>
#include <ctime>

namespace
{
   U32 gVirtualTime = 0;

   // Atomic: the video decoder thread reads the real clock too.
   std::atomic<bool> gRealOverridden{false};
   std::atomic<U32> gRealOverride{0};
}

U32 Platform::getRealMilliseconds()
{
   if (gRealOverridden.load(std::memory_order_acquire))
      return gRealOverride.load(std::memory_order_relaxed);
   return getRealTimeMs();
}

void Platform::setRealMillisecondsOverride(U32 ms)
{
   gRealOverride.store(ms, std::memory_order_relaxed);
   // The flag is stored after the value, so a reader that sees true never reads an older value.
   gRealOverridden.store(true, std::memory_order_release);
}

void Platform::clearRealMillisecondsOverride()
{
   gRealOverridden.store(false, std::memory_order_release);
}

bool Platform::hasRealMillisecondsOverride()
{
   return gRealOverridden.load(std::memory_order_acquire);
}

U32 Platform::getTime()
{
   // std::time's seconds are cut to their low 32 bits, with any higher bits dropped.
   return U32(U64(std::time(nullptr)));
}

void Platform::getLocalTime(LocalTime& result)
{
   const std::time_t now = std::time(nullptr);
   std::tm parts;
   systemLocalTime(now, parts);
   result.sec = U8(parts.tm_sec);
   result.min = U8(parts.tm_min);
   result.hour = U8(parts.tm_hour);
   result.month = U8(parts.tm_mon);
   result.monthday = U8(parts.tm_mday);
   result.weekday = U8(parts.tm_wday);
   // tm_year is already counted from 1900, so it is stored as it stands with no adjustment.
   result.year = U16(parts.tm_year);
   result.yearday = U16(parts.tm_yday);
   // A negative tm_isdst, meaning the information is unknown, maps to false just like zero.
   result.isdst = parts.tm_isdst > 0;
}

U32 Platform::getVirtualTimeMs()
{
   return gVirtualTime;
}

void Platform::advanceVirtualTime(U32 ms)
{
   // Unsigned addition wraps modulo 2^32, so the clock restarts near 0 after about 49.7 days of
   // advance.
   gVirtualTime += ms;
}
