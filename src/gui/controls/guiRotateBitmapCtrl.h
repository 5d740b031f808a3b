#ifndef GUI_CONTROLS_GUIROTATEBITMAPCTRL_H
#define GUI_CONTROLS_GUIROTATEBITMAPCTRL_H

// A bitmap control that draws its texture at its own size, turned by an
// angle about a pivot: the centre of the texture-sized rectangle at the
// control's corner plus offset. The texture's centre sits center away from
// the pivot.

#include "gui/controls/guiBitmapCtrl.h"

class GuiRotateBitmapCtrl : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   GuiRotateBitmapCtrl();

   DeclareConsoleClass(GuiRotateBitmapCtrl);
   static void initPersistFields();

   void onRender(Point2I offset, const RectI& updateRect) override;

   F32 mAngle; // degrees
   Point2F mOffset;
   Point2F mCenter;
};

#endif
