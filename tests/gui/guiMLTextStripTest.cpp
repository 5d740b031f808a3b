// The markup tag stripper: which tags go, which stay, control bytes, and the
// script form's 64-byte result against the unbounded native form.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "guiTestFixture.h"

#include "gui/controls/guiMLTextCtrl.h"

namespace
{
class MLStripTest : public GuiTest
{
protected:
   static std::string strip(const std::string& text)
   {
      // One byte more than the input leaves room for the whole text and its terminator; every case
      // here strips to no more than its input. resize then cuts the string to the length returned.
      std::string out(text.size() + 1, '\0');
      const U32 length = StripMLControlChars(text.c_str(), &out[0], U32(out.size()));
      out.resize(length);
      return out;
   }
};
} // namespace

TEST_F(MLStripTest, RemovesLayoutTagsAndKeepsTheRest)
{
   // Each case gives an input and its exact stripped output. The script form is checked against
   // the same output wherever its literal can hold the text.
   const struct
   {
      const char* name;
      const char* text;
      const char* expected;
   } cases[] = {
       {"six-digit colour goes, line break stays", "<color:ff0000>Hi<br>", "Hi<br>"},
       {"eight-digit colour stays", "<color:ff000080>x", "<color:ff000080>x"},
       {"four-digit colour stays", "<color:ff00>x", "<color:ff00>x"},
       {"font of any size", "<font:Arial:99>a<FONT:Sans:0>b", "ab"},
       {"font without size stays", "<font:Arial>a", "<font:Arial>a"},
       {"tags ignore case", "<SPUSH>a<SpOp>b<sbreak>c", "abc"},
       {"justification", "<just:left>a<just:right>b<just:center>c<just:middle>d", "abc<just:middle>d"},
       {"link and its end", "<a:page2>next</a>", "next"},
       {"link target with a colon stays", "<a:http://x>y</a>", "<a:http://x>y"},
       {"bitmap goes, bitmapk stays", "<bitmap:pic>a<bitmapk:pic>", "a<bitmapk:pic>"},
       {"margins", "<lmargin%:10><lmargin:5><rmargin%:50><rmargin:200>m", "m"},
       {"clip, div, tab and line tags", "<clip:50>c</clip><div:1><tab:10,20><tag:7>.", "c."},
       {"shadow tags stay", "<shadow:1:1><shadowcolor:000000>", "<shadow:1:1><shadowcolor:000000>"},
       {"link colours stay", "<linkcolor:ff0000><linkcolorhl:00ff00>",
        "<linkcolor:ff0000><linkcolorhl:00ff00>"},
       {"empty argument is no tag", "<tag:>x<color:>", "<tag:>x<color:>"},
       {"line feed inside a tag ends it", "<tag:a\nb>", "<tag:ab>"},
       {"unmatched bracket", "a < b <", "a < b <"},
       {"control bytes dropped",
        "a\tb\nc\rd\x01"
        "e",
        "abcde"},
       {"multi-byte text kept", "<color:00ff00>h\xc3\xa9llo", "h\xc3\xa9llo"},
   };
   for (const auto& c : cases)
   {
      EXPECT_EQ(strip(c.text), c.expected) << c.name;
      // The script form gives the same for short results (script literals
      // hold no raw control bytes).
      const std::string text = c.text;
      // Bytes are compared as U8, so the bytes of the multi-byte case are not taken for control
      // bytes. As signed char they would be negative.
      if (std::find_if(text.begin(), text.end(), [](char ch) { return U8(ch) < 32; }) != text.end()) continue;
      // The case text is pasted between script quotes exactly as it stands. None of the texts
      // holds a quote or a backslash.
      EXPECT_STREQ(eval((std::string("return StripMLControlChars(\"") + c.text + "\");").c_str()), c.expected)
          << c.name;
   }
}

TEST_F(MLStripTest, ScriptFormKeepsSixtyThreeBytesCutAtAWholeCharacter)
{
   // A 14-byte colour tag comes before 100 letters. The native form keeps all 100 letters; the
   // script form keeps at most 63 plus the terminator.
   const std::string longText = "<color:ff0000>" + std::string(100, 'a');
   EXPECT_EQ(strip(longText), std::string(100, 'a'));
   EXPECT_EQ(std::string(eval(("return StripMLControlChars(\"" + longText + "\");").c_str())),
             std::string(63, 'a'));

   // Byte 63 would split the two-byte character: it is left out whole.
   const std::string straddling = std::string(62, 'a') + "\xc3\xa9" + "b";
   // Bytes 0 to 61 are letters and bytes 62 and 63 are the two-byte character. A 63-byte cut would
   // therefore keep only the character's first byte.
   EXPECT_EQ(std::string(eval(("return StripMLControlChars(\"" + straddling + "\");").c_str())),
             std::string(62, 'a'));

   char small[4];
   // A 4-byte buffer holds 3 characters and the terminator. The return value is the count written,
   // not the length the whole text would strip to.
   EXPECT_EQ(StripMLControlChars("<tag:1>abcdef", small, sizeof(small)), 3u);
   EXPECT_STREQ(small, "abc");
   // Null input still writes an empty string into the buffer and returns 0.
   EXPECT_EQ(StripMLControlChars(nullptr, small, sizeof(small)), 0u);
   EXPECT_STREQ(small, "");
}
