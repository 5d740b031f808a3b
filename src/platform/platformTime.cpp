#include "platform/platformTime.h"

#include <atomic>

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

U32 Platform::getVirtualTimeMs()
{
   return gVirtualTime;
}

void Platform::advanceVirtualTime(U32 ms)
{
   gVirtualTime += ms;
}
