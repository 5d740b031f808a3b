/*
 * Checks the wildcard matcher through its static calls and through a FindMatch object that
 * collects matches. Single patterns are tried from a table covering '*', '?', case sensitivity and
 * null inputs. Lists of patterns separated by blanks are tried against names written in either
 * case. The object is checked to upper-case its pattern, keep the caller's own pointers in match
 * order, match names of any length and stop collecting once full.
 */
#include <gtest/gtest.h>

#include "core/findMatch.h"

#include <string>

TEST(FindMatch, IsMatchCases)
{
   struct Case
   {
      const char* pattern;
      const char* text;
      bool caseSensitive;
      bool expected;
   };
   // Each row gives pattern, text, whether case counts, and the expected result; rows where the
   // flag is false and the case differs show that matching ignores case unless asked.
   const Case cases[] = {
      {"*.DTS", "tree.dts", false, true},
      {"*.DTS", "tree.dts", true, false},
      {"*.dts", "tree.dts", true, true},
      {"*.dts", "tree.dts.bak", false, false},
      {"a?c", "abc", false, true},
      {"a?c", "ac", false, false},
      {"a?c", "abbc", false, false},
      {"*", "x", false, true},
      {"*", "", false, false},
      {"", "", false, true},
      {"", "a", false, false},
      {"abc", "ab", false, false},
      {"a*", "a", false, false}, // a star never takes an empty end
      {"a*", "ab", false, true},
      {"a*c", "ac", false, true}, // ... but may take nothing inside
      {"a*c", "abxc", false, true},
      {"a*c", "abxcd", false, false},
      {"*b*d", "abcabd", false, true},
      {"*bd", "abcbd", false, true}, // first 'b' fails, second succeeds
      {"*?", "a?", false, true},
      {"*?", "ab", false, true}, // '?' after a star is still any character
      {"*?x", "abx", false, true},
      {"**.cs", "main.cs", false, true},
      {"*D", "abd", false, true}, // letter after a star found ignoring case
      {"*D", "abd", true, false},
      {"ui/*/*.png", "UI/icons/Button.PNG", false, true},
      {"ui/*.png", "ui/a.png/b", false, false},
      {"caf\xC3\xA9*", "CAF\xC3\xA9s", false, true},
   };
   for (const Case& c : cases)
      EXPECT_EQ(FindMatch::isMatch(c.pattern, c.text, c.caseSensitive), c.expected)
         << "'" << c.pattern << "' vs '" << c.text << "' cs=" << c.caseSensitive;

   // A null pattern or a null text is simply a miss. These two-argument calls show the case flag
   // has a default.
   EXPECT_FALSE(FindMatch::isMatch(nullptr, "a"));
   EXPECT_FALSE(FindMatch::isMatch("a", nullptr));
}

TEST(FindMatch, MultipleExpressions)
{
   struct Case
   {
      const char* expressions;
      const char* text;
      bool expected;
   };
   // Expressions are split on runs of spaces or tabs, with leading and trailing blanks allowed,
   // and a match on any one of them is enough. A list with no expression in it matches nothing.
   const Case cases[] = {
      {"*.cs *.gui", "main.cs", true},
      {"*.cs *.gui", "Editor.GUI", true},
      {"*.cs\t*.gui", "editor.gui", true},
      {"  *.cs   *.gui  ", "x.gui", true},
      {"*.cs *.gui", "image.png", false},
      {"$pref::* $Server::*", "$SERVER::Name", true},
      {"", "main.cs", false},
      {"   ", "main.cs", false},
   };
   for (const Case& c : cases)
      EXPECT_EQ(FindMatch::isMatchMultipleExprs(c.expressions, c.text), c.expected)
         << "'" << c.expressions << "' vs '" << c.text << "'";
}

TEST(FindMatch, CollectsCallersPointersUpToTheMaximum)
{
   FindMatch finder("*.uft");
   // The stored pattern is upper-cased, and names in either case still match it below.
   EXPECT_STREQ(finder.getPattern(), "*.UFT");
   const char* names[] = {"arial 14.uft", "readme.txt", "Times 12.UFT", "uft"};
   EXPECT_TRUE(finder.findMatch(names[0]));
   EXPECT_FALSE(finder.findMatch(names[1]));
   EXPECT_TRUE(finder.findMatch(names[2]));
   EXPECT_FALSE(finder.findMatch(names[3]));
   ASSERT_EQ(finder.numMatches(), 2u);
   // EXPECT_EQ on const char* compares addresses, so these entries are the caller's own pointers
   // and stay valid only while the caller's strings do.
   EXPECT_EQ(finder.getMatches()[0], names[0]);
   EXPECT_EQ(finder.getMatches()[1], names[2]);
   EXPECT_STREQ(names[2], "Times 12.UFT"); // caller's text untouched

   // Names longer than any copy buffer are matched whole.
   const std::string longName = std::string(700, 'a') + ".uft";
   EXPECT_TRUE(finder.findMatch(longName.c_str()));
   const std::string longOther = std::string(511, 'a') + ".uft" + "x";
   // The miss differs from a match only at its final 'x', so the tail of a long name is really
   // compared.
   EXPECT_FALSE(finder.findMatch(longOther.c_str()));

   // The second argument caps the match count at 2. Once isFull is true, findMatch returns false
   // even for a name the pattern accepts, and it stores nothing more.
   FindMatch small("*", 2);
   EXPECT_TRUE(small.findMatch("a"));
   EXPECT_TRUE(small.findMatch("b"));
   EXPECT_TRUE(small.isFull());
   EXPECT_FALSE(small.findMatch("c"));
   EXPECT_EQ(small.numMatches(), 2u);
}
