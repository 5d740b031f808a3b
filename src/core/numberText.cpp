/*
 * These out-of-line fallbacks back the header's inline fast paths: each hands the whole job to the
 * C library call whose result the inline versions must match.
 */
#include "core/numberText.h"

#include <cstdlib>

#include "platform/platformString.h"

namespace NumberText
{
   U32 formatFloatSlow(char* buffer, F64 value)
   {
      return U32(dSprintf(buffer, BufferSize, "%g", value));
   }

   S32 toIntSlow(const char* text)
   {
      return S32(std::atoi(text));
   }

   S64 toInt64Slow(const char* text)
   {
      return S64(std::strtoll(text, nullptr, 10));
   }

   F64 toFloatSlow(const char* text)
   {
      return std::strtod(text, nullptr);
   }
}
