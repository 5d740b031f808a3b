// Global string functions: comparison, search and editing, and the word,
// field, record and custom-field families that read a string as a list.

#include <cstring>

#include "console/console.h"
#include "console/consoleInternal.h"
#include "core/tVector.h"
#include "platform/platformString.h"

namespace
{
   // getUnit decides whether to use its cursor by comparing the separator pointer with these three
   // constants, so a custom separator string with the same characters never uses or updates the
   // cursor.
   const char* const WordSeparators = " \t\n";
   const char* const FieldSeparators = "\t\n";
   const char* const RecordSeparators = "\n";

   // Indices beyond this pad no further: a setUnit there returns the text
   // unchanged instead of building a huge result.
   const U32 MaxPadIndex = 1000000;

   // Copies exactly length bytes into a console return buffer and adds the terminator, so text
   // need not end at length; this is how a slice of an argument is returned.
   char* returnCopy(const char* text, size_t length)
   {
      char* result = Con::getReturnBuffer(U32(length + 1));
      memcpy(result, text, length);
      result[length] = 0;
      return result;
   }

   char* returnCopy(const char* text)
   {
      return returnCopy(text, strlen(text));
   }

   // Where the last getUnit of a long text found its item, so that reading
   // a list item by item goes on from there instead of from the start: a
   // copy of the text before that item (arguments are rewritten in the
   // string stack, so the text itself is compared, not its address), the
   // separator set (one of the three above) and the item's index.
   struct UnitCursor
   {
      // Holds the bytes of the text before the remembered item, without a terminator, so its size
      // is the prefix length that strncmp compares.
      Vector<char> prefix; // no 0 byte in it
      const char* set = nullptr;
      U32 index = 0;
   };
   // A single cursor shared by the word, field and record functions; each newly remembered item
   // overwrites it.
   UnitCursor gUnitCursor;
   // Items this far in are remembered; nearer ones are found as fast anew.
   const U32 MinCursorOffset = 64;

   // Item index of text; a negative index counts as a very large one.
   const char* getUnit(const char* text, U32 index, const char* set)
   {
      // Kept so the byte offset of the found item can be measured from the start of the text.
      const char* const start = text;
      const bool listSet = set == WordSeparators || set == FieldSeparators || set == RecordSeparators;
      U32 known = gUnitCursor.prefix.size();
      U32 skip = index;
      // The cursor is reused only for the same separator constant, an index at or after the
      // remembered one, and a text that begins with the cached bytes. Example: with item 10
      // remembered 70 bytes in, getWord(text, 12) starts at byte 70 and skips just 2 items.
      if (listSet && known && gUnitCursor.set == set && index >= gUnitCursor.index &&
          strncmp(text, gUnitCursor.prefix.address(), known) == 0)
      {
         text += known;
         skip = index - gUnitCursor.index;
      }
      else
         known = 0;
      // Each pass skips one item and exactly one separator character, so adjacent separators
      // enclose an empty item. Running out of text before the index is reached gives "", which is
      // how a huge (negative) index ends.
      while (skip--)
      {
         if (!*text)
            return "";
         const size_t length = strcspn(text, set);
         if (text[length] == 0)
            return "";
         text += length + 1;
      }
      const size_t length = strcspn(text, set);
      // An empty item, from adjacent separators or a text that ends where the item starts, gives
      // "" and leaves the cursor as it was.
      if (length == 0)
         return "";
      const U32 offset = U32(text - start);
      // Items nearer than 64 bytes are not remembered, and custom separator sets never are.
      if (listSet && offset >= MinCursorOffset)
      {
         // The text before the cursor's item is already in the copy.
         gUnitCursor.prefix.reserve(offset * 2);
         // The first known bytes already match the text, as strncmp checked, so only the bytes
         // from known up to offset are copied. Example: known 70 and offset 95 copy 25 bytes. None
         // of them is 0, since the walk passed over them.
         gUnitCursor.prefix.setSize(offset);
         memcpy(gUnitCursor.prefix.address() + known, start + known, offset - known);
         gUnitCursor.set = set;
         gUnitCursor.index = index;
      }
      return returnCopy(text, length);
   }

   // Items start through end with the separators between them.
   const char* getUnits(const char* text, U32 start, U32 end, const char* set)
   {
      // Skips start items the same way getUnit does, but always from the beginning of the text,
      // without the cursor.
      for (U32 index = start; index--;)
      {
         if (!*text)
            return "";
         const size_t length = strcspn(text, set);
         if (text[length] == 0)
            return "";
         text += length + 1;
      }
      // Checked after the skip, so a start past the last item gives "" whatever end is.
      if (end < start)
         return "";
      const char* first = text;
      const char* walk = text;
      // Each pass moves walk to the end of item i, stopping at item end or at the end of the text,
      // so the separators between the items stay as they stand. Example: "a b c d" with start 1
      // and end 2 gives "b c".
      for (U32 i = start;; i++)
      {
         walk += strcspn(walk, set);
         if (*walk == 0 || i == end)
            break;
         walk++;
      }
      return returnCopy(first, size_t(walk - first));
   }

   const char* setUnit(const char* text, S32 index, const char* replace, const char* set)
   {
      // Negative indices and indices over MaxPadIndex return an unchanged copy of the text.
      if (index < 0 || U32(index) > MaxPadIndex)
         return returnCopy(text);
      const char* start = text;
      U32 padCount = 0;
      // When the text ends before the index is reached, padCount is the number of separators still
      // needed. Example: "a b" with index 4 stops at the end after item 1 with left 2, so padCount
      // is 3 and the result "a b   X" has X as item 4.
      for (U32 left = U32(index); left--;)
      {
         const size_t length = strcspn(text, set);
         if (text[length] == 0)
         {
            text += length;
            padCount = left + 1;
            break;
         }
         text += length + 1;
      }
      // The byte count before the replaced item, including the separator in front of it.
      const size_t prefix = size_t(text - start);
      // The rest from the separator after the replaced item on.
      const char* rest = text + strcspn(text, set);
      const size_t replaceLength = strlen(replace);
      const size_t restLength = strlen(rest);
      const size_t total = prefix + padCount + replaceLength + restLength;
      char* result = Con::getReturnBuffer(U32(total + 1));
      char* out = result;
      memcpy(out, start, prefix);
      out += prefix;
      for (U32 i = 0; i < padCount; i++)
         *out++ = set[0];
      memcpy(out, replace, replaceLength);
      out += replaceLength;
      // restLength + 1 bytes, so the terminator of rest ends the result.
      memcpy(out, rest, restLength + 1);
      return result;
   }

   const char* removeUnit(const char* text, S32 index, const char* set)
   {
      const char* start = text;
      // A negative index leaves the text unchanged, like an index past the last item below.
      if (index < 0)
         return returnCopy(start);
      for (U32 left = U32(index); left--;)
      {
         const size_t length = strcspn(text, set);
         if (text[length] == 0)
            return returnCopy(start);
         text += length + 1;
      }
      const size_t prefix = size_t(text - start);
      const size_t length = strcspn(text, set);
      // Example: removing item 2 of "a b c" has prefix 4 and returns "a b". When the only item is
      // removed, prefix is 0 and the result is "".
      if (text[length] == 0)
      {
         // The last item: the separator before it goes instead.
         return returnCopy(start, prefix ? prefix - 1 : 0);
      }
      // The item and the separator after it are dropped. Example: removing item 1 of "a b c" joins
      // "a " and "c" into "a c".
      const char* rest = text + length + 1;
      const size_t restLength = strlen(rest);
      char* result = Con::getReturnBuffer(U32(prefix + restLength + 1));
      memcpy(result, start, prefix);
      memcpy(result + prefix, rest, restLength + 1);
      return result;
   }

   S32 getUnitCount(const char* text, const char* set)
   {
      // Empty text counts 0 items. A non-empty text with an empty separator set counts as 1 item.
      if (!*text || !*set)
         return *text ? 1 : 0;
      S32 count = 0;
      const char* walk = text;
      // Each separator character starts a new item, so "a  b" counts 3. A trailing separator adds
      // none: "a b " counts 2, like "a b".
      for (; *walk; walk++)
         if (strchr(set, *walk))
            count++;
      // walk[-1] is the last character; the text is known to be non-empty here.
      if (!strchr(set, walk[-1]))
         count++;
      return count;
   }

   U32 rangeEnd(S32 argc, const char** argv, S32 position)
   {
      // position is the argument index of the optional endIndex. Without it, 1000000 stands for
      // the last item of any text with fewer items than that.
      return argc > position ? U32(dAtoi(argv[position])) : 1000000u;
   }

   bool isTrimmed(char c)
   {
      // The same three characters as WordSeparators.
      return c == ' ' || c == '\t' || c == '\n';
   }
}

// ---------------------------------------------------------------------------

ConsoleFunctionGroupBegin(StringFunctions, "General string manipulation functions.");

ConsoleFunction(strcmp, S32, 3, 3, "(string one, string two)Case sensitive string compare.")
{
   return Platform::stringCompare(argv[1], argv[2]);
}

ConsoleFunction(stricmp, S32, 3, 3, "(string one, string two)Case insensitive string compare.")
{
   return Platform::stringCompareNoCase(argv[1], argv[2]);
}

ConsoleFunction(strlen, S32, 2, 2, "(string str)Calculate the length of a string in characters.")
{
   // strlen counts bytes up to the terminator.
   return S32(strlen(argv[1]));
}

ConsoleFunction(strstr, S32, 3, 3,
                "(string one, string two) Returns the start of the sub string two in one or -1 if not found.")
{
   const char* found = strstr(argv[1], argv[2]);
   // The result is a byte offset into the first string.
   return found ? S32(found - argv[1]) : -1;
}

ConsoleFunction(strpos, S32, 3, 4, "(string hay, string needle, int offset=0) Find needle in hay, starting offset bytes in.")
{
   const char* hay = argv[1];
   // An offset equal to the length is allowed and searches the empty tail, so an empty needle is
   // then found at the length.
   const S32 offset = argc == 4 ? dAtoi(argv[3]) : 0;
   // An offset past the end finds nothing rather than reading beyond it.
   if (offset < 0 || size_t(offset) > strlen(hay))
      return -1;
   const char* found = strstr(hay + offset, argv[2]);
   // The position is counted from the start of hay, not from the offset.
   return found ? S32(found - hay) : -1;
}

ConsoleFunction(ltrim, const char*, 2, 2,
                "(string value)Returns the text without the spaces, tabs and line breaks at its start.")
{
   const char* text = argv[1];
   while (isTrimmed(*text))
      text++;
   // Returns a pointer into the argument itself; no copy is needed because the end does not move.
   return text;
}

ConsoleFunction(rtrim, const char*, 2, 2,
                "(string value)Returns the text without the spaces, tabs and line breaks at its end.")
{
   const char* text = argv[1];
   size_t length = strlen(text);
   while (length && isTrimmed(text[length - 1]))
      length--;
   // A copy is needed here, since the terminator has to move in front of the trimmed tail.
   return returnCopy(text, length);
}

ConsoleFunction(trim, const char*, 2, 2,
                "(string)Returns the text without the spaces, tabs and line breaks at both ends.")
{
   const char* text = argv[1];
   // Leading characters are skipped by moving the pointer first, so text made only of blanks ends
   // with length 0 and gives "".
   while (isTrimmed(*text))
      text++;
   size_t length = strlen(text);
   while (length && isTrimmed(text[length - 1]))
      length--;
   return returnCopy(text, length);
}

ConsoleFunction(stripChars, const char*, 3, 3, "(string value, string chars) Remove all the characters in chars from value.")
{
   const char* text = argv[1];
   const char* chars = argv[2];
   // The result can never be longer than the text, so a buffer of the text's size suffices.
   char* result = Con::getReturnBuffer(U32(strlen(text) + 1));
   char* out = result;
   for (; *text; text++)
      if (!strchr(chars, *text))
         *out++ = *text;
   *out = 0;
   return result;
}

ConsoleFunction(stripColorCodes, const char*, 2, 2, "(stringtoStrip) - remove DrovikML color codes from the string.")
{
   // Con::stripColorCodes is given this copy, not the argument text.
   char* result = returnCopy(argv[1]);
   Con::stripColorCodes(result);
   return result;
}

ConsoleFunction(strlwr, const char*, 2, 2, "(string) Convert string to lower case.")
{
   // The conversion is applied to a copy of the argument.
   return Platform::stringToLower(returnCopy(argv[1]));
}

ConsoleFunction(strupr, const char*, 2, 2, "(string) Convert string to upper case.")
{
   return Platform::stringToUpper(returnCopy(argv[1]));
}

ConsoleFunction(strchr, const char*, 3, 3,
                "(string,char)Returns the text from the first place of the character (the first of char) to "
                "its end; empty when it is not there.")
{
   // An empty char argument gives "" rather than a search for the terminator.
   if (!argv[2][0])
      return "";
   const char* found = strchr(argv[1], argv[2][0]);
   // Returns the tail of the argument itself, without a copy.
   return found ? found : "";
}

ConsoleFunction(strreplace, const char*, 4, 4,
                "(string source, string from, string to)Returns the source with every from replaced by to; "
                "an empty from changes nothing.")
{
   const char* source = argv[1];
   const char* from = argv[2];
   const char* to = argv[3];
   const size_t fromLength = strlen(from);
   // Returns the source itself.
   if (!fromLength)
      return source;
   const size_t toLength = strlen(to);

   // The first pass counts matches without overlap, since each search resumes after the previous
   // match, so the result size is exact. Example: in "aaa" the from "aa" matches once.
   size_t count = 0;
   for (const char* walk = strstr(source, from); walk; walk = strstr(walk + fromLength, from))
      count++;
   const size_t sourceLength = strlen(source);
   const size_t total = sourceLength - count * fromLength + count * toLength;
   char* result = Con::getReturnBuffer(U32(total + 1));
   char* out = result;
   const char* walk = source;
   // The second pass finds the same matches in the same order as the count, copying the text
   // between them and to in place of each match.
   for (const char* found = strstr(walk, from); found; found = strstr(walk, from))
   {
      memcpy(out, walk, size_t(found - walk));
      out += found - walk;
      memcpy(out, to, toLength);
      out += toLength;
      walk = found + fromLength;
   }
   // strcpy copies the text after the last match together with its terminator.
   strcpy(out, walk);
   return result;
}

ConsoleFunction(getSubStr, const char*, 4, 4,
                "getSubStr(string str, int start, int numChars) Returns the substring of str, starting at start, and "
                "continuing to either the end of the string, or numChars characters, whichever comes first.")
{
   const char* text = argv[1];
   const S32 start = dAtoi(argv[2]);
   const S32 count = dAtoi(argv[3]);
   // Negative values are rejected with a script error rather than being clamped.
   if (start < 0 || count < 0)
   {
      Con::typedErrorf(Con::Script,
                       "getSubStr(...): error, starting position and desired length must be >= 0: (%d, %d)", start,
                       count);
      return "";
   }
   const size_t length = strlen(text);
   // A start at or past the end gives "".
   if (size_t(start) >= length)
      return "";
   size_t take = length - size_t(start);
   // Clamps to what is left. Example: "hello" with start 1 and count 10 takes 4 bytes, "ello".
   if (size_t(count) < take)
      take = size_t(count);
   return returnCopy(text + start, take);
}

ConsoleFunction(
    stripTrailingSpaces, const char*, 2, 2,
    "stripTrailingSpaces( string ) Returns the text without the spaces and underscores at its end.")
{
   const char* text = argv[1];
   size_t length = strlen(text);
   // Only spaces and underscores are dropped; tabs and line breaks stay.
   while (length && (text[length - 1] == ' ' || text[length - 1] == '_'))
      length--;
   return returnCopy(text, length);
}

ConsoleFunctionGroupEnd(StringFunctions);

// ---------------------------------------------------------------------------

ConsoleFunctionGroupBegin(FieldManipulators, "Functions to manipulate data returned in the form of \"x y z\".");

ConsoleFunction(getWord, const char*, 3, 3,
                "(string text, int index)Returns word index (from 0) of the text, words being separated by "
                "spaces, tabs or line breaks; empty past the last.")
{
   // A negative index turns into a large U32 here. Example: -1 becomes 4294967295, and the skip
   // loop runs off the end and returns "".
   return getUnit(argv[1], U32(dAtoi(argv[2])), WordSeparators);
}

ConsoleFunction(getWords, const char*, 3, 4,
                "(string text, int index, int endIndex=INF)Returns words index to endIndex (both included; "
                "to the last without endIndex) as they stand in the text.")
{
   // Without endIndex, rangeEnd supplies 1000000.
   return getUnits(argv[1], U32(dAtoi(argv[2])), rangeEnd(argc, argv, 3), WordSeparators);
}

ConsoleFunction(setWord, const char*, 4, 4,
                "newText = setWord(text, index, replace) Returns the text with word index replaced; past the "
                "last word, empty words are added up to it.")
{
   // The index stays signed so that setUnit can refuse negative values.
   return setUnit(argv[1], dAtoi(argv[2]), argv[3], WordSeparators);
}

ConsoleFunction(removeWord, const char*, 3, 3,
                "newText = removeWord(text, index) Returns the text without word index and its separator.")
{
   return removeUnit(argv[1], dAtoi(argv[2]), WordSeparators);
}

ConsoleFunction(
    getWordCount, S32, 2, 2,
    "getWordCount(text) Returns how many words the text has (separated by spaces, tabs or line breaks).")
{
   return getUnitCount(argv[1], WordSeparators);
}

ConsoleFunction(getField, const char*, 3, 3,
                "getField(text, index) Returns field index (from 0) of the text, fields being separated by "
                "tabs or line breaks; empty past the last.")
{
   return getUnit(argv[1], U32(dAtoi(argv[2])), FieldSeparators);
}

ConsoleFunction(getFields, const char*, 3, 4,
                "getFields(text, index [,endIndex]) Returns fields index to endIndex (both included; to the "
                "last without endIndex).")
{
   return getUnits(argv[1], U32(dAtoi(argv[2])), rangeEnd(argc, argv, 3), FieldSeparators);
}

ConsoleFunction(setField, const char*, 4, 4,
                "newText = setField(text, index, replace) Returns the text with field index replaced; past "
                "the last field, empty fields are added up to it.")
{
   return setUnit(argv[1], dAtoi(argv[2]), argv[3], FieldSeparators);
}

ConsoleFunction(removeField, const char*, 3, 3,
                "newText = removeField(text, index) Returns the text without field index and its separator.")
{
   return removeUnit(argv[1], dAtoi(argv[2]), FieldSeparators);
}

ConsoleFunction(
    getFieldCount, S32, 2, 2,
    "getFieldCount(text) Returns how many fields the text has (separated by tabs or line breaks).")
{
   return getUnitCount(argv[1], FieldSeparators);
}

ConsoleFunction(getCustomField, const char*, 4, 4,
                "getCustomField(text, separators, index)Like getField, with the characters of "
                "separators as the separators.")
{
   // Here the separators come before the index, unlike getField. Because argv[2] is not one of the
   // three constants, the cursor is never used.
   return getUnit(argv[1], U32(dAtoi(argv[3])), argv[2]);
}

ConsoleFunction(getCustomFields, const char*, 4, 5,
                "getCustomFields(text, separators, index [,endIndex])Like getFields, with the "
                "characters of separators as the separators.")
{
   return getUnits(argv[1], U32(dAtoi(argv[3])), rangeEnd(argc, argv, 4), argv[2]);
}

ConsoleFunction(setCustomField, const char*, 5, 5,
                "newText = setCustomField(text, separators, index, replace)Like setField, with "
                "the characters of separators as the separators; the first of them pads.")
{
   // Without separators there is nothing to pad with: the whole text is item 0.
   if (!argv[2][0])
      return dAtoi(argv[3]) == 0 ? argv[4] : argv[1];
   // After the guard the set has at least one character, so set[0] can pad.
   return setUnit(argv[1], dAtoi(argv[3]), argv[4], argv[2]);
}

ConsoleFunction(removeCustomField, const char*, 4, 4,
                "newText = removeCustomField(text, separators, index)Like removeField, with "
                "the characters of separators as the separators.")
{
   // With empty separators the whole text is item 0: index 0 gives "", and any other index gives
   // the text unchanged.
   return removeUnit(argv[1], dAtoi(argv[3]), argv[2]);
}

ConsoleFunction(getCustomFieldCount, S32, 3, 3,
                "getCustomFieldCount(text, separators)Like getFieldCount, with the characters of "
                "separators as the separators.")
{
   // With empty separators any non-empty text counts as 1 field.
   return getUnitCount(argv[1], argv[2]);
}

ConsoleFunction(getRecord, const char*, 3, 3,
                "getRecord(text, index) Returns line index (from 0) of the text; empty past the last.")
{
   return getUnit(argv[1], U32(dAtoi(argv[2])), RecordSeparators);
}

ConsoleFunction(getRecords, const char*, 3, 4,
                "getRecords(text, index [,endIndex]) Returns lines index to endIndex (both included; to the "
                "last without endIndex).")
{
   return getUnits(argv[1], U32(dAtoi(argv[2])), rangeEnd(argc, argv, 3), RecordSeparators);
}

ConsoleFunction(setRecord, const char*, 4, 4,
                "newText = setRecord(text, index, replace) Returns the text with line index replaced; past "
                "the last line, empty lines are added up to it.")
{
   return setUnit(argv[1], dAtoi(argv[2]), argv[3], RecordSeparators);
}

ConsoleFunction(removeRecord, const char*, 3, 3,
                "newText = removeRecord(text, index) Returns the text without line index and its line break.")
{
   return removeUnit(argv[1], dAtoi(argv[2]), RecordSeparators);
}

ConsoleFunction(getRecordCount, S32, 2, 2, "getRecordCount(text) Returns how many lines the text has.")
{
   return getUnitCount(argv[1], RecordSeparators);
}

ConsoleFunction(firstWord, const char*, 2, 2,
                "firstWord(text) Returns the text up to its first space (all of it without one).")
{
   const char* text = argv[1];
   // Only a space splits here, not a tab or a line break.
   const char* blank = strchr(text, ' ');
   return blank ? returnCopy(text, size_t(blank - text)) : returnCopy(text);
}

ConsoleFunction(restWords, const char*, 2, 2,
                "restWords(text) Returns the text after its first space; empty without one.")
{
   const char* blank = strchr(argv[1], ' ');
   // The rest starts right after the first space, so any further spaces stay at its start.
   return blank ? returnCopy(blank + 1) : "";
}

ConsoleFunction(NextToken, const char*, 4, 4,
                "nextToken(str,token,delim) Skips the characters of delim at the start of str, puts the text "
                "up to the next of them into the variable named token (a local variable inside a function, a "
                "global one outside) and returns the rest after the delimiters that follow.")
{
   const char* text = argv[1];
   const char* tokenName = argv[2];
   const char* delimiters = argv[3];

   // The leading run of delimiters is skipped first, so the token never starts with one.
   text += strspn(text, delimiters);
   const size_t length = strcspn(text, delimiters);
   // The token is copied out: the argument text itself is not written.
   Vector<char> token;
   token.setSize(U32(length + 1));
   memcpy(token.address(), text, length);
   token[U32(length)] = 0;

   // A function frame is recognized by a non-empty eval stack whose top frame has a scope name.
   const bool inFunction = !gEvalState.stack.empty() && gEvalState.stack.last()->mScopeName;
   if (inFunction)
      Con::setLocalVariable(tokenName, token.address());
   else
      Con::setVariable(tokenName, token.address());

   const char* rest = text + length;
   // The delimiters after the token are skipped too, so the returned rest starts at the next
   // token. For text with no token, the token is "" and the rest is "".
   rest += strspn(rest, delimiters);
   return rest;
}

ConsoleFunctionGroupEnd(FieldManipulators);

// ---------------------------------------------------------------------------

ConsoleFunctionGroupBegin(TaggedStrings, "Functions dealing with tagging/detagging strings.");

ConsoleFunction(
    detag, const char*, 2, 2,
    "detag(textTagString) Returns the text of a tagged string without its tag number; other text as it is.")
{
   // A tagged string starts with the byte 1, then its tag number.
   if (argv[1][0] != 1)
      return argv[1];
   // The text after the first space is returned. A tagged string without a space gives "".
   const char* blank = strchr(argv[1], ' ');
   return blank ? returnCopy(blank + 1) : "";
}

ConsoleFunction(getTag, const char*, 2, 2,
                "getTag(textTagString) Returns the tag number of a tagged string; other text as it is.")
{
   if (argv[1][0] != 1)
      return argv[1];
   // Skips the leading byte; the tag number runs up to the first space, or to the end without one.
   const char* tag = argv[1] + 1;
   const char* blank = strchr(tag, ' ');
   return blank ? returnCopy(tag, size_t(blank - tag)) : returnCopy(tag);
}

ConsoleFunctionGroupEnd(TaggedStrings);
