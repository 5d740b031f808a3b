#ifndef GUI_EDITOR_GUITERRPREVIEWCTRL_H
#define GUI_EDITOR_GUITERRPREVIEWCTRL_H

// The terrain generator's map: a texture tiled endlessly, centred on the
// camera, with the map origin, the tile corners and the view direction over
// it. Scripts pan it through a root and an origin; every value they read or
// write has y negated.

#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"
#include "math/mPoint.h"

class GuiTerrPreviewCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiTerrPreviewCtrl();
   DeclareConsoleClass(GuiTerrPreviewCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   void onSleep() override;

   // Drops the texture shown and keeps this one.
   void setBitmap(const TextureRef& texture);
   const TextureRef& getBitmap() const { return mTexture; }

   void reset();
   void setRoot();
   void setOrigin(const Point2F& scriptPoint);
   Point2F getRoot() const { return Point2F(mRoot.x, -mRoot.y); }
   Point2F getOrigin() const { return Point2F(mOrigin.x, -mOrigin.y); }
   void setValue(const Point2F& root, const Point2F& origin);

   // v wrapped into [0, size]; a size that is not positive counts as 2048.
   static F32 wrap(F32 v, F32 size);
   F32 getTerrainSize() const { return mTerrainSize; }
   const Point2F& getCamera() const { return mCamera; }

private:
   Point2F screenPosition(const Point2F& terrainPoint) const;

   TextureRef mTexture;
   Point2F mRoot;
   Point2F mOrigin;
   Point2F mWorldScreenCenter;
   Point2F mCamera;
   Point2F mDirection; // x and y of the camera's forward row
   F32 mTerrainSize;
};

#endif
