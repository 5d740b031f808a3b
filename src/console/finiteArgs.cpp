#include "console/finiteArgs.h"

#include <cmath>
#include <cstdio>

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

F32 Con::scanFloat(const char* text)
{
   F32 value = 0.0f;
   if (!text || std::sscanf(text, "%g", &value) != 1) return 0.0f;
   return value;
}
