#ifndef GUI_HUD_GUIRADARCTRL_H
#define GUI_HUD_GUIRADARCTRL_H

// A radar around the player: a background with the players (and, when
// asked, the items) near a centre, turned so that the camera's view points
// up, plus free icons that scripts place. A click on a drawn object icon
// selects that object.

#include "console/simObject.h"
#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/hud/hudIconCache.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class GameConnection;
class ShapeBase;

class GuiRadarCtrl : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   enum
   {
      NumHitSlots = 24,
      MaxIconName = 256, // characters kept of an added icon's bitmap name
      BorderSize = 25,   // pixels between the control's edge and the radar area
   };

   struct Icon
   {
      F32 x, y;
      char name[MaxIconName + 1];
      TextureRef texture;
   };

   struct HitSlot
   {
      RectI rect;
      S32 ghostId;
      SimObjectPtr<ShapeBase> object;
   };

   GuiRadarCtrl();
   ~GuiRadarCtrl() override;

   DeclareConsoleClass(GuiRadarCtrl);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;

   void addIcon(F32 x, F32 y, const char* name);
   // Removes the first icon with exactly these coordinates and name.
   void removeIcon(F32 x, F32 y, const char* name);
   void clearIcons();
   const Vector<Icon*>& getIcons() const { return mIcons; }
   void setOverBitmap(const char* name);
   void setUnderBitmap(const char* name);

   // Screen position of an object's icon centre for the radar centre in
   // pixels, camera matrix and scale (pixels per world unit).
   static Point2F objectOffset(const Point3F& object, const MatrixF& camera, F32 scale);
   // Radians counter-clockwise on the screen of the icon of an object with
   // matrix object seen from camera.
   static F32 objectRotation(const MatrixF& object, const MatrixF& camera);
   // Screen pixel of a world x y around center.
   Point2F worldPoint(F32 x, F32 y) const;
   // Screen point of an added icon's stored point.
   Point2F iconPoint(F32 x, F32 y) const;
   // Pixels per world unit of the last frame; 0 when the radius is not
   // positive.
   F32 getScale() const { return mScale; }
   Point2F getRadarCentre() const { return mRadarCentre; }
   S32 getSelectedId() const { return mSelectedId; }
   const HitSlot& getHitSlot(S32 i) const { return mHitSlots[i]; }

   // Script fields.
   InternedString mUnderBitmapName;
   InternedString mOverBitmapName;
   InternedString mSelectBitmapName;
   F32 mRadius;
   bool mTrackPlayer;
   bool mTrackPowerUnits;
   Point2F mCenter;
   bool mGrid;
   F32 mGridInterval;
   bool mOffRadarTrack;
   F32 mGridUnit;
   bool mDontAdjustIcons;
   ColorI mCenterLineColor;
   ColorI mMajorLineColor;
   ColorI mMinorLineColor;

   bool mShowTeams;
   bool mShowOnlyLine;
   bool mShowPlayer;
   F32 mLine[4];

private:
   void drawObjectIcon(ShapeBase* object, const MatrixF& matrix, const MatrixF& camera, S32 colorIndex,
                       F32 alpha, bool rotated, S32& slot);

   S32 mSelectedId;
   HitSlot mHitSlots[NumHitSlots];
   Vector<Icon*> mIcons;
   TextureRef mOverTexture;
   TextureRef mUnderTexture;
   HudIconCache mObjectIcons;
   RectI mRadarArea;
   Point2F mRadarCentre;
   F32 mScale;
};

#endif
