#ifndef PLATFORM_PLATFORMSTRING_H
#define PLATFORM_PLATFORMSTRING_H

// The string layer: every subsystem calls these instead of the C run-time's
// string, character, conversion, formatting and sorting routines. Formatting
// into a caller's buffer always takes the buffer's size and always
// terminates the result.

#include <cstdarg>

#include "platform/types.h"

#define KG_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

namespace Platform
{
   // Heap copy, released with Platform::memoryFree. Null for a null text.
   char* stringDuplicate(const char* text);

   char* stringCopy(char* destination, const char* source);
   char* stringCopyN(char* destination, const char* source, size_t count);
   char* stringAppend(char* destination, const char* source);
   char* stringAppendN(char* destination, const char* source, size_t count);

   // Copies the listed texts one after another into destination, keeping at
   // most size - 1 characters; always terminated when size > 0. The list ends
   // with a null pointer. Answers destination.
   char* stringJoin(char* destination, size_t size, ...) __attribute__((sentinel));

   size_t stringLength(const char* text);

   // Byte-wise unsigned compare: -1, 0 or 1.
   S32 stringCompare(const char* a, const char* b);
   S32 stringCompareN(const char* a, const char* b, size_t count);
   S32 stringCompareNoCase(const char* a, const char* b);
   S32 stringCompareNoCaseN(const char* a, const char* b, size_t count);

   // In place; answer text.
   char* stringToUpper(char* text);
   char* stringToLower(char* text);

   char* stringFindChar(char* text, int c);
   const char* stringFindChar(const char* text, int c);
   char* stringFindLastChar(char* text, int c);
   const char* stringFindLastChar(const char* text, int c);
   char* stringFind(char* text, const char* pattern);
   const char* stringFind(const char* text, const char* pattern);
   size_t stringSpanExcluding(const char* text, const char* characters);
   // One hidden position for the whole program: main thread only.
   char* stringToken(char* text, const char* delimiters);

   S32 stringToInt(const char* text);
   F32 stringToFloat(const char* text);
   // True for "true" in any letter case or a non-zero number.
   bool stringToBool(const char* text);

   bool isAlphaNumeric(int c);
   bool isAlpha(int c);
   bool isSpace(int c);
   bool isDigit(int c);

   // Bounded formatting: at most size - 1 characters and a terminator.
   // Answers the length the full text would have had (vsnprintf).
   S32 stringPrintf(char* buffer, size_t size, const char* format, ...) KG_PRINTF_FORMAT(3, 4);
   S32 stringPrintfV(char* buffer, size_t size, const char* format, va_list args);

   // To the process's standard output.
   void outputPrintf(const char* format, ...) KG_PRINTF_FORMAT(1, 2);

   // sscanf with at most MaxScanConversions conversions; a format with more
   // answers 0 and touches no target.
   enum
   {
      MaxScanConversions = 20
   };
   S32 stringScan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

   void sortArray(void* base, size_t count, size_t elementSize,
                  int (*compare)(const void*, const void*));
}

// Formats into one static buffer shared by every caller (main thread only);
// the next call overwrites it. Longer output is cut.
const char* formatTempString(const char* format, ...) KG_PRINTF_FORMAT(1, 2);

// Short forms used across the code base.
inline char* dStrcpy(char* destination, const char* source) { return Platform::stringCopy(destination, source); }
inline char* dStrcat(char* destination, const char* source) { return Platform::stringAppend(destination, source); }
inline S32 dStricmp(const char* a, const char* b) { return Platform::stringCompareNoCase(a, b); }
inline S32 dAtoi(const char* text) { return Platform::stringToInt(text); }
inline F32 dAtof(const char* text) { return Platform::stringToFloat(text); }
inline bool dIsspace(int c) { return Platform::isSpace(c); }
S32 dSprintf(char* buffer, size_t size, const char* format, ...) KG_PRINTF_FORMAT(3, 4);

#endif
