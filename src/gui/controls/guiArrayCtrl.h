#ifndef GUI_CONTROLS_GUIARRAYCTRL_H
#define GUI_CONTROLS_GUIARRAYCTRL_H

// Base of controls that show a grid of equally sized cells with optional
// column and row headers. Owns the geometry, the selected cell and the cell
// under the mouse; draws only the cells inside the update rectangle through
// per-cell hooks and keeps the selection visible in a parent scroll control.

#include "dgl/gFont.h"
#include "gui/core/guiControl.h"

class GuiArrayCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiArrayCtrl();

   DeclareConsoleClass(GuiArrayCtrl);

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   // Script "onSelect" (column, row), then Command.
   virtual void onCellSelected(Point2I cell);
   // Grid size in cells; the extent covers every cell plus the headers.
   virtual void setSize(Point2I size);
   virtual void onRenderColumnHeaders(Point2I offset, Point2I parentOffset, Point2I headerDim);
   virtual void onRenderRowHeader(Point2I offset, Point2I parentOffset, Point2I headerDim, Point2I cell);
   virtual void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver);

   // False (and no selection) when the cell is outside the grid.
   bool selectCell(S32 column, S32 row);
   void setSelectedCell(Point2I cell) { selectCell(cell.x, cell.y); }
   Point2I getSelectedCell() const { return mSelectedCell; }
   Point2I getMouseOverCell() const { return mMouseOverCell; }
   Point2I getSize() const { return mSize; }
   Point2I getHeaderDim() const { return mHeaderDim; }
   void setHeaderDim(Point2I dim) { mHeaderDim = dim; }
   Point2I getGridCellSize() const { return mCellSize; }
   void setGridCellSize(Point2I size) { mCellSize = size; }
   void scrollCellVisible(Point2I cell);

protected:
   // The cell under a screen point; false when it is outside the grid.
   bool cellAt(const Point2I& screenPoint, Point2I& cell);
   RectI cellRect(Point2I cell) const;
   bool takesInput() const { return mActive && mAwake && mVisible; }

   Point2I mHeaderDim;
   Point2I mSize;
   Point2I mCellSize;
   Point2I mSelectedCell;
   Point2I mMouseOverCell;
   Resource<GFont> mFont;
};

#endif
