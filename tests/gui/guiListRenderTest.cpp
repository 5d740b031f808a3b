// Lists drawn on the machine's GL (Mesa, off-screen) and read back: the
// grid's cells and headers when scrolled, the text list's clipped columns
// and inactive rows, and the list box's swatch.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <vector>

#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "dgl/dgl.h"
#include "gui/controls/guiArrayCtrl.h"
#include "gui/controls/guiListBoxCtrl.h"
#include "gui/controls/guiTextListCtrl.h"

namespace
{
const S32 ListWidth = 256;
const S32 ListHeight = 64;

class GuiListRenderTest : public GuiDrawTest<GuiTextTest>
{
protected:
   GuiControlProfile* look = nullptr;
   GuiControl* holder = nullptr;

   GuiListRenderTest() : GuiDrawTest("gui lists", ListWidth, ListHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      eval("new GuiControlProfile(LstLookProfile) { fontType = \"DejaVu Sans\"; fontSize = 14;"
           " fontColor = \"255 255 255 255\"; fontColorHL = \"255 255 0 255\"; fontColorNA = \"0 255 0 255\";"
           " fillColor = \"0 0 128 255\"; fillColorHL = \"0 0 255 255\"; };");
      look = dynamic_cast<GuiControlProfile*>(Sim::findObject("LstLookProfile"));
      holder = makeControl(0, 0, ListWidth, ListHeight, content);
   }

   template <class T> T* make(S32 x, S32 y, S32 w, S32 h)
   {
      T* control = makeControl<T>(x, y, w, h, holder);
      control->setControlProfile(look);
      return control;
   }

   void drawAll()
   {
      // Reset the bitmap modulation colour so a tint left by an earlier draw does not colour this
      // frame.
      dglClearBitmapModulation();
      clearWindow();
      for (SimObject* object : *holder)
      {
         GuiControl* control = static_cast<GuiControl*>(object);
         // The clip rectangle is set again before every child because a control's onRender may
         // change it. Each child also gets the whole window as its update rectangle.
         dglSetClipRect(RectI(0, 0, ListWidth, ListHeight));
         // Each child is drawn directly at its own position, not through the holder's render pass.
         control->onRender(control->getPosition(), RectI(0, 0, ListWidth, ListHeight));
      }
      // The pixels are read back once, after all children are drawn. Every at() call below samples
      // that single read.
      readWindow();
   }

   // Rightmost column of pixels of the given colour in a rectangle; -1.
   S32 rightmost(const RectI& area, bool (*match)(const ColorI&)) const
   {
      // Scans columns left to right and keeps the last x that has any match, so a gap between
      // glyphs does not end the search early. An area with no match returns -1.
      S32 right = -1;
      for (S32 x = area.point.x; x < area.point.x + area.extent.x; x++)
         for (S32 y = area.point.y; y < area.point.y + area.extent.y; y++)
            if (match(at(x, y))) right = x;
      return right;
   }
};
} // namespace

TEST_F(GuiListRenderTest, ScrolledGridDrawsItsVisibleCells)
{
   // 3 columns of 40 x 10 behind a 20-px row header, scrolled down 1000
   // rows: the top of the window shows row 1000.
   GuiArrayCtrl* grid = make<GuiArrayCtrl>(0, 0, 10, 10);
   grid->setGridCellSize(Point2I(40, 10));
   // The 20-pixel row header pushes the cells right. Column 0 spans x 20 to 60, column 1 spans 60
   // to 100 and column 2 spans 100 to 140, so x 150 lies right of the grid.
   grid->setHeaderDim(Point2I(20, 0));
   grid->setSize(Point2I(3, 5000));
   // Moving the grid up 10000 pixels is the scroll. With 10-pixel rows, row 1000 lands at window y
   // 0, row 1001 at y 10 and row 1003 at y 30.
   grid->setPosition(Point2I(0, -10000));
   grid->selectCell(1, 1001);
   drawAll();

   // These colours are not taken from LstLookProfile. They pin what GuiArrayCtrl's own header and
   // cell drawing produces at each sampled point.
   const struct
   {
      const char* name;
      Point2I point;
      ColorI color;
   } cases[] = {
       {"row header", {5, 5}, {0, 255, 0}},
       {"cell (0, 1000)", {25, 5}, {0, 0, 0}},
       {"cell (1, 1000)", {65, 5}, {255, 0, 255}},
       {"cell (0, 1003)", {25, 35}, {0, 255, 255}},
       {"selected cell (1, 1001)", {65, 15}, {255, 0, 0}},
       {"right of the grid", {150, 5}, {0, 0, 0}},
   };
   for (const auto& c : cases)
      EXPECT_EQ(colourText(at(c.point.x, c.point.y)), colourText(c.color)) << c.name;
}

TEST_F(GuiListRenderTest, TextListClipsColumnsAndDimsInactiveRows)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiTextListCtrl* list = make<GuiTextListCtrl>(0, 0, 10, 10);
   list->mFitParentWidth = false;
   list->mClipColumnText = true;
   // There are two columns, starting at x 0 and x 100. With clipping on, the first column's text
   // is cut before the second column begins.
   list->mColumnOffsets.clear();
   list->mColumnOffsets.push_back(0);
   list->mColumnOffsets.push_back(100);
   // Row 1's first field is wide enough to run past x 100. After the tab, '.' is its second field.
   list->addEntry(1, "WWWWWWWWWWWWWWWWWWWW\t.");
   list->addEntry(2, "WWWW");
   // Row 2 is inactive, so its text should be drawn in fontColorNA, which is green.
   list->setEntryActive(2, false);
   // Row 1 covers y 0 to row and row 2 covers row to 2 * row. The two searches below use these
   // bands.
   const S32 row = list->getCellSize().y;
   drawAll();

   auto white = [](const ColorI& c) { return c.red > 100 && c.green > 100 && c.blue > 100; };
   // The search runs to x 102, a few pixels into the second column, yet the last white column must
   // be 99, just left of the column offset.
   EXPECT_EQ(rightmost(RectI(0, 0, 103, row), white), 99) << "the first column is cut 96 pixels in";
   auto green = [](const ColorI& c) { return c.green > 100 && c.red < 50 && c.blue < 50; };
   // More than 4 green columns show the inactive text was drawn, and the next check shows none of
   // that row is in white fontColor.
   EXPECT_GT(rightmost(RectI(0, row, 100, row), green), 4) << "an inactive row in fontColorNA";
   EXPECT_EQ(rightmost(RectI(0, row, 100, row), white), -1);
}

TEST_F(GuiListRenderTest, ListBoxDrawsSwatchAndSelection)
{
   GuiListBoxCtrl* box = make<GuiListBoxCtrl>(0, 0, 100, 10);
   box->mFitParentWidth = false;
   // Item 0 carries a red colour, which is drawn as its swatch. Its empty text keeps glyphs off
   // the sampled pixels.
   box->insertColoredItem(0, "", ColorF(1.0f, 0.0f, 0.0f, 1.0f));
   box->insertItem(1, "", "");
   box->setCurSel(1);
   drawAll();
   // Row height is read after drawing. The selected-row sample then falls 2 pixels into row 1.
   const S32 row = box->getRowSize().y;
   EXPECT_EQ(colourText(at(3, 8)), "255 0 0") << "the swatch";
   EXPECT_EQ(colourText(at(0, 5)), "0 0 0") << "its black outline";
   // The selected row shows fillColor, which is navy, not fillColorHL.
   EXPECT_EQ(colourText(at(3, row + 2)), "0 0 128") << "a selected row in fillColor";
   // The point (3, 2) is in row 0 above the swatch and keeps the cleared window's black.
   EXPECT_EQ(colourText(at(3, 2)), "0 0 0") << "an unselected row has no fill";
}
