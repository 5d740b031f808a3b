#ifndef GUI_CONTROLS_GUIPROGRESSCTRL_H
#define GUI_CONTROLS_GUIPROGRESSCTRL_H

// A progress bar over a value in 0..1, bound to "Variable" when one is
// named. With "autoUpdate" it advances by itself on the real clock and
// starts again from empty a little past full (loading screens). A profile
// with a bitmap array of three pieces (left end, middle, right end) skins
// it; otherwise it is a filled rectangle.

#include "gui/core/guiControl.h"

class GuiProgressCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiProgressCtrl();

   DeclareConsoleClass(GuiProgressCtrl);
   static void initPersistFields();

   bool onWake() override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   // The progress as "%g".
   const char* getScriptValue() override;
   // atof of the text brought into 0..1.
   void setScriptValue(const char* value) override;

   // One auto-update step at the current real time (the first step only
   // starts the clock).
   void stepAutoUpdate();
   F32 getProgress() const { return mProgress; }

   bool mAutoUpdate;
   F32 mAutoUpdateAmount; // progress per second

private:
   F32 mProgress;
   U32 mLastUpdate; // real ms; 0 = not started
};

#endif
