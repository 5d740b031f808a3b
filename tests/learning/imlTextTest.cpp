// The styled text component of question pages: tokens, lines, natural size
// and drawing with DejaVu faces.

#include "mathMLTestFixture.h"

#include "learning/imlText.h"

#include <string>
#include <vector>

// Fixture for the text component tests, with helpers to make a sized text component and to inspect
// its tokens and inked pixels.
class IMLTextTest : public MathMLTest
{
protected:
   // The data goes through the string table as the component expects. The box defaults to 200 x
   // 60, and the unique_ptr frees the component when the test ends.
   std::unique_ptr<IMLText> text(const std::string& data, S32 w = 200, S32 h = 60)
   {
      std::unique_ptr<IMLText> component(new IMLText);
      component->data = gStringTable->insert(data.c_str(), true);
      component->width = w;
      component->height = h;
      return component;
   }

   // tokenKinds and tokenTexts are parallel arrays. This keeps, in order, the texts of the Font
   // tokens only.
   static std::vector<std::string> fontTokens(const IMLText& component)
   {
      std::vector<std::string> found;
      for (U32 i = 0; i < component.tokenKinds.size(); i++)
         if (component.tokenKinds[i] == IMLText::Font) found.push_back(component.tokenTexts[i]);
      return found;
   }

   // A failed text build is expected to give a 50 x 50 opaque red square, checked at its centre.
   static bool isRedSquare(const GBitmap* bitmap)
   {
      ColorI c;
      return bitmap && bitmap->getWidth() == 50 && bitmap->getHeight() == 50 && bitmap->getColor(25, 25, c) &&
             c.red == 255 && c.green == 0 && c.blue == 0 && c.alpha == 255;
   }

   // Colours of the inked pixels.
   static std::vector<ColorI> ink(const GBitmap& bitmap)
   {
      std::vector<ColorI> colors;
      for (U32 y = 0; y < bitmap.getHeight(); y++)
         for (U32 x = 0; x < bitmap.getWidth(); x++)
         {
            ColorI c;
            if (bitmap.getColor(x, y, c) && c.alpha) colors.push_back(c);
         }
      return colors;
   }

   // Top-left corner of the ink's bounding box.
   static Point2I inkCorner(const GBitmap& bitmap)
   {
      // The start value is far beyond any bitmap, so the first inked pixel replaces it. With no
      // ink it is returned unchanged.
      Point2I corner(1 << 20, 1 << 20);
      for (U32 y = 0; y < bitmap.getHeight(); y++)
         for (U32 x = 0; x < bitmap.getWidth(); x++)
         {
            ColorI c;
            if (bitmap.getColor(x, y, c) && c.alpha)
            {
               corner.x = std::min(corner.x, S32(x));
               corner.y = std::min(corner.y, S32(y));
            }
         }
      return corner;
   }
};

// The first font tag is kept as written. Each later b, i or u change emits a new lowercase font
// token made of the base name, the active style words and the size.
TEST_F(IMLTextTest, StyleTagsMakeFontTokens)
{
   const struct
   {
      const char* data;
      std::vector<std::string> fonts;
   } cases[] = {
       {"<font:DejaVu Sans:20>a<b>b</b>", {"DejaVu Sans:20", "dejavu sans bold:20", "dejavu sans:20"}},
       {"<FONT:DejaVu Sans Bold:20><b>x</B>", {"DejaVu Sans Bold:20", "dejavu sans:20"}},
       {"<font:DejaVu Sans:12><i><u>x</i></u></b>",
        {"DejaVu Sans:12", "dejavu sans italic:12", "dejavu sans italic underline:12",
         "dejavu sans underline:12", "dejavu sans:12"}},
   };
   for (const auto& c : cases)
   {
      auto component = text(c.data);
      EXPECT_TRUE(component->tokenize()) << c.data;
      EXPECT_EQ(fontTokens(*component), c.fonts) << c.data;
   }

   // Both <br> and a newline end a line, and an unknown tag stays as literal text. A final
   // LineBreak is appended even though the text ends without one.
   auto tokens = text("a<br>b\n<just:Right><color:red><char:41><unknown>");
   ASSERT_TRUE(tokens->tokenize());
   const std::vector<S32> kinds = {IMLText::TextRun,   IMLText::LineBreak, IMLText::TextRun,
                                   IMLText::LineBreak, IMLText::Justify,   IMLText::Color,
                                   IMLText::Char,      IMLText::TextRun,   IMLText::LineBreak};
   ASSERT_EQ(std::vector<S32>(tokens->tokenKinds.begin(), tokens->tokenKinds.end()), kinds);
   EXPECT_STREQ(tokens->tokenTexts[4], "Right");
   EXPECT_STREQ(tokens->tokenTexts[6], "41");
   EXPECT_STREQ(tokens->tokenTexts[7], "<unknown>");
}

// A style tag before any font tag fails tokenizing. buildBitmap still returns true, but gives the
// red square.
TEST_F(IMLTextTest, TagErrors)
{
   auto first = text("<b>x");
   EXPECT_FALSE(first->tokenize());
   EXPECT_TRUE(printed("IML Text does not start with a font definition!"));
   EXPECT_TRUE(first->buildBitmap());
   EXPECT_TRUE(isRedSquare(first->bitmap));

   messages().clear();
   auto noSize = text("<font:DejaVu Sans>a<b>b");
   EXPECT_FALSE(noSize->tokenize());
   EXPECT_TRUE(printed("IML Text font definition does not have a point size!"));

   // Measured directly, a font token without a size is 20 pixels.
   auto direct = text("<font:DejaVu Sans>a");
   ASSERT_TRUE(direct->tokenize());
   ASSERT_TRUE(direct->measureLines());
   Resource<GFont> font = GFont::create("fonts", "DejaVu Sans", 20);
   ASSERT_FALSE(font.isNull());
   ASSERT_EQ(direct->lineHeight.size(), 1u);
   EXPECT_EQ(direct->lineHeight[0], S32(font->getHeight()));

   messages().clear();
   // Size 0 passes tokenizing but fails measuring.
   auto zero = text("<font:DejaVu Sans:0>a");
   ASSERT_TRUE(zero->tokenize());
   EXPECT_FALSE(zero->measureLines());
   EXPECT_TRUE(printed("Invalid font specified in text component!"));

   // An empty text has one line 0 high: the red square.
   messages().clear();
   auto empty = text("");
   EXPECT_TRUE(empty->buildBitmap());
   EXPECT_TRUE(isRedSquare(empty->bitmap));
}

// The hex text is read unsigned and only the low 16 bits are kept, so "10041" gives 0x41 and nine
// F's give 0xFFFF. Empty gives 0.
TEST_F(IMLTextTest, CharacterCodesAreUnsignedLow16Bits)
{
   const struct
   {
      const char* hex;
      U16 code;
   } cases[] = {{"41", 65}, {"221A", 0x221A}, {"10041", 0x41}, {"FFFFFFFFF", 0xFFFF}, {"", 0}, {"!", 0xFFF1}};
   for (const auto& c : cases)
      EXPECT_EQ(IMLText::charCode(c.hex), c.code) << c.hex;

   // "<char:41>" draws the same glyph as "A".
   auto byCode = text("<font:DejaVu Sans:20><char:41>");
   auto byText = text("<font:DejaVu Sans:20>A");
   // Both are placed top-left so their pixels can be compared one for one.
   for (IMLText* component : {byCode.get(), byText.get()})
   {
      component->halign = 0;
      component->valign = 0;
      ASSERT_TRUE(component->buildBitmap());
      ASSERT_NE(component->bitmap, nullptr);
   }
   EXPECT_FALSE(ink(*byCode->bitmap).empty());
   EXPECT_TRUE(samePixels(*byCode->bitmap, *byText->bitmap));
}

// A colour is either three numbers or a name matched without regard to case. An unknown name is
// reported and falls back to white. Every inked pixel carries exactly the chosen RGB.
TEST_F(IMLTextTest, ColoursOfTheText)
{
   const struct
   {
      const char* value;
      U8 r, g, b;
      bool warns;
   } cases[] = {{"0 128 255", 0, 128, 255, false},
                {"Purple", 255, 0, 255, false},
                {"gray", 128, 128, 128, false},
                {"bogus", 255, 255, 255, true}};
   for (const auto& c : cases)
   {
      messages().clear();
      auto component = text(std::string("<font:DejaVu Sans:20><color:") + c.value + ">H");
      ASSERT_TRUE(component->buildBitmap());
      const std::vector<ColorI> colors = ink(*component->bitmap);
      ASSERT_FALSE(colors.empty()) << c.value;
      for (const ColorI& color : colors)
      {
         ASSERT_EQ(color.red, c.r) << c.value;
         ASSERT_EQ(color.green, c.g) << c.value;
         ASSERT_EQ(color.blue, c.b) << c.value;
      }
      EXPECT_EQ(printed(std::string("Unable to parse color ") + c.value + "."), c.warns) << c.value;
   }
}

// getContentSize takes the widest line and the sum of the line heights: 100 and 20 + 24 = 44. A
// border adds 8 to the width and 4 to the height.
TEST_F(IMLTextTest, NaturalSizeAndMargins)
{
   IMLText component;
   const S32 heights[2] = {20, 24}, widths[2] = {100, 80};
   for (S32 i = 0; i < 2; i++)
   {
      // The line arrays are filled by hand, so no tokens are needed to measure.
      component.lineFirstToken.push_back(0);
      component.lineTokenCount.push_back(0);
      component.lineWidth.push_back(widths[i]);
      component.lineHeight.push_back(heights[i]);
      component.lineBaseline.push_back(heights[i]);
   }
   S32 w, h;
   component.getContentSize(w, h);
   EXPECT_EQ(Point2I(w, h), Point2I(100, 44));
   component.border = true;
   component.getContentSize(w, h);
   EXPECT_EQ(Point2I(w, h), Point2I(108, 48));

   // With border, left and top placement start inside the margins.
   auto plain = text("<font:DejaVu Sans:20>H");
   auto framed = text("<font:DejaVu Sans:20>H");
   framed->border = true;
   for (IMLText* c : {plain.get(), framed.get()})
   {
      c->halign = 0;
      c->valign = 0;
      ASSERT_TRUE(c->buildBitmap());
   }
   const Point2I a = inkCorner(*plain->bitmap), b = inkCorner(*framed->bitmap);
   // With a border, the ink shifts by exactly the margins the component reports.
   EXPECT_EQ(b.x - a.x, framed->textMarginX);
   EXPECT_EQ(b.y - a.y, framed->textMarginY);
}

// Each line's height and baseline come from its tallest font. Its width is the sum of each run's
// precise width plus 1 pixel.
TEST_F(IMLTextTest, LinesMeasureFromTheirFonts)
{
   auto component = text("<font:DejaVu Sans:12>ab<font:DejaVu Sans:24>c\n<font:DejaVu Sans:12>\nx");
   ASSERT_TRUE(component->tokenize());
   ASSERT_TRUE(component->measureLines());
   Resource<GFont> small = GFont::create("fonts", "DejaVu Sans", 12);
   Resource<GFont> large = GFont::create("fonts", "DejaVu Sans", 24);
   ASSERT_EQ(component->lineHeight.size(), 3u);
   EXPECT_EQ(component->lineHeight[0], S32(large->getHeight()));
   EXPECT_EQ(component->lineBaseline[0], S32(large->getBaseline()));
   EXPECT_EQ(component->lineWidth[0],
             S32(small->getStrWidthPrecise("ab")) + 1 + S32(large->getStrWidthPrecise("c")) + 1);
   // An empty line takes the current font's height.
   EXPECT_EQ(component->lineHeight[1], S32(small->getHeight()));
   EXPECT_EQ(component->lineWidth[1], 0);
   // Each line's tokens follow straight on from the previous line's.
   EXPECT_EQ(component->lineFirstToken[2], component->lineFirstToken[1] + component->lineTokenCount[1]);
}

TEST_F(IMLTextTest, JustificationAndUnderline)
{
   // The right edge of the ink follows the justification of the line.
   S32 rightmost[3];
   const char* const values[3] = {"left", "CENTER", "right"};
   for (S32 j = 0; j < 3; j++)
   {
      // The component is aligned left, so the just tag alone moves the ink. Left ends before x 30,
      // center lies between 95 and 130, and right reaches past 185 in the 200-pixel box.
      auto component = text(std::string("<font:DejaVu Sans:20><just:") + values[j] + ">H", 200, 40);
      component->halign = 0;
      ASSERT_TRUE(component->buildBitmap());
      rightmost[j] = -1;
      for (U32 y = 0; y < 40; y++)
         for (U32 x = 0; x < 200; x++)
         {
            ColorI c;
            if (component->bitmap->getColor(x, y, c) && c.alpha)
               rightmost[j] = std::max(rightmost[j], S32(x));
         }
   }
   EXPECT_LT(rightmost[0], 30);
   EXPECT_GT(rightmost[1], 95);
   EXPECT_LT(rightmost[1], 130);
   EXPECT_GT(rightmost[2], 185);

   // Underline: one black row 2 pixels below the baseline over the run.
   auto underlined = text("<font:DejaVu Sans:20><u>ab", 200, 40);
   underlined->halign = 0;
   underlined->valign = 0;
   ASSERT_TRUE(underlined->buildBitmap());
   Resource<GFont> font = GFont::create("fonts", "DejaVu Sans underline", 20);
   ASSERT_FALSE(font.isNull());
   // The underline is drawn 2 pixels below the baseline, across the advance of the run in the
   // underline font. Two pixels past that advance the row is empty.
   const S32 row = underlined->lineBaseline[0] + 2;
   const S32 advance = S32(font->getStrWidth("ab"));
   ColorI c;
   for (S32 x = 0; x < advance; x++)
   {
      ASSERT_TRUE(underlined->bitmap->getColor(U32(x), U32(row), c));
      EXPECT_EQ(c.alpha, 255) << x;
   }
   ASSERT_TRUE(underlined->bitmap->getColor(U32(advance + 2), U32(row), c));
   EXPECT_EQ(c.alpha, 0);
}
