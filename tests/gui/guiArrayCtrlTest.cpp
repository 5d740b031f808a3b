// The cell grid: selection bounds, arrow and page keys, clicks, double
// clicks, the row header, the right button and a grid of no cell size.

#include <gtest/gtest.h>

#include "guiTextTestFixture.h"

#include "gui/controls/guiArrayCtrl.h"

namespace
{
// Each test builds a fresh grid through makeGrid; the script callbacks write into globals, which
// the tests read back as strings.
class GuiArrayCtrlTest : public GuiTextTest
{
protected:
   // A 5 x 40 grid of 80 x 30 cells named "LstGridProbe" in a 400 x 300
   // parent at (10, 10); its callbacks record into globals.
   GuiArrayCtrl* makeGrid(Point2I headerDim = Point2I(0, 0))
   {
      // The holder is the 400 x 300 parent whose height the page keys use; the grid starts at 10 x
      // 10 and setSize grows its extent to 5 × 80 = 400 by 40 × 30 = 1200.
      holder = makeControl(10, 10, 400, 300, content);
      GuiArrayCtrl* grid = makeControl<GuiArrayCtrl>(0, 0, 10, 10, holder, "LstGridProbe");
      grid->setHeaderDim(headerDim);
      grid->setSize(Point2I(5, 40));
      // onSelect appends "column,row;" to $lstGridSel and onRightMouseDown stores
      // "column,row@point"; all three globals are reset with each new grid.
      eval("function LstGridProbe::onSelect(%this, %c, %r) { $lstGridSel = $lstGridSel @ %c @ \",\" @ %r @ "
           "\";\"; }"
           "function LstGridProbe::onRightMouseDown(%this, %c, %r, %p) { $lstGridRight = %c @ \",\" @ %r @ "
           "\"@\" @ %p; }"
           "$lstGridSel = \"\"; $lstGridRight = \"\"; $lstGridAlt = 0;");
      // The alt command counts runs in $lstGridAlt, which the double click test reads.
      grid->mAltConsoleCommand = gStringTable->insert("$lstGridAlt++;");
      return grid;
   }

   // The screen point in the middle of a cell.
   static Point2I cellPoint(GuiArrayCtrl* grid, S32 column, S32 row)
   {
      // The header offset comes first: with a 20-px header, cell (1, 2) of 80 x 30 is at local (20
      // + 80 + 40, 60 + 15) = (140, 75).
      const Point2I cell = grid->getGridCellSize();
      return grid->toScreenPoint(grid->getHeaderDim() +
                                 Point2I(column * cell.x + cell.x / 2, row * cell.y + cell.y / 2));
   }

   GuiControl* holder = nullptr;
};
} // namespace

TEST_F(GuiArrayCtrlTest, SelectionStaysInsideTheGrid)
{
   GuiArrayCtrl* grid = makeGrid();
   EXPECT_EQ(grid->getExtent(), Point2I(400, 1200)) << "the extent covers every cell";
   // (4, 39) is the last valid cell; after column 5 is refused the grid reports no selection, and
   // row -1 is refused too.
   EXPECT_TRUE(grid->selectCell(4, 39));
   EXPECT_FALSE(grid->selectCell(5, 0)) << "column 5 of 5";
   EXPECT_EQ(grid->getSelectedCell(), Point2I(-1, -1));
   EXPECT_FALSE(grid->selectCell(0, -1));
   EXPECT_STREQ(Con::getVariable("$lstGridSel"), "4,39;") << "failed selections tell no script";
}

TEST_F(GuiArrayCtrlTest, KeysMoveTheSelection)
{
   const struct
   {
      const char* name;
      Point2I start;
      U8 key;
      Point2I end;
   } cases[] = {
       {"down on the last row stays", {2, 39}, KEY_DOWN, {2, 39}},
       {"left on column 0 stays", {0, 5}, KEY_LEFT, {0, 5}},
       {"right moves one column", {1, 5}, KEY_RIGHT, {2, 5}},
       {"up moves one row", {1, 5}, KEY_UP, {1, 4}},
       {"page down in a 300-px parent moves 9 rows of 30", {3, 2}, KEY_PAGE_DOWN, {3, 11}},
       {"page up stops at row 0", {3, 4}, KEY_PAGE_UP, {3, 0}},
       {"end goes to column 0 of the last row", {3, 4}, KEY_END, {0, 39}},
       {"home goes to the first cell", {3, 4}, KEY_HOME, {0, 0}},
       {"with no selection an arrow selects the first cell", {-1, -1}, KEY_DOWN, {0, 0}},
       {"with no selection page up selects the first cell", {-1, -1}, KEY_PAGE_UP, {0, 0}},
   };
   GuiArrayCtrl* grid = makeGrid();
   for (const auto& c : cases)
   {
      // Each case starts from its own selection; (-1, -1) clears it.
      grid->selectCell(c.start.x, c.start.y);
      EXPECT_TRUE(grid->onKeyDown(keyEvent(c.key))) << c.name;
      EXPECT_EQ(grid->getSelectedCell(), c.end) << c.name;
   }

   // An empty grid takes the arrows and selects nothing.
   grid->setSize(Point2I(0, 0));
   grid->selectCell(-1, -1);
   EXPECT_TRUE(grid->onKeyDown(keyEvent(KEY_DOWN)));
   EXPECT_EQ(grid->getSelectedCell(), Point2I(-1, -1));
}

TEST_F(GuiArrayCtrlTest, SelectReportsCellsInShortestForm)
{
   GuiArrayCtrl* grid = makeGrid();
   // 1000001 rows make row 1000000 valid, which the script receives in short form as "1e+06".
   grid->setSize(Point2I(1, 1000001));
   eval("$lstGridSel = \"\";");
   grid->selectCell(0, 12);
   grid->selectCell(0, 1000000);
   EXPECT_STREQ(Con::getVariable("$lstGridSel"), "0,12;0,1e+06;");
}

TEST_F(GuiArrayCtrlTest, ClicksSelectAndDoubleClicksRunAltCommand)
{
   // A 20-px header shifts the cells right; the first double click moves the selection without
   // running the alt command, the second, on the selected cell, runs it once.
   GuiArrayCtrl* grid = makeGrid(Point2I(20, 0));
   const Point2I first = cellPoint(grid, 1, 2);
   grid->onMouseDown(mouseEvent(first.x, first.y, 2));
   EXPECT_EQ(grid->getSelectedCell(), Point2I(1, 2));
   EXPECT_STREQ(Con::getVariable("$lstGridAlt"), "0") << "a double click that moves the selection";
   grid->onMouseDown(mouseEvent(first.x, first.y, 2));
   EXPECT_STREQ(Con::getVariable("$lstGridAlt"), "1") << "a double click on the selected cell";
   grid->onMouseDown(mouseEvent(first.x, first.y, 1));
   EXPECT_STREQ(Con::getVariable("$lstGridAlt"), "1") << "a single click";

   // The row header column, left of the cells, takes no click.
   const Point2I header = grid->toScreenPoint(Point2I(5, 100));
   // Local (5, 100) lies in the 20-px header, left of every cell, so the selection stays at (1,
   // 2).
   grid->onMouseDown(mouseEvent(header.x, header.y));
   EXPECT_EQ(grid->getSelectedCell(), Point2I(1, 2));

   // The right button reports the cell and leaves the selection.
   const Point2I right = cellPoint(grid, 3, 4);
   grid->onRightMouseDown(mouseEvent(right.x, right.y));
   EXPECT_EQ(grid->getSelectedCell(), Point2I(1, 2));
   // The reported point is the screen position of the click, written as "x y".
   const std::string expected = "3,4@" + std::to_string(right.x) + " " + std::to_string(right.y);
   EXPECT_EQ(std::string(Con::getVariable("$lstGridRight")), expected);
}

TEST_F(GuiArrayCtrlTest, MouseOverFollowsThePointer)
{
   GuiArrayCtrl* grid = makeGrid();
   const Point2I over = cellPoint(grid, 2, 3);
   grid->onMouseEnter(mouseEvent(over.x, over.y));
   EXPECT_EQ(grid->getMouseOverCell(), Point2I(2, 3));
   const Point2I next = cellPoint(grid, 4, 0);
   grid->onMouseMove(mouseEvent(next.x, next.y));
   EXPECT_EQ(grid->getMouseOverCell(), Point2I(4, 0));
   const Point2I outside = grid->toScreenPoint(Point2I(-5, -5));
   // A point above and left of the grid clears the cell under the pointer, and leaving the grid
   // clears it too.
   grid->onMouseDragged(mouseEvent(outside.x, outside.y));
   EXPECT_EQ(grid->getMouseOverCell(), Point2I(-1, -1));
   grid->onMouseMove(mouseEvent(next.x, next.y));
   grid->onMouseLeave(mouseEvent(next.x, next.y));
   EXPECT_EQ(grid->getMouseOverCell(), Point2I(-1, -1));
}

TEST_F(GuiArrayCtrlTest, CellsOfNoSizeAreNeverHit)
{
   // A zero width, zero height, or both.
   const Point2I sizes[] = {{0, 30}, {80, 0}, {0, 0}};
   GuiArrayCtrl* grid = makeGrid();
   for (const Point2I& size : sizes)
   {
      grid->setGridCellSize(size);
      grid->selectCell(-1, -1);
      const Point2I point = grid->toScreenPoint(Point2I(3, 3));
      grid->onMouseDown(mouseEvent(point.x, point.y));
      grid->onMouseEnter(mouseEvent(point.x, point.y));
      grid->onMouseMove(mouseEvent(point.x, point.y));
      // No mouse event may select, hover or report a cell when cells have no size.
      grid->onRightMouseDown(mouseEvent(point.x, point.y));
      EXPECT_EQ(grid->getSelectedCell(), Point2I(-1, -1)) << size.x << " x " << size.y;
      EXPECT_EQ(grid->getMouseOverCell(), Point2I(-1, -1)) << size.x << " x " << size.y;
      EXPECT_STREQ(Con::getVariable("$lstGridRight"), "");
      // A page with rows of no height is one row.
      grid->selectCell(0, 0);
      grid->onKeyDown(keyEvent(KEY_PAGE_DOWN));
      // With 30-px rows a page is 9 rows, so page down from row 0 ends at row 9; with 0-px rows it
      // ends at row 1.
      EXPECT_EQ(grid->getSelectedCell(), Point2I(0, size.y >= 1 ? 9 : 1)) << size.x << " x " << size.y;
   }
}
