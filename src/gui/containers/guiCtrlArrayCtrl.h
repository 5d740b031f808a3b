#ifndef GUI_CONTAINERS_GUICTRLARRAYCTRL_H
#define GUI_CONTAINERS_GUICTRLARRAYCTRL_H

// Lays its children out in a grid of "colCount" columns, row by row, each
// column as wide as its entry of "colSizes" (-1: the rest of the width) and
// every row "rowSize" high. Lays out whenever it is resized; its own size
// does not change.

#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiControlArrayControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiControlArrayControl();

   DeclareConsoleClass(GuiControlArrayControl);
   static void initPersistFields();

   // Resizes to the current bounds, which lays out again, then wakes again.
   void inspectPostApply() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   bool onWake() override;
   void onSleep() override;

   S32 mCols;
   Vector<S32> mColumnSizes;
   S32 mRowSize;
   S32 mRowSpacing;
   S32 mColSpacing;
};

#endif
