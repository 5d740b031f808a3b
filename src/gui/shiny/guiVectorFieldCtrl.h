#ifndef GUI_SHINY_GUIVECTORFIELDCTRL_H
#define GUI_SHINY_GUIVECTORFIELDCTRL_H

// A test control for the effect pieces: keeps a back-buffer copy of its
// rectangle and a swirled mesh over it, and fills its rectangle with a
// translucent green added to what is below. Its children are not drawn.

#include "dgl/gChunkedTexManager.h"
#include "dgl/gTexManager.h"
#include "gui/shiny/guiTickCtrl.h"

class GuiVectorFieldCtrl : public GuiTickCtrl
{
   typedef GuiTickCtrl Parent;

public:
   GuiVectorFieldCtrl();
   ~GuiVectorFieldCtrl() override;

   DeclareConsoleClass(GuiVectorFieldCtrl);

   bool onAdd() override;
   void onRemove() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   const VectorField* getMesh() const { return mMesh; }
   const BackBufferTexture& getBackBuffer() const { return mBackBuffer; }
   const TextureRef& getTexture() const { return mTexture; }

private:
   VectorField* mMesh; // 16 x 21, from onAdd to onRemove
   TextureRef mTexture;
   BackBufferTexture mBackBuffer;
   ColorF mBorderColor;
};

#endif
