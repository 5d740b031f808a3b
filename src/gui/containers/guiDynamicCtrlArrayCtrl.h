#ifndef GUI_CONTAINERS_GUIDYNAMICCTRLARRAYCTRL_H
#define GUI_CONTAINERS_GUIDYNAMICCTRLARRAYCTRL_H

// Lays its visible children out in cells of one size ("colSize" x
// "rowSize"), as many columns as its width holds, and takes the height of
// the rows used. Hidden children leave no gap.

#include "gui/core/guiControl.h"

class GuiDynamicCtrlArrayControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiDynamicCtrlArrayControl();

   DeclareConsoleClass(GuiDynamicCtrlArrayControl);
   static void initPersistFields();

   void inspectPostApply() override;
   void addObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void childResized(GuiControl* child) override;

   // Lays out now; a request made while one runs is dropped.
   void updateChildControls();

   S32 mCols; // written by every layout
   S32 mColSize;
   S32 mRowSize;
   S32 mRowSpacing;
   S32 mColSpacing;

private:
   bool mLaying;
};

#endif
