#ifndef CORE_NUMBERTEXT_H
#define CORE_NUMBERTEXT_H

// Number <-> text conversions with the exact results of the C library's
// "%d", "%g", atoi, strtoll and strtod. Small integral values, which are most
// of what scripts carry, take a digit loop; everything else goes to the C
// library, so every text and value is byte-for-byte what it would give.

#include <cmath>

#include "platform/types.h"

namespace NumberText
{
   enum
   {
      // Room for any "%d" or "%g" text and its 0 byte.
      BufferSize = 32,
   };

   // Writes "%d" of value; returns the length.
   inline U32 formatInt(char* buffer, S32 value)
   {
      char digits[12];
      U32 count = 0;
      U32 magnitude = value < 0 ? 0u - U32(value) : U32(value);
      do
      {
         digits[count++] = char('0' + magnitude % 10);
         magnitude /= 10;
      } while (magnitude);
      U32 length = 0;
      if (value < 0)
         buffer[length++] = '-';
      while (count)
         buffer[length++] = digits[--count];
      buffer[length] = 0;
      return length;
   }

   // "%g" through the C library.
   U32 formatFloatSlow(char* buffer, F64 value);

   // Writes "%g" of value into BufferSize bytes; returns the length.
   inline U32 formatFloat(char* buffer, F64 value)
   {
      // Integral values below 10^6 print every digit and no exponent in
      // "%g" (6 significant digits); -0 prints its sign.
      if (value > -1e6 && value < 1e6)
      {
         const S32 integral = S32(value);
         if (F64(integral) == value && (integral != 0 || !std::signbit(value)))
            return formatInt(buffer, integral);
      }
      return formatFloatSlow(buffer, value);
   }

   // True when text is exactly -?[0-9]{1,9} and not a negative zero; the
   // value is then what strtol and strtod read from it.
   inline bool readPlainInt(const char* text, S32* value)
   {
      const char* at = text;
      const bool negative = *at == '-';
      if (negative)
         at++;
      const char* first = at;
      U32 magnitude = 0;
      while (U32(*at - '0') <= 9)
      {
         if (at - first == 9)
            return false;
         magnitude = magnitude * 10 + U32(*at - '0');
         at++;
      }
      if (at == first || *at)
         return false;
      if (negative)
      {
         if (magnitude == 0)
            return false;
         *value = -S32(magnitude);
      }
      else
         *value = S32(magnitude);
      return true;
   }

   // True when text is empty or starts with a letter that begins no number
   // (anything but i and n, which may start "inf" and "nan"): strtol and
   // strtod then read 0 from it.
   inline bool readsAsZero(const char* text)
   {
      const U32 lower = U32(U8(text[0]) | 0x20);
      return text[0] == 0 || (lower >= 'a' && lower <= 'z' && lower != 'i' && lower != 'n');
   }

   S32 toIntSlow(const char* text);
   S64 toInt64Slow(const char* text);
   F64 toFloatSlow(const char* text);

   // atoi (text).
   inline S32 toInt(const char* text)
   {
      S32 value;
      if (readPlainInt(text, &value))
         return value;
      return readsAsZero(text) ? 0 : toIntSlow(text);
   }

   // strtoll (text, null, 10).
   inline S64 toInt64(const char* text)
   {
      S32 value;
      if (readPlainInt(text, &value))
         return S64(value);
      return readsAsZero(text) ? 0 : toInt64Slow(text);
   }

   // strtod (text, null), which is also atof.
   inline F64 toFloat(const char* text)
   {
      S32 value;
      if (readPlainInt(text, &value))
         return F64(value);
      return readsAsZero(text) ? 0.0 : toFloatSlow(text);
   }
}

#endif
