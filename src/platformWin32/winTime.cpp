// Clocks over the system tick count, the performance counter and the C
// run-time's calendar time.

#include "platform/platformTime.h"

#include <windows.h>

#include <ctime>

U32 Platform::getRealTimeMs()
{
   return U32(GetTickCount());
}

U32 Platform::getTime()
{
   return U32(U64(std::time(nullptr)));
}

void Platform::getLocalTime(LocalTime& result)
{
   const std::time_t now = std::time(nullptr);
   std::tm parts;
   localtime_s(&parts, &now);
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
   Sleep(DWORD(ms));
}

bool Platform::getPerformanceCounter(U64& counter)
{
   LARGE_INTEGER value;
   if (!QueryPerformanceCounter(&value))
      return false;
   counter = U64(value.QuadPart);
   return true;
}

bool Platform::getPerformanceFrequency(U64& frequency)
{
   LARGE_INTEGER value;
   if (!QueryPerformanceFrequency(&value) || value.QuadPart <= 0)
      return false;
   frequency = U64(value.QuadPart);
   return true;
}
