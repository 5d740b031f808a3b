#ifndef CONSOLE_CONSOLEDOC_H
#define CONSOLE_CONSOLEDOC_H

// Declaration-style dumps of the script-visible API for a documentation
// generator, one Con::printf line at a time.

class Namespace;
class NamespaceEntry;

namespace ConsoleDoc
{
   // Splits a usage text into the argument list and the description; each
   // buffer holds at least the usage's length + 1 bytes.
   void splitUsage(const char* functionName, const char* usage, char* arguments, char* description);
   // The entries of one namespace in list order, as method declarations.
   void printNamespaceEntries(Namespace* ns);
   void dumpClasses();
   void dumpFunctions();
}

#endif
