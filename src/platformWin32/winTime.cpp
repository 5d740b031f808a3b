// Clocks over the system tick count, the performance counter and the C
// run-time's calendar time.

#include "platform/platformTime.h"
#include "platform/platformTimeInternal.h"

#include <windows.h>

#include <ctime>

U32 Platform::getRealTimeMs()
{
   // GetTickCount counts milliseconds since boot in 32 bits and wraps after about 49.7 days; the
   // unsigned difference of two readings stays correct across one wrap.
   return U32(GetTickCount());
}

void Platform::systemLocalTime(std::time_t when, std::tm& parts)
{
   localtime_s(&parts, &when);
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
   // A zero or negative frequency is refused, so a true result always gives a divisor above zero.
   if (!QueryPerformanceFrequency(&value) || value.QuadPart <= 0)
      return false;
   frequency = U64(value.QuadPart);
   return true;
}
