// Writes the scripting reference as Markdown from the engine's own registry:
// every console class with its parent, fields (type, default, documentation)
// and methods (usage text), every global function by group and every global
// variable the engine defines at start, and the script callbacks the engine
// makes (ConsoleCallbackDoc). The game program's services start as for a
// run with an empty start-up script, so the registry is the one a script
// sees.
//
//    makeReference <output folder> [source folder]
//
// The folder gets README.md, functions.md, variables.md and classes/<name>.md.
// Exits with 1 when a file cannot be written and with 2 when a method or
// function has no usage text, a class has no description, a field has no
// documentation or a global variable no description (ConsoleVariableDoc, of
// the variable or of its prefix), and, given the source folder, when a call into script there
// names a callback the reference does not list on the class (or data block)
// the call is made on, or a listed callback is called nowhere on its class
// (each one is printed).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "callbackScan.h"

#include "console/console.h"
#include "console/consoleDoc.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "game/demoGame.h"
#include "platform/platform.h"

namespace
{
struct Method
{
   std::string name;
   std::string returns;
   std::string usage;
   S32 minArgs;
   S32 maxArgs;
   std::string group;
};

// Text for one Markdown table cell: no line breaks, no column bars, no tags.
std::string cell(const std::string& text)
{
   std::string out;
   for (char c : text)
   {
      switch (c)
      {
      case '|':
         out += "\\|";
         break;
      case '<':
         out += "&lt;";
         break;
      case '>':
         out += "&gt;";
         break;
      case '\n':
         out += "<br>";
         break;
      case '\r':
      case '\t':
         out += ' ';
         break;
      default:
         out += c;
      }
   }
   return out;
}

std::string code(const std::string& text)
{
   if (text.empty())
      return "";
   // A back quote inside would end the span: such texts stay plain.
   if (text.find('`') != std::string::npos)
      return cell(text);
   std::string out = "`";
   for (char c : text)
      out += c == '|' ? std::string("\\|") : c == '\n' ? std::string(" ") : std::string(1, c);
   return out + "`";
}

std::string argLimits(S32 minArgs, S32 maxArgs, bool method)
{
   // Both limits count the name (and, for methods, the object).
   const S32 skip = method ? 2 : 1;
   const S32 low = std::max(0, minArgs - skip);
   if (maxArgs == 0)
      return std::to_string(low) + " or more";
   const S32 high = std::max(0, maxArgs - skip);
   return low == high ? std::to_string(low) : std::to_string(low) + "–" + std::to_string(high);
}

// A namespace's native and script functions, each once, with the group of
// the marker pair around it. The list is newest first, so the pairs come
// end marker first; either marker of a pair opens it.
std::vector<Method> collectMethods(Namespace* ns)
{
   std::vector<Method> methods;
   std::string group;
   bool open = false;
   for (NamespaceEntry* entry = ns->mEntryList; entry; entry = entry->mNext)
   {
      if (entry->mType == NamespaceEntry::GroupMarker)
      {
         open = !open;
         group = open && entry->cb.mGroupName ? entry->cb.mGroupName : "";
         continue;
      }
      if (entry->mType < NamespaceEntry::ScriptFunctionType || entry->mType > NamespaceEntry::BoolCallbackType)
         continue;
      if (entry->mPackage)
         continue;
      Method m;
      m.name = entry->mFunctionName ? static_cast<const char*>(entry->mFunctionName) : "";
      m.returns = ConsoleDoc::returnTypeName(entry->mType);
      m.usage = entry->mUsage ? entry->mUsage : "";
      m.minArgs = entry->mMinArgs;
      m.maxArgs = entry->mMaxArgs;
      m.group = group;
      methods.push_back(m);
   }
   std::sort(methods.begin(), methods.end(), [](const Method& a, const Method& b) {
      return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
   });
   return methods;
}

struct Writer
{
   std::string folder;
   bool failed = false;
   std::vector<std::string> missingUsage;
   std::vector<std::string> missingDescription;
   std::vector<std::string> missingFieldDoc;
   std::vector<std::string> missingVariableDoc;

   void write(const std::string& name, const std::string& text)
   {
      const std::string path = folder + "/" + name;
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
      {
         std::fprintf(stderr, "makeReference - cannot write '%s'.\n", path.c_str());
         failed = true;
      }
      if (file)
         std::fclose(file);
   }

   void callbackTable(std::string& out, const std::vector<ConsoleDoc::CallbackDoc>& callbacks, bool global)
   {
      if (global)
         out += "| name | arguments | when |\n|---|---|---|\n";
      else
         out += "| name | arguments | on | when |\n|---|---|---|---|\n";
      for (const ConsoleDoc::CallbackDoc& callback : callbacks)
      {
         out += "| " + code(callback.name) + " | " + code(callback.arguments) + " | ";
         if (!global)
            out += cell(callback.on) + " | ";
         out += cell(callback.when) + " |\n";
      }
   }

   void methodTable(std::string& out, const std::vector<Method>& methods, bool method, const std::string& owner)
   {
      out += "| name | returns | arguments | usage |\n|---|---|---|---|\n";
      for (const Method& m : methods)
      {
         if (m.usage.empty() && m.returns != "Script")
            missingUsage.push_back(owner.empty() ? m.name : owner + "::" + m.name);
         out += "| " + code(m.name) + " | " + m.returns + " | " + argLimits(m.minArgs, m.maxArgs, method) + " | " +
                cell(m.usage) + " |\n";
      }
   }
};

std::string defaultText(const ClassField& field, ConsoleObject* object)
{
   if (!object || field.type < 0 || !ConsoleBaseType::getType(field.type))
      return "";
   void* address = reinterpret_cast<char*>(object) + field.offset;
   const char* text = Con::getData(field.type, address, 0, field.table, field.flags);
   return text ? text : "";
}

std::string classFile(const char* name)
{
   return std::string("classes/") + name + ".md";
}

std::vector<ConsoleDoc::CallbackDoc> callbacksOf(const std::string& className)
{
   std::vector<ConsoleDoc::CallbackDoc> found;
   for (const ConsoleDoc::CallbackDoc& callback : ConsoleDoc::getCallbacks())
      if (className == callback.className)
         found.push_back(callback);
   std::sort(found.begin(), found.end(), [](const ConsoleDoc::CallbackDoc& a, const ConsoleDoc::CallbackDoc& b) {
      return strcasecmp(a.name, b.name) < 0;
   });
   return found;
}

// Callbacks made on the data block of a class's objects: registered on the
// data block's class, with "on" naming the object's class.
std::map<std::string, std::vector<std::string>> dataBlockCallbacksOf(const std::string& className)
{
   const std::string on = "the data block of the " + className;
   std::map<std::string, std::vector<std::string>> found;
   for (const ConsoleDoc::CallbackDoc& callback : ConsoleDoc::getCallbacks())
      if (callback.className[0] && on == callback.on)
         found[callback.className].push_back(callback.name);
   return found;
}

// One line per data block class listing the callbacks made on the data
// block of `rep`'s objects, then those made for each parent class (an
// Item's data block hears the onCollision of every ShapeBase).
void dataBlockCallbackLines(std::string& out, AbstractClassRep* rep, bool first)
{
   for (AbstractClassRep* at = rep; at; at = at->getParentClass())
      for (const auto& entry : dataBlockCallbacksOf(at->getClassName()))
      {
         out += std::string(first ? "" : "\n");
         if (at == rep)
            out += "Called on its data block, listed in [";
         else
            out +=
                "As for every " + std::string(at->getClassName()) + ", called on its data block, listed in [";
         out += entry.first + "](" + entry.first + ".md#callbacks):";
         for (size_t i = 0; i < entry.second.size(); i++)
            out += std::string(i ? ", " : " ") + code(entry.second[i]);
         out += ".\n";
         first = false;
      }
}

bool hasDataBlockCallbacks(AbstractClassRep* rep)
{
   for (AbstractClassRep* at = rep; at; at = at->getParentClass())
      if (!dataBlockCallbacksOf(at->getClassName()).empty()) return true;
   return false;
}

void writeClass(Writer& writer, AbstractClassRep* rep)
{
   std::string out = "# " + std::string(rep->getClassName()) + "\n\n";
   const char* description = ConsoleDoc::getClassDescription(rep->getClassName());
   if (description[0])
      out += cell(description) + "\n\n";
   else
      writer.missingDescription.push_back(rep->getClassName());
   std::string chain;
   for (AbstractClassRep* parent = rep->getParentClass(); parent; parent = parent->getParentClass())
   {
      if (!chain.empty())
         chain += " → ";
      chain += "[" + std::string(parent->getClassName()) + "](" + parent->getClassName() + ".md)";
   }
   out += chain.empty() ? "A root class.\n\n" : "Inherits " + chain + ".\n\n";

   std::vector<std::string> children;
   for (AbstractClassRep* other = AbstractClassRep::getClassList(); other; other = other->nextClass)
      if (other->getParentClass() == rep)
         children.push_back(other->getClassName());
   std::sort(children.begin(), children.end());
   if (!children.empty())
   {
      out += "Derived classes:";
      for (size_t i = 0; i < children.size(); i++)
         out += std::string(i ? ", " : " ") + "[" + children[i] + "](" + children[i] + ".md)";
      out += ".\n\n";
   }

   // A fresh instance gives the defaults: constructed, never registered.
   ConsoleObject* object = rep->create();
   const AbstractClassRep::FieldList& fields = rep->getFieldList();
   out += "## Fields\n\n";
   if (fields.empty())
      out += "No fields of its own.\n\n";
   else
   {
      out += "| field | type | default | documentation |\n|---|---|---|---|\n";
      std::string group;
      for (const ClassField& field : fields)
      {
         if (field.type == ClassField::StartGroupFieldType)
         {
            out += "| **" + cell(field.groupName ? static_cast<const char*>(field.groupName) : "") + "** | | | " +
                   cell(field.documentation ? static_cast<const char*>(field.documentation) : "") + " |\n";
            continue;
         }
         if (field.type == ClassField::EndGroupFieldType)
            continue;
         std::string type = "deprecated";
         if (field.type != ClassField::DeprecatedFieldType)
         {
            ConsoleBaseType* base = ConsoleBaseType::getType(field.type);
            type = base ? base->getTypeClassName() : "<unknown>";
         }
         if (field.elementCount > 1)
            type += "[" + std::to_string(field.elementCount) + "]";
         const std::string name = field.fieldName ? static_cast<const char*>(field.fieldName) : "";
         // A deprecated field is kept for old scripts only: nothing to explain.
         if (field.type != ClassField::DeprecatedFieldType && (!field.documentation || !field.documentation[0]))
            writer.missingFieldDoc.push_back(std::string(rep->getClassName()) + "." + name);
         out += "| " + code(name) + " | " + cell(type) + " | " + code(defaultText(field, object)) + " | " +
                cell(field.documentation ? static_cast<const char*>(field.documentation) : "") + " |\n";
      }
      out += "\n";
   }
   delete object;

   out += "## Methods\n\n";
   Namespace* ns = rep->getNameSpace();
   std::vector<Method> methods = ns ? collectMethods(ns) : std::vector<Method>();
   if (methods.empty())
      out += "No methods of its own.\n";
   else
      writer.methodTable(out, methods, true, rep->getClassName());

   out += "\n## Callbacks\n\n";
   const std::vector<ConsoleDoc::CallbackDoc> callbacks = callbacksOf(rep->getClassName());
   if (callbacks.empty() && !hasDataBlockCallbacks(rep))
      out += "The engine calls no script function of its own on it.\n";
   else if (!callbacks.empty())
   {
      out += "Script functions the engine calls when they are defined, looked up in this class's namespace "
             "(or that of the object's name or class chain); `%this` is the object called.\n\n";
      writer.callbackTable(out, callbacks, false);
   }
   dataBlockCallbackLines(out, rep, callbacks.empty());
   if (!chain.empty())
      out += "\nFields, methods and callbacks of the parent classes apply as well.\n";
   writer.write(classFile(rep->getClassName()), out);
}

void writeFunctions(Writer& writer)
{
   std::vector<Method> functions = collectMethods(Namespace::global());
   std::map<std::string, std::vector<Method>> groups;
   for (const Method& m : functions)
      groups[m.group].push_back(m);
   std::string out = "# Global functions\n\n";
   out += "Every function a script can call without an object, by documentation group; "
          "the argument counts leave out the function's name.\n\n";
   for (auto& entry : groups)
   {
      out += "## " + (entry.first.empty() ? std::string("Other functions") : entry.first) + "\n\n";
      writer.methodTable(out, entry.second, false, "");
      out += "\n";
   }
   out += "## Callbacks\n\n";
   out += "Global script functions the engine calls when a script defines them.\n\n";
   writer.callbackTable(out, callbacksOf(""), true);
   writer.write("functions.md", out);
}

void writeVariables(Writer& writer)
{
   Vector<VariableEntry*> entries;
   gEvalState.globalVars.collect(&entries);
   std::map<std::string, std::vector<std::pair<std::string, std::string>>> groups;
   for (VariableEntry* entry : entries)
   {
      std::string name = entry->mName ? static_cast<const char*>(entry->mName) : "";
      // The command line differs from run to run.
      if (name.rfind("$Game::argv", 0) == 0)
         continue;
      const size_t split = name.rfind("::");
      const std::string group = split == std::string::npos ? std::string("$") : name.substr(0, split + 2);
      std::string type = "script";
      if (entry->isBound())
         if (ConsoleBaseType* base = ConsoleBaseType::getType(entry->mType))
            type = base->getTypeClassName();
      groups[group].push_back({name, type});
   }
   std::string out = "# Global variables\n\n";
   out += "The global variables the engine defines before the start-up script runs, by the prefix "
          "before their last `::`. A native type means the variable is bound to the engine's own value; "
          "\"script\" means the engine set it as text.\n\n";
   for (auto& entry : groups)
   {
      std::sort(entry.second.begin(), entry.second.end(),
                [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
      out += "## " + code(entry.first) + "\n\n";
      const char* about = ConsoleDoc::getVariableDescription(entry.first.c_str());
      if (about[0]) out += cell(about) + "\n\n";
      out += "| variable | type | what it does |\n|---|---|---|\n";
      for (const auto& variable : entry.second)
      {
         const char* description = ConsoleDoc::getVariableDescription(variable.first.c_str());
         if (!description[0] && !about[0]) writer.missingVariableDoc.push_back(variable.first);
         out +=
             "| " + code(variable.first) + " | " + cell(variable.second) + " | " + cell(description) + " |\n";
      }
      out += "\n";
   }
   writer.write("variables.md", out);
}

void writeIndex(Writer& writer, const std::vector<AbstractClassRep*>& classes)
{
   std::string out = "# Scripting reference\n\n";
   out += "Generated from the engine's registry by `tools/makeReference.sh`; do not edit by hand.\n\n";
   out += "- [Global functions](functions.md)\n- [Global variables](variables.md)\n\n";
   out += "## Classes\n\n| class | parent |\n|---|---|\n";
   for (AbstractClassRep* rep : classes)
   {
      AbstractClassRep* parent = rep->getParentClass();
      out += "| [" + std::string(rep->getClassName()) + "](" + classFile(rep->getClassName()) + ") | " +
             (parent ? "[" + std::string(parent->getClassName()) + "](" + classFile(parent->getClassName()) + ")"
                     : std::string()) +
             " |\n";
   }
   writer.write("README.md", out);
}
// A global function the engine defines itself (exec, quit) is a call of its
// own, not a callback. A method name is a callback even where a class
// defines it natively: it is called on a data block or another object whose
// script may define it (TriggerData's onEnterTrigger).
bool isNativeCall(const CallbackScan::Call& call)
{
   if (!call.global)
      return false;
   NamespaceEntry* entry = Namespace::global()->lookup(gStringTable->insert(call.name.c_str()));
   return entry && entry->mType != NamespaceEntry::ScriptFunctionType;
}

// Every callback named at a call into script under `folder` must be listed,
// and every listed one must be called; each fault is printed. False when
// there is one.
bool checkCallbacks(const std::string& folder, const std::vector<AbstractClassRep*>& classes)
{
   std::vector<CallbackScan::Source> sources;
   std::error_code error;
   for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
   {
      const std::string extension = it->path().extension().string();
      if (!it->is_regular_file() || (extension != ".cpp" && extension != ".h"))
         continue;
      // The launcher is a program of its own that calls its own scripts;
      // this reference is the game program's.
      if (it->path().generic_string().find("/game/launcher/") != std::string::npos)
         continue;
      std::ifstream file(it->path(), std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      sources.push_back({it->path().lexically_relative(std::filesystem::path(folder).parent_path()).generic_string(),
                         text.str()});
   }
   if (error || sources.empty())
   {
      std::fprintf(stderr, "makeReference - cannot read the sources in '%s'.\n", folder.c_str());
      return false;
   }
   std::sort(sources.begin(), sources.end(),
             [](const CallbackScan::Source& a, const CallbackScan::Source& b) { return a.path < b.path; });
   const std::vector<CallbackScan::Call> calls = CallbackScan::scan(sources);

   std::set<std::string> classNames;
   for (AbstractClassRep* rep : classes)
      classNames.insert(rep->getClassName());
   auto isClass = [&](const std::string& name) { return classNames.count(name) != 0; };
   std::set<std::pair<std::string, std::string>> objectCallbacks;
   std::set<std::string> globalCallbacks;
   bool ok = true;
   for (const ConsoleDoc::CallbackDoc& callback : ConsoleDoc::getCallbacks())
   {
      if (callback.className[0] && !classNames.count(callback.className))
      {
         std::fprintf(stderr, "makeReference - callback %s of %s: no such class\n", callback.name,
                      callback.className);
         ok = false;
      }
      if (callback.className[0])
         objectCallbacks.insert({callback.className, callback.name});
      else
         globalCallbacks.insert(callback.name);
   }
   for (const CallbackScan::Call& call :
        CallbackScan::unlisted(calls, objectCallbacks, globalCallbacks, isClass, isNativeCall))
   {
      if (call.global)
         std::fprintf(stderr, "makeReference - callback not in the reference: %s (global function) (%s:%d)\n",
                      call.name.c_str(), call.path.c_str(), call.line);
      else
      {
         const std::string target = CallbackScan::targetClass(call, isClass);
         std::fprintf(stderr, "makeReference - callback not in the reference: %s::%s (%s:%d, on %s)\n",
                      target.empty() ? "<no class>" : target.c_str(), call.name.c_str(), call.path.c_str(),
                      call.line, call.object.empty() ? "?" : call.object.c_str());
      }
      ok = false;
   }
   // Every listed callback is called, on its class.
   std::set<std::pair<std::string, std::string>> called;
   for (const CallbackScan::Call& call : calls)
      called.insert({call.global ? std::string() : CallbackScan::targetClass(call, isClass), call.name});
   for (const ConsoleDoc::CallbackDoc& callback : ConsoleDoc::getCallbacks())
      if (!callback.namedByField && !called.count({callback.className, callback.name}))
      {
         std::fprintf(stderr, "makeReference - callback in the reference but called nowhere on its class: %s%s%s\n",
                      callback.className, callback.className[0] ? "::" : "", callback.name);
         ok = false;
      }
   return ok;
}
} // namespace

int main(int argc, char** argv)
{
   if (argc != 2 && argc != 3)
   {
      std::fprintf(stderr, "usage: makeReference <output folder> [source folder]\n");
      return 1;
   }
   Writer writer;
   writer.folder = argv[1];
   Platform::createPath((writer.folder + "/classes/x").c_str());

   // An empty start-up script: the services start, nothing else runs.
   const std::string script = writer.folder + "/.empty.cs";
   writer.write(".empty.cs", "");
   const char* gameArgs[] = {"makeReference", script.c_str()};
   bool callbacksListed = true;
   if (!startPlatformServices())
      return 1;
   if (startGameServices(2, gameArgs))
   {
      std::vector<AbstractClassRep*> classes;
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
      {
         classes.push_back(rep);
      }
      std::sort(classes.begin(), classes.end(), [](AbstractClassRep* a, AbstractClassRep* b) {
         return strcasecmp(a->getClassName(), b->getClassName()) < 0;
      });
      writeIndex(writer, classes);
      for (AbstractClassRep* rep : classes)
         writeClass(writer, rep);
      writeFunctions(writer);
      writeVariables(writer);
      if (argc == 3)
         callbacksListed = checkCallbacks(argv[2], classes);
   }
   else
      writer.failed = true;
   stopGameServices();
   stopPlatformServices();
   std::remove(script.c_str());

   if (writer.failed)
      return 1;
   for (const std::string& name : writer.missingUsage)
      std::fprintf(stderr, "makeReference - no usage text: %s\n", name.c_str());
   for (const std::string& name : writer.missingDescription)
      std::fprintf(stderr, "makeReference - no class description: %s\n", name.c_str());
   for (const std::string& name : writer.missingFieldDoc)
      std::fprintf(stderr, "makeReference - no field documentation: %s\n", name.c_str());
   for (const std::string& name : writer.missingVariableDoc)
      std::fprintf(stderr, "makeReference - no variable description: %s\n", name.c_str());
   if (!writer.missingUsage.empty() || !writer.missingDescription.empty() ||
       !writer.missingFieldDoc.empty() || !writer.missingVariableDoc.empty() || !callbacksListed)
      return 2;
   return 0;
}
