#ifndef GUI_CONTROLS_GUIINPUTCTRL_H
#define GUI_CONTROLS_GUIINPUTCTRL_H

// An invisible catcher for key-binding screens: while awake it holds the
// mouse lock and the keyboard focus and reports raw input to the script
// callback "onInputEvent" (device, action text, value).

#include "gui/core/guiControl.h"

class GuiInputCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   DeclareConsoleClass(GuiInputCtrl);

   bool onWake() override;
   void onSleep() override;
   // True when the event was reported.
   bool onInputEvent(const InputEvent& event) override;
};

#endif
