/*
 * Implements the type registry and the built-in console types. Each type instance is built during
 * static construction, takes the next id from a counter and pushes itself on a linked list.
 * initialize later copies that list into a table indexed by id, and getType uses the table where
 * it is filled and walks the list otherwise. Each SetData body parses script text, either one
 * string or several arguments, into the native value at dptr, and each GetData body turns that
 * value back into text. findMisfitWord checks a text against the text form its type declares, one
 * word at a time.
 */
#include "console/consoleTypes.h"

#include <cstring>

#include "console/simBase.h"
#include "core/color.h"
#include "core/numberText.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"

// ---------------------------------------------------------------------------
// Registry

namespace
{
   // Constant-initialised: types register during static construction.
   ConsoleBaseType* gTypeList = nullptr;
   // Next id to hand out, so ids run from 0 to gTypeCount - 1 in the order the types are
   // constructed.
   S32 gTypeCount = 0;

   // A function-local static is built on first use, so the table does not depend on the order of
   // static initialisation relative to the types that register.
   Vector<ConsoleBaseType*>& typeTable()
   {
      static Vector<ConsoleBaseType*> table;
      return table;
   }
}

// Each new type becomes the list head, so the list runs from newest to oldest. The id is written
// through idPtr, so the global such as TypeS32 holds its id once this instance exists.
ConsoleBaseType::ConsoleBaseType(S32 size, S32* idPtr, const char* typeName)
   : mListNext(gTypeList), mTypeID(gTypeCount++), mTypeSize(size), mTypeName(typeName),
     mInspectorClassName(nullptr)
{
   *idPtr = mTypeID;
   gTypeList = this;
}

ConsoleBaseType* ConsoleBaseType::getListHead()
{
   return gTypeList;
}

S32 ConsoleBaseType::getTypeCount()
{
   return gTypeCount;
}

// Slots start null, so an id with no listed type stays null. Types constructed after this call
// fall outside the table, but getType still finds them by walking the list.
void ConsoleBaseType::initialize()
{
   Vector<ConsoleBaseType*>& table = typeTable();
   table.setSize(U32(gTypeCount));
   for (U32 i = 0; i < table.size(); i++)
      table[i] = nullptr;
   for (ConsoleBaseType* walk = gTypeList; walk; walk = walk->mListNext)
      table[U32(walk->mTypeID)] = walk;
}

// The range check uses the live counter, then the table is tried, then a linear walk covers ids
// the table does not hold yet.
ConsoleBaseType* ConsoleBaseType::getType(S32 typeID)
{
   if (typeID < 0 || typeID >= gTypeCount)
      return nullptr;
   Vector<ConsoleBaseType*>& table = typeTable();
   if (U32(typeID) < table.size() && table[U32(typeID)])
      return table[U32(typeID)];
   // Before initialize (values set during start-up).
   for (ConsoleBaseType* walk = gTypeList; walk; walk = walk->mListNext)
      if (walk->mTypeID == typeID)
         return walk;
   return nullptr;
}

// ---------------------------------------------------------------------------
// Helpers

namespace
{
   enum
   {
      NumberBufferSize = 256,
   };

   // The result lives in a 256-byte buffer taken from Con::getReturnBuffer.
   const char* formatInt(S32 value)
   {
      char* buffer = Con::getReturnBuffer(NumberBufferSize);
      NumberText::formatInt(buffer, value);
      return buffer;
   }

   const char* formatFloat(F64 value)
   {
      char* buffer = Con::getReturnBuffer(NumberBufferSize);
      NumberText::formatFloat(buffer, value);
      return buffer;
   }

   // Numbers of a list text: after each number read, reading goes on after
   // the next blank behind that number.
   template <class T, class Store> void scanList(const char* text, const char* format, Store store)
   {
      const char* position = text;
      for (;;)
      {
         T value;
         int consumed = 0;
         // %n stores how many characters the number used; a failed scan or zero characters used
         // ends the list.
         if (Platform::stringScan(position, format, &value, &consumed) != 1 || consumed <= 0)
            break;
         store(value);
         // Reading resumes after the next blank, so whatever follows a number up to that blank is
         // skipped: "1,2 3" yields 1 and then 3.
         const char* blank = strchr(position + consumed, ' ');
         // No blank left, or a blank as the last character, ends the scan, so trailing spaces add
         // no element.
         if (!blank || !blank[1])
            break;
         position = blank + 1;
      }
   }

   // Elements joined by single blanks; sized for the whole list.
   template <class T, class Format> const char* joinList(const Vector<T>& list, Format format)
   {
      const U32 elementSize = 32;
      // Gives 32 characters per element plus the terminator and never less than 1024 bytes; three
      // elements ask for 97 bytes and get 1024.
      const U32 size = list.size() * elementSize + 1;
      char* buffer = Con::getReturnBuffer(size < 1024 ? 1024 : size);
      char* out = buffer;
      buffer[0] = 0;
      for (U32 i = 0; i < list.size(); i++)
      {
         if (i)
            *out++ = ' ';
         // The formatter's return value advances out past the element just written.
         out += format(out, elementSize, list[i]);
      }
      *out = 0;
      return buffer;
   }
}

// ---------------------------------------------------------------------------
// Text forms

namespace
{
   bool isBlank(char c)
   {
      return c == ' ' || c == '\t' || c == '\n' || c == '\r';
   }

   bool isDigit(char c)
   {
      return c >= '0' && c <= '9';
   }

   // A decimal number filling [word, word + length).
   bool isNumberWord(const char* word, U32 length)
   {
      const char* at = word;
      const char* end = word + length;
      if (at < end && (*at == '+' || *at == '-'))
         at++;
      // Digits on either side of the point set this flag, so "5." and ".5" pass while "." alone
      // fails.
      bool digits = false;
      while (at < end && isDigit(*at))
         at++, digits = true;
      if (at < end && *at == '.')
      {
         at++;
         while (at < end && isDigit(*at))
            at++, digits = true;
      }
      if (!digits)
         return false;
      // An exponent needs at least one digit after its optional sign: "1e" and "1e+" fail, while
      // "1e+3" passes.
      if (at < end && (*at == 'e' || *at == 'E'))
      {
         at++;
         if (at < end && (*at == '+' || *at == '-'))
            at++;
         if (at == end || !isDigit(*at))
            return false;
         while (at < end && isDigit(*at))
            at++;
      }
      // Any character left over, as in "12px", makes the word fail.
      return at == end;
   }

   bool isTruthWord(const char* word, U32 length)
   {
      // Accepts "true" or "false" in any case, or any number word.
      return (length == 4 && Platform::stringCompareNoCaseN(word, "true", 4) == 0) ||
             (length == 5 && Platform::stringCompareNoCaseN(word, "false", 5) == 0) || isNumberWord(word, length);
   }
}

const char* Con::findMisfitWord(S32 type, const char* text, U32* length)
{
   ConsoleBaseType* base = ConsoleBaseType::getType(type);
   // An unknown type id counts as AnyText, so nothing is refused for it.
   const ConsoleBaseType::TextForm form = base ? base->getTextForm() : ConsoleBaseType::AnyText;
   // Null text counts as fitting; empty or all-blank text never enters the word loop and also
   // returns null.
   if (form == ConsoleBaseType::AnyText || !text)
      return nullptr;
   const char* at = text;
   while (*at)
   {
      while (isBlank(*at))
         at++;
      if (!*at)
         break;
      const char* word = at;
      while (*at && !isBlank(*at))
         at++;
      const U32 wordLength = U32(at - word);
      // A truth value is one word.
      const bool fits = form == ConsoleBaseType::TruthText ? word == text + strspn(text, " \t\n\r") &&
                                                                 isTruthWord(word, wordLength)
                                                           : isNumberWord(word, wordLength);
      // For TruthText a word fits only if it is the first word of the text. In "true false" the
      // first word passes, and "false" is returned as the misfit with length 5.
      if (!fits)
      {
         *length = wordLength;
         return word;
      }
   }
   return nullptr;
}

// ---------------------------------------------------------------------------
// Strings

ImplementConsoleType(TypeString, InternedString, "string");

ConsoleTypeSetData(TypeString)
{
   // The field receives the string table's pointer for the text; with any other argument count the
   // field keeps its value.
   if (argc == 1)
      *static_cast<InternedString*>(dptr) = gStringTable->insert(argv[0]);
   else
      Con::printf("(TypeString) Cannot set multiple args to a single string.");
}

ConsoleTypeGetData(TypeString)
{
   InternedString value = *static_cast<InternedString*>(dptr);
   // A null stored string reads back as empty text.
   return value ? value : "";
}

ImplementConsoleType(TypeCaseString, InternedString, "caseString");

ConsoleTypeSetData(TypeCaseString)
{
   // Differs from TypeString only by the true argument to insert.
   if (argc == 1)
      *static_cast<InternedString*>(dptr) = gStringTable->insert(argv[0], true);
   else
      Con::printf("(TypeCaseString) Cannot set multiple args to a single string.");
}

ConsoleTypeGetData(TypeCaseString)
{
   InternedString value = *static_cast<InternedString*>(dptr);
   return value ? value : "";
}

ImplementConsoleType(TypeFilename, InternedString, "filename");

ConsoleTypeSetData(TypeFilename)
{
   if (argc != 1)
   {
      Con::printf("(TypeFilename) Cannot set multiple args to a single filename.");
      return;
   }
   char buffer[1024];
   // The expanded name, not argv[0], is interned. If expansion fails the old value stays and the
   // warning shows the raw text.
   if (Con::expandFilename(argv[0], buffer, sizeof(buffer)))
      *static_cast<InternedString*>(dptr) = gStringTable->insert(buffer);
   else
      Con::warnf("(TypeFilename) illegal filename detected: %s", argv[0]);
}

ConsoleTypeGetData(TypeFilename)
{
   InternedString value = *static_cast<InternedString*>(dptr);
   return value ? value : "";
}

// ---------------------------------------------------------------------------
// Numbers

ImplementIntConsoleType(TypeS8, S8, "char");

ConsoleTypeSetData(TypeS8)
{
   if (argc == 1)
      *static_cast<U8*>(dptr) = U8(U32(dAtoi(argv[0])) & 0xFF);
   else
      Con::printf("(TypeU8) Cannot set multiple args to a single S32.");
}

ConsoleTypeGetData(TypeS8)
{
   return formatInt(*static_cast<U8*>(dptr));
}

ImplementIntConsoleType(TypeS32, S32, "int");

ConsoleTypeSetData(TypeS32)
{
   if (argc == 1)
      *static_cast<S32*>(dptr) = NumberText::toInt(argv[0]);
   else
      Con::printf("(TypeS32) Cannot set multiple args to a single S32.");
}

ConsoleTypeGetData(TypeS32)
{
   return formatInt(*static_cast<S32*>(dptr));
}

ImplementFloatConsoleType(TypeF32, F32, "float");

ConsoleTypeSetData(TypeF32)
{
   if (argc == 1)
      *static_cast<F32*>(dptr) = F32(NumberText::toFloat(argv[0]));
   else
      Con::printf("(TypeF32) Cannot set multiple args to a single F32.");
}

ConsoleTypeGetData(TypeF32)
{
   return formatFloat(*static_cast<F32*>(dptr));
}

ImplementTruthConsoleType(TypeBool, bool, "bool");

ConsoleTypeSetData(TypeBool)
{
   if (argc == 1)
      *static_cast<bool*>(dptr) = Platform::stringToBool(argv[0]);
   else
      Con::printf("(TypeBool) Cannot set multiple args to a single bool.");
}

ConsoleTypeGetData(TypeBool)
{
   // Reads back as "1" or "0", unlike TypeFlag, which answers "true" or "false".
   return *static_cast<bool*>(dptr) ? "1" : "0";
}

// ---------------------------------------------------------------------------
// Lists

ImplementIntConsoleType(TypeS32Vector, Vector<S32>, "intList");

ConsoleTypeSetData(TypeS32Vector)
{
   Vector<S32>* list = static_cast<Vector<S32>*>(dptr);
   // The list is cleared first, so a bad or empty input leaves an empty list instead of the old
   // contents.
   list->clear();
   // One string is scanned as blank-separated numbers; several arguments are each converted whole;
   // no arguments only prints the usage.
   if (argc == 1)
      scanList<S32>(argv[0], "%d%n", [list](S32 value) { list->push_back(value); });
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list->push_back(dAtoi(argv[i]));
   else
      Con::printf("Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\"");
}

ConsoleTypeGetData(TypeS32Vector)
{
   return joinList(*static_cast<Vector<S32>*>(dptr),
                   [](char* out, U32 size, S32 value) { return dSprintf(out, size, "%d", value); });
}

ImplementFloatConsoleType(TypeF32Vector, Vector<F32>, "floatList");

ConsoleTypeSetData(TypeF32Vector)
{
   Vector<F32>* list = static_cast<Vector<F32>*>(dptr);
   list->clear();
   if (argc == 1)
      scanList<F32>(argv[0], "%g%n", [list](F32 value) { list->push_back(value); });
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list->push_back(dAtof(argv[i]));
   else
      Con::printf("Vector<F32> must be set as { a, b, c, ... } or \"a b c ...\"");
}

ConsoleTypeGetData(TypeF32Vector)
{
   return joinList(*static_cast<Vector<F32>*>(dptr),
                   [](char* out, U32 size, F32 value) { return dSprintf(out, size, "%g", F64(value)); });
}

ImplementIntConsoleType(TypeBoolVector, Vector<bool>, "boolList");

ConsoleTypeSetData(TypeBoolVector)
{
   Vector<bool>* list = static_cast<Vector<bool>*>(dptr);
   list->clear();
   // In the one-string form each element is read as an integer, nonzero meaning true, so a word
   // such as "true" ends the scan; separate arguments go through stringToBool instead.
   if (argc == 1)
      scanList<S32>(argv[0], "%d%n", [list](S32 value) { list->push_back(value != 0); });
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list->push_back(Platform::stringToBool(argv[i]));
   else
      Con::printf("Vector<bool> must be set as { a, b, c, ... } or \"a b c ...\"");
}

ConsoleTypeGetData(TypeBoolVector)
{
   return joinList(*static_cast<Vector<bool>*>(dptr), [](char* out, U32 size, bool value) {
      return dSprintf(out, size, "%s", value ? "1" : "0");
   });
}

// ---------------------------------------------------------------------------
// Enumerations and flags

ImplementConsoleType(TypeEnum, S32, "enumval");

ConsoleTypeSetData(TypeEnum)
{
   AssertFatal(table, "TypeEnum - field without a label table");
   // With an argument count other than 1 the field keeps its value.
   if (argc != 1 || !table)
      return;
   // Labels compare ignoring case and the first match wins; an unknown label stores 0, not the
   // previous value.
   S32 value = 0;
   for (S32 i = 0; i < table->count; i++)
   {
      if (dStricmp(table->table[i].label, argv[0]) == 0)
      {
         value = table->table[i].index;
         break;
      }
   }
   *static_cast<S32*>(dptr) = value;
}

ConsoleTypeGetData(TypeEnum)
{
   AssertFatal(table, "TypeEnum - field without a label table");
   if (!table)
      return "";
   const S32 value = *static_cast<S32*>(dptr);
   // The first entry with the stored index gives the label; an index that no entry has reads back
   // as empty text.
   for (S32 i = 0; i < table->count; i++)
      if (table->table[i].index == value)
         return table->table[i].label;
   return "";
}

ImplementTruthConsoleType(TypeFlag, S32, "flag");

ConsoleTypeSetData(TypeFlag)
{
   // Starts true, so a call with an argument count other than 1 prints the message and still sets
   // the bits.
   bool value = true;
   if (argc == 1)
      value = Platform::stringToBool(argv[0]);
   else
      Con::printf("flag must be true or false");
   S32* bits = static_cast<S32*>(dptr);
   // Only the bits in flags change: with flags 4 and a stored 1, true gives 5 and false leaves 1.
   if (value)
      *bits |= S32(flags);
   else
      *bits &= ~S32(flags);
}

ConsoleTypeGetData(TypeFlag)
{
   // Any of the mask bits being set reads back as "true".
   return (*static_cast<S32*>(dptr) & S32(flags)) ? "true" : "false";
}

// ---------------------------------------------------------------------------
// Colours

ImplementFloatConsoleType(TypeColorF, ColorF, "ColorF");

ConsoleTypeSetData(TypeColorF)
{
   ColorF* color = static_cast<ColorF*>(dptr);
   // One string holds up to four blank-separated components, three or four arguments give them
   // separately, and any other count only prints the usage.
   if (argc == 1)
   {
      // Missing components keep these defaults, so "0.5 0.2" gives 0.5 0.2 0 1, and a scan that
      // reads nothing leaves black with alpha 1.
      F32 c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      const S32 read = Platform::stringScan(argv[0], "%g %g %g %g", &c[0], &c[1], &c[2], &c[3]);
      ColorF result(0.0f, 0.0f, 0.0f, 1.0f);
      if (read >= 1)
         result.red = c[0];
      if (read >= 2)
         result.green = c[1];
      if (read >= 3)
         result.blue = c[2];
      if (read == 4)
         result.alpha = c[3];
      *color = result;
   }
   else if (argc == 3)
      color->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]), 1.0f);
   else if (argc == 4)
      color->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]));
   else
      Con::printf("Color must be set as { r, g, b [,a] }");
}

ConsoleTypeGetData(TypeColorF)
{
   const ColorF* color = static_cast<const ColorF*>(dptr);
   char* buffer = Con::getReturnBuffer(NumberBufferSize);
   // All four components are printed, alpha included, even when it was never set.
   dSprintf(buffer, NumberBufferSize, "%g %g %g %g", F64(color->red), F64(color->green), F64(color->blue),
            F64(color->alpha));
   return buffer;
}

ImplementIntConsoleType(TypeColorI, ColorI, "ColorI");

ConsoleTypeSetData(TypeColorI)
{
   ColorI* color = static_cast<ColorI*>(dptr);
   // Each component keeps its low 8 bits; no clamping.
   auto byte = [](S32 value) { return U8(U32(value) & 0xFF); };
   if (argc == 1)
   {
      // Alpha defaults to 255; "300 0 0" stores red 44 with green, blue 0 and alpha 255.
      S32 c[4] = {0, 0, 0, 255};
      const S32 read = Platform::stringScan(argv[0], "%d %d %d %d", &c[0], &c[1], &c[2], &c[3]);
      ColorI result(0, 0, 0, 255);
      if (read >= 1)
         result.red = byte(c[0]);
      if (read >= 2)
         result.green = byte(c[1]);
      if (read >= 3)
         result.blue = byte(c[2]);
      if (read == 4)
         result.alpha = byte(c[3]);
      *color = result;
   }
   else if (argc == 3)
      color->set(byte(dAtoi(argv[0])), byte(dAtoi(argv[1])), byte(dAtoi(argv[2])), 255);
   else if (argc == 4)
      color->set(byte(dAtoi(argv[0])), byte(dAtoi(argv[1])), byte(dAtoi(argv[2])), byte(dAtoi(argv[3])));
   else
      Con::printf("Color must be set as { r, g, b [,a] }");
}

ConsoleTypeGetData(TypeColorI)
{
   const ColorI* color = static_cast<const ColorI*>(dptr);
   char* buffer = Con::getReturnBuffer(NumberBufferSize);
   dSprintf(buffer, NumberBufferSize, "%d %d %d %d", color->red, color->green, color->blue, color->alpha);
   return buffer;
}

// ---------------------------------------------------------------------------
// Objects

ImplementConsoleType(TypeSimObjectPtr, SimObject*, "SimObjectPtr");

ConsoleTypeSetData(TypeSimObjectPtr)
{
   if (argc == 1)
      *static_cast<SimObject**>(dptr) = Sim::findObject(argv[0]);
   else
      Con::printf("(TypeSimObjectPtr) Cannot set multiple args to a single S32.");
}

ConsoleTypeGetData(TypeSimObjectPtr)
{
   SimObject* object = *static_cast<SimObject**>(dptr);
   // A null pointer and an object without a name both read back as empty text.
   if (!object)
      return "";
   const char* name = Sim::getObjectName(object);
   return name ? name : "";
}
