#ifndef GUI_CONTROLS_GUIBORDERBUTTONCTRL_H
#define GUI_CONTROLS_GUIBORDERBUTTONCTRL_H

// A button drawn only as outlines in the profile's highlight font colour:
// an inner one while hovered, a double one while pressed or on. No text.

#include "gui/controls/guiButtonBaseCtrl.h"

class GuiBorderButtonCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   DeclareConsoleClass(GuiBorderButtonCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
};

#endif
