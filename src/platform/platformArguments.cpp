/*
 * Builds an argv-style vector of heap-duplicated strings: the program path first, then the
 * arguments rejoined with spaces and split again on whitespace, so an argument containing spaces
 * becomes several entries. freeArgumentVector releases each entry with memoryFree and empties the
 * vector.
 */
#include <string>

#include "core/tVector.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "platform/platformUtil.h"

void Platform::buildArgumentVector(const char* programPath, S32 argc, const char* const* argv,
                                   Vector<char*>& out)
{
   out.push_back(stringDuplicate(programPath ? programPath : ""));

   std::string commandLine;
   for (S32 i = 0; i < argc; ++i)
   {
      if (i > 0)
         commandLine += ' ';
      commandLine += argv[i] ? argv[i] : "";
   }

   const char* c = commandLine.c_str();
   while (*c)
   {
      while (*c && isSpace(*c))
         ++c;
      const char* start = c;
      while (*c && !isSpace(*c))
         ++c;
      // No word started, meaning only trailing whitespace remained.
      if (c == start)
         break;
      const std::string word(start, c);
      out.push_back(stringDuplicate(word.c_str()));
   }
}

void Platform::freeArgumentVector(Vector<char*>& arguments)
{
   for (char* argument : arguments)
      memoryFree(argument);
   arguments.clear();
}
