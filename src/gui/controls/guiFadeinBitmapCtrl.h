#ifndef GUI_CONTROLS_GUIFADEINBITMAPCTRL_H
#define GUI_CONTROLS_GUIFADEINBITMAPCTRL_H

// A splash picture: the bitmap comes out of black, stays, and goes back to
// black on the real clock from the moment it wakes, then sets "done".
// Mouse presses and keys call the script method "click".

#include "gui/controls/guiBitmapCtrl.h"

class GuiFadeinBitmapCtrl : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   GuiFadeinBitmapCtrl();

   DeclareConsoleClass(GuiFadeinBitmapCtrl);
   static void initPersistFields();

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   // Alpha of the black overlay at the current real time (0 shows the
   // picture, 255 hides it); sets "done" once the sequence is over.
   U8 updateFade();

   S32 mFadeinTime;  // ms
   S32 mWaitTime;    // ms
   S32 mFadeoutTime; // ms
   bool mDone;

private:
   U32 mWakeTime; // real ms
};

#endif
