#include "core/unicode.h"

namespace
{
   // Sequence length by lead byte; 0 marks continuation bytes and 0xFE/0xFF.
   U32 sequenceLength(U8 lead)
   {
      if (lead < 0x80)
         return 1;
      if (lead < 0xC0)
         return 0;
      if (lead < 0xE0)
         return 2;
      if (lead < 0xF0)
         return 3;
      if (lead < 0xF8)
         return 4;
      if (lead < 0xFC)
         return 5;
      if (lead < 0xFE)
         return 6;
      return 0;
   }

   const U8 kLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

   // Smallest value each length may encode; anything below is an overlong form
   // (such as C0 AF for '/') that would slip past checks made on the bytes.
   const UTF32 kMinimumValue[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

   bool isLeadSurrogate(UTF16 unit) { return (unit >> 10) == (0xD800 >> 10); }
   bool isTrailSurrogate(UTF16 unit) { return (unit >> 10) == (0xDC00 >> 10); }

   UTF32 clampToBMP(UTF32 codepoint)
   {
      if (codepoint > 0xFFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF))
         return kReplacementChar;
      return codepoint;
   }
}

UTF32 oneUTF8toUTF32(const UTF8* text, U32* unitsWalked)
{
   const U8* bytes = reinterpret_cast<const U8*>(text);
   const U32 length = sequenceLength(bytes[0]);
   if (length == 0)
   {
      if (unitsWalked)
         *unitsWalked = 1;
      return kReplacementChar;
   }

   UTF32 value = bytes[0] & kLeadMask[length];
   for (U32 i = 1; i < length; i++)
   {
      // A terminator is not a continuation byte, so this never reads past it.
      // 0xFE and 0xFF are not continuation bytes either.
      if ((bytes[i] & 0xC0) != 0x80)
      {
         if (unitsWalked)
            *unitsWalked = 1;
         return kReplacementChar;
      }
      value = (value << 6) | (bytes[i] & 0x3F);
   }

   if (unitsWalked)
      *unitsWalked = length;
   if (value < kMinimumValue[length])
      return kReplacementChar;
   return clampToBMP(value);
}

UTF32 oneUTF16toUTF32(const UTF16* text, U32* unitsWalked)
{
   U32 walked = 1;
   UTF32 value = text[0];
   if (isLeadSurrogate(text[0]))
   {
      // A pair encodes a code point above the BMP; either way it is replaced.
      if (isTrailSurrogate(text[1]))
         walked = 2;
      value = kReplacementChar;
   }
   else if (isTrailSurrogate(text[0]))
      value = kReplacementChar;

   if (unitsWalked)
      *unitsWalked = walked;
   return value;
}

U32 oneUTF32toUTF8(UTF32 codepoint, UTF8* threeBytes)
{
   codepoint = clampToBMP(codepoint);
   U8* out = reinterpret_cast<U8*>(threeBytes);
   if (codepoint < 0x80)
   {
      out[0] = U8(codepoint);
      return 1;
   }
   if (codepoint < 0x800)
   {
      out[0] = U8(0xC0 | (codepoint >> 6));
      out[1] = U8(0x80 | (codepoint & 0x3F));
      return 2;
   }
   out[0] = U8(0xE0 | (codepoint >> 12));
   out[1] = U8(0x80 | ((codepoint >> 6) & 0x3F));
   out[2] = U8(0x80 | (codepoint & 0x3F));
   return 3;
}

U32 convertUTF8toUTF16(const UTF8* text, UTF16* destination, U32 length)
{
   if (length == 0)
      return 0;

   U32 stored = 0;
   while (*text && stored < length - 1)
   {
      U32 walked = 1;
      const UTF32 codepoint = oneUTF8toUTF32(text, &walked);
      text += walked;
      destination[stored++] = UTF16(clampToBMP(codepoint));
   }
   destination[stored] = 0;
   return stored;
}

U32 convertUTF16toUTF8(const UTF16* text, UTF8* destination, U32 size)
{
   if (size == 0)
      return 0;

   U32 written = 0;
   // Stop while a full three-byte sequence and the terminator still fit.
   while (size > 3 && written < size - 3 && *text)
   {
      U32 walked = 1;
      const UTF32 codepoint = oneUTF16toUTF32(text, &walked);
      text += walked;
      written += oneUTF32toUTF8(codepoint, destination + written);
   }
   destination[written] = 0;
   return written;
}

U32 dStrlen(const UTF16* text)
{
   U32 length = 0;
   while (text[length])
      length++;
   return length;
}
