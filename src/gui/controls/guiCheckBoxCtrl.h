#ifndef GUI_CONTROLS_GUICHECKBOXCTRL_H
#define GUI_CONTROLS_GUICHECKBOXCTRL_H

// A toggle drawn as a box from the profile's bitmap array (off, on,
// off-pressed-or-inactive, on-pressed-or-inactive) followed by its text.

#include "gui/controls/guiButtonBaseCtrl.h"

class GuiCheckBoxCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   GuiCheckBoxCtrl();

   DeclareConsoleClass(GuiCheckBoxCtrl);

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Switches to the profile and cuts its bitmap array.
   void setCheckBoxProfile(GuiControlProfile* profile);

   // Pixels between the control's left edge and the box (the inspector's
   // check-box field uses 4).
   S32 mBoxOffset;
   void setBoxOffset(S32 offset) { mBoxOffset = offset; }
   S32 getBoxOffset() const { return mBoxOffset; }
};

#endif
