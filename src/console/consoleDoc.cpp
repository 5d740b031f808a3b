/*
 * Prints the console's namespaces, native functions and methods, and class fields to the console
 * as pseudo C++ class declarations, so the output can be fed to a documentation tool. It also
 * keeps description tables for classes, variables and script callbacks. dumpClasses gathers
 * namespaces from the class list and orders parents before children. For each namespace it prints
 * a header, the namespace entries (usage text split into argument list and description), the
 * fields and a footer. Group markers flip one shared flag, so begins and ends alternate across
 * namespaces and across calls. The description maps are function-local statics, so registrations
 * made by static initialisers before main find them already built.
 */
#include "console/consoleDoc.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"

namespace
{
   // One flag for every dump: group markers come in pairs, whichever of a
   // pair is met first opens the block.
   bool gGroupOpen = false;

   // A null name prints as an empty name; the documentation lines are added only when the text is
   // non-empty.
   void printGroupBegin(const char* name, const char* documentation)
   {
      Con::printf("%s", "");
      Con::printf("   /*! @name %s", name ? name : "");
      if (documentation && documentation[0])
      {
         Con::printf("   ");
         Con::printf("   %s", documentation);
      }
      Con::printf("   @{ */");
   }

   void printGroupEnd()
   {
      Con::printf("   /// @}");
      Con::printf("%s", "");
   }

   // A stub header is used for a namespace that has a parent but neither a class rep nor entries;
   // a null parent gives a class with no base.
   void printClassHeader(const char* name, const char* parent, bool stub)
   {
      if (stub)
      {
         Con::printf("/// Stub class");
         Con::printf("/// ");
         Con::printf("/// @note This is a stub class to ensure a proper class hierarchy. No ");
         Con::printf("///       information was available for this class.");
      }
      if (parent)
         Con::printf("class  %s : public %s {", name, parent);
      else
         Con::printf("class  %s {", name);
      Con::printf("  public:");
   }

   void printClassFooter()
   {
      Con::printf("};");
      Con::printf("%s", "");
   }

   // A deprecated field gets a fixed note after any documentation, and is declared with the type
   // word "deprecated".
   void printField(const char* typeName, const char* name, const char* documentation, bool deprecated)
   {
      Con::printf("   /*!");
      if (documentation && documentation[0])
      {
         Con::printf("   %s", documentation);
         Con::printf("   ");
      }
      if (deprecated)
         Con::printf("   @deprecated This member is deprecated, which means that its value is always undefined.");
      Con::printf("    */");
      Con::printf("   %s %s;", typeName, name);
   }

   // Fields are printed in list order, and group start and end fields become group brackets. A
   // field type id with no registered ConsoleBaseType prints as "<unknown>".
   void printClassFields(AbstractClassRep* rep)
   {
      const AbstractClassRep::FieldList& fields = rep->getFieldList();
      for (U32 i = 0; i < fields.size(); i++)
      {
         const ClassField& field = fields[i];
         if (field.type == ClassField::StartGroupFieldType)
            printGroupBegin(field.groupName, field.documentation);
         else if (field.type == ClassField::EndGroupFieldType)
            printGroupEnd();
         else if (field.type == ClassField::DeprecatedFieldType)
            printField("deprecated", field.fieldName, field.documentation, true);
         else
         {
            ConsoleBaseType* type = ConsoleBaseType::getType(field.type);
            printField(type ? type->getTypeClassName() : "<unknown>", field.fieldName, field.documentation, false);
         }
      }
   }

   // Every namespace the dump can reach, in the order found: each class's
   // namespace and its parents.
   void collectNamespaces(Vector<Namespace*>& list)
   {
      // A namespace reached from several class reps is listed only once.
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
         if (Namespace* ns = rep->getNameSpace())
            if (!list.contains(ns))
               list.push_back(ns);
   }

   // Parents before children: each namespace is taken with its untaken
   // ancestors, emitted from the topmost down.
   void orderNamespaces(const Vector<Namespace*>& found, Vector<Namespace*>& ordered)
   {
      // Package namespaces are skipped, and a walk up the parents stops at a package or at a
      // namespace already ordered. Example: with found = [C], where C's parent is B and B's parent
      // is A, chain is C,B,A and is emitted as A,B,C; a later B in found is then skipped.
      for (Namespace* ns : found)
      {
         if (ns->mPackage || ordered.contains(ns))
            continue;
         Vector<Namespace*> chain;
         for (Namespace* walk = ns; walk && !walk->mPackage && !ordered.contains(walk); walk = walk->mParent)
            chain.push_back(walk);
         for (S32 i = S32(chain.size()) - 1; i >= 0; i--)
            ordered.push_back(chain[i]);
      }
   }
}

// Any type outside these six, such as a group marker, gives "".
const char* ConsoleDoc::returnTypeName(S32 type)
{
   switch (type)
   {
   case NamespaceEntry::ScriptFunctionType:
      return "Script";
   case NamespaceEntry::StringCallbackType:
      return "string";
   case NamespaceEntry::IntCallbackType:
      return "int";
   case NamespaceEntry::FloatCallbackType:
      return "float";
   case NamespaceEntry::VoidCallbackType:
      return "void";
   case NamespaceEntry::BoolCallbackType:
      return "bool";
   default:
      return "";
   }
}

// arguments and description must each hold strlen(usage) + 1 bytes. A leading "(" opens the list;
// otherwise a "(" counts only if a dot or the function name comes before it and a ")" after it.
// Example: "echo(text) prints" with name "echo" gives arguments "text" and description " prints";
// usage with no qualifying paren goes whole into description.
void ConsoleDoc::splitUsage(const char* functionName, const char* usage, char* arguments, char* description)
{
   arguments[0] = 0;
   description[0] = 0;
   if (!usage)
      return;
   const char* open = nullptr;
   if (usage[0] == '(')
      open = usage;
   else
   {
      const char* dot = std::strchr(usage, '.');
      const char* paren = std::strchr(usage, '(');
      const char* close = std::strchr(usage, ')');
      const char* name = functionName && functionName[0] ? std::strstr(usage, functionName) : nullptr;
      if (dot && paren && close && dot < paren && paren < close)
         open = paren;
      else if (name && paren && close && name < paren && paren < close)
         open = paren;
   }
   if (!open)
   {
      std::strcpy(description, usage);
      return;
   }
   const char* close = std::strchr(open, ')');
   // Only reachable for a leading "("; without a ")" both outputs stay empty.
   if (!close)
   {
      std::strcpy(description, "");
      return;
   }
   std::memcpy(arguments, open + 1, size_t(close - open - 1));
   arguments[close - open - 1] = 0;
   std::strcpy(description, close + 1);
}

void ConsoleDoc::printNamespaceEntries(Namespace* ns)
{
   for (NamespaceEntry* entry = ns->mEntryList; entry; entry = entry->mNext)
   {
      if (entry->mType == NamespaceEntry::GroupMarker)
      {
         // The flag is shared with printClassFields' group brackets and outlives each namespace,
         // so pairing depends on markers arriving in begin/end pairs.
         if (gGroupOpen)
            printGroupEnd();
         else
            printGroupBegin(entry->cb.mGroupName, entry->mUsage);
         gGroupOpen = !gGroupOpen;
         continue;
      }
      // Only script functions and the five native callback kinds print; this relies on those types
      // lying between ScriptFunctionType and BoolCallbackType in the enum.
      if (entry->mType < NamespaceEntry::ScriptFunctionType || entry->mType > NamespaceEntry::BoolCallbackType)
         continue;
      const char* usage = entry->mUsage ? entry->mUsage : "";
      const size_t length = std::strlen(usage) + 1;
      Vector<char> arguments;
      Vector<char> description;
      arguments.setSize(U32(length));
      description.setSize(U32(length));
      splitUsage(entry->mFunctionName, usage, arguments.address(), description.address());
      // A description starting with ';' is not printed.
      if (description[0] && description[0] != ';')
         Con::printf("   /*! %s */", description.address());
      Con::printf("   %s%s %s(%s) {}", "virtual ", returnTypeName(entry->mType), entry->mFunctionName,
                  arguments.address());
   }
}

// The global namespace's functions print inside "namespace Global {"; the shared footer closes it
// with "};".
void ConsoleDoc::dumpFunctions()
{
   Con::printf("namespace Global {");
   printNamespaceEntries(Namespace::global());
   printClassFooter();
}

void ConsoleDoc::dumpClasses()
{
   Vector<Namespace*> found;
   collectNamespaces(found);
   Vector<Namespace*> ordered;
   orderNamespaces(found, ordered);
   for (Namespace* ns : ordered)
   {
      // An unnamed namespace prints nothing, but a child of it still prints, taking a null parent
      // name and thus no base.
      if (!ns->mName)
         continue;
      const char* parent = ns->mParent ? ns->mParent->mName : nullptr;
      // A namespace with neither a class rep nor entries is printed only as a stub, and only if it
      // has a parent.
      if (ns->mClassRep || ns->mEntryList)
      {
         printClassHeader(ns->mName, parent, false);
         printNamespaceEntries(ns);
         if (ns->mClassRep)
            printClassFields(ns->mClassRep);
         printClassFooter();
      }
      else if (ns->mParent)
      {
         printClassHeader(ns->mName, parent, true);
         printClassFooter();
      }
   }
}

// These markers and the two functions register in the global namespace, so dumpFunctions prints
// them as a group.
ConsoleFunctionGroupBegin(ConsoleDoc,
                          "Console self-documentation functions. These output psuedo C++ suitable for feeeding "
                          "through Doxygen or another auto documentation tool.");

ConsoleFunction(dumpConsoleClasses, void, 1, 1, "() dumps all declared console classes to the console.")
{
   ConsoleDoc::dumpClasses();
}

ConsoleFunction(dumpConsoleFunctions, void, 1, 1, "() dumps all declared console functions to the console.")
{
   ConsoleDoc::dumpFunctions();
}

ConsoleFunctionGroupEnd(ConsoleDoc);

namespace
{
   // Filled before main by static initialisers: built on first use.
   std::map<std::string, const char*>& classDescriptions()
   {
      static std::map<std::string, const char*> descriptions;
      return descriptions;
   }
}

// A later call for the same class replaces the earlier text; a null description is stored as "".
// Keys are case-sensitive.
bool ConsoleDoc::setClassDescription(const char* className, const char* description)
{
   classDescriptions()[className] = description ? description : "";
   return true;
}

// An unknown or null class name gives "".
const char* ConsoleDoc::getClassDescription(const char* className)
{
   auto found = classDescriptions().find(className ? className : "");
   return found == classDescriptions().end() ? "" : found->second;
}

namespace
{
   std::map<std::string, const char*>& variableDescriptions()
   {
      static std::map<std::string, const char*> descriptions;
      return descriptions;
   }

   // Lowercasing makes the lookup ignore case: "$Pref::X" and "$pref::x" share one entry. Any "$"
   // prefix is kept as part of the key.
   std::string variableKey(const char* name)
   {
      std::string key = name ? name : "";
      for (char& c : key)
         c = char(std::tolower(static_cast<unsigned char>(c)));
      return key;
   }
}

bool ConsoleDoc::setVariableDescription(const char* name, const char* description)
{
   variableDescriptions()[variableKey(name)] = description ? description : "";
   return true;
}

const char* ConsoleDoc::getVariableDescription(const char* name)
{
   auto found = variableDescriptions().find(variableKey(name));
   return found == variableDescriptions().end() ? "" : found->second;
}

namespace
{
   std::map<std::pair<std::string, std::string>, ConsoleDoc::CallbackDoc>& callbackDocs()
   {
      static std::map<std::pair<std::string, std::string>, ConsoleDoc::CallbackDoc> docs;
      return docs;
   }
}

// Null text fields are stored as "", so readers never see null there. A doc with no name is not
// stored, though the result is still true. A later doc with the same class and name replaces the
// earlier one.
bool ConsoleDoc::addCallback(const CallbackDoc& doc)
{
   CallbackDoc kept = doc;
   if (!kept.className)
      kept.className = "";
   if (!kept.arguments)
      kept.arguments = "";
   if (!kept.on)
      kept.on = "";
   if (!kept.when)
      kept.when = "";
   if (kept.name)
      callbackDocs()[{kept.className, kept.name}] = kept;
   return true;
}

// The copies come out in map order, sorted by class name and then by callback name.
std::vector<ConsoleDoc::CallbackDoc> ConsoleDoc::getCallbacks()
{
   std::vector<CallbackDoc> docs;
   for (const auto& entry : callbackDocs())
      docs.push_back(entry.second);
   return docs;
}
