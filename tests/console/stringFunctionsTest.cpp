// The global string and list functions, called by name as scripts call them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "consoleTestFixture.h"
#include "console/console.h"

namespace
{
   // One table row: argv holds the function name followed by its text arguments, and expected is
   // the exact string the call must return.
   struct Case
   {
      std::vector<const char*> argv;
      const char* expected;
   };

   // The copy is a non-const vector, whose data() gives const char** rather than the const char*
   // const* of the const parameter.
   const char* call(const std::vector<const char*>& argv)
   {
      std::vector<const char*> copy = argv;
      return Con::executeFunction(S32(copy.size()), copy.data());
   }
}

class StringFunctionsTest : public ConsoleTest
{
};

// The table expects single separators, so "a  b" holds an empty word between its two spaces: it
// counts three words, and getWord index 1 returns "".
TEST_F(StringFunctionsTest, Table)
{
   // Indexes past the end give "" or leave the text unchanged. setWord pads with empty words, so
   // "a b" at index 3 gives "a b  x". firstWord splits only on a space, and custom-field calls
   // take their separator set as the second argument. strpos returns -1 for a negative or
   // too-large start, and detag drops a leading \x01 tag and the space after it.
   const Case cases[] = {
      // words
      {{"getWord", "a b c", "1"}, "b"},
      {{"getWord", "a b c", "5"}, ""},
      {{"getWord", "a b c", "-1"}, ""},
      {{"getWord", "a  b", "1"}, ""},
      {{"getWord", "a  b", "2"}, "b"},
      {{"getWordCount", "a  b"}, "3"},
      {{"getWords", "a b c d", "1", "2"}, "b c"},
      {{"getWords", "a b c d", "2"}, "c d"},
      {{"getWords", "a b c d", "3", "1"}, ""},
      {{"getWords", "a b c d", "9"}, ""},
      {{"getWords", "a\tb c", "0", "1"}, "a\tb"},
      {{"setWord", "a b", "3", "x"}, "a b  x"},
      {{"setWord", "a b", "0", "x"}, "x b"},
      {{"setWord", "a b c", "1", "x"}, "a x c"},
      {{"setWord", "", "0", "x"}, "x"},
      {{"removeWord", "a b c", "2"}, "a b"},
      {{"removeWord", "a b c", "0"}, "b c"},
      {{"removeWord", "a b c", "1"}, "a c"},
      {{"removeWord", "a b c", "7"}, "a b c"},
      {{"removeWord", "a", "0"}, ""},
      {{"getWordCount", "a b "}, "2"},
      {{"getWordCount", " a"}, "2"},
      {{"getWordCount", ""}, "0"},
      {{"firstWord", "one two three"}, "one"},
      {{"firstWord", "one\ttwo"}, "one\ttwo"},
      {{"restWords", "one two three"}, "two three"},
      {{"restWords", "one"}, ""},
      // fields and records
      {{"getField", "a b\tc", "0"}, "a b"},
      {{"getField", "a b\tc", "1"}, "c"},
      {{"getFields", "a\tb\tc", "1"}, "b\tc"},
      {{"setField", "a\tb", "2", "x"}, "a\tb\tx"},
      {{"removeField", "a\tb\tc", "1"}, "a\tc"},
      {{"getFieldCount", "a b\tc"}, "2"},
      {{"getRecord", "r0\nr1 x\nr2", "1"}, "r1 x"},
      {{"getRecords", "r0\nr1\nr2", "0", "1"}, "r0\nr1"},
      {{"setRecord", "r0", "1", "r1"}, "r0\nr1"},
      {{"removeRecord", "r0\nr1", "1"}, "r0"},
      {{"getRecordCount", "r0\nr1\n"}, "2"},
      // custom fields
      {{"getCustomField", "a,b;c", ",;", "2"}, "c"},
      {{"getCustomFields", "a,b;c", ",;", "1"}, "b;c"},
      {{"setCustomField", "a,b", ",;", "3", "x"}, "a,b,,x"},
      {{"removeCustomField", "a,b;c", ",;", "0"}, "b;c"},
      {{"getCustomFieldCount", "a,b;c", ",;"}, "3"},
      // search
      {{"strpos", "abcabc", "c", "3"}, "5"},
      {{"strpos", "abcabc", "c"}, "2"},
      {{"strpos", "abcabc", "c", "-1"}, "-1"},
      {{"strpos", "abc", "c", "3"}, "-1"},
      {{"strpos", "abc", "", "3"}, "3"},
      {{"strpos", "abc", "c", "1000"}, "-1"},
      {{"strstr", "hello", "ll"}, "2"},
      {{"strstr", "hello", "x"}, "-1"},
      {{"strchr", "a.b.c", "."}, ".b.c"},
      {{"strchr", "abc", "x"}, ""},
      // comparison and length
      {{"strcmp", "a", "b"}, "-1"},
      {{"strcmp", "b", "a"}, "1"},
      {{"strcmp", "A", "A"}, "0"},
      {{"stricmp", "ABC", "abc"}, "0"},
      {{"strlen", "hello"}, "5"},
      // editing
      {{"getSubStr", "hello", "1", "10"}, "ello"},
      {{"getSubStr", "hello", "9", "2"}, ""},
      {{"getSubStr", "hello", "1", "2"}, "el"},
      {{"stripTrailingSpaces", "name__ "}, "name"},
      {{"stripTrailingSpaces", "   "}, ""},
      {{"ltrim", " \t x "}, "x "},
      {{"rtrim", " x \n"}, " x"},
      {{"trim", "\n x y \t"}, "x y"},
      {{"stripChars", "a-b_c", "-_"}, "abc"},
      {{"stripColorCodes", "a\x01" "b\x0e" "c\td"}, "abc\td"},
      {{"strlwr", "MiXeD"}, "mixed"},
      {{"strupr", "MiXeD"}, "MIXED"},
      {{"strreplace", "aaa", "aa", "b"}, "ba"},
      {{"strreplace", "a.b.c", ".", "--"}, "a--b--c"},
      {{"strreplace", "abc", "", "x"}, "abc"},
      // tagged strings
      {{"detag", "\x01" "12 text here"}, "text here"},
      {{"detag", "\x01" "12"}, ""},
      {{"detag", "plain"}, "plain"},
      {{"getTag", "\x01" "12 text"}, "12"},
      {{"getTag", "plain"}, "plain"},
   };
   for (const Case& c : cases)
   {
      // The label reads like getWord [a b c] [1], so a failing row can be told apart from the
      // others.
      std::string label = c.argv[0];
      for (size_t i = 1; i < c.argv.size(); i++)
         label += std::string(" [") + c.argv[i] + "]";
      SCOPED_TRACE(label);
      EXPECT_STREQ(call(c.argv), c.expected);
   }
}

// A negative start returns "", and the last captured message must be an error naming both
// arguments.
TEST_F(StringFunctionsTest, GetSubStrRefusesNegativeArguments)
{
   EXPECT_STREQ(call({"getSubStr", "hello", "-1", "2"}), "");
   ASSERT_FALSE(messages().empty());
   EXPECT_EQ(messages().back().level, Con::Error);
   EXPECT_EQ(messages().back().text,
             "getSubStr(...): error, starting position and desired length must be >= 0: (-1, 2)");
}

// The text is split on the separator set given as the third argument, leading separators are
// skipped, and the token goes into the global named by the second argument. The rest after the
// following separators is returned: "  red green" gives "red" and "green", "a,,b" gives "a" and
// "b", and empty text clears both.
TEST_F(StringFunctionsTest, NextTokenStoresTheTokenOutsideFunctionsAsGlobal)
{
   EXPECT_STREQ(call({"NextToken", "  red green", "strTestToken", " "}), "green");
   EXPECT_STREQ(Con::getVariable("$strTestToken"), "red");
   EXPECT_STREQ(call({"NextToken", "a,,b", "strTestToken", ","}), "b");
   EXPECT_STREQ(Con::getVariable("$strTestToken"), "a");
   EXPECT_STREQ(call({"NextToken", "", "strTestToken", ","}), "");
   EXPECT_STREQ(Con::getVariable("$strTestToken"), "");
}

// Reading a long list item by item goes on from the last item read; every
// read must still give what a read from the start gives, whatever text,
// index or separator set comes next.
TEST_F(StringFunctionsTest, ItemReadsOfLongTextsMatchReadsFromTheStart)
{
   // Sixty words w0 to w59, with a tab instead of a space before each word whose index leaves 3
   // when divided by 7: w3, w10, w17 and so on up to w59.
   std::string words;
   for (int i = 0; i < 60; i++)
      words += (i ? (i % 7 == 3 ? "\t" : " ") : "") + std::string("w") + std::to_string(i);
   // The same text changed after its first half, and cut short.
   std::string changed = words;
   // Same length as words, but one character past the middle is replaced, so the two texts match
   // up to that point and differ after it.
   changed[changed.size() / 2 + 3] = 'X';
   const std::string shortText = words.substr(0, words.size() / 3);
   // Every separator closes an item, so neighbouring separators make an empty item, and the end of
   // the text closes the last one. For "a b" and index 1, item 0 ends at 1, start moves to 2, and
   // the end at 3 returns "b"; an index past the last item returns "".
   auto expected = [](const std::string& text, int index, const char* separators) {
      int item = 0;
      size_t start = 0;
      for (size_t i = 0; i <= text.size(); i++)
         if (i == text.size() || std::strchr(separators, text[i]))
         {
            if (item++ == index)
               return text.substr(start, i - start);
            start = i + 1;
         }
      return std::string();
   };
   // separators must be the set the function itself splits on; getField splits only on tab and
   // newline, so getField 5 on words is "w31 w32 w33 w34 w35 w36 w37".
   struct Read
   {
      const char* function;
      const char* separators;
      const std::string* text;
      int index;
   };
   // Reads jump between texts, go backwards (50 then 10), switch between getWord and getField, and
   // ask past the end: shortText has fewer than 52 words, and 60 is one past w59, so both expect
   // "".
   const Read reads[] = {
      {"getWord", " \t\n", &words, 40},   {"getWord", " \t\n", &words, 41},   {"getWord", " \t\n", &changed, 45},
      {"getWord", " \t\n", &changed, 30}, {"getWord", " \t\n", &words, 50},   {"getWord", " \t\n", &shortText, 52},
      {"getWord", " \t\n", &words, 10},   {"getWord", " \t\n", &words, 59},   {"getField", "\t\n", &words, 5},
      {"getWord", " \t\n", &words, 59},   {"getField", "\t\n", &words, 6},    {"getWord", " \t\n", &shortText, 15},
      {"getWord", " \t\n", &changed, 31}, {"getWord", " \t\n", &changed, 58}, {"getWord", " \t\n", &words, 60},
   };
   for (const Read& read : reads)
   {
      // Kept in a named string so its c_str() stays valid for the whole call.
      const std::string index = std::to_string(read.index);
      EXPECT_EQ(call({read.function, read.text->c_str(), index.c_str()}),
                expected(*read.text, read.index, read.separators))
         << read.function << " " << read.index;
   }
}
