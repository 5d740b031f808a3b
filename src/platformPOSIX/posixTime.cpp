// Clocks over CLOCK_MONOTONIC and the C run-time's calendar time.

#include "platform/platformTime.h"

#include <cerrno>
#include <ctime>

U32 Platform::getRealTimeMs()
{
   timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   // Truncation to 32 bits gives the same wrap-around as a system tick count.
   return U32(U64(now.tv_sec) * 1000u + U64(now.tv_nsec) / 1000000u);
}

U32 Platform::getTime()
{
   return U32(U64(std::time(nullptr)));
}

void Platform::getLocalTime(LocalTime& result)
{
   const std::time_t now = std::time(nullptr);
   std::tm parts;
   localtime_r(&now, &parts);
   result.sec = U8(parts.tm_sec);
   result.min = U8(parts.tm_min);
   result.hour = U8(parts.tm_hour);
   result.month = U8(parts.tm_mon);
   result.monthday = U8(parts.tm_mday);
   result.weekday = U8(parts.tm_wday);
   result.year = U16(parts.tm_year);
   result.yearday = U16(parts.tm_yday);
   result.isdst = parts.tm_isdst > 0;
}

void Platform::sleep(U32 ms)
{
   timespec wait;
   wait.tv_sec = time_t(ms / 1000);
   wait.tv_nsec = long(ms % 1000) * 1000000L;
   while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
   {
   }
}

bool Platform::getPerformanceCounter(U64& counter)
{
   timespec now;
   if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
      return false;
   counter = U64(now.tv_sec) * 1000000000u + U64(now.tv_nsec);
   return true;
}

bool Platform::getPerformanceFrequency(U64& frequency)
{
   frequency = 1000000000u;
   return true;
}
