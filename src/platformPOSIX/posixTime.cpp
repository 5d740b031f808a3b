// Clocks over CLOCK_MONOTONIC and the C run-time's calendar time.

#include "platform/platformTime.h"
#include "platform/platformTimeInternal.h"

#include <cerrno>
#include <ctime>

U32 Platform::getRealTimeMs()
{
   timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   // Truncation to 32 bits gives the same wrap-around as a system tick count.
   return U32(U64(now.tv_sec) * 1000u + U64(now.tv_nsec) / 1000000u);
}

void Platform::systemLocalTime(std::time_t when, std::tm& parts)
{
   localtime_r(&when, &parts);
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
