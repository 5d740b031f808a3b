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

   // Decimal digits of value (1 to 10).
   inline U32 digitCount(U32 value)
   {
      U32 count = 1;
      for (;;)
      {
         if (value < 10) return count;
         if (value < 100) return count + 1;
         if (value < 1000) return count + 2;
         if (value < 10000) return count + 3;
         value /= 10000;
         count += 4;
      }
   }

   // Writes "%d" of value; returns the length.
   inline U32 formatInt(char* buffer, S32 value)
   {
      // "00" to "99": two digits per division.
      static const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                   "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                   "8081828384858687888990919293949596979899";
      U32 magnitude = value < 0 ? 0u - U32(value) : U32(value);
      U32 length = 0;
      if (value < 0)
         buffer[length++] = '-';
      length += digitCount(magnitude);
      buffer[length] = 0;
      char* at = buffer + length;
      while (magnitude >= 100)
      {
         const U32 pair = (magnitude % 100) * 2;
         magnitude /= 100;
         *--at = kPairs[pair + 1];
         *--at = kPairs[pair];
      }
      if (magnitude >= 10)
      {
         *--at = kPairs[magnitude * 2 + 1];
         *--at = kPairs[magnitude * 2];
      }
      else
         *--at = char('0' + magnitude);
      return length;
   }

   // "%g" through the C library.
   U32 formatFloatSlow(char* buffer, F64 value);

   // True when "%g" of value is "%d" of *integral: integral values below
   // 10^6 print every digit and no exponent (6 significant digits); -0
   // prints its sign.
   // Always inline: the interpreter's large run loop calls it on every
   // return of a number, and the compiler may not inline it there itself.
#if defined(__GNUC__)
   __attribute__((always_inline))
#endif
   inline bool formatsAsInt(F64 value, S32* integral)
   {
      if (!(value > -1e6 && value < 1e6))
         return false;
      *integral = S32(value);
      return F64(*integral) == value && (*integral != 0 || !std::signbit(value));
   }

   // Writes "%g" of value into BufferSize bytes; returns the length.
   inline U32 formatFloat(char* buffer, F64 value)
   {
      // The values formatsAsInt accepts print as integers.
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

   // True when text is exactly what formatInt writes for *value, one of
   // the texts readPlainInt reads (no leading zero).
   inline bool readIntText(const char* text, S32* value)
   {
      const char* digits = text + (text[0] == '-' ? 1 : 0);
      return (digits[0] != '0' || digits[1] == 0) && readPlainInt(text, value);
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
