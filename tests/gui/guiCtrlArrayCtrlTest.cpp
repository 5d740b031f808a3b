// The two grid containers: fixed columns with their own widths, and cells
// of one size that fill as many columns as fit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiTestFixture.h"

#include "gui/containers/guiCtrlArrayCtrl.h"
#include "gui/containers/guiDynamicCtrlArrayCtrl.h"

namespace
{
class ControlArrayTest : public GuiTest
{
protected:
   // Children that accept any size, so a 0-wide cell shows as 0.
   static void addChildren(GuiControl* parent, S32 count)
   {
      for (S32 i = 0; i < count; i++)
         makeControl(0, 0, 10, 10, parent)->mMinExtent.set(0, 0);
   }
   // Registered from code, so script may set its declared fields.
   template <class T> static T* makeArray(S32 width, const char* name)
   {
      T* array = makeControl<T>(0, 0, width, 100, nullptr, name);
      array->setModStaticFields(true);
      return array;
   }
   static GuiControl* child(GuiControl* parent, U32 i) { return static_cast<GuiControl*>(parent->at(i)); }
};
} // namespace

TEST_F(ControlArrayTest, FixedColumnsTakeTheirListedWidths)
{
   struct Case
   {
      const char* name;
      S32 colCount;
      const char* colSizes;
      S32 colSpacing;
      std::vector<Point2I> columns; // x and width of each column
   };
   const Case cases[] = {
       {"-1 takes the rest", 2, "100 -1", 4, {{0, 100}, {104, 196}}},
       {"missing widths are 0", 3, "100", 0, {{0, 100}, {100, 0}, {100, 0}}},
       {"missing widths after spacing", 3, "50", 10, {{0, 50}, {60, 0}, {70, 0}}},
       {"columns after -1 sit at the right edge", 3, "-1 50 60", 4, {{0, 300}, {300, 0}, {300, 0}}},
       {"-1 in the middle", 3, "100 -1 40", 4, {{0, 100}, {104, 196}, {300, 0}}},
   };
   for (const Case& c : cases)
   {
      GuiControlArrayControl* array = makeArray<GuiControlArrayControl>(300, "Grid");
      eval((std::string("Grid.colCount = ") + std::to_string(c.colCount) + "; Grid.colSizes = \"" +
            c.colSizes + "\"; Grid.colSpacing = " + std::to_string(c.colSpacing) + ";")
               .c_str());
      addChildren(array, c.colCount);
      array->resize(Point2I(0, 0), Point2I(300, 100));
      for (U32 i = 0; i < c.columns.size(); i++)
      {
         EXPECT_EQ(child(array, i)->getPosition(), Point2I(c.columns[i].x, 0)) << c.name << " column " << i;
         EXPECT_EQ(child(array, i)->getExtent(), Point2I(c.columns[i].y, 30)) << c.name << " column " << i;
      }
      array->deleteObject();
   }
}

TEST_F(ControlArrayTest, FixedRowsAndWhenTheGridLaysOut)
{
   GuiControlProfile* profile = makeProfile();
   ASSERT_NE(profile, nullptr);
   GuiControlArrayControl* array = makeArray<GuiControlArrayControl>(300, "Grid");
   eval("Grid.colCount = 2; Grid.colSizes = \"100 -1\"; Grid.colSpacing = 4;");
   addChildren(array, 5);
   // Adding and waking do not lay out; resizing does.
   array->awaken();
   EXPECT_EQ(child(array, 4)->getPosition(), Point2I(0, 0));
   array->resize(Point2I(0, 0), Point2I(300, 100));
   EXPECT_EQ(child(array, 4)->getPosition(), Point2I(0, 64));
   EXPECT_EQ(child(array, 3)->getPosition(), Point2I(104, 32));
   // Its own size stays.
   EXPECT_EQ(array->getExtent(), Point2I(300, 100));

   // An inspector change lays out with the new fields, and the control
   // wakes again: it holds its use of the profile as before.
   const S32 uses = profile->getRefCount();
   eval("Grid.rowSize = 10; Grid.rowSpacing = 0;");
   array->inspectPreApply();
   array->inspectPostApply();
   EXPECT_EQ(profile->getRefCount(), uses);
   EXPECT_EQ(child(array, 4)->getPosition(), Point2I(0, 20));
   EXPECT_EQ(child(array, 4)->getExtent(), Point2I(100, 10));

   // A column count far beyond the children costs only the children: five
   // children fill the first row, the columns after them are never built.
   eval("Grid.colCount = 2000000000; Grid.colSizes = \"100 -1\"; Grid.rowSize = 30;");
   array->resize(Point2I(0, 0), Point2I(300, 100));
   EXPECT_EQ(child(array, 0)->getPosition(), Point2I(0, 0));
   EXPECT_EQ(child(array, 1)->getPosition(), Point2I(104, 0));
   EXPECT_EQ(child(array, 1)->getExtent(), Point2I(196, 30));
   EXPECT_EQ(child(array, 4)->getPosition(), Point2I(300, 0));
   EXPECT_EQ(child(array, 4)->getExtent(), Point2I(0, 30));

   // No columns: nothing moves.
   child(array, 4)->mBounds.point.set(7, 7);
   eval("Grid.colCount = 0;");
   array->resize(Point2I(0, 0), Point2I(300, 100));
   EXPECT_EQ(child(array, 4)->getPosition(), Point2I(7, 7));
}

TEST_F(ControlArrayTest, DynamicCellsFillTheColumnsThatFit)
{
   struct Case
   {
      const char* name;
      S32 width, colSize, rowSize, colSpacing, rowSpacing, children;
      S32 columns;
      Point2I fifth; // position of the fifth child
      S32 height;
   };
   const Case cases[] = {
       {"two columns of 64 in 150", 150, 64, 64, 0, 0, 5, 2, Point2I(0, 128), 192},
       {"spacing moves the cells", 150, 64, 20, 3, 2, 5, 2, Point2I(0, 44), 66},
       {"wider than a cell: one column", 50, 64, 10, 0, 0, 5, 1, Point2I(0, 40), 50},
       {"cell width 0: one column", 150, 0, 10, 0, 0, 5, 1, Point2I(0, 40), 50},
       {"negative cell width: one column", 150, -8, 10, 0, 0, 5, 1, Point2I(0, 40), 50},
       {"empty: one row", 150, 64, 30, 0, 4, 0, 2, Point2I(0, 0), 34},
   };
   for (const Case& c : cases)
   {
      GuiDynamicCtrlArrayControl* array = makeControl<GuiDynamicCtrlArrayControl>(0, 0, c.width, 10);
      array->mMinExtent.set(0, 0);
      array->mColSize = c.colSize;
      array->mRowSize = c.rowSize;
      array->mColSpacing = c.colSpacing;
      array->mRowSpacing = c.rowSpacing;
      addChildren(array, c.children);
      array->updateChildControls();
      EXPECT_EQ(array->mCols, c.columns) << c.name;
      if (c.children >= 5)
      {
         EXPECT_EQ(child(array, 4)->getPosition(), c.fifth) << c.name;
      }
      EXPECT_EQ(array->getExtent(), Point2I(c.width, c.height)) << c.name;
      array->deleteObject();
   }
}

TEST_F(ControlArrayTest, DynamicHiddenChildrenLeaveNoGap)
{
   GuiDynamicCtrlArrayControl* array = makeArray<GuiDynamicCtrlArrayControl>(150, "Cells");
   addChildren(array, 5);
   // Each add laid out already.
   EXPECT_EQ(child(array, 4)->getPosition(), Point2I(0, 128));
   EXPECT_EQ(array->getExtent().y, 192);

   // Hiding tells the array, which closes the gap.
   child(array, 1)->setVisible(false);
   EXPECT_EQ(child(array, 2)->getPosition(), Point2I(64, 0));
   EXPECT_EQ(child(array, 4)->getPosition(), Point2I(64, 64));
   EXPECT_EQ(array->getExtent().y, 128);

   // Script asks for a layout after changing the cell size.
   eval("Cells.colSize = 50; Cells.refresh();");
   EXPECT_EQ(array->mCols, 3);
   EXPECT_EQ(child(array, 4)->getPosition(), Point2I(0, 64));
   EXPECT_EQ(child(array, 4)->getExtent(), Point2I(50, 64));

   // A resize lays out at the new width.
   array->resize(Point2I(0, 0), Point2I(200, 10));
   EXPECT_EQ(array->mCols, 4);
   EXPECT_EQ(array->getExtent(), Point2I(200, 64));
}
