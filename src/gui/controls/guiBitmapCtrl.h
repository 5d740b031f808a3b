#ifndef GUI_CONTROLS_GUIBITMAPCTRL_H
#define GUI_CONTROLS_GUIBITMAPCTRL_H

// Shows a texture stretched over the control, or tiled from an origin. The
// base of the fade-in bitmap, the HUD bitmaps and the mission-area editor,
// which use its members directly.

#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"

class GuiBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiBitmapCtrl();
   ~GuiBitmapCtrl() override;

   DeclareConsoleClass(GuiBitmapCtrl);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void inspectPostApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Loads the named texture (an empty name releases it); with resize the
   // control takes the bitmap's size and re-applies its sizing rules.
   void setBitmap(const char* name, bool resize = false);
   // Shows a texture built elsewhere; the bitmap name is left as it is.
   void setTexture(const TextureRef& texture);
   const TextureRef& getTexture() const { return mTextureHandle; }
   // Tiling origin: each value (plus half the texture size when a texture
   // is loaded) brought into 0..255.
   void setValue(S32 x, S32 y);
   const Point2I& getTileOrigin() const { return mTileOrigin; }

   InternedString mBitmapName;
   TextureRef mTextureHandle;
   Point2I mTileOrigin;
   bool mWrap;
   S32 mSrcXOffset;
   S32 mSrcYOffset;
};

#endif
