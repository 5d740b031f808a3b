// The word filter: folding of every byte, masking of spaced-out and
// look-alike spellings, and which words it takes.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/consoleTestFixture.h"
#include "game/net/badWordFilter.h"

// Each test builds a fresh filter with create() and removes it with destroy(), so a word added in
// one test never reaches another.
class BadWordFilterTest : public ConsoleTest
{
protected:
   BadWordFilter* filter = nullptr;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      // create() must run before get(). The assertion ends the test when no instance comes back,
      // because every helper below dereferences filter.
      BadWordFilter::create();
      filter = BadWordFilter::get();
      ASSERT_NE(filter, nullptr);
   }

   void TearDown() override
   {
      BadWordFilter::destroy();
      ConsoleTest::TearDown();
   }

   // Works on a copy because filterString rewrites the characters in place; &copy[0] is the
   // writable buffer, so the result always has the input's length.
   std::string masked(const std::string& text, const char* replacement = "*")
   {
      std::string copy = text;
      filter->filterString(&copy[0], replacement);
      return copy;
   }
};

TEST_F(BadWordFilterTest, FoldsEveryByteThroughTheUnsignedTable)
{
   const struct
   {
      U8 byte;
      char letter; // 0 for no letter
   } cases[] = {{'a', 'A'},  {'Z', 'Z'},  {'0', 'O'},  {'1', 'I'},  {'2', 0},    {' ', 0},    {'-', 0},
                {0x00, 0},   {0x80, 'C'}, {0x9F, 'Y'}, {0xA0, 0},   {0xA9, 'C'}, {0xC0, 'A'}, {0xC6, 'A'},
                {0xD6, 'O'}, {0xD7, 'X'}, {0xDF, 'B'}, {0xE9, 'E'}, {0xF7, 0},   {0xFE, 'D'}, {0xFF, 'Y'}};
   // foldByte returns a letter index from 0 to 25 or NoLetter, so the expected letter is turned
   // into an index by subtracting 'A'. For example, 'Z' becomes 25 and '0' becomes 14.
   for (const auto& c : cases)
      EXPECT_EQ(BadWordFilter::foldByte(c.byte), c.letter ? U8(c.letter - 'A') : U8(BadWordFilter::NoLetter))
          << int(c.byte);
   // Sweeps all 256 byte values, including those with the high bit set, which a signed char would
   // make negative.
   for (U32 byte = 0; byte < 256; byte++)
   {
      const U8 letter = BadWordFilter::foldByte(U8(byte));
      EXPECT_TRUE(letter < 26 || letter == BadWordFilter::NoLetter) << byte;
   }
}

TEST_F(BadWordFilterTest, MasksTheLettersOfSpacedOutAndLookAlikeSpellings)
{
   const struct
   {
      const char* text;
      const char* expected;
   } cases[] = {
       {"you b.i-t ch!", "you *.*-* **!"},
       {"SH1T happens", "**** happens"},
       {"wh0re", "*****"},
       {"c\xDCnt", "****"},
       {"fine words", "fine words"},
       {"bitchbitch", "**********"},
   };
   // Only the letters of a matched word are replaced; dots, dashes and spaces between them stay,
   // so "b.i-t ch" keeps its '.', '-' and ' '. A doubled word has both copies masked.
   // containsBadWords must agree, returning true exactly when masking changed the text.
   for (const auto& c : cases)
   {
      EXPECT_EQ(masked(c.text), c.expected) << c.text;
      EXPECT_EQ(filter->containsBadWords(c.text), std::string(c.text) != c.expected) << c.text;
   }
}

TEST_F(BadWordFilterTest, ReplacementLettersComeFromTheSetAndVary)
{
   const std::set<char> defaults = {'k', 'n', 'q', 'w', 'r', 't', 'l', 'z', 's'};
   const std::string text = "a bastard";
   std::set<std::string> results;
   for (int call = 0; call < 4; call++)
   {
      // An empty replacement uses the default set instead of dividing by 0.
      const std::string result = masked(text, call % 2 ? "" : nullptr);
      ASSERT_EQ(result.size(), text.size());
      EXPECT_EQ(result.substr(0, 2), "a ");
      for (size_t i = 2; i < result.size(); i++)
         EXPECT_EQ(defaults.count(result[i]), 1u) << result;
      results.insert(result);
   }
   EXPECT_GT(results.size(), 1u);
   EXPECT_EQ(masked(text, "xy").find_first_not_of("xy", 2), std::string::npos);
}

TEST_F(BadWordFilterTest, WhichWordsAreTaken)
{
   const struct
   {
      const char* word;
      bool added;
   } cases[] = {
       {"bitches", false}, // a listed word covers it
       {"foo-bar", false}, // a dash folds to no letter
       {"zonk", true},
       {"zonk", false}, // already listed
       {"", false},
       {"abcdefghijklmnopqrstuvwxyzabcdef", true},   // 32 letters
       {"abcdefghijklmnopqrstuvwxyzabcdefg", false}, // 33
       {"bas", true},                                // a prefix of a listed word
   };
   // The cases run in order, so the second "zonk" meets the first. addBadWord returns false for a
   // word covered by a listed one, a word with a byte that folds to no letter, an empty word, a
   // duplicate, or more than 32 letters.
   for (const auto& c : cases)
      EXPECT_EQ(filter->addBadWord(c.word), c.added) << c.word;
   // An added word is matched like the built-in ones, even with dots between its letters.
   EXPECT_TRUE(filter->containsBadWords("Z.O.N.K"));
   EXPECT_TRUE(filter->containsBadWords("abcdefghijklmnopqrstuvwxyzabcdef"));
   // "bas" was taken as a word of its own, so in "bass" its three letters are masked and the last
   // 's' stays.
   EXPECT_EQ(masked("a bass"), "a ***s");
}
