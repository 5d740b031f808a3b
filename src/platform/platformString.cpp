/*
 * Implements the platform string layer, mostly as thin wrappers that pass copies, appends,
 * searches, tokens, conversions and sorting straight to the C run-time routines. Comparisons are
 * folded to -1, 0 or 1 by sign, and the no-case forms lower each byte as an unsigned char before
 * comparing. stringPrintf, dSprintf and formatTempString all go through stringPrintfV, which
 * bounds the output by the buffer size. stringScan counts the conversions in its format before
 * handing it to vsscanf.
 */
#include "platform/platformString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformUtil.h"

namespace
{
   // Shared by every caller of formatTempString.
   char gTempString[4096];

   int lowerByte(char c)
   {
      // Cast to unsigned char first, because tolower on a negative value other than EOF is
      // undefined.
      return std::tolower(static_cast<unsigned char>(c));
   }

   S32 sign(int value)
   {
      return value < 0 ? -1 : (value > 0 ? 1 : 0);
   }
}

char* Platform::stringDuplicate(const char* text)
{
   if (!text)
      return nullptr;
   const size_t length = std::strlen(text) + 1;
   // length includes the terminator, so "abc" takes 4 bytes; a failed allocation answers null.
   char* copy = static_cast<char*>(memoryAlloc(length));
   if (copy)
      std::memcpy(copy, text, length);
   return copy;
}

char* Platform::stringCopy(char* destination, const char* source)
{
   return std::strcpy(destination, source);
}

char* Platform::stringCopyN(char* destination, const char* source, size_t count)
{
   return std::strncpy(destination, source, count);
}

char* Platform::stringAppend(char* destination, const char* source)
{
   return std::strcat(destination, source);
}

char* Platform::stringAppendN(char* destination, const char* source, size_t count)
{
   return std::strncat(destination, source, count);
}

char* Platform::stringJoin(char* destination, size_t size, ...)
{
   if (!destination || size == 0)
      return destination;
   size_t used = 0;
   va_list args;
   va_start(args, size);
   for (const char* text = va_arg(args, const char*); text; text = va_arg(args, const char*))
   {
      // used + 1 < size keeps room for the terminator: with size 4, "ab" and "cd" give "abc". The
      // rest of the list is still read up to the null pointer.
      while (*text && used + 1 < size)
         destination[used++] = *text++;
   }
   va_end(args);
   destination[used] = 0;
   return destination;
}

size_t Platform::stringLength(const char* text)
{
   return std::strlen(text);
}

S32 Platform::stringCompare(const char* a, const char* b)
{
   // strcmp compares as unsigned char, so bytes 0x80 and up sort last.
   return sign(std::strcmp(a, b));
}

S32 Platform::stringCompareN(const char* a, const char* b, size_t count)
{
   return sign(std::strncmp(a, b, count));
}

S32 Platform::stringCompareNoCase(const char* a, const char* b)
{
   for (;; ++a, ++b)
   {
      const int ca = lowerByte(*a);
      const int cb = lowerByte(*b);
      // Stops at the first difference or at a shared terminator; a shorter text sorts first,
      // because its 0 is below any letter: "ab" against "ABC" gives 0 - 'c', so -1.
      if (ca != cb || ca == 0)
         return sign(ca - cb);
   }
}

S32 Platform::stringCompareNoCaseN(const char* a, const char* b, size_t count)
{
   for (size_t i = 0; i < count; ++i)
   {
      const int ca = lowerByte(a[i]);
      const int cb = lowerByte(b[i]);
      // Only the first count bytes are compared: "abcX" against "ABCy" with count 3 answers 0.
      if (ca != cb || ca == 0)
         return sign(ca - cb);
   }
   return 0;
}

char* Platform::stringToUpper(char* text)
{
   for (char* c = text; *c; ++c)
      *c = char(std::toupper(static_cast<unsigned char>(*c)));
   return text;
}

char* Platform::stringToLower(char* text)
{
   for (char* c = text; *c; ++c)
      *c = char(lowerByte(*c));
   return text;
}

char* Platform::stringFindChar(char* text, int c)
{
   return std::strchr(text, c);
}

const char* Platform::stringFindChar(const char* text, int c)
{
   return std::strchr(text, c);
}

char* Platform::stringFindLastChar(char* text, int c)
{
   return std::strrchr(text, c);
}

const char* Platform::stringFindLastChar(const char* text, int c)
{
   return std::strrchr(text, c);
}

char* Platform::stringFind(char* text, const char* pattern)
{
   return std::strstr(text, pattern);
}

const char* Platform::stringFind(const char* text, const char* pattern)
{
   return std::strstr(text, pattern);
}

size_t Platform::stringSpanExcluding(const char* text, const char* characters)
{
   return std::strcspn(text, characters);
}

char* Platform::stringToken(char* text, const char* delimiters)
{
   return std::strtok(text, delimiters);
}

S32 Platform::stringToInt(const char* text)
{
   return S32(std::atoi(text));
}

F32 Platform::stringToFloat(const char* text)
{
   return F32(std::atof(text));
}

bool Platform::stringToBool(const char* text)
{
   if (!text)
      return false;
   // "1.5" is true through atof, while "false" and "abc" both convert to 0 and are false.
   return stringCompareNoCase(text, "true") == 0 || stringToFloat(text) != 0.0f;
}

bool Platform::isAlphaNumeric(int c)
{
   return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool Platform::isAlpha(int c)
{
   return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool Platform::isSpace(int c)
{
   return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool Platform::isDigit(int c)
{
   return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

S32 Platform::stringPrintf(char* buffer, size_t size, const char* format, ...)
{
   va_list args;
   va_start(args, format);
   const S32 length = stringPrintfV(buffer, size, format, args);
   va_end(args);
   return length;
}

S32 Platform::stringPrintfV(char* buffer, size_t size, const char* format, va_list args)
{
   if (!buffer || size == 0)
      return 0;
   const int length = std::vsnprintf(buffer, size, format, args);
   // A negative answer is an encoding error; the buffer is emptied and the negative value is still
   // returned.
   if (length < 0)
      buffer[0] = 0;
   // The answer can exceed size - 1 when the text was cut: a 10-byte buffer given a 15-character
   // text answers 15.
   return S32(length);
}

void Platform::outputPrintf(const char* format, ...)
{
   va_list args;
   va_start(args, format);
   std::vprintf(format, args);
   va_end(args);
}

S32 Platform::stringScan(const char* text, const char* format, ...)
{
   // A "%%" pair is a literal percent sign, not a conversion.
   U32 conversions = 0;
   for (const char* c = format; *c; ++c)
   {
      if (*c != '%')
         continue;
      // Any other % starts a conversion and is counted, a suppressed "%*d" included: "%d%%%*s"
      // counts 2.
      if (c[1] == '%')
      {
         ++c;
         continue;
      }
      ++conversions;
   }
   // More than 20 returns before vsscanf runs.
   if (conversions > MaxScanConversions)
      return 0;

   va_list args;
   va_start(args, format);
   const int result = std::vsscanf(text, format, args);
   va_end(args);
   return S32(result);
}

void Platform::sortArray(void* base, size_t count, size_t elementSize,
                         int (*compare)(const void*, const void*))
{
   std::qsort(base, count, elementSize, compare);
}

const char* formatTempString(const char* format, ...)
{
   va_list args;
   va_start(args, format);
   Platform::stringPrintfV(gTempString, sizeof(gTempString), format, args);
   va_end(args);
   return gTempString;
}

S32 dSprintf(char* buffer, size_t size, const char* format, ...)
{
   va_list args;
   va_start(args, format);
   const S32 length = Platform::stringPrintfV(buffer, size, format, args);
   va_end(args);
   return length;
}

const char* getCharSetName(U32 charSet)
{
   static const char* const names[] = {
      "ansi",   "symbol",     "shiftjis", "hangeul", "hangul", "gb2312",     "chinesebig5",
      "oem",    "johab",      "hebrew",   "arabic",  "greek",  "turkish",    "vietnamese",
      "thai",   "easteurope", "russian",  "mac",     "baltic",
   };
   // The index must lie inside the table; anything past its end asserts.
   if (charSet < sizeof(names) / sizeof(names[0]))
      return names[charSet];
   AssertISV(false, "getCharSetName - unknown charset! Update table in platformString!");
   return "";
}
