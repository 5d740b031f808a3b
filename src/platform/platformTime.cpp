#include "platform/platformTime.h"

namespace
{
   U32 gVirtualTime = 0;
}

U32 Platform::getVirtualTimeMs()
{
   return gVirtualTime;
}

void Platform::advanceVirtualTime(U32 ms)
{
   gVirtualTime += ms;
}
