#ifndef CONSOLE_CONSOLEDOC_H
#define CONSOLE_CONSOLEDOC_H

// Declaration-style dumps of the script-visible API for a documentation
// generator, one Con::printf line at a time.

#include "platform/types.h"

class Namespace;
class NamespaceEntry;

namespace ConsoleDoc
{
   // The dump's name of a namespace entry's kind: "Script", "string", "int",
   // "float", "void" or "bool"; "" for any other kind.
   const char* returnTypeName(S32 type);
   // Splits a usage text into the argument list and the description; each
   // buffer holds at least the usage's length + 1 bytes.
   void splitUsage(const char* functionName, const char* usage, char* arguments, char* description);
   // The entries of one namespace in list order, as method declarations.
   void printNamespaceEntries(Namespace* ns);
   void dumpClasses();
   void dumpFunctions();

   // What a console class is for, in one to three sentences; registered by
   // ConsoleClassDoc at static initialisation. Returns true so that it can
   // initialise a static.
   bool setClassDescription(const char* className, const char* description);
   // "" when the class has none.
   const char* getClassDescription(const char* className);
}

// In the class's source file, beside its Implement...Class line.
#define ConsoleClassDoc(className, description)                                    \
   static const bool gConsoleClassDoc_##className [[maybe_unused]] =               \
      ConsoleDoc::setClassDescription(#className, description)

#endif
