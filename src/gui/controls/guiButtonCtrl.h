#ifndef GUI_CONTROLS_GUIBUTTONCTRL_H
#define GUI_CONTROLS_GUIBUTTONCTRL_H

// A text button drawn with the profile's filled border: highlighted while
// hovered, pressed or on.

#include "gui/controls/guiButtonBaseCtrl.h"

class GuiButtonCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   GuiButtonCtrl();

   DeclareConsoleClass(GuiButtonCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
};

#endif
