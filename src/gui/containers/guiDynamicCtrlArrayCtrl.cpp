/*
 * Places visible GuiControl children on a grid of equal cells that wraps to the control's width,
 * then sets the control's height to the rows used. Adding a child, resizing the control or a
 * child, applying inspector edits and the script method refresh all end in updateChildControls.
 * That method works out the column count again and walks the members in order. Hidden children and
 * members that are not controls take no cell.
 */
#include "gui/containers/guiDynamicCtrlArrayCtrl.h"

#include "console/consoleTypes.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiDynamicCtrlArrayControl);
ConsoleClassDoc(
    GuiDynamicCtrlArrayControl,
    "Lays its visible children out in cells of one size, as many columns as its width holds, and takes the "
    "height of the rows used; hidden children leave no gap. Suits lists of icons or buttons that grow.");

GuiDynamicCtrlArrayControl::GuiDynamicCtrlArrayControl()
    : mCols(0), mColSize(64), mRowSize(64), mRowSpacing(0), mColSpacing(0), mLaying(false)
{
}

void GuiDynamicCtrlArrayControl::initPersistFields()
{
   addField("colCount", TypeS32, Offset(mCols, GuiDynamicCtrlArrayControl), 1, nullptr,
            "Columns of the last layout, worked out from the width and colSize; setting it has no lasting "
            "effect.");
   addField("colSize", TypeS32, Offset(mColSize, GuiDynamicCtrlArrayControl), 1, nullptr,
            "Width in pixels of every cell.");
   addField("rowSize", TypeS32, Offset(mRowSize, GuiDynamicCtrlArrayControl), 1, nullptr,
            "Height in pixels of every cell.");
   addField("rowSpacing", TypeS32, Offset(mRowSpacing, GuiDynamicCtrlArrayControl), 1, nullptr,
            "Gap in pixels between rows.");
   addField("colSpacing", TypeS32, Offset(mColSpacing, GuiDynamicCtrlArrayControl), 1, nullptr,
            "Gap in pixels between columns. The column count is the width divided by colSize alone, so with a "
            "gap the last column can stick out past the right edge.");
}

void GuiDynamicCtrlArrayControl::inspectPostApply()
{
   resize(mBounds.point, mBounds.extent);
   Parent::inspectPostApply();
}

void GuiDynamicCtrlArrayControl::addObject(SimObject* object)
{
   // The child's onWake may delete this control.
   GuiChainHold hold(this);
   Parent::addObject(object);
   // Lays out only if this control still exists after the add.
   if (!hold.isGone()) updateChildControls();
}

void GuiDynamicCtrlArrayControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   // With no members nothing is laid out and the parent is not told.
   if (empty()) return;
   if (GuiControl* parent = getParent()) parent->childResized(this);
   requestRedraw();
   updateChildControls();
}

void GuiDynamicCtrlArrayControl::childResized(GuiControl*)
{
   updateChildControls();
}

void GuiDynamicCtrlArrayControl::updateChildControls()
{
   // Placing a child or setting the height asks for another layout.
   if (mLaying) return;
   mLaying = true;

   // A cell width of 0 or less gives one column.
   mCols = mColSize > 0 ? mBounds.extent.x / mColSize : 1;
   // A width narrower than one cell, such as 50 with colSize 64, divides to 0 and is raised to one
   // column.
   if (mCols < 1) mCols = 1;

   S32 placed = 0;
   S32 lastRow = 0;
   for (SimObject* member : *this)
   {
      GuiControl* child = dynamic_cast<GuiControl*>(member);
      if (!child || !child->isVisible()) continue;
      // Cells fill left to right: with 3 columns the fifth visible child (placed 4) goes to row 1,
      // column 1, at x = colSize + colSpacing.
      const S32 row = placed / mCols;
      child->resize(Point2I((placed % mCols) * (mColSize + mColSpacing), row * (mRowSize + mRowSpacing)),
                    Point2I(mColSize, mRowSize));
      lastRow = row;
      placed++;
   }
   // The height covers rows 0 to lastRow, each with its spacing; with no visible children lastRow
   // stays 0, so the height is still one row.
   setHeight((mRowSpacing + mRowSize) * (lastRow + 1));
   mLaying = false;
}

ConsoleMethod(GuiDynamicCtrlArrayControl, refresh, void, 2, 2, "Forces the child controls to recalculate")
{
   object->updateChildControls();
}
