#include "gui/containers/guiCtrlArrayCtrl.h"

#include "console/consoleTypes.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiControlArrayControl);
ConsoleClassDoc(
    GuiControlArrayControl,
    "Lays its children out in a grid, row by row, with a fixed number of columns of given widths and rows of "
    "one height. It lays them out only when it is resized (or edited in the inspector), not when a child is "
    "added; its own size does not change.");

GuiControlArrayControl::GuiControlArrayControl() : mCols(0), mRowSize(30), mRowSpacing(2), mColSpacing(0) {}

void GuiControlArrayControl::initPersistFields()
{
   addField("colCount", TypeS32, Offset(mCols, GuiControlArrayControl), 1, nullptr,
            "Number of columns; 0 lays nothing out.");
   addField("colSizes", TypeS32Vector, Offset(mColumnSizes, GuiControlArrayControl), 1, nullptr,
            "Width in pixels of each column, such as 100 -1; -1 takes the rest of the width and the columns "
            "after it are 0 wide at the right edge. A column without an entry is 0 wide.");
   addField("rowSize", TypeS32, Offset(mRowSize, GuiControlArrayControl), 1, nullptr,
            "Height in pixels of every row.");
   addField("rowSpacing", TypeS32, Offset(mRowSpacing, GuiControlArrayControl), 1, nullptr,
            "Gap in pixels between rows.");
   addField("colSpacing", TypeS32, Offset(mColSpacing, GuiControlArrayControl), 1, nullptr,
            "Gap in pixels between columns.");
}

void GuiControlArrayControl::inspectPostApply()
{
   resize(mBounds.point, mBounds.extent);
   // The control was put to sleep before the change: wake it again so it
   // gets back its use of the profile.
   Parent::inspectPostApply();
}

bool GuiControlArrayControl::onWake()
{
   return Parent::onWake();
}

void GuiControlArrayControl::onSleep()
{
   Parent::onSleep();
}

void GuiControlArrayControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   if (mCols <= 0 || empty()) return;

   // A column without a "colSizes" entry is 0 wide; a -1 column takes the
   // rest of the width, and the columns after it sit at the right edge, 0
   // wide. Only the columns the children reach are computed: the count may
   // be far larger than the children.
   const S32 width = mBounds.extent.x;
   const S32 used = getMin(mCols, S32(size()));
   Vector<S32> offsets;
   Vector<S32> widths;
   offsets.reserve(U32(used));
   widths.reserve(U32(used));
   S32 running = 0;
   bool filled = false;
   for (S32 i = 0; i < used; i++)
   {
      if (filled)
      {
         offsets.push_back(width);
         widths.push_back(0);
         continue;
      }
      S32 columnWidth = U32(i) < mColumnSizes.size() ? mColumnSizes[i] : 0;
      offsets.push_back(running);
      if (columnWidth == -1)
      {
         columnWidth = width - running;
         filled = true;
      }
      widths.push_back(columnWidth);
      running += columnWidth + mColSpacing;
   }

   // Cells count every member; only GUI controls are moved.
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = dynamic_cast<GuiControl*>(at(i));
      if (!child) continue;
      const S32 row = S32(i) / mCols;
      const S32 column = S32(i) % mCols;
      child->resize(Point2I(offsets[column], row * (mRowSize + mRowSpacing)),
                    Point2I(widths[column], mRowSize));
   }
}
