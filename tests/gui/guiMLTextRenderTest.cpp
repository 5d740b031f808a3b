// Markup text inside a scroll control drawn on the machine's GL (Mesa,
// off-screen) and read back: the link underline, the selection, the bars
// from a generated 37-piece skin and plain bars from a short one.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiImageFixture.h"
#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"

namespace
{
// Size of the off-screen window that drawFrame renders into and reads back. The 200 x 200 scroll
// control sits in its top-left corner.
const S32 MLTextWidth = 256;
const S32 MLTextHeight = 256;

// Skin cell i is filled with this colour.
ColorI cellColor(U32 i)
{
   // Red rises and green falls with the index, so each cell has its own colour: cell 0 is 6 200 40
   // and cell 36 is 222 56 40. Both channels stay within a byte for every index up to 41.
   return ColorI(U8(6 * (i + 1)), U8(200 - 4 * i), 40, 255);
}

class GuiMLTextRenderTest : public GuiDrawTest<GuiTextTest>
{
protected:
   // Profile for the markup control. It stays null when the base SetUp skips the test.
   GuiControlProfile* look = nullptr;

   GuiMLTextRenderTest() : GuiDrawTest("gui markup", MLTextWidth, MLTextHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      // The magenta link colour and the blue fillColorHL are the colours the underline and
      // selection checks look for in the read-back pixels.
      eval("new GuiControlProfile(LookProfile) { fontType = \"DejaVu Sans\"; fontSize = 14;"
           " fontColor = \"255 255 255 255\"; fontColorHL = \"255 255 0 255\"; fontColorLink = \"255 0 255 "
           "255\";"
           " fontColorLinkHL = \"0 255 255 255\"; fillColorHL = \"0 0 255 255\"; };");
      look = dynamic_cast<GuiControlProfile*>(Sim::findObject("LookProfile"));
   }

   // A bitmap array of count 16 x 16 cells in one row, magenta separators.
   void writeSkin(const char* file, U32 count)
   {
      const U32 cell = 16;
      // Each cell takes 16 columns plus one separator column, and the image adds a separator row
      // above and below. For example, 37 cells give a 629 x 18 bitmap.
      const U32 w = count * (cell + 1), h = cell + 2;
      GBitmap bitmap(w, h, false, GBitmap::RGBA);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
         {
            // Columns 16, 33, 50 and so on are separators, so x / 17 gives the cell a column
            // belongs to. For example, x = 17 starts cell 1.
            const bool separator = y == 0 || y == h - 1 || x % (cell + 1) == cell;
            bitmap.setColor(x, y, separator ? ColorI(255, 0, 255, 255) : cellColor(x / (cell + 1)));
         }
      writePngResource(file, bitmap);
   }

   GuiScrollCtrl* makeScroll(const char* profileName)
   {
      GuiScrollCtrl* scroll = makeControl<GuiScrollCtrl>(0, 0, 200, 200, content);
      scroll->setScrollProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject(profileName)));
      // The horizontal bar is forced on even though the text never overflows sideways, so its
      // arrows are drawn and can be sampled. The vertical bar appears only when the text is taller
      // than the scroll.
      scroll->mForceHScrollBar = GuiScrollCtrl::ScrollBarAlwaysOn;
      scroll->mForceVScrollBar = GuiScrollCtrl::ScrollBarDynamic;
      return scroll;
   }

   GuiMLTextCtrl* makeMarkup(GuiScrollCtrl* scroll, const char* markup)
   {
      GuiMLTextCtrl* control = makeControl<GuiMLTextCtrl>(0, 0, 180, 20, scroll);
      control->setControlProfile(look);
      control->setText(markup, U32(std::strlen(markup)));
      // reflow lays the text out before computeSizes, so the scroll measures the laid-out text
      // when it decides whether the vertical bar is needed.
      control->reflow();
      scroll->computeSizes();
      return control;
   }

   void drawFrame()
   {
      // Cleared first so that skin pieces come out in their own colours, not tinted by whatever
      // modulation earlier drawing left behind.
      dglClearBitmapModulation();
      clearWindow();
      content->onRender(Point2I(0, 0), RectI(0, 0, MLTextWidth, MLTextHeight));
      // Fills the pixel buffer that at() samples, so every colour check has to come after this
      // call.
      readWindow();
   }

   std::string longMarkup()
   {
      // The first line holds the link and the plain words. Twenty more short lines follow, which
      // overflows the 200-pixel scroll height.
      std::string markup = "<a:go>link</a> plain words";
      for (int i = 0; i < 20; i++)
         markup += "<br>line";
      return markup;
   }
};
} // namespace

TEST_F(GuiMLTextRenderTest, LinkSelectionAndSkinnedBars)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   // A full skin with one cell per scroll piece, so the scroll draws its bars from the bitmap.
   writeSkin("art/scroll.png", GuiScrollCtrl::PieceCount);
   eval("new GuiControlProfile(ScrollProfile) { bitmap = \"art/scroll\"; hasBitmapArray = true;"
        " border = 0; borderThickness = 1; };");
   GuiScrollCtrl* scroll = makeScroll("ScrollProfile");
   // The bar thickness follows the 16-pixel cell height of the skin.
   ASSERT_EQ(scroll->getBarThickness(), 16);
   GuiMLTextCtrl* markup = makeMarkup(scroll, longMarkup().c_str());
   ASSERT_TRUE(scroll->isVBarShown());
   ASSERT_TRUE(scroll->isVScrollNeeded());
   // Select "plain" on the first line.
   markup->setSelection(std::strlen("<a:go>link</a> "), std::strlen("<a:go>link</a> plain"));

   drawFrame();

   const GuiMLTextCtrl::Line* line = markup->getLines();
   const GuiMLTextCtrl::Atom* link = line->atomList;
   ASSERT_NE(link->url, nullptr);
   // Atom and line positions are relative to the markup control, which sits inside the scroll.
   // Adding both positions gives window coordinates, because content is rendered at (0, 0).
   const Point2I origin = markup->getPosition() + scroll->getPosition();
   const S32 underlineY = origin.y + S32(link->yStart + link->baseLine) + 2;
   const S32 linkMiddle = origin.x + S32(link->xStart + link->width / 2);
   EXPECT_EQ(colourText(at(linkMiddle, underlineY)), "255 0 255")
       << "underline at baseline + 2 in the link colour";
   // The row below must not be the link colour, so the underline is a single row at this column.
   EXPECT_NE(colourText(at(linkMiddle, underlineY + 1)), "255 0 255");

   const GuiMLTextCtrl::Atom* plain = link->next;
   ASSERT_NE(plain, nullptr);
   GFont* font = look->mFont;
   // The plain atom begins with the blank after the link, and the selection starts after that
   // blank. One pixel right of it is the selection fill; two pixels left is the cleared black
   // background.
   const S32 selLeft = origin.x + S32(plain->xStart + font->getStrWidth(" "));
   EXPECT_EQ(colourText(at(selLeft + 1, origin.y + line->y + line->height)), "0 0 255")
       << "selection in fillColorHL";
   EXPECT_EQ(colourText(at(selLeft - 2, origin.y + line->y + line->height)), "0 0 0");

   // Bars: the pieces' own colours (modulation cleared).
   const RectI up = scroll->getUpArrowRect();
   EXPECT_EQ(colourText(at(up.point.x + 8, up.point.y + 8)), colourText(cellColor(0))) << "up arrow";
   // The thumb top is sampled one row below the thumb position, in the same column as the up
   // arrow.
   EXPECT_EQ(colourText(at(up.point.x + 8, scroll->getVThumbPos() + 1)), colourText(cellColor(6)))
       << "thumb top";
   const RectI left = scroll->getLeftArrowRect();
   EXPECT_EQ(colourText(at(left.point.x + 8, left.point.y + 8)), colourText(cellColor(20)))
       << "disabled left arrow: nothing to scroll across";
   const RectI right = scroll->getRightArrowRect();
   // Sampled 4 pixels past the right arrow's end, where the two bars meet.
   EXPECT_EQ(colourText(at(right.point.x + right.extent.x + 4, right.point.y + 4)), colourText(cellColor(36)))
       << "corner";
}

TEST_F(GuiMLTextRenderTest, ShortSkinDrawsPlainBars)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   // Ten cells are fewer than the scroll's piece count. The checks below expect default sizes and
   // plain bars drawn from the profile's colours instead of the bitmap.
   writeSkin("art/short.png", 10);
   eval("new GuiControlProfile(ShortProfile) { bitmap = \"art/short\"; hasBitmapArray = true;"
        " borderThickness = 1; borderColor = \"200 100 0 255\"; fillColorNA = \"0 80 0 255\"; };");
   GuiScrollCtrl* scroll = makeScroll("ShortProfile");
   EXPECT_EQ(scroll->getBarThickness(), 16) << "default sizes";
   EXPECT_EQ(scroll->getArrowLength(), 16);
   makeMarkup(scroll, longMarkup().c_str());
   ASSERT_TRUE(scroll->isVBarShown());

   drawFrame();

   const RectI up = scroll->getUpArrowRect();
   EXPECT_EQ(colourText(at(up.point.x + 8, up.point.y + 8)), "200 100 0") << "arrow in the border colour";
   const RectI track = scroll->getVTrackRect();
   // The sample row is two rows past the thumb's end. It is asserted to still lie inside the
   // track, so the sample hits the trough.
   const S32 belowThumb = scroll->getVThumbPos() + scroll->getVThumbSize() + 2;
   ASSERT_LT(belowThumb, track.point.y + track.extent.y);
   EXPECT_EQ(colourText(at(track.point.x + 8, belowThumb)), "0 80 0") << "trough in fillColorNA";
}
