#ifndef GUI_CONTROLS_GUICHUNKEDBITMAPCTRL_H
#define GUI_CONTROLS_GUICHUNKEDBITMAPCTRL_H

// Shows a bitmap of any size (a full-screen background, a splash picture)
// cut into 256-pixel chunk textures, stretched over the control or tiled at
// its own size. Without a bitmap it draws as a plain control.

#include "dgl/gChunkedTexManager.h"
#include "gui/core/guiControl.h"

class GuiChunkedBitmapCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiChunkedBitmapCtrl();

   DeclareConsoleClass(GuiChunkedBitmapCtrl);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Stores the name and, when awake, loads it in place of the held one.
   void setBitmap(const char* name);
   const ChunkedTextureRef& getTexture() const { return mTexture; }

   // Screen rectangle of chunk (column, row) when a width x height image is
   // stretched into (pos, size). The last column and row end exactly at the
   // rectangle's edge, so the truncated chunks leave no gap.
   static RectI chunkRect(U32 width, U32 height, const Point2I& pos, const Point2I& size, U32 column,
                          U32 row);
   // Draws every chunk of the held texture stretched into (pos, size).
   void drawTexture(const Point2I& pos, const Point2I& size);

   InternedString mBitmapName; // "bitmap"
   bool mUseVariable;          // name from "Variable" instead
   bool mTile;                 // repeat at the bitmap's own size

private:
   ChunkedTextureRef mTexture; // held while awake
};

#endif
