/*
 * Draws a needle for the speed of the vehicle the client controls, over the inherited dial bitmap.
 * onRender takes the control object from the server connection and calls the parent to draw the
 * dial only when that object is a vehicle. It stores the clamped speed in mSpeed, then rotates a
 * GL line loop about pivot() by needleAngle. Before rotation the needle lies along the positive x
 * axis, so an angle of 0 points it right.
 */
#include "gui/hud/guiSpeedometerHud.h"

#include "console/consoleTypes.h"
#include "game/gameConnection.h"
#include "game/vehicles/vehicle.h"
#include "gui/hud/hudCommon.h"
#include "math/mathTypes.h"
#include "platform/platformGL.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiSpeedometerHud);
ConsoleClassDoc(GuiSpeedometerHud,
                "The speed of the vehicle the player drives, as a needle over a dial picture (bitmap). Shows "
                "nothing, dial included, unless the player controls a vehicle. The needle is placed by the "
                "control's position in its parent, so it sits on the dial only when the parent starts at the "
                "screen's top-left corner.");

// Defaults sweep the needle from 200 degrees at rest to 0 at speed 100, in red, pivoting on the
// control's middle.
GuiSpeedometerHud::GuiSpeedometerHud()
    : mSpeed(0), mMaxSpeed(100), mMinAngle(200), mMaxAngle(0), mColor(1, 0, 0, 1), mCenter(0, 0),
      mNeedleLength(10), mNeedleWidth(3), mTailLength(5)
{
}

void GuiSpeedometerHud::initPersistFields()
{
   // The parent's fields come first, so the dial's bitmap stays settable.
   Parent::initPersistFields();
   addGroup("Needle", "Range and shape of the needle.");
   addField("maxSpeed", TypeF32, Offset(mMaxSpeed, GuiSpeedometerHud), 1, nullptr,
            "Speed in world units per second at which the needle reaches maxAngle.");
   addField("minAngle", TypeF32, Offset(mMinAngle, GuiSpeedometerHud), 1, nullptr,
            "Needle angle in degrees at rest: 0 points right, angles grow counter-clockwise on screen.");
   addField("maxAngle", TypeF32, Offset(mMaxAngle, GuiSpeedometerHud), 1, nullptr,
            "Needle angle in degrees at maxSpeed.");
   addField("color", TypeColorF, Offset(mColor, GuiSpeedometerHud), 1, nullptr,
            "Colour of the needle (red green blue alpha, 0 to 1).");
   addField("center", TypePoint2F, Offset(mCenter, GuiSpeedometerHud), 1, nullptr,
            "Pivot of the needle in pixels from the control's corner; 0 0 takes the control's centre.");
   addField("length", TypeF32, Offset(mNeedleLength, GuiSpeedometerHud), 1, nullptr,
            "Length of the needle in pixels from the pivot to its tip.");
   addField("width", TypeF32, Offset(mNeedleWidth, GuiSpeedometerHud), 1, nullptr,
            "Half the width of the needle in pixels.");
   addField("tail", TypeF32, Offset(mTailLength, GuiSpeedometerHud), 1, nullptr,
            "Length in pixels of the needle's part behind the pivot.");
   endGroup("Needle");
}

F32 GuiSpeedometerHud::needleAngle(F32 speed) const
{
   // A dial without a range keeps its needle at rest.
   if (!(mMaxSpeed > 0.0f)) return mMinAngle;
   // The check above also sends a negative or NaN maxSpeed to minAngle. Example: min 200, max 0,
   // maxSpeed 100 and speed 50 give 200 + (0 - 200) * 0.5 = 100 degrees.
   if (speed > mMaxSpeed) speed = mMaxSpeed;
   return mMinAngle + (mMaxAngle - mMinAngle) * speed / mMaxSpeed;
}

Point2F GuiSpeedometerHud::pivot() const
{
   // Integer halves: an extent of 101 by 51 pivots at 50, 25.
   if (mCenter.x == 0.0f && mCenter.y == 0.0f)
      return Point2F(F32(mBounds.extent.x / 2), F32(mBounds.extent.y / 2));
   return mCenter;
}

void GuiSpeedometerHud::onRender(Point2I offset, const RectI& updateRect)
{
   GameConnection* connection = Hud::getServerConnection();
   Vehicle* vehicle = connection ? dynamic_cast<Vehicle*>(connection->getControlObject()) : nullptr;
   if (!vehicle) return;

   // The dial is drawn before the needle so that the needle lies on top.
   Parent::onRender(offset, updateRect);

   mSpeed = vehicle->getVelocity().len();
   if (mSpeed > mMaxSpeed) mSpeed = mMaxSpeed;

   // The control's place in its parent, as stored: a HUD sits in a canvas-sized parent.
   const Point2F centre = pivot();
   glPushMatrix();
   glTranslatef(F32(mBounds.point.x) + centre.x, F32(mBounds.point.y) + centre.y, 0);
   // Rotating about -z makes positive angles turn counter-clockwise on a screen whose y grows
   // downward.
   glRotatef(needleAngle(mSpeed), 0, 0, -1);

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Texturing is turned off so that the dial's texture does not tint the needle.
   glDisable(GL_TEXTURE_2D);
   glColor4f(mColor.red, mColor.green, mColor.blue, mColor.alpha);
   // The outline is a rectangle from the tail behind the pivot to the tip, twice the width across.
   glBegin(GL_LINE_LOOP);
   glVertex2f(mNeedleLength, -mNeedleWidth);
   glVertex2f(mNeedleLength, mNeedleWidth);
   glVertex2f(-mTailLength, mNeedleWidth);
   glVertex2f(-mTailLength, -mNeedleWidth);
   glEnd();
   glPopMatrix();
}
