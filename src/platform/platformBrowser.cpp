#include "platform/platformBrowser.h"

#include <cstring>

#include "platform/platformString.h"

namespace Platform
{
   bool isOpenableWebAddress(const char* address)
   {
      if (!address)
         return false;
      const char* rest = nullptr;
      if (!Platform::stringCompareNoCaseN(address, "http://", 7))
         rest = address + 7;
      else if (!Platform::stringCompareNoCaseN(address, "https://", 8))
         rest = address + 8;
      if (!rest || !*rest)
         return false;
      for (const char* walk = address; *walk; walk++)
      {
         const U8 c = U8(*walk);
         if (c <= 0x20 || c == 0x7F)
            return false;
      }
      return true;
   }
}
