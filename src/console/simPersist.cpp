// Objects as script text: the written `new` statement, saving between
// marker lines, the console dump, and the console methods every object
// answers.

#include "console/simPersist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simObject.h"
#include "console/simSet.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

namespace SimPersist
{
   // A save takes a line as a marker only when it matches one of these exactly; a line with
   // anything else on it, even trailing blanks, is ordinary text.
   const char* const BeginMarker = "//--- OBJECT WRITE BEGIN ---";
   const char* const EndMarker = "//--- OBJECT WRITE END ---";
}

namespace
{
   // One level of indentation: tabStop 2 gives six blanks.
   const char* const Indent = "   ";

   void writeText(Stream& stream, const std::string& text)
   {
      // Writes the bytes only, with no terminator; each caller puts its own CR LF line ends into
      // the text.
      stream.write(U32(text.size()), text.data());
   }

   std::string indentation(U32 tabStop)
   {
      std::string text;
      for (U32 i = 0; i < tabStop; i++)
         text += Indent;
      return text;
   }

   std::string escaped(const char* value)
   {
      // Sized so that every character may grow to four in the escaped text, plus the terminator;
      // an empty value gives a one-byte buffer and an empty result.
      std::vector<char> buffer(strlen(value) * 4 + 1);
      Con::expandEscape(buffer.data(), value);
      return std::string(buffer.data());
   }

   // "name" or "name[index]" for an element of a multi-element field.
   std::string fieldLabel(const ClassField& field, S32 index)
   {
      std::string label = field.fieldName;
      if (field.elementCount > 1)
         label += "[" + std::to_string(index) + "]";
      return label;
   }

   bool isDeclaredFieldType(S32 type)
   {
      // Deprecated entries and the start and end markers of field groups are skipped by both
      // writeFields and dumpObject.
      return type != ClassField::DeprecatedFieldType && type != ClassField::EndGroupFieldType &&
             type != ClassField::StartGroupFieldType;
   }

   // The object's class's fields with its parents'.
   const Vector<const ClassField*>* fieldListOf(SimObject* object)
   {
      AbstractClassRep* rep = object->getClassRep();
      // A class with no rep gives null, and callers then treat the object as having no declared
      // fields.
      return rep ? &rep->getAllFields() : nullptr;
   }

   bool isDeclaredFieldName(SimObject* object, InternedString name)
   {
      const Vector<const ClassField*>* fields = fieldListOf(object);
      if (!fields)
         return false;
      // The comparison ignores case, so a dynamic field "Position" counts as a declared "position"
      // and is skipped when writing and dumping.
      for (const ClassField* field : *fields)
         if (field->fieldName && !dStricmp(field->fieldName, name))
            return true;
      return false;
   }

   const char* fieldText(SimObject* object, const ClassField& field, S32 index)
   {
      // The value is read in place at the field's byte offset inside the object and turned into
      // text by its console type; index picks the element of an array field.
      return Con::getData(field.type, reinterpret_cast<U8*>(object) + field.offset, index, field.table, field.flags);
   }

   // Rewrites a file name under $DocRoot as "./..." and one under $ModRoot
   // as "~/...".
   std::string relativeFileName(const char* value, const std::string& docRoot, const std::string& modRoot)
   {
      // The roots end in '/', and size()-1 keeps that slash: with $DocRoot "game/data/",
      // "game/data/tex.png" becomes "./tex.png"; with $ModRoot "game/", "game/art/x.png" becomes
      // "~/art/x.png". Case is ignored, and a file under both roots takes the "./" form.
      if (!docRoot.empty() && !Platform::stringCompareNoCaseN(value, docRoot.c_str(), docRoot.size()))
         return std::string(".") + (value + docRoot.size() - 1);
      if (!modRoot.empty() && !Platform::stringCompareNoCaseN(value, modRoot.c_str(), modRoot.size()))
         return std::string("~") + (value + modRoot.size() - 1);
      return value;
   }

   // Script text of an object name in the header's name slot.
   std::string nameSlot(SimObject* object)
   {
      const char* name = object->getName();
      // An unnamed object writes an empty slot, as in "new SimGroup() {".
      if (!name || !name[0])
         return "";
      // A bare name goes in as it is; anything else, such as "my box", is quoted and escaped so
      // script reads it as one string.
      if (SimPersist::isIdentifier(name))
         return name;
      return "\"" + escaped(name) + "\"";
   }

   void writeHeader(SimObject* object, Stream& stream, U32 tabStop)
   {
      // For a SimSet named Level at tabStop 1 this writes three blanks, "new SimSet(Level) {" and
      // CR LF.
      writeText(stream, indentation(tabStop) + "new " + object->getClassName() + "(" + nameSlot(object) + ") {\r\n");
   }

   void writeFooter(Stream& stream, U32 tabStop)
   {
      writeText(stream, indentation(tabStop) + "};\r\n");
   }

   // Splits a file's text into lines (CR LF, LF or a lone CR end a line).
   std::vector<std::string> splitLines(const char* text, U32 size)
   {
      std::vector<std::string> lines;
      std::string line;
      // pending records text seen since the last line end, so a final line without a line end is
      // kept, while text ending in a line end gets no extra empty line.
      bool pending = false;
      for (U32 i = 0; i < size; i++)
      {
         const char c = text[i];
         if (c == '\r' || c == '\n')
         {
            lines.push_back(line);
            line.clear();
            pending = false;
            // A CR followed by an LF is one line end: "a", CR, LF, LF, "b" gives "a", "" and "b".
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
               i++;
            continue;
         }
         line += c;
         pending = true;
      }
      if (pending)
         lines.push_back(line);
      return lines;
   }

   bool readFileLines(const char* fileName, std::vector<std::string>* lines)
   {
      FileStream stream;
      if (!stream.open(fileName, FileStream::AccessRead))
         return false;
      const U32 size = stream.getStreamSize();
      // One extra zero byte keeps the buffer non-empty even for an empty file.
      std::vector<char> text(size + 1, 0);
      // An empty file counts as read without calling read, and gives no lines.
      const bool ok = !size || stream.read(size, text.data());
      stream.close();
      if (ok)
         *lines = splitLines(text.data(), size);
      return ok;
   }

   std::string lowered(const char* text)
   {
      // Only ASCII capitals are folded, for the dump's sort key; null gives an empty string.
      std::string result = text ? text : "";
      for (char& c : result)
         if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
      return result;
   }
}

namespace SimPersist
{
   bool isIdentifier(const char* text)
   {
      if (!text)
         return false;
      const auto isStart = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
      // An empty string fails here, because its first character is the terminator; "_a1" passes,
      // while "1a" and "a-b" fail.
      if (!isStart(text[0]))
         return false;
      for (const char* walk = text + 1; *walk; walk++)
         if (!isStart(*walk) && !(*walk >= '0' && *walk <= '9'))
            return false;
      return true;
   }

   bool shouldWriteField(const char* fieldName, const char* value)
   {
      if (!value || !value[0])
         return false;
      // dStricmp returns zero on a match, so the result is true only when the name differs from
      // both, ignoring case.
      return dStricmp(fieldName, "owner") && dStricmp(fieldName, "parentGroup");
   }

   void writeFields(SimObject* object, Stream& stream, U32 tabStop)
   {
      // saveObject sets these from the file name before writing and empties them afterwards; an
      // empty root turns off that rewrite.
      const std::string docRoot = Con::getVariable("$DocRoot");
      const std::string modRoot = Con::getVariable("$ModRoot");
      const std::string indent = indentation(tabStop);

      if (const Vector<const ClassField*>* fields = fieldListOf(object))
      {
         for (const ClassField* entry : *fields)
         {
            const ClassField& field = *entry;
            if (!isDeclaredFieldType(field.type) || !field.fieldName)
               continue;
            // Each element gets its own assignment; elements whose text is empty are left out.
            for (S32 index = 0; index < field.elementCount; index++)
            {
               const char* value = fieldText(object, field, index);
               if (!value || !value[0])
                  continue;
               std::string text = value;
               // Only fields of type TypeFilename are made relative to the save's folders.
               if (field.type == TypeFilename)
                  text = relativeFileName(value, docRoot, modRoot);
               writeText(stream, indent + fieldLabel(field, index) + " = \"" + escaped(text.c_str()) + "\";\r\n");
            }
         }
      }

      DynamicFieldTable* dynamic = object->getFieldDictionary();
      if (!dynamic)
         return;
      // Dynamic fields are indented one level deeper than the declared ones written above.
      const std::string dynamicIndent = indentation(tabStop + 1);
      for (DynamicFieldIterator walk(dynamic); *walk; ++walk)
      {
         DynamicFieldTable::Entry* entry = *walk;
         // Declared fields were written above, so a dynamic entry under a declared name is not
         // written twice.
         if (!entry->slotName || isDeclaredFieldName(object, entry->slotName))
            continue;
         // The key becomes script text: only a plain name may go there.
         if (!isIdentifier(entry->slotName))
         {
            Con::warnf("SimObject::writeFields - field \"%s\" of object %d is not a plain name; not written.",
                       escaped(entry->slotName).c_str(), S32(object->getId()));
            continue;
         }
         writeText(stream,
                   dynamicIndent + entry->slotName + " = \"" + escaped(entry->getValue()) + "\";\r\n");
      }
   }

   void writeObject(SimObject* object, Stream& stream, U32 tabStop, U32 flags)
   {
      SimSet* set = dynamic_cast<SimSet*>(object);
      const bool selectedOnly = (flags & SelectedOnly) != 0;
      if (!set)
      {
         if (selectedOnly && !object->isSelected())
            return;
         writeHeader(object, stream, tabStop);
         writeFields(object, stream, tabStop + 1);
         writeFooter(stream, tabStop);
         return;
      }

      // tryLock does not wait: when another thread holds the lock the set is written without it,
      // and only a lock taken here is released at the end.
      const bool locked = set->tryLock();
      // A set that passes the filter is written with its members nested one level inside, with a
      // blank line between its fields and the first member.
      if (!selectedOnly || set->isSelected())
      {
         writeHeader(set, stream, tabStop);
         writeFields(set, stream, tabStop + 1);
         if (set->size())
         {
            writeText(stream, "\r\n");
            for (U32 i = 0; i < set->size(); i++)
               writeObject(set->at(i), stream, tabStop + 1, flags);
         }
         writeFooter(stream, tabStop);
      }
      else
      {
         // An unselected set writes no statement of its own, but its selected members still appear
         // at the set's own level: with SelectedOnly, an unselected group holding selected A and
         // unselected B writes only A, at tabStop 0.
         for (U32 i = 0; i < set->size(); i++)
            writeObject(set->at(i), stream, tabStop, flags);
      }
      if (locked)
         set->unlock();
   }

   bool saveObject(SimObject* object, const char* fileName, bool selectedOnly)
   {
      // A 256-character name fails here with the same error as a null one.
      if (!object || !fileName || strlen(fileName) > MaxSaveFileNameLength)
      {
         Con::errorf("SimObject::save - invalid file name.");
         return false;
      }

      if (!ResourceManager::checkWriteFileName("SimObject::save", fileName)) return false;

      // The text around the markers is kept: a file that exists but cannot
      // be read is left alone rather than replaced without it.
      std::vector<std::string> oldLines;
      // A missing file reads as failed yet passes this test: it starts with no old lines, and the
      // result holds only the marked block.
      if (!readFileLines(fileName, &oldLines) && Platform::isFile(fileName))
      {
         Con::errorf("SimObject::save - cannot read '%s'; it is left as it was.", fileName);
         return false;
      }

      // The new text goes to a file of its own that replaces the old one
      // only once complete.
      SafeFileStream stream;
      if (!gResourceManager || !gResourceManager->openFileForReplace(stream, fileName))
      {
         Con::errorf("SimObject::save - cannot open '%s' for write.", fileName);
         return false;
      }

      const char* lastSlash = strrchr(fileName, '/');
      const char* firstSlash = strchr(fileName, '/');
      // $DocRoot is everything up to the last slash and $ModRoot everything up to the first: for
      // "game/data/m.mis" they are "game/data/" and "game/"; with no slash both are empty, and no
      // file names are rewritten.
      Con::setVariable("$DocRoot", lastSlash ? std::string(fileName, lastSlash + 1).c_str() : "");
      Con::setVariable("$ModRoot", firstSlash ? std::string(fileName, firstSlash + 1).c_str() : "");

      size_t line = 0;
      // Old lines up to the first begin marker are copied unchanged, each now ending in CR LF
      // whatever line end it had before.
      while (line < oldLines.size() && oldLines[line] != BeginMarker)
         writeText(stream, oldLines[line++] + "\r\n");
      // Equals oldLines.size() when the file has no begin marker; the new block then follows all
      // the old text.
      const size_t beginLine = line;

      writeText(stream, std::string(BeginMarker) + "\r\n");
      writeObject(object, stream, 0, selectedOnly ? SelectedOnly : 0);
      writeText(stream, std::string(EndMarker) + "\r\n");

      if (beginLine < oldLines.size())
      {
         // The search for the end marker starts after the begin marker; the old block, both
         // markers included, is dropped.
         size_t endLine = beginLine + 1;
         while (endLine < oldLines.size() && oldLines[endLine] != EndMarker)
            endLine++;
         if (endLine < oldLines.size())
            line = endLine + 1;
         else
         {
            // Without an end marker nothing tells where the old object
            // stopped: keep every line rather than lose them.
            Con::warnf("SimObject::save - %s has no end marker; the lines after the begin marker are kept.",
                       fileName);
            // Resuming just after the begin marker copies the old block and everything after it
            // below the new one; only the old begin marker line is dropped.
            line = beginLine + 1;
         }
      }
      while (line < oldLines.size())
         writeText(stream, oldLines[line++] + "\r\n");
      const bool written = stream.commit();

      // Emptied whether or not the commit succeeded, so writes made outside a save rewrite no file
      // names.
      Con::setVariable("$DocRoot", "");
      Con::setVariable("$ModRoot", "");
      if (!written)
         Con::errorf("SimObject::save - could not write '%s'; the old file is kept.", fileName);
      return written;
   }

   void dumpObject(SimObject* object)
   {
      struct Line
      {
         std::string key;
         std::string text;
      };
      const auto byKey = [](const Line& a, const Line& b) { return a.key < b.key; };

      Con::printf("Member Fields:");
      std::vector<Line> lines;
      if (const Vector<const ClassField*>* fields = fieldListOf(object))
      {
         for (const ClassField* entry : *fields)
         {
            const ClassField& field = *entry;
            if (!isDeclaredFieldType(field.type) || !field.fieldName)
               continue;
            for (S32 index = 0; index < field.elementCount; index++)
            {
               const char* value = fieldText(object, field, index);
               if (!value)
                  continue;
               // Unlike writeFields, an empty value still gets a line here; only a null value is
               // skipped.
               lines.push_back({lowered(field.fieldName),
                                "  " + fieldLabel(field, index) + " = \"" + escaped(value) + "\""});
            }
         }
      }
      // stable_sort on the lowercased name keeps an array field's elements in index order and puts
      // "Alpha" before "beta" regardless of case.
      std::stable_sort(lines.begin(), lines.end(), byKey);
      for (const Line& line : lines)
         Con::printf("%s", line.text.c_str());

      Con::printf("Tagged Fields:");
      lines.clear();
      if (DynamicFieldTable* dynamic = object->getFieldDictionary())
      {
         for (DynamicFieldIterator walk(dynamic); *walk; ++walk)
         {
            DynamicFieldTable::Entry* entry = *walk;
            if (!entry->slotName || isDeclaredFieldName(object, entry->slotName))
               continue;
            lines.push_back({lowered(entry->slotName), std::string("  ") + entry->slotName + " = \"" +
                                                           escaped(entry->getValue()) + "\""});
         }
      }
      std::stable_sort(lines.begin(), lines.end(), byKey);
      for (const Line& line : lines)
         Con::printf("%s", line.text.c_str());

      Con::printf("Methods:");
      if (Namespace* ns = object->getNamespace())
      {
         Vector<NamespaceEntry*> entries;
         ns->getEntryList(&entries);
         for (NamespaceEntry* entry : entries)
         {
            // Entries of type GroupMarker are skipped; every other entry prints its name and its
            // usage, or an empty usage when it has none.
            if (entry->mType == NamespaceEntry::GroupMarker)
               continue;
            Con::printf("  %s() - %s", entry->mFunctionName, entry->mUsage ? entry->mUsage : "");
         }
      }
   }
}

// ---------------------------------------------------------------------------
// Console methods of every object.

ConsoleMethod(
    SimObject, save, bool, 3, 4,
    "obj.save(fileName, <selectedOnly>) Writes the object (a group with its members) as script into the file "
    "between the engine's begin and end marker lines, keeping the text around them; with selectedOnly only "
    "the selected members. Returns false with an error when the file cannot be read or written.")
{
   // The optional fourth argument is read as a boolean; without it, every object is written.
   const bool selectedOnly = argc > 3 && Platform::stringToBool(argv[3]);
   return SimPersist::saveObject(object, argv[2], selectedOnly);
}

ConsoleMethod(SimObject, setName, void, 3, 3,
              "obj.setName(newName) Gives the object the name; an empty name takes its name off.")
{
   object->assignName(argv[2]);
}

ConsoleMethod(SimObject, getName, const char*, 2, 2,
              "obj.getName() Returns the object's name, empty when it has none.")
{
   const char* name = object->getName();
   // A null name is returned to script as an empty string.
   return name ? name : "";
}

ConsoleMethod(SimObject, getClassName, const char*, 2, 2,
              "obj.getClassName() Returns the engine class of the object, such as \"Player\".")
{
   return object->getClassName();
}

ConsoleMethod(SimObject, getId, S32, 2, 2, "obj.getId() Returns the object's id number.")
{
   return S32(object->getId());
}

ConsoleMethod(SimObject, getGroup, S32, 2, 2,
              "obj.getGroup() Returns the id of the SimGroup the object is in, -1 when none.")
{
   SimGroup* group = object->getGroup();
   // An object in no group returns -1.
   return group ? S32(group->getId()) : -1;
}

ConsoleMethod(SimObject, delete, void, 2, 2,
              "obj.delete() Deletes the object now (onRemove runs; a group deletes its members). The "
              "engine's own sets refuse with an error.")
{
   object->requestDelete("SimObject::delete");
}

ConsoleMethod(SimObject, schedule, S32, 4, 0,
              "object.schedule(time, command, <arg1...argN>); Calls the method command on the object after "
              "time milliseconds of game time, with the object's id and the extra arguments; returns the "
              "event's id for cancel. The event is dropped when the object is deleted first.")
{
   // Delay in ms, truncated toward zero.
   const S32 delay = getMax(S32(dAtof(argv[2])), 0);
   // The event calls: command, the object's id, then the extra arguments.
   std::vector<const char*> callArgv;
   // argv[1] is the object the method was called on, so the command receives it first:
   // obj.schedule(500, "fire", 3) posts a call to fire with that object and 3.
   callArgv.push_back(argv[3]);
   callArgv.push_back(argv[1]);
   for (S32 i = 4; i < argc; i++)
      callArgv.push_back(argv[i]);
   SimConsoleEvent* event = new SimConsoleEvent(S32(callArgv.size()), callArgv.data(), true);
   // The event time is now plus the delay, and the clamp keeps it from falling before now: "-40"
   // gives a delay of 0 and "250.9" a delay of 250.
   return S32(Sim::postEvent(event, Sim::getCurrentTime() + U32(delay), object));
}

ConsoleMethod(SimObject, dump, void, 2, 2,
              "obj.dump() Prints the object's fields, dynamic fields and methods to the console.")
{
   SimPersist::dumpObject(object);
}

ConsoleMethod(SimObject, getType, S32, 2, 2,
              "obj.getType() Returns the object's type bits (see $TypeMasks::).")
{
   // The mask is returned as a signed number, so a mask with its top bit set reads as negative in
   // script.
   return S32(object->getTypeMask());
}
