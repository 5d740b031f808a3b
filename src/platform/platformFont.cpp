#include "platform/platformFont.h"

#include "core/unicode.h"

bool PlatformFont::isValidChar(const UTF8* text)
{
   if (!text || !*text) return false;
   const UTF32 c = oneUTF8toUTF32(text);
   return c <= 0xFFFF && isValidChar(UTF16(c));
}

const PlatformFont::CharInfo& PlatformFont::getCharInfo(const UTF8* text)
{
   const UTF32 c = text ? oneUTF8toUTF32(text) : 0;
   return getCharInfo(UTF16(c <= 0xFFFF ? c : 0));
}
