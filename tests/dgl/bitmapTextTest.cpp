// Text and formula bitmaps with a scripted font: wrapping, centring, limits,
// and the formula rows with their error texts.

#include "dglFontTestUtil.h"

#include "console/simBase.h"
#include "console/simObject.h"
#include "core/version.h"
#include "dgl/bitmapMathML.h"
#include "dgl/bitmapText.h"
#include "dgl/dglFormula.h"

using namespace DglTest;

namespace
{
// Each test gets a font made by GFont::create from FakePlatformFont, with height 10, baseline 8, 4
// x 6 glyphs advancing 6 and spaces advancing 4.
class BitmapTextTest : public FontTestBase
{
protected:
   Resource<GFont> font;

   void SetUp() override
   {
      FontTestBase::SetUp();
      // The factory has to be in place before GFont::create; FontTestBase::TearDown sets it back
      // to null.
      GFont::setPlatformFontFactory([](const char*, U32, U32) -> PlatformFont*
                                    { return new FakePlatformFont; });
      font = GFont::create("cache", "Fake", 10, 0);
      ASSERT_FALSE(font.isNull());
   }
   void TearDown() override
   {
      // Released before the base TearDown destroys the resource manager, so the handle goes while
      // the manager still exists.
      font = Resource<GFont>();
      FontTestBase::TearDown();
   }

   // Rebuilds each line from the shared text buffer using its start offset and length, so a wrap
   // result compares as a vector of strings.
   static std::vector<std::string> lines(const BitmapText& bitmap)
   {
      std::vector<std::string> out;
      for (U32 i = 0; i < bitmap.getLineCount(); i++)
         out.push_back(std::string(bitmap.getText() + bitmap.getLineStart(i), bitmap.getLineLength(i)));
      return out;
   }
};

// A formula engine whose formulas parse when they hold no "bad" and have a
// fixed size; the profile's font is the test font.
S32 gFakeWidth = 0;
// SizedFormula reads these on every layout and render call, so a test sets them before rendering.
S32 gFakeHeight = 0;
GFont* gFakeProfileFont = nullptr;
// Parsing fails only when the text holds "bad". Layout always reports gFakeWidth x gFakeHeight,
// and render draws a one-pixel outline of alpha 200 from the given corner.
class SizedFormula : public DglFormula
{
public:
   explicit SizedFormula(GBitmap& bitmap) : mBitmap(bitmap) {}
   bool parse(const char* text) override { return !std::strstr(text, "bad"); }
   const char* getError() const override { return "Bad formula."; }
   void layout(S32& width, S32& height) override
   {
      width = gFakeWidth;
      height = gFakeHeight;
   }
   // For a 30 x 40 formula at (35, 50) this sets columns 35 and 64 and rows 50 and 89, leaving the
   // inside untouched.
   void render(S32 x, S32 y) override
   {
      const ColorI ink(0, 0, 0, 200);
      for (S32 i = 0; i < gFakeWidth; i++)
         for (S32 j = 0; j < gFakeHeight; j++)
            if (i == 0 || j == 0 || i == gFakeWidth - 1 || j == gFakeHeight - 1)
               mBitmap.setColor(U32(x + i), U32(y + j), ink);
   }

private:
   GBitmap& mBitmap;
};
class SizedEngine : public DglFormulaEngine
{
public:
   // A new formula per call, bound to the bitmap it draws into; the profile object is not used.
   DglFormula* createFormula(GBitmap& bitmap, SimObject&) override { return new SizedFormula(bitmap); }
   GFont* getProfileFont(SimObject&) override { return gFakeProfileFont; }
};
SizedEngine gSizedEngine;
} // namespace

// Worked widths: "abcd efgh" needs 24 + 4 + 24 = 52 > 40, so it breaks at the space. In "aa bb cc"
// at 20, two words need 12 + 4 + 12 = 28, so each word gets its own line. "abcdefgh" at 20 fits
// three glyphs (18), so the word is cut after every three.
TEST_F(BitmapTextTest, WrapsAtSpacesAndNewlines)
{
   // Glyphs advance 6, spaces 4.
   struct Case
   {
      const char* name;
      const char* text;
      U32 width;
      bool wrap;
      std::vector<std::string> lines;
   } cases[] = {
       {"fits", "ab cd", 64, true, {"ab cd"}},
       {"two words too wide", "abcd efgh", 40, true, {"abcd", "efgh"}},
       {"newline always breaks", "ab\ncd", 64, true, {"ab", "cd"}},
       {"no wrap keeps one line", "abcd efgh", 40, false, {"abcd efgh"}},
       {"three lines", "aa bb cc", 20, true, {"aa", "bb", "cc"}},
       {"word without a break is cut", "abcdefgh", 20, true, {"abc", "def", "gh"}},
   };
   for (const Case& c : cases)
   {
      BitmapText bitmap(font, c.width, 40);
      bitmap.setText(c.text, c.wrap, false);
      EXPECT_EQ(c.lines, lines(bitmap)) << c.name;
      EXPECT_EQ(c.width, bitmap.getWidth()) << c.name;
      EXPECT_EQ(GBitmap::Alpha, bitmap.getFormat()) << c.name;
   }

   // Second line drawn one baseline (8) lower: glyph tops at 2 and 10.
   BitmapText two(font, 40, 40, "abcd efgh", true);
   EXPECT_EQ(255, *two.getAddress(0, 2));
   EXPECT_EQ(255, *two.getAddress(0, 10));
   EXPECT_EQ(0, *two.getAddress(0, 1));
}

TEST_F(BitmapTextTest, CentringAndLimits)
{
   BitmapText centred(font, 40, 40);
   centred.setText("ab", true, true);
   // Line 12 wide: x = 14; one line of baseline 8: y = 16, image from y 18.
   EXPECT_EQ(0, *centred.getAddress(13, 20));
   EXPECT_EQ(255, *centred.getAddress(14, 18));
   EXPECT_EQ(0, *centred.getAddress(14, 17));

   // 3000 characters on one unwrapped line; the stored text is cut to c_maxText - 1 characters.
   std::string longText(3000, 'a');
   BitmapText cut(font, 10000, 8);
   cut.setText(longText.c_str(), false, false);
   EXPECT_EQ(BitmapText::c_maxText - 1, std::strlen(cut.getText()));

   std::string manyLines;
   for (U32 i = 0; i < 40; i++)
      manyLines += "a\n";
   BitmapText tall(font, 20, 20);
   tall.setText(manyLines.c_str(), true, false);
   EXPECT_EQ(BitmapText::c_maxLines, tall.getLineCount());
}

// Adds the Sim system, a registered SimObject used as the formula profile, and the sized engine;
// TearDown removes them before the font fixture shuts down.
class BitmapMathMLTest : public BitmapTextTest
{
protected:
   SimObject* profile = nullptr;

   void SetUp() override
   {
      BitmapTextTest::SetUp();
      Sim::init();
      profile = new SimObject;
      ASSERT_TRUE(profile->registerObject("TestMathProfile"));
      gFakeProfileFont = font;
      dglSetFormulaEngine(&gSizedEngine);
   }
   void TearDown() override
   {
      dglSetFormulaEngine(nullptr);
      gFakeProfileFont = nullptr;
      if (profile) profile->deleteObject();
      Sim::shutdown();
      BitmapTextTest::TearDown();
   }
};

// The same 30 x 40 formula is added twice. With 100 as the second argument it is drawn; with 20 it
// is reported as too big, with its size in the message.
TEST_F(BitmapMathMLTest, RowsShowErrorsAndOversizedFormulas)
{
   gFakeWidth = 30;
   gFakeHeight = 40;
   BitmapMathML bitmap(*profile, 100, 200);
   EXPECT_EQ(GBitmap::Alpha, bitmap.getFormat());
   ASSERT_TRUE(bitmap.addFormula("<math>fits</math>", 100, false));
   ASSERT_TRUE(bitmap.addFormula("<math>tall</math>", 20, false));
   bitmap.render();
   EXPECT_EQ(30, bitmap.getFormulaWidth());
   EXPECT_EQ(40, bitmap.getFormulaHeight());
   EXPECT_STREQ("", bitmap.getFormulaMessage(0));
   EXPECT_STREQ("Formula is too big! (30x40)", bitmap.getFormulaMessage(1));

   // Rows 90 (40 + 50) and 60 (font height 10 + 50): start y 25. The first
   // formula's box is centred at x 35, y 25 + 25.
   EXPECT_EQ(200, *bitmap.getAddress(35, 50));
   // Opposite corner of the 30 x 40 outline: 35 + 29 and 50 + 39.
   EXPECT_EQ(200, *bitmap.getAddress(64, 89));
   // The second row's outline at y 115.
   EXPECT_EQ(64, *bitmap.getAddress(50, 115));
   EXPECT_EQ(64, *bitmap.getAddress(99, 140));
   // Its message is drawn at (25, 115 + 25); glyph tops 2 below.
   EXPECT_EQ(255, *bitmap.getAddress(25, 142));
}

// The 10k limit applies to the text length: 10241 characters are refused with a console message,
// while 10240 are accepted.
TEST_F(BitmapMathMLTest, LimitsAndParseErrors)
{
   BitmapMathML bitmap(*profile, 64, 64);
   std::string huge(10241, 'x');
   EXPECT_FALSE(bitmap.addFormula(huge.c_str(), 10, false));
   EXPECT_TRUE(sawMessage("Formula is greater than 10k and was rejected!"));
   EXPECT_EQ(0, bitmap.getFormulaCount());
   huge.resize(10240);
   EXPECT_TRUE(bitmap.addFormula(huge.c_str(), 10, false));
   // Fills up to c_maxFormulas; the next add fails and the count stays at the cap.
   for (U32 i = 1; i < BitmapMathML::c_maxFormulas; i++)
      EXPECT_TRUE(bitmap.addFormula("<math/>", 10, false));
   EXPECT_FALSE(bitmap.addFormula("<math/>", 10, false));
   EXPECT_EQ(S32(BitmapMathML::c_maxFormulas), bitmap.getFormulaCount());

   // Formulas that do not parse show the parser's error text; without an
   // engine every formula is unreadable.
   BitmapMathML bad(*profile, 64, 64);
   ASSERT_TRUE(bad.addFormula("<math>bad</math>", 10, false));
   bad.render();
   EXPECT_STREQ("Bad formula.", bad.getFormulaMessage(0));
   EXPECT_EQ(0, bad.getFormulaWidth());
   EXPECT_TRUE(sawMessage("MathML Parsing Error: Bad formula."));
   // Rendering the first bitmap again without an engine replaces its first message; the engine is
   // then put back for the rest of the test.
   dglSetFormulaEngine(nullptr);
   bitmap.render();
   EXPECT_STREQ("MathML support is not available.", bitmap.getFormulaMessage(0));
   dglSetFormulaEngine(&gSizedEngine);

   // With the border preference on, an empty 16 x 16 bitmap gets a full-alpha outline while its
   // middle stays 0; the preference is turned off again afterwards.
   Con::setBoolVariable("$pref::showBitmapMathMLBorder", true);
   BitmapMathML bordered(*profile, 16, 16);
   bordered.render();
   EXPECT_EQ(255, *bordered.getAddress(0, 0));
   EXPECT_EQ(255, *bordered.getAddress(15, 15));
   EXPECT_EQ(0, *bordered.getAddress(7, 7));
   Con::setBoolVariable("$pref::showBitmapMathMLBorder", false);
}
