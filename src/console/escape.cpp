// Backslash escapes of script string literals: collapsing turns them into
// bytes, expanding turns bytes back into escapes.

#include "console/console.h"

namespace
{
   // Bytes written by "\c0" ... "\c9". 8, 9, 10 and 13 are skipped: they are
   // backspace, tab, line feed and carriage return.
   const U8 ColorCodeBytes[10] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 14};

   // "\cr", "\cp", "\co" (reset, push, pop colour).
   const U8 ColorResetByte = 15;
   const U8 ColorPushByte = 16;
   const U8 ColorPopByte = 17;

   S32 hexDigitValue(char c)
   {
      if (c >= '0' && c <= '9')
         return c - '0';
      if (c >= 'a' && c <= 'f')
         return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
         return c - 'A' + 10;
      return -1;
   }

   // Index into ColorCodeBytes, or -1 when the byte has no "\c" digit.
   S32 colorCodeDigit(U8 byte)
   {
      for (S32 i = 0; i < 10; i++)
         if (ColorCodeBytes[i] == byte)
            return i;
      return -1;
   }
}

bool Con::collapseEscape(char* text)
{
   if (!text)
      return true;

   // read never falls behind write, and every escape is at least as long
   // as what it becomes, so the rewrite can run in place.
   char* read = text;
   char* write = text;
   while (*read)
   {
      if (*read != '\\')
      {
         *write++ = *read++;
         continue;
      }

      const char kind = read[1];
      switch (kind)
      {
         case 'x':
         {
            const S32 high = hexDigitValue(read[2]);
            const S32 low = high < 0 ? -1 : hexDigitValue(read[3]);
            if (high < 0 || low < 0)
            {
               *write = 0;
               return false;
            }
            *write++ = char(high * 16 + low);
            read += 4;
            break;
         }
         case 'c':
         {
            const char code = read[2];
            U8 byte;
            if (code >= '0' && code <= '9')
               byte = ColorCodeBytes[code - '0'];
            else if (code == 'r')
               byte = ColorResetByte;
            else if (code == 'p')
               byte = ColorPushByte;
            else if (code == 'o')
               byte = ColorPopByte;
            else
            {
               *write = 0;
               return false;
            }
            // A leading byte 1 would mark the text as a tagged string.
            if (byte == 1 && write == text)
               *write++ = 2;
            *write++ = char(byte);
            read += 3;
            break;
         }
         case 'n':
            *write++ = '\n';
            read += 2;
            break;
         case 'r':
            *write++ = '\r';
            read += 2;
            break;
         case 't':
            *write++ = '\t';
            read += 2;
            break;
         case 0:
            // A backslash at the very end escapes nothing.
            *write = 0;
            return false;
         default:
            *write++ = kind;
            read += 2;
            break;
      }
   }
   *write = 0;
   return true;
}

void Con::expandEscape(char* destination, const char* source)
{
   static const char HexDigits[] = "0123456789ABCDEF";

   char* out = destination;
   for (const U8* in = reinterpret_cast<const U8*>(source); in && *in; in++)
   {
      const U8 byte = *in;
      switch (byte)
      {
         case '\t':
            *out++ = '\\';
            *out++ = 't';
            continue;
         case '\n':
            *out++ = '\\';
            *out++ = 'n';
            continue;
         case '\r':
            *out++ = '\\';
            *out++ = 'r';
            continue;
         case '"':
         case '\'':
         case '\\':
            *out++ = '\\';
            *out++ = char(byte);
            continue;
         default:
            break;
      }

      if (byte >= 32)
      {
         *out++ = char(byte);
         continue;
      }

      const S32 digit = colorCodeDigit(byte);
      if (digit >= 0)
      {
         *out++ = '\\';
         *out++ = 'c';
         *out++ = char('0' + digit);
      }
      else if (byte == ColorResetByte)
      {
         *out++ = '\\';
         *out++ = 'c';
         *out++ = 'r';
      }
      else
      {
         // The widest form: four bytes for one, hence the 4 * length + 1
         // destination.
         *out++ = '\\';
         *out++ = 'x';
         *out++ = HexDigits[byte >> 4];
         *out++ = HexDigits[byte & 15];
      }
   }
   *out = 0;
}
