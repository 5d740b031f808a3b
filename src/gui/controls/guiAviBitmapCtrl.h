#ifndef GUI_CONTROLS_GUIAVIBITMAPCTRL_H
#define GUI_CONTROLS_GUIAVIBITMAPCTRL_H

// Stands in for a movie: only a "done" flag (true) for scripts that wait on
// one; draws as a plain control.

#include "gui/core/guiControl.h"

class GuiAviBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiAviBitmapCtrl();

   DeclareConsoleClass(GuiAviBitmapCtrl);
   static void initPersistFields();

   bool mDone;
};

#endif
