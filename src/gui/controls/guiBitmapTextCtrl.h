#ifndef GUI_CONTROLS_GUIBITMAPTEXTCTRL_H
#define GUI_CONTROLS_GUIBITMAPTEXTCTRL_H

// Lays a text out once into a texture with the profile font and shows that
// texture stretched over the control. The texture manager asks the control
// to lay the text out again after a display-device change.

#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"

class GuiBitmapTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiBitmapTextCtrl();
   ~GuiBitmapTextCtrl() override;

   DeclareConsoleClass(GuiBitmapTextCtrl);

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   GBitmap* rebuildTexture(const char* description) override;

   // An empty text releases the texture.
   void setBitmapText(const char* text, bool wrap);
   const TextureRef& getTexture() const { return mTextureHandle; }
   const char* getBitmapText() const { return mText; }
   bool getWrap() const { return mWrap; }

private:
   void releaseTexture();

   TextureRef mTextureHandle; // kept while asleep
   InternedString mText;      // what the texture shows, for rebuilding
   bool mWrap;
};

#endif
