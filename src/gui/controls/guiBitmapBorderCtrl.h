#ifndef GUI_CONTROLS_GUIBITMAPBORDERCTRL_H
#define GUI_CONTROLS_GUIBITMAPBORDERCTRL_H

// Frames its children with eight pieces of the profile's bitmap array:
// 0 top-left, 1 top-right, 2 top edge, 3 left edge, 4 right edge,
// 5 bottom-left, 6 bottom edge, 7 bottom-right. The corners are drawn at
// their own size, the edges stretched. Refuses to wake with fewer pieces.

#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"

class GuiBitmapBorderCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      PieceCount = 8,
   };

   GuiBitmapBorderCtrl();
   ~GuiBitmapBorderCtrl() override;

   DeclareConsoleClass(GuiBitmapBorderCtrl);

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

private:
   const RectI* mBitmapBounds; // the profile's pieces while awake
   TextureRef mTextureHandle;
};

#endif
