/*
 * Wildcard matching by recursive backtracking at each star, plus FindMatch, which keeps an
 * upper-cased copy of its pattern and appends the pointer of each matching name until the limit is
 * reached. Every match compares the whole text, and only ASCII letters fold case.
 */
#include "core/findMatch.h"

#include <cstdlib>
#include <cstring>

namespace
{
   inline U8 toUpperAscii(U8 c)
   {
      // Only a to z are folded; all other bytes, including non-ASCII ones, compare as they are.
      return (c >= 'a' && c <= 'z') ? U8(c - 32) : c;
   }

   inline bool charMatches(char patternChar, char textChar, bool caseSensitive)
   {
      if (patternChar == '?')
         return true;
      if (caseSensitive)
         return patternChar == textChar;
      return toUpperAscii(U8(patternChar)) == toUpperAscii(U8(textChar));
   }

   // Matches pattern[0..patternLength) against the whole text.
   bool matchRange(const char* pattern, U32 patternLength, const char* text, bool caseSensitive)
   {
      U32 p = 0;
      for (;;)
      {
         if (p == patternLength)
            return *text == 0;
         if (*text == 0)
            return false;

         // With 'a*c' against 'abc', 'a' matches; the star then tries 'c' at 'b', which fails, and
         // at 'c', where the rest matches to the end.
         if (pattern[p] == '*')
         {
            // A run of stars is one star.
            while (p < patternLength && pattern[p] == '*')
               p++;
            if (p == patternLength)
               return true; // text is not empty here
            // Try every place where the character after the star fits,
            // including directly here (the star taking nothing).
            for (const char* t = text; *t; t++)
               if (charMatches(pattern[p], *t, caseSensitive) &&
                   matchRange(pattern + p, patternLength - p, t, caseSensitive))
                  return true;
            // No position in the text fits the rest of the pattern.
            return false;
         }

         if (!charMatches(pattern[p], *text, caseSensitive))
            return false;
         p++;
         text++;
      }
   }

   inline bool isBlank(char c)
   {
      return c == ' ' || c == '\t';
   }
}

FindMatch::FindMatch(const char* pattern, U32 maxMatches)
   : mPattern(nullptr), mMaxMatches(maxMatches)
{
   const size_t length = pattern ? std::strlen(pattern) : 0;
   // One byte beyond the length holds the terminator, so a null pattern becomes an empty one.
   mPattern = static_cast<char*>(std::malloc(length + 1));
   for (size_t i = 0; i < length; i++)
      mPattern[i] = char(toUpperAscii(U8(pattern[i])));
   mPattern[length] = 0;
   // No more than the default is reserved, however large maxMatches is.
   mMatches.reserve(getMin(maxMatches, DefaultMaxMatches));
}

FindMatch::~FindMatch()
{
   std::free(mPattern);
}

bool FindMatch::isMatch(const char* pattern, const char* text, bool caseSensitive)
{
   if (!pattern || !text)
      return false;
   return matchRange(pattern, U32(std::strlen(pattern)), text, caseSensitive);
}

bool FindMatch::isMatchMultipleExprs(const char* expressions, const char* text)
{
   if (!expressions || !text)
      return false;
   // Each expression is matched in place by its length; nothing is copied.
   const char* cursor = expressions;
   for (;;)
   {
      while (isBlank(*cursor))
         cursor++;
      if (!*cursor)
         return false;
      const char* start = cursor;
      while (*cursor && !isBlank(*cursor))
         cursor++;
      // Matching ignores case; '*.cs *.gui' is tried as '*.cs', then as '*.gui'.
      if (matchRange(start, U32(cursor - start), text, false))
         return true;
   }
}

bool FindMatch::findMatch(const char* name)
{
   if (isFull() || !name)
      return false;
   if (!isMatch(mPattern, name, false))
      return false;
   mMatches.push_back(name);
   return true;
}
