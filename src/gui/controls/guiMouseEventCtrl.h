#ifndef GUI_CONTROLS_GUIMOUSEEVENTCTRL_H
#define GUI_CONTROLS_GUIMOUSEEVENTCTRL_H

// A transparent area that reports every mouse event to scripts with the
// modifier bits, the screen point and the click count. With "lockMouse" a
// press keeps the mouse until the release. Registering it publishes the
// "$EventModifier::" constants.

#include "gui/core/guiControl.h"

class GuiMouseEventCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiMouseEventCtrl();

   DeclareConsoleClass(GuiMouseEventCtrl);
   static void initPersistFields();

   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   void onRightMouseDragged(const GuiEvent& event) override;

   bool mLockMouse;

private:
   void report(const char* callback, const GuiEvent& event);
};

#endif
