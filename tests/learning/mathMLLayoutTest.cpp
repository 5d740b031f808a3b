// MathML boxes and drawing into alpha bitmaps with a DejaVu profile: sizes of
// the fixed boxes, character references, radicals, brackets, fractions, the
// glyph table behind the math fonts and formula bitmaps through the graphics
// layer's engine hook.

#include "mathMLTestFixture.h"

#include "dgl/bitmapMathML.h"
#include "dgl/dglFormula.h"
#include "learning/mathFormulaEngine.h"
#include "learning/mathGlyphTable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// Width, height and axis are compared together, and a failure prints all three through the
// operator<< below.
struct Box
{
   S32 width, height, axis;
   bool operator==(const Box& o) const { return width == o.width && height == o.height && axis == o.axis; }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
   return out << b.width << " x " << b.height << " axis " << b.axis;
}

Box boxOf(const MathElement& e)
{
   return {e.width, e.height, e.axis};
}

// Gives nullptr when the element is of another type.
template <class T> T* as(MathElement* element)
{
   return dynamic_cast<T*>(element);
}

// The element at a path of child indices.
MathElement& at(MathElement& root, std::vector<U32> path)
{
   // An empty path returns the root itself. {0, 1} is the second child of the first child.
   MathElement* e = &root;
   for (U32 i : path)
      e = e->children[i];
   return *e;
}
} // namespace

TEST_F(MathMLTest, FixedBoxes)
{
   struct Case
   {
      const char* name;
      std::string text;
      std::vector<U32> path;
      // An ms is 30, 20 and then 10 pixels square at script levels 0, 1 and 2. Munder and mover
      // stack a 20-high level-1 script 5 pixels from the 30-high base, which gives a height of 55.
      // The axis stays 15 under the base, or moves down by 20 + 5 to 40 when the script is above.
      Box box;
   } cases[] = {
       {"empty mrow", "<math><mrow></mrow></math>", {0}, {10, 10, 0}},
       {"self-closing mrow", "<math><mrow/></math>", {0}, {10, 10, 0}},
       {"empty formula", "<math></math>", {}, {10, 10, 0}},
       {"empty mtd", "<math><mtable><mtr><mtd></mtd></mtr></mtable></math>", {0, 0, 0}, {18, 18, 9}},
       {"empty mtable row", "<math><mtable><mtr/></mtable></math>", {0, 0}, {10, 10, 5}},
       {"empty mtable", "<math><mtable/></math>", {0}, {10, 10, 5}},
       {"ms at level 0", "<math><ms>a</ms></math>", {0}, {30, 30, 15}},
       {"ms at level 1", "<math><msub><mi>x</mi><ms>a</ms></msub></math>", {0, 1}, {20, 20, 10}},
       {"ms at level 2",
        "<math><msub><mi>x</mi><msub><mi>y</mi><ms>a</ms></msub></msub></math>",
        {0, 1, 1},
        {10, 10, 5}},
       {"mspace 12px", "<math><mspace width=\"12px\"/></math>", {0}, {12, 10, 5}},
       {"mspace 0px", "<math><mspace width=\"0px\"/></math>", {0}, {0, 10, 5}},
       {"mspace without width", "<math><mspace/></math>", {0}, {10, 10, 5}},
       {"annotation",
        "<math><semantics><mspace/><annotation>x</annotation></semantics></math>",
        {0, 1},
        {0, 0, 0}},
       // Two mspaces of 10 x 10: bar 1 and gaps 2 inline, 2 and 4 in display
       // block; 8 around at level 0.
       {"inline fraction", "<math><mfrac><mspace/><mspace/></mfrac></math>", {0}, {18, 33, 18}},
       {"display fraction",
        "<math display=\"block\"><mfrac><mspace/><mspace/></mfrac></math>",
        {0},
        {18, 38, 21}},
       {"fence of two", "<math><mfenced><ms>a</ms><ms>b</ms></mfenced></math>", {0}, {90, 30, 15}},
       {"table cell of an ms", "<math><mtable><ms>a</ms></mtable></math>", {0}, {38, 38, 19}},
       {"msup of ms", "<math><msup><ms>a</ms><ms>b</ms></msup></math>", {0}, {51, 33, 18}},
       {"munder of ms", "<math><munder><ms>a</ms><ms>b</ms></munder></math>", {0}, {30, 55, 15}},
       {"mover of ms", "<math><mover><ms>a</ms><ms>b</ms></mover></math>", {0}, {30, 55, 40}},
   };
   for (const Case& c : cases)
   {
      // Each case lays out its own formula and checks the box at the element the path points to.
      std::unique_ptr<MathFormula> formula = layOut(c.text);
      EXPECT_EQ(c.box, boxOf(at(*formula, c.path))) << c.name;
   }
}

TEST_F(MathMLTest, FractionBarsAndUnderOver)
{
   // Fraction bars are drawn without any font, so a profile without fonts is enough.
   MathMLProfile& profile = *emptyProfile();
   // Bars under a 10-high numerator: rows 6 + gap + 10.
   struct Case
   {
      const char* name;
      const char* text;
      std::vector<S32> barRows;
   } cases[] = {
       {"inline", "<math><mfrac><mspace/><mspace/></mfrac></math>", {18}},
       {"display block", "<math display=\"block\"><mfrac><mspace/><mspace/></mfrac></math>", {20, 21}},
   };
   for (const Case& c : cases)
   {
      std::unique_ptr<MathFormula> formula = layOut(c.text);
      std::unique_ptr<GBitmap> bitmap = draw(*formula, profile, 40, 50, 0, 0);
      std::vector<S32> rows;
      // Collects the fully opaque rows in column 9. The inline bar is one row thick and the
      // display bar is two.
      for (S32 y = 0; y < 50; y++)
         if (alphaAt(*bitmap, 9, y) == 255) rows.push_back(y);
      EXPECT_EQ(c.barRows, rows) << c.name;
      // The bar spans the inner width from x 4.
      EXPECT_EQ(0, alphaAt(*bitmap, 3, c.barRows[0])) << c.name;
      EXPECT_EQ(255, alphaAt(*bitmap, 4, c.barRows[0])) << c.name;
      EXPECT_EQ(255, alphaAt(*bitmap, 14, c.barRows[0])) << c.name;
      EXPECT_EQ(0, alphaAt(*bitmap, 15, c.barRows[0])) << c.name;
   }

   // A fourth child of munderover is neither drawn nor measured.
   std::unique_ptr<MathFormula> three =
       layOut("<math><munderover><ms>a</ms><ms>b</ms><ms>c</ms></munderover></math>");
   std::unique_ptr<MathFormula> four =
       layOut("<math><munderover><ms>a</ms><ms>b</ms><ms>c</ms><ms>d</ms></munderover></math>");
   std::unique_ptr<GBitmap> threeBitmap = draw(*three, profile, 80, 120, 2, 2);
   std::unique_ptr<GBitmap> fourBitmap = draw(*four, profile, 80, 120, 2, 2);
   // Over script 20, gap 5, base 30, gap 5 and under script 20 make 80. The axis is 20 + 5 + 15 =
   // 40.
   EXPECT_EQ((Box{30, 80, 40}), boxOf(*four->children[0]));
   EXPECT_TRUE(samePixels(*threeBitmap, *fourBitmap));
   // Over script (widened to 30), base, under script from the top, 5 apart.
   EXPECT_EQ(255, alphaAt(*fourBitmap, 2, 2));
   EXPECT_EQ(255, alphaAt(*fourBitmap, 32, 22));
   // With an offset of 2, row 24 falls in the gap. The base starts at 2 + 20 + 5 = 27 and the
   // under script at 27 + 30 + 5 = 62.
   EXPECT_EQ(0, alphaAt(*fourBitmap, 2, 24));
   EXPECT_EQ(255, alphaAt(*fourBitmap, 2, 27));
   EXPECT_EQ(255, alphaAt(*fourBitmap, 2, 62));
   // The under script ends at row 81, so row 83 is empty.
   EXPECT_EQ(0, alphaAt(*fourBitmap, 2, 83));
}

TEST_F(MathMLTest, CharacterReferences)
{
   // The expected widths are given in units of the space advance of math font 1 and the width of
   // '?'.
   MathMLProfile* profile = makeProfile();
   GFont* math1 = profile->mathFont(1, 0);
   ASSERT_TRUE(math1 && profile->regularFont(0) && profile->italicFont(2) && profile->mathFont(6, 2));
   GBitmap scratch(4, 4, false, GBitmap::Alpha);
   MathDrawTarget target(scratch, *profile);
   ASSERT_TRUE(math1->isValidChar(' '));
   const S32 blank = math1->getCharInfo(' ').xIncrement;
   ASSERT_GT(blank, 0);
   S32 question = 0, h = 0;
   // The '?' width is what unknown references are expected to measure.
   target.mathGlyphMetrics('?', 0, question, h);
   ASSERT_GT(question, 0);

   auto widthOf = [&](const char* text)
   {
      S32 w, hh, a;
      target.measureText(text, 0, false, w, hh, a);
      return w;
   };
   struct Case
   {
      const char* name;
      const char* text;
      S32 width;
   } cases[] = {
       {"em space", "&#x2003;", 4 * blank},
       {"en space", "&#x2002;", 0},
       {"zero width space", "&#x200B;", 0},
       {"thin space", "&#x2009;", 2 * blank},
       {"ampersand", "&amp;", 0},
       {"function application", "&#x2061;", 0},
       {"named reference", "&foo;", question},
       {"small hex letters", "&#x3c0;", question},
       {"decimal reference", "&#960;", question},
       {"hex without ampersand", "#x2003;", 4 * blank},
   };
   for (const Case& c : cases)
      EXPECT_EQ(c.width, widthOf(c.text)) << c.name;
   // &amp; between two letters adds no width.
   EXPECT_EQ(widthOf("ab"), widthOf("a&amp;b"));
   // An '&' with no ';' after it is plain text.
   EXPECT_EQ(S32(profile->regularFont(0)->getStrWidthPrecise("a&b")), widthOf("a&b"));

   // Each recognised reference becomes its own run, and the text around it is split off into
   // separate runs.
   EXPECT_EQ((std::vector<std::string>{"a", "&amp;", "b", "&#x2003;", "c"}),
             splitTextRuns("a&amp;b#x2003;c"));
   EXPECT_EQ((std::vector<std::string>{"a&b"}), splitTextRuns("a&b"));
   // &amp; has no code point here, so it gives 0.
   EXPECT_EQ(0x221Au, referenceCodePoint("&#x221A;"));
   EXPECT_EQ(0u, referenceCodePoint("&amp;"));

   // "&amp;" draws nothing; an unknown name draws the '?' of math font 1.
   std::unique_ptr<MathFormula> amp = layOut("<math><mtext>&amp;</mtext></math>", profile);
   // Nothing is inked when an &amp; is drawn.
   EXPECT_EQ(0u, inkCount(*draw(*amp, *profile, 40, 40, 5, 5)));
   std::unique_ptr<MathFormula> unknown = layOut("<math><mtext>&foo;</mtext></math>", profile);
   std::unique_ptr<MathFormula> mark = layOut("<math><mtext>&#x003F;</mtext></math>", profile);
   std::unique_ptr<GBitmap> unknownBitmap = draw(*unknown, *profile, 40, 40, 5, 5);
   EXPECT_GT(inkCount(*unknownBitmap), 10u);
   // An unknown name draws exactly the same pixels as a '?' given by reference.
   EXPECT_TRUE(samePixels(*unknownBitmap, *draw(*mark, *profile, 40, 40, 5, 5)));

   // A font missing from the profile measures 0 and draws nothing.
   std::unique_ptr<MathFormula> bare = layOut("<math><mi>x</mi><mn>12</mn><mo>+</mo></math>", emptyProfile());
   EXPECT_EQ(0, bare->children[0]->width);
   EXPECT_EQ(0u, inkCount(*draw(*bare, *emptyProfile(), 40, 40, 5, 5)));
}

TEST_F(MathMLTest, RadicalStrokeAndBrackets)
{
   MathMLProfile* profile = makeProfile();
   GBitmap scratch(4, 4, false, GBitmap::Alpha);
   MathDrawTarget target(scratch, *profile);
   S32 rw, rh, ra;
   target.measureText("&#x221A;", 0, false, rw, rh, ra);
   ASSERT_GT(rw, 0);

   const S32 top = 20;
   std::unique_ptr<MathFormula> root = layOut("<math><msqrt><mspace/></msqrt></math>", profile);
   std::unique_ptr<GBitmap> bitmap = draw(*root, *profile, 80, 80, 10, top);
   const MathElement& radical = *root->children[0];
   // f is 65% of the radical glyph's width and g is a third of the element height minus 4. Both
   // are rounded down and give the positions of the stroke and the bar.
   const S32 f = S32(std::floor(F32(rw) * 0.65f));
   const S32 g = S32(std::floor(F32(radical.height - 4) * 0.33333334f));
   ASSERT_GT(g, 2);
   // The first stroke column, from its base row down, then nothing above.
   const S32 column = 10 + f;
   // base is 5 rows above the element's bottom edge.
   const S32 base = top + radical.height - 5;
   const U8 expected[7] = {32, 105, 180, 255, 180, 105, 32};
   // Reading upwards from base + 1, the column fades in, peaks at 255 and fades out again over
   // seven rows.
   for (S32 k = 0; k < 7; k++)
      EXPECT_EQ(expected[k], alphaAt(*bitmap, column, base + 1 - k)) << k;
   for (S32 y = top; y < base - 5; y++)
      EXPECT_EQ(0, alphaAt(*bitmap, column, y)) << y;
   // No stroke column reaches above the element's top.
   for (S32 c = column; c < column + g; c++)
      for (S32 y = 0; y < top; y++)
         EXPECT_EQ(0, alphaAt(*bitmap, c, y)) << c << ", " << y;
   // The bar along the top from x + f + g.
   EXPECT_EQ(255, alphaAt(*bitmap, 10 + f + g, top));
   // The bar runs to the element's full width.
   EXPECT_EQ(255, alphaAt(*bitmap, 10 + radical.width, top));

   // A stretchy "[" always draws lines: two columns the parent's height
   // tall at x + width - 7 at level 0, with ticks of 7 pixels.
   for (const char* text :
        {"<math><mrow><mo>[</mo><ms>a</ms></mrow></math>", "<math><mrow><mo>[</mo></mrow></math>"})
   {
      std::unique_ptr<MathFormula> bracket = layOut(text, profile);
      std::unique_ptr<GBitmap> drawn = draw(*bracket, *profile, 80, 80, 0, 10);
      const MathElement& row = *bracket->children[0];
      const MathElement& op = *row.children[0];
      // With the origin at x 0, the two line columns start at width - 7.
      const S32 b = op.width - 7;
      for (S32 y = 10; y <= 10 + row.height; y++)
      {
         EXPECT_EQ(255, alphaAt(*drawn, b, y)) << text << " row " << y;
         EXPECT_EQ(255, alphaAt(*drawn, b + 1, y)) << text << " row " << y;
      }
      // Ticks end at b + 6 on the row's top edge and on its bottom edge.
      EXPECT_EQ(255, alphaAt(*drawn, b + 6, 10));
      EXPECT_EQ(255, alphaAt(*drawn, b + 6, 10 + row.height));
   }

   // A stretchy parenthesis in a low row is the ordinary glyph; in a tall
   // one it is built from pieces with a bar between them.
   std::unique_ptr<MathFormula> low = layOut("<math><mrow><mo>(</mo><mi>x</mi></mrow></math>", profile);
   std::unique_ptr<GBitmap> lowBitmap = draw(*low, *profile, 60, 60, 5, 5);
   GBitmap glyphOnly(60, 60, false, GBitmap::Alpha);
   glyphOnly.clear();
   MathDrawTarget glyphTarget(glyphOnly, *profile);
   // With stretchy cleared, rendering into a fresh bitmap gives the plain glyph to compare with
   // the low row.
   dynamic_cast<MathOperator*>(low->children[0]->children[0])->stretchy = false;
   low->render(5, 5, glyphTarget);
   EXPECT_TRUE(samePixels(*lowBitmap, glyphOnly));
   std::unique_ptr<MathFormula> tall = layOut("<math><mrow><mo>(</mo><mfrac><mfrac><mi>x</mi><mi>y</mi></"
                                              "mfrac><mfrac><mi>x</mi><mi>y</mi></mfrac></mfrac>"
                                              "</mrow></math>",
                                              profile);
   std::unique_ptr<GBitmap> tallBitmap = draw(*tall, *profile, 120, 160, 5, 5);
   const MathElement& tallRow = *tall->children[0];
   S32 advance, upper;
   // The metrics of glyph 236 of math font 1. The assert makes sure the row is tall enough that
   // the pieces leave a gap between them.
   target.mathGlyphMetrics(236, 0, advance, upper);
   ASSERT_LT(upper * 2 - 6, tallRow.height);
   // The bar between the pieces: columns 6 and 7 of the operator.
   EXPECT_EQ(255, alphaAt(*tallBitmap, 5 + 6, 5 + tallRow.height / 2));
   EXPECT_EQ(255, alphaAt(*tallBitmap, 5 + 7, 5 + tallRow.height / 2));
}

TEST_F(MathMLTest, GlyphTable)
{
   U32 perFont[7] = {};
   // Counts the table rows for each math font. Rows for fonts above 6 are ignored.
   for (const MathGlyphRow& row : mathGlyphTable)
      if (row.font <= 6) perFont[row.font]++;
   EXPECT_EQ(1130u, c_mathGlyphRows);
   EXPECT_EQ(224u + 8u, perFont[1]);
   EXPECT_EQ(224u, perFont[2]);
   EXPECT_EQ(223u, perFont[3]);
   EXPECT_EQ(224u, perFont[4]);
   EXPECT_EQ(224u, perFont[5]);
   EXPECT_EQ(1u, perFont[6]);
   EXPECT_EQ(2u, perFont[0]);
   // The first 224 rows hold codes 32 to 255 in order.
   for (U32 i = 0; i < 224; i++)
      EXPECT_EQ(32 + i, mathGlyphTable[i].code);

   struct Row
   {
      S32 font;
      U32 code;
      U32 codePoint;
   } telling[] = {{1, 34, 0x2200},  {1, 45, 0x002D},   {1, 65, 0x0391},  {1, 112, 0x03C0}, {1, 192, 0x2135},
                  {1, 242, 0x222B}, {5, 192, 0x1D538}, {6, 108, 0x2113}, {3, 231, 0x2218}};
   for (const Row& r : telling)
   {
      EXPECT_EQ(r.codePoint, mathGlyphCodePoint(r.font, r.code)) << r.codePoint;
      const MathGlyphRow* found = findMathGlyph(r.codePoint);
      ASSERT_TRUE(found) << r.codePoint;
      EXPECT_EQ(r.font, found->font) << r.codePoint;
      EXPECT_EQ(r.code, found->code) << r.codePoint;
   }
   // A later row gives a second code point for glyph 45; the glyph itself
   // keeps the first.
   const MathGlyphRow* minus = findMathGlyph(0x2212);
   ASSERT_TRUE(minus);
   EXPECT_EQ(1, minus->font);
   EXPECT_EQ(45, minus->code);
   // Code point 0 never matches a row.
   EXPECT_EQ(nullptr, findMathGlyph(0));
   // The table has no code point for these codes, so each gives 0.
   for (U32 code : {236u, 237u, 238u, 252u, 253u, 254u})
      EXPECT_EQ(0u, mathGlyphCodePoint(1, code)) << code;
   EXPECT_EQ(0u, mathGlyphCodePoint(3, 187));
}

TEST_F(MathMLTest, MathFontsShowTheirTableCodePoints)
{
   MathMLProfile* profile = makeProfile();
   // A plain DejaVu Sans face at the same size gives the metrics the mapped glyphs are compared
   // with.
   Resource<GFont> sans = GFont::create("fonts", "DejaVu Sans", 16, 0);
   ASSERT_FALSE(sans.isNull());
   GFont* plain = sans;
   struct Case
   {
      S32 font;
      U32 code;
      UTF16 unit; // what DejaVu Sans shows for the row's code point
   } cases[] = {{1, 112, 0x03C0}, {1, 34, 0x2200}, {1, 45, '-'}, {3, 231, 0x2218}, {1, 236, 0x23A7}};
   for (const Case& c : cases)
   {
      GFont* math = profile->mathFont(c.font, 0);
      ASSERT_TRUE(math && math->isValidChar(UTF16(c.code))) << c.code;
      // A math font code is drawn with the glyph for its table code point, so the width, height
      // and advance must be those of the plain face's glyph.
      const GFont::CharInfo mapped = math->getCharInfo(UTF16(c.code));
      ASSERT_TRUE(plain->isValidChar(c.unit));
      const GFont::CharInfo direct = plain->getCharInfo(c.unit);
      EXPECT_EQ(direct.width, mapped.width) << c.code;
      EXPECT_EQ(direct.height, mapped.height) << c.code;
      EXPECT_EQ(direct.xIncrement, mapped.xIncrement) << c.code;
   }
   // Beyond the BMP: the double-struck A of math font 5 has an image.
   GFont* math5 = profile->mathFont(5, 0);
   // Code 192 of math font 5 maps to a code point above 0xFFFF and still has a glyph with a width.
   ASSERT_TRUE(math5 && math5->isValidChar(192));
   EXPECT_GT(math5->getCharInfo(192).width, 0);
   // Codes the table leaves empty have no glyph.
   EXPECT_FALSE(profile->mathFont(1, 0)->isValidChar(0x90));
   // A Unicode value used directly as a code is not a math font code, so it has no glyph.
   EXPECT_FALSE(profile->mathFont(1, 0)->isValidChar(0x3C0));
   EXPECT_FALSE(math5->isValidChar(65));

   // A face that cannot be made is reported; the profile is added anyway.
   MathMLProfile* broken = new MathMLProfile;
   set(broken, "fontType0", "DejaVu Serif");
   set(broken, "fontSize0", "5000");
   set(broken, "fontMath1Type1", "DejaVu Serif");
   set(broken, "fontMath1Size1", "0");
   EXPECT_TRUE(broken->registerObject());
   mObjects.push_back(broken);
   // A regular face at size 5000 cannot be made, and the failure is printed.
   EXPECT_TRUE(printed("Failed to load/create profile font (DejaVu Serif/5000)"));
   EXPECT_EQ(nullptr, broken->regularFont(0));
   EXPECT_EQ(nullptr, broken->mathFont(1, 1));
   // There is no math font 7.
   EXPECT_EQ(nullptr, broken->mathFont(7, 0));
   // profileFont gives regular font 2 for an index above the range and regular font 0 for a
   // negative one.
   EXPECT_EQ(profile->regularFont(2), profileFont(9, profile));
   EXPECT_EQ(profile->regularFont(0), profileFont(-1, profile));
}

TEST_F(MathMLTest, FormulaBitmapsThroughTheEngine)
{
   MathMLProfile* profile = makeProfile("MathMLTestProfile");
   installMathFormulaEngine();
   ASSERT_NE(nullptr, dglGetFormulaEngine());

   BitmapMathML wide(*profile, 300, 80);
   ASSERT_TRUE(wide.addFormula(
       "<math><mfrac><mi>a</mi><msqrt><msup><mi>x</mi><mn>2</mn></msup></msqrt></mfrac></math>", 80, false));
   wide.render();
   EXPECT_STREQ("", wide.getFormulaMessage(0));
   EXPECT_GT(wide.getFormulaWidth(), 10);
   EXPECT_GT(inkCount(wide), 50u);

   // Wider than the bitmap: the message with the laid-out size.
   BitmapMathML narrow(*profile, 20, 80);
   ASSERT_TRUE(narrow.addFormula("<math><ms>a</ms></math>", 80, false));
   narrow.render();
   // The message includes the laid-out size, and getFormulaWidth still reports 30 even though the
   // formula was not drawn.
   EXPECT_STREQ("Formula is too big! (30x30)", narrow.getFormulaMessage(0));
   EXPECT_EQ(30, narrow.getFormulaWidth());

   BitmapMathML broken(*profile, 100, 80);
   ASSERT_TRUE(broken.addFormula("<math><x/></math>", 80, false));
   broken.render();
   EXPECT_STREQ("The <x> element is not supported.", broken.getFormulaMessage(0));
   // The parse error is also printed to the console with a "MathML Parsing Error:" prefix.
   EXPECT_TRUE(printed("MathML Parsing Error: The <x> element is not supported."));
   EXPECT_EQ(0, broken.getFormulaWidth());

   // An object that is not a formula profile draws nothing.
   SimObject* other = new SimObject;
   ASSERT_TRUE(other->registerObject());
   mObjects.push_back(other);
   // A plain SimObject is given where a formula profile is expected, and the test only checks that
   // some message is set.
   BitmapMathML noProfile(*other, 100, 80);
   ASSERT_TRUE(noProfile.addFormula("<math><ms>a</ms></math>", 80, false));
   noProfile.render();
   EXPECT_STRNE("", noProfile.getFormulaMessage(0));

   uninstallMathFormulaEngine();
   EXPECT_EQ(nullptr, dglGetFormulaEngine());
   BitmapMathML unread(*profile, 100, 80);
   ASSERT_TRUE(unread.addFormula("<math><ms>a</ms></math>", 80, false));
   unread.render();
   EXPECT_STREQ("MathML support is not available.", unread.getFormulaMessage(0));

   if (const char* out = std::getenv("KG_MATHML_SAMPLE"))
   {
      // Development aid: the formula as a grey image.
      std::ofstream file(out, std::ios::binary);
      // A binary PGM header for 300 × 80 pixels with 255 as the maximum, followed by one alpha
      // byte per pixel.
      file << "P5 300 80 255\n";
      file.write(reinterpret_cast<const char*>(wide.getBits()), 300 * 80);
   }
}

TEST_F(MathMLTest, GraphicsLayerIncludesNoLearningHeader)
{
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   // The test can only find the source tree through this variable, so it is skipped without it.
   if (!source) GTEST_SKIP() << "needs KG_TEST_SOURCE_DIR";
   U32 files = 0;
   for (const auto& entry :
        std::filesystem::directory_iterator(std::filesystem::path(source) / "src" / "dgl"))
   {
      std::ifstream file(entry.path());
      std::string line;
      while (std::getline(file, line))
         EXPECT_EQ(std::string::npos, line.find("learning/")) << entry.path() << ": " << line;
      files++;
   }
   // More than ten files must have been read, so a wrong or empty folder cannot pass.
   EXPECT_GT(files, 10u);
}

TEST_F(MathMLTest, HugeBoxesStayBounded)
{
   // Sizes from the text are kept within 65,536 pixels, so that sums over
   // many children neither overflow nor draw forever.
   std::string many = "<math><mrow>";
   // Each of the 40000 widths is clamped on its own, and so is their sum.
   for (U32 i = 0; i < 40000; i++)
      many += "<mspace width=\"99999999999px\"/>";
   many += "</mrow><mfenced>";
   for (U32 i = 0; i < 1000; i++)
      many += "<mspace width=\"60000px\"/>";
   many += "</mfenced><mtable><mtr>";
   for (U32 i = 0; i < 1000; i++)
      many += "<mtd><mspace width=\"60000px\"/></mtd>";
   many += "</mtr></mtable></math>";
   std::unique_ptr<MathFormula> formula = layOut(many);
   // The first space's width is already clamped, not the value written in the text.
   EXPECT_EQ(MathElement::c_maxExtent, as<MathSpace>(formula->children[0]->children[0])->spaceWidth);
   EXPECT_EQ(MathElement::c_maxExtent, formula->children[0]->width);
   EXPECT_EQ(MathElement::c_maxExtent, formula->width);
   std::unique_ptr<GBitmap> bitmap =
       draw(*formula, *emptyProfile(), 64, 64, 10 - MathElement::c_maxExtent, 0);
   EXPECT_GT(inkCount(*bitmap), 0u);
}
