#ifndef GUI_CONTROLS_GUIBITMAPBUTTONTEXTCTRL_H
#define GUI_CONTROLS_GUIBITMAPBUTTONTEXTCTRL_H

// A bitmap button whose state bitmap is stretched over the control with the
// caption and the child controls drawn on top.

#include "gui/controls/guiBitmapButtonCtrl.h"

class GuiBitmapButtonTextCtrl : public GuiBitmapButtonCtrl
{
   typedef GuiBitmapButtonCtrl Parent;

public:
   DeclareConsoleClass(GuiBitmapButtonTextCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
};

#endif
