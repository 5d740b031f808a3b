/*
 * Keeps non-finite floats out of script-set values. checkFinite tests values that were already
 * scanned and prints the refusal. scanFloat reads one number with "%g". refusesNonFinite scans
 * every word of the raw argument texts, but only for console types made of floats.
 */
#include "console/finiteArgs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"

bool Con::checkFinite(const char* operation, const char* text, const F32* values, U32 count)
{
   for (U32 i = 0; i < count; i++)
      if (!std::isfinite(values[i]))
      {
         // The message names the caller's operation, and a null text prints as an empty quote.
         Con::errorf("%s - refused '%s': not a finite number.", operation, text ? text : "");
         return false;
      }
   return true;
}

F32 Con::scanFloat(const char* text)
{
   F32 value = 0.0f;
   // A null text or a failed scan gives 0, so both "abc" and "" read as 0.
   if (!text || std::sscanf(text, "%g", &value) != 1) return 0.0f;
   return value;
}

namespace
{
   // Every number in the text, each word scanned as the setters scan theirs.
   bool finiteText(const char* text)
   {
      const char* separators = " \t\r\n,";
      for (const char* word = text; *word;)
      {
         word += std::strspn(word, separators);
         const size_t length = std::strcspn(word, separators);
         // A zero length means only separators were left, which ends the scan.
         if (!length) break;
         // strtof reads numbers as the setters' "%g" does and stops at a separator.
         char* end = nullptr;
         const F32 value = std::strtof(word, &end);
         // When end equals word, the word has no leading number (such as "abc") and is passed
         // over, not refused. "1e40" overflows to infinity and is refused.
         if (end != word && !std::isfinite(value)) return false;
         word += length;
      }
      return true;
   }
}

bool Con::refusesNonFinite(S32 type, S32 argc, const char** argv)
{
   ConsoleBaseType* base = ConsoleBaseType::getType(type);
   // Unknown type ids and types not made of floats are never refused.
   if (!base || !base->holdsFloats()) return false;
   for (S32 i = 0; i < argc; i++)
      if (argv[i] && !finiteText(argv[i])) return true;
   return false;
}
