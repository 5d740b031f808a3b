/*
 * A grid of equal cells that maps mouse points to cells, keeps a selected cell and a hovered cell,
 * and draws headers and cells clipped to the update rectangle. Every selection, from a click, a
 * key or a direct call, goes through selectCell. selectCell scrolls the cell into view inside a
 * scroll-control parent, then calls onCellSelected, which runs the script onSelect callback and
 * then the console command. onRender calls the three render hooks, which here draw placeholder
 * colours. The font is held only while the control is awake.
 */
#include "gui/controls/guiArrayCtrl.h"

#include "console/console.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/keyCodes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <algorithm>

ImplementConsoleClass(GuiArrayCtrl);
ConsoleClassDoc(GuiArrayCtrl,
                "The base of controls that show a grid of equally sized cells with optional row and column "
                "headers, such as text lists. It keeps the selected cell and the cell under the mouse and "
                "scrolls the selection into view inside a scroll control.");

namespace
{
// Null and "" both count as empty, so an unset command is skipped.
bool isEmpty(const char* text)
{
   return !text || !text[0];
}
} // namespace

// By default the grid is 5 columns by 30 rows of 80x30 cells, with no headers; (-1,-1) means no
// cell.
GuiArrayCtrl::GuiArrayCtrl()
    : mHeaderDim(0, 0), mSize(5, 30), mCellSize(80, 30), mSelectedCell(-1, -1), mMouseOverCell(-1, -1)
{
   mActive = true;
}

bool GuiArrayCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // With no profile the font is left as an empty resource.
   mFont = mProfile ? mProfile->mFont : Resource<GFont>();
   return true;
}

void GuiArrayCtrl::onSleep()
{
   Parent::onSleep();
   mFont = Resource<GFont>();
}

void GuiArrayCtrl::setSize(Point2I size)
{
   mSize = size;
   // The extent is the cell count times the cell size plus the headers; the defaults give 5*80 by
   // 30*30, which is 400x900.
   resize(mBounds.point, Point2I(size.x * mCellSize.x + mHeaderDim.x, size.y * mCellSize.y + mHeaderDim.y));
}

RectI GuiArrayCtrl::cellRect(Point2I cell) const
{
   // The rectangle is in local coordinates and starts after the header row and column.
   return RectI(cell.x * mCellSize.x + mHeaderDim.x, cell.y * mCellSize.y + mHeaderDim.y, mCellSize.x,
                mCellSize.y);
}

bool GuiArrayCtrl::cellAt(const Point2I& screenPoint, Point2I& cell)
{
   cell.set(-1, -1);
   // A grid squeezed to no cell size (a list in a window of no width) has
   // no cell under any point.
   if (mCellSize.x <= 0 || mCellSize.y <= 0) return false;
   const Point2I p = toLocalPoint(screenPoint);
   const S32 dy = p.y - mHeaderDim.y;
   const S32 dx = p.x - mHeaderDim.x;
   // A negative offset maps to -1, because integer division would truncate it toward zero; for
   // example, dy = -10 with 30-pixel cells would give row 0, a point above the grid.
   cell.y = dy < 0 ? -1 : dy / mCellSize.y;
   cell.x = dx < 0 ? -1 : dx / mCellSize.x;
   // When this returns false, cell may still hold indices past the right or bottom edge.
   return cell.x >= 0 && cell.x < mSize.x && cell.y >= 0 && cell.y < mSize.y;
}

void GuiArrayCtrl::scrollCellVisible(Point2I cell)
{
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   // Only a direct GuiScrollCtrl parent scrolls, and a cell of -1 (nothing selected) is ignored.
   if (!scroll || cell.x < 0 || cell.y < 0) return;
   scroll->scrollRectVisible(RectI(cell.x * mCellSize.x, cell.y * mCellSize.y, mCellSize.x, mCellSize.y));
}

bool GuiArrayCtrl::selectCell(S32 column, S32 row)
{
   // An out-of-range cell clears the selection without a callback or a redraw.
   if (column < 0 || column >= mSize.x || row < 0 || row >= mSize.y)
   {
      mSelectedCell.set(-1, -1);
      return false;
   }
   mSelectedCell.set(column, row);
   scrollCellVisible(mSelectedCell);
   // onSelect may delete the list or its dialog.
   GuiChainHold hold(this);
   onCellSelected(mSelectedCell);
   // If the callbacks deleted this control, the method returns before it touches the control
   // again.
   if (hold.isGone()) return true;
   requestRedraw();
   return true;
}

void GuiArrayCtrl::onCellSelected(Point2I cell)
{
   char column[32], row[32];
   // The indices are formatted with %g of a double, so the script receives plain integers such as
   // "3".
   dSprintf(column, sizeof(column), "%g", F64(cell.x));
   dSprintf(row, sizeof(row), "%g", F64(cell.y));
   Con::executef(this, 3, "onSelect", column, row);
   // onSelect may have removed the control, and then the command is not run.
   if (isRemoved()) return;
   if (!isEmpty(mConsoleCommand)) Con::evaluate(mConsoleCommand);
}

// ---------------------------------------------------------------------------
// Mouse and keys

void GuiArrayCtrl::onMouseDown(const GuiEvent& event)
{
   if (!takesInput()) return;
   Point2I cell;
   if (!cellAt(event.mousePoint, cell)) return;
   // The control takes the focus only when the click lands on a cell.
   setFirstResponder();
   // The earlier selection is kept so that the double-click command runs only when the second
   // click hits the cell that was already selected.
   const Point2I previous = mSelectedCell;
   selectCell(cell.x, cell.y);
   // The selection callbacks may have removed the control.
   if (isRemoved()) return;
   if (event.mouseClickCount >= 2 && mSelectedCell == previous && !isEmpty(mAltConsoleCommand))
      Con::evaluate(mAltConsoleCommand);
}

void GuiArrayCtrl::onMouseEnter(const GuiEvent& event)
{
   Point2I cell;
   if (!cellAt(event.mousePoint, cell)) return;
   mMouseOverCell = cell;
   redrawRect(cellRect(cell));
}

void GuiArrayCtrl::onMouseLeave(const GuiEvent&)
{
   if (mMouseOverCell.x != -1) redrawRect(cellRect(mMouseOverCell));
   mMouseOverCell.set(-1, -1);
}

void GuiArrayCtrl::onMouseMove(const GuiEvent& event)
{
   Point2I cell;
   const bool inside = cellAt(event.mousePoint, cell);
   // cellAt can leave indices set outside the grid, so they are reset here and every outside point
   // compares equal to "no hover".
   if (!inside) cell.set(-1, -1);
   if (cell == mMouseOverCell) return;
   if (mMouseOverCell.x != -1) redrawRect(cellRect(mMouseOverCell));
   mMouseOverCell = cell;
   if (inside) redrawRect(cellRect(cell));
}

void GuiArrayCtrl::onMouseDragged(const GuiEvent& event)
{
   // Dragging moves only the hover highlight, never the selection.
   onMouseMove(event);
}

void GuiArrayCtrl::onRightMouseDown(const GuiEvent& event)
{
   if (!takesInput()) return;
   Point2I cell;
   if (!cellAt(event.mousePoint, cell)) return;
   char column[16], row[16], point[32];
   dSprintf(column, sizeof(column), "%d", cell.x);
   dSprintf(row, sizeof(row), "%d", cell.y);
   dSprintf(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   Con::executef(this, 4, "onRightMouseDown", column, row, point);
}

bool GuiArrayCtrl::onKeyDown(const GuiEvent& event)
{
   // Returning true swallows the key while the control takes no input.
   if (!takesInput()) return true;
   S32 page = 1;
   // A page is the number of rows that fit in the parent's height, less one, and at least 1; a
   // parent 300 high with 30-pixel rows gives 9.
   if (GuiControl* parent = getParent())
      if (mCellSize.y >= 1) page = std::max(1, parent->getExtent().y / mCellSize.y - 1);

   Point2I move(0, 0);
   switch (event.keyCode)
   {
   case KEY_PAGE_DOWN:
      move.set(0, page);
      break;
   case KEY_PAGE_UP:
      move.set(0, -page);
      break;
   case KEY_END:
      // End and Home select in the first column.
      selectCell(0, mSize.y - 1);
      return true;
   case KEY_HOME:
      selectCell(0, 0);
      return true;
   case KEY_LEFT:
      move.set(-1, 0);
      break;
   case KEY_UP:
      move.set(0, -1);
      break;
   case KEY_RIGHT:
      move.set(1, 0);
      break;
   case KEY_DOWN:
      move.set(0, 1);
      break;
   default:
      return Parent::onKeyDown(event);
   }
   // On an empty grid the movement keys are consumed and nothing is selected.
   if (mSize.x < 1 || mSize.y < 1) return true;
   // The move is clamped to the grid, so row 2 with Page Up of 9 goes to row 0; with nothing
   // selected, any movement key selects (0,0).
   if (mSelectedCell.x != -1 && mSelectedCell.y != -1)
      selectCell(std::min(std::max(mSelectedCell.x + move.x, 0), mSize.x - 1),
                 std::min(std::max(mSelectedCell.y + move.y, 0), mSize.y - 1));
   else
      selectCell(0, 0);
   return true;
}

// ---------------------------------------------------------------------------
// Drawing

void GuiArrayCtrl::onRenderColumnHeaders(Point2I offset, Point2I parentOffset, Point2I headerDim)
{
   if (mProfile && mProfile->mBorder)
      dglDrawRectFill(
          RectI(offset.x + headerDim.x, parentOffset.y, mBounds.extent.x - headerDim.x, headerDim.y),
          mProfile->mBorderColor);
}

void GuiArrayCtrl::onRenderRowHeader(Point2I offset, Point2I parentOffset, Point2I headerDim, Point2I cell)
{
   const ColorI color = (cell.x % 2) ? ColorI(255, 0, 0, 255) : ColorI(0, 255, 0, 255);
   dglDrawRectFill(RectI(parentOffset.x, offset.y, headerDim.x, mCellSize.y), color);
}

void GuiArrayCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   // The colours are placeholders chosen by cell parity; a selected cell is red and a hovered cell
   // is blue.
   ColorI color(U8((cell.x % 2) ? 255 : 0), U8((cell.y % 2) ? 255 : 0), U8(((cell.x + cell.y) % 2) ? 255 : 0),
                255);
   if (selected)
      color.set(255, 0, 0, 255);
   else if (mouseOver)
      color.set(0, 0, 255, 255);
   dglDrawRectFill(RectI(offset, mCellSize), color);
}

void GuiArrayCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   GuiControl* parent = getParent();
   // The header positions are measured from the parent's screen origin, so without a parent
   // nothing is drawn.
   if (!parent) return;

   RectI clip = updateRect;
   const Point2I parentOffset = parent->toScreenPoint(Point2I(0, 0));

   if (mHeaderDim.y > 0)
   {
      RectI headerRect(parentOffset.x + mHeaderDim.x, parentOffset.y, updateRect.extent.x, mHeaderDim.y);
      if (headerRect.intersect(clip))
      {
         dglSetClipRect(headerRect);
         onRenderColumnHeaders(offset, parentOffset, mHeaderDim);
         // The clip for the rows below starts at the last pixel row of the column header.
         clip.point.y = headerRect.point.y + headerRect.extent.y - 1;
      }
      offset.y += mHeaderDim.y;
   }
   // Row headers clip to the update rectangle; cells to the part right of
   // the header column (clipping headers there too would hide them).
   const RectI headerClip = clip;
   if (mHeaderDim.x > 0)
   {
      const S32 left = std::max(clip.point.x, parentOffset.x + mHeaderDim.x);
      // The clip's width shrinks by as much as its left edge moved, so its right edge stays in
      // place.
      clip.extent.x -= left - clip.point.x;
      clip.point.x = left;
      offset.x += mHeaderDim.x;
   }
   // A cell size of zero would divide by zero below.
   if (mCellSize.x <= 0 || mCellSize.y <= 0) return;

   // Start at the first row that reaches the update rectangle, so a long
   // list costs only its visible rows.
   const S32 updateBottom = updateRect.point.y + updateRect.extent.y;
   const S32 updateRight = updateRect.point.x + updateRect.extent.x;
   S32 firstRow = 0;
   // With an update top of 500, offset.y of 20 and 30-pixel rows, firstRow is 16; the loop starts
   // one row earlier, and the continue skips rows that end above the update rectangle.
   if (updateRect.point.y > offset.y) firstRow = (updateRect.point.y - offset.y) / mCellSize.y;
   for (S32 j = std::max(firstRow - 1, 0); j < mSize.y; j++)
   {
      const S32 y = offset.y + j * mCellSize.y;
      if (y + mCellSize.y < updateRect.point.y) continue;
      if (y >= updateBottom) break;

      if (mHeaderDim.x > 0)
      {
         RectI rowRect(parentOffset.x, y, mHeaderDim.x, mCellSize.y);
         if (rowRect.intersect(headerClip))
         {
            dglSetClipRect(rowRect);
            onRenderRowHeader(Point2I(0, y), Point2I(parentOffset.x, y), mHeaderDim, Point2I(0, j));
         }
      }
      for (S32 i = 0; i < mSize.x; i++)
      {
         const S32 x = offset.x + i * mCellSize.x;
         if (x + mCellSize.x < updateRect.point.x) continue;
         // Columns are in order, so the loop stops at the first one past the right edge.
         if (x >= updateRight) break;
         RectI cellRect(x, y, mCellSize.x, mCellSize.y);
         // Cells outside the trimmed clip, such as those under the header column, are skipped.
         if (!cellRect.intersect(clip)) continue;
         dglSetClipRect(cellRect);
         const Point2I cell(i, j);
         onRenderCell(Point2I(x, y), cell, mSelectedCell == cell, mMouseOverCell == cell);
      }
   }
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    GuiArrayCtrl, onSelect, "%this, %column, %row", "the control",
    "Each time a cell is selected (a click, the arrow keys or setSelectedCell), before the command runs; "
    "the cell already selected counts too (a click on it again, an arrow key at the list's end).");
ConsoleCallbackDoc(GuiArrayCtrl, onRightMouseDown, "%this, %column, %row, %point", "the control",
                   "When a cell is right-clicked; %point is the mouse position on the canvas, \"x y\".");
