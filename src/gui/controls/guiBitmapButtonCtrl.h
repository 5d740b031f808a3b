#ifndef GUI_CONTROLS_GUIBITMAPBUTTONCTRL_H
#define GUI_CONTROLS_GUIBITMAPBUTTONCTRL_H

// A button drawn from four state bitmaps ("<name>_n", "_h", "_d", "_i") or
// from one bitmap cut into state rectangles; without a normal bitmap it
// draws as a text button.

#include "dgl/gTexManager.h"
#include "gui/controls/guiButtonCtrl.h"

class GuiBitmapButtonCtrl : public GuiButtonCtrl
{
   typedef GuiButtonCtrl Parent;

public:
   enum
   {
      // Longest state file name, suffix included (a 1,024-byte buffer).
      MaxStateNameLength = 1023,
   };

   GuiBitmapButtonCtrl();

   DeclareConsoleClass(GuiBitmapButtonCtrl);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void inspectPostApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Loads the state textures now when awake, else at the next wake.
   void setBitmap(const char* name);

   // 0 normal, 1 highlighted, 2 pressed, 3 inactive.
   const TextureRef& getStateTexture(S32 state) const;
   // Rectangles cut from the normal bitmap, built once and then kept.
   const Vector<RectI>& getStateRects() const { return mStateRects; }

   InternedString mBitmapName;
   bool mRetainStatusOnWake;
   bool mUseBitmapArray;

protected:
   // 0 normal, 1 highlighted, 2 pressed or on, 3 inactive.
   S32 getStateIndex() const;
   // Cuts the normal texture's bitmap into state rectangles; their count.
   S32 sliceStateRects();
   void releaseTextures();

   TextureRef mTextureNormal;
   TextureRef mTextureHilight;
   TextureRef mTextureDepressed;
   TextureRef mTextureInactive;
   Vector<RectI> mStateRects;
};

#endif
