#ifndef GUI_HUD_GUISPEEDOMETERHUD_H
#define GUI_HUD_GUISPEEDOMETERHUD_H

// The speed of the vehicle the player drives as a needle over a dial
// bitmap. Draws nothing, the dial included, unless the control object of
// the connection to the server is a vehicle.

#include "core/color.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "math/mPoint.h"

class GuiSpeedometerHud : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   GuiSpeedometerHud();

   DeclareConsoleClass(GuiSpeedometerHud);
   static void initPersistFields();

   void onRender(Point2I offset, const RectI& updateRect) override;

   // Degrees of the needle at the speed; minAngle when maxSpeed is 0.
   F32 needleAngle(F32 speed) const;
   // The pivot relative to the control: center, or the middle for (0, 0).
   Point2F pivot() const;

   F32 mSpeed; // last shown, clamped to maxSpeed
   F32 mMaxSpeed;
   F32 mMinAngle;
   F32 mMaxAngle;
   ColorF mColor;
   Point2F mCenter;
   F32 mNeedleLength;
   F32 mNeedleWidth;
   F32 mTailLength;
};

#endif
