#ifndef GUI_HUD_GUIICONHUD_H
#define GUI_HUD_GUIICONHUD_H

// Grid-corner markers for the coordinate lessons: inside its parent 3D view
// the four corners of the 100-unit world grid cell around the camera get the
// marker bitmap and their grid coordinates, standing on the terrain, fading
// with distance and hidden where the ground blocks the view.

#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class guiIconHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      GridSize = 100,
   };

   guiIconHud();

   DeclareConsoleClass(guiIconHud);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Loads the marker bitmap (an empty name releases it) and cuts its cells.
   void setBitmap(const char* name);
   const Vector<RectI>& getCells() const { return mCells; }

   // The ground under (x, y) in the server's world; the origin off the
   // terrain.
   static Point3F groundPoint(F32 x, F32 y);
   // Nothing of the terrain or an interior between the ground points under
   // a and b, both raised by 3.
   static bool lineOfSight(const Point3F& a, const Point3F& b);
   // South-west corner of the grid cell holding (x, y).
   static Point2F cellCorner(F32 x, F32 y);
   // Marker opacity at distance d from the camera.
   static F32 distanceAlpha(F32 d);
   // "x, y" in tens of units; out holds 32 bytes.
   static void formatLabel(const Point3F& corner, char* out);

   ColorF mFillColor;
   ColorF mFrameColor;
   ColorF mTextColor;
   ColorF mTalkColor;
   bool mShowFill;
   bool mShowFrame;
   F32 mVerticalOffset;
   F32 mDistanceFade;
   F32 mDistanceScale;
   InternedString mBitmapName;
   F32 mIconSize;
   S32 mIconBitmapSize;
   S32 mMaxIcon;

private:
   TextureRef mTexture;
   Vector<RectI> mCells;
};

#endif
