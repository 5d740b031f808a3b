#ifndef CONSOLE_CONSOLEDOC_H
#define CONSOLE_CONSOLEDOC_H

// Declaration-style dumps of the script-visible API for a documentation
// generator, one Con::printf line at a time.

#include <vector>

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

   // A script callback the engine makes: the function it calls, the
   // arguments as the script receives them, the object it is called on and
   // when. className is the namespace it is looked up in ("" for a global
   // function). An `on` of "the data block of the <Class>" also points the
   // page of <Class> to the callback.
   struct CallbackDoc
   {
      const char* className;
      const char* name;
      const char* arguments;
      const char* on;
      const char* when;
      // The function's name is a field's value, set by the script (the
      // name shown is the field's in parentheses); no engine source names it.
      bool namedByField = false;
   };
   // What a global variable the engine defines is for, registered by
   // ConsoleVariableDoc at static initialisation. The name is given with its
   // "$" and found whatever its case; a name ending in "::" describes the
   // variables of that prefix as a group.
   bool setVariableDescription(const char* name, const char* description);
   // "" when it has none.
   const char* getVariableDescription(const char* name);

   // Registered by ConsoleCallbackDoc at static initialisation; a second
   // record for the same class and name replaces the first.
   bool addCallback(const CallbackDoc& doc);
   // Sorted by class, then name.
   std::vector<CallbackDoc> getCallbacks();
}

// In the class's source file, beside its Implement...Class line.
#define ConsoleClassDoc(className, description)                                    \
   static const bool gConsoleClassDoc_##className [[maybe_unused]] =               \
      ConsoleDoc::setClassDescription(#className, description)

// At file scope in the source that makes the call (its end, apart from the
// code): ConsoleCallbackDoc(TriggerData, onEnterTrigger, "%this, %trigger,
// %obj", "the data block of the Trigger", "On the server, when ..."). The
// class is the one whose namespace the call looks in: a data block's class
// for a call on the data block.
#define ConsoleCallbackDoc(className, name, arguments, on, when)                    \
   static const bool gConsoleCallbackDoc_##className##_##name [[maybe_unused]] =   \
      ConsoleDoc::addCallback({#className, #name, arguments, on, when})

// A script method whose name a field of the class holds, such as an image
// state's stateScript: ConsoleFieldCallbackDoc(ShapeBaseImageData,
// stateScript, "%this, %obj, %slot", "the image data block", "On the ...").
#define ConsoleFieldCallbackDoc(className, field, arguments, on, when)               \
   static const bool gConsoleCallbackDoc_##className##_##field [[maybe_unused]] =   \
      ConsoleDoc::addCallback({#className, "(" #field ")", arguments, on, when, true})

// At file scope in the source that defines the variable:
// ConsoleVariableDoc("$timeScale", "How fast ...").
#define ConsoleDocJoin2(a, b) a##b
#define ConsoleDocJoin(a, b) ConsoleDocJoin2(a, b)
#define ConsoleVariableDoc(name, description)                                         \
   static const bool ConsoleDocJoin(gConsoleVariableDoc_, __LINE__) [[maybe_unused]] =  \
      ConsoleDoc::setVariableDescription(name, description)

// A global script function the engine calls.
#define ConsoleFunctionCallbackDoc(name, arguments, when)                            \
   static const bool gConsoleCallbackDoc_Global_##name [[maybe_unused]] =           \
      ConsoleDoc::addCallback({"", #name, arguments, "", when})

#endif
