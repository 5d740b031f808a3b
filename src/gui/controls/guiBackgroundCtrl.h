#ifndef GUI_CONTROLS_GUIBACKGROUNDCTRL_H
#define GUI_CONTROLS_GUIBACKGROUNDCTRL_H

// An invisible parent: draws its children and nothing of its own.

#include "gui/core/guiControl.h"

class GuiBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   DeclareConsoleClass(GuiBackgroundCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
};

#endif
