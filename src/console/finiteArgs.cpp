#include "console/finiteArgs.h"

#include <cmath>

#include "console/console.h"

bool Con::checkFinite(const char* operation, const char* text, const F32* values, U32 count)
{
   for (U32 i = 0; i < count; i++)
      if (!std::isfinite(values[i]))
      {
         Con::errorf("%s - refused '%s': not a finite number.", operation, text ? text : "");
         return false;
      }
   return true;
}
