// The speedometer drawn on Mesa and read back: the dial and needle only
// while the control object is a vehicle, the needle's angle from rest to
// the top speed and beyond, an explicit pivot, and a dial without a range.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"
#include "gui/guiTextTestFixture.h"

#include "game/vehicles/vehicle.h"
#include "gui/hud/guiSpeedometerHud.h"

#include "hudTestObjects.h"

namespace
{
const S32 DialViewWidth = 200;
const S32 DialViewHeight = 200;
const F32 DegToRad = 3.14159265f / 180.0f;

typedef HudGhost<Vehicle> HudVehicle;

class SpeedometerDrawTest : public GuiDrawTest<HudTest<GuiTextTest>>
{
protected:
   SpeedometerDrawTest() : GuiDrawTest("speedometer", DialViewWidth, DialViewHeight) {}

   GuiSpeedometerHud* gauge = nullptr;

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      writeImageResource("dial", 4, 4, [](U32, U32) { return ColorI(0, 0, 255, 255); });
      // The content sits at the window's corner: the control's place in
      // its parent is its place on the screen.
      gauge = makeControl<GuiSpeedometerHud>(40, 60, 100, 80, content);
      ASSERT_NE(gauge, nullptr);
      gauge->setBitmap("dial");
      ASSERT_TRUE(gauge->getTexture());
      gauge->mNeedleLength = 30;
      gauge->mNeedleWidth = 2;
      gauge->mTailLength = 4;
   }

   HudVehicle* driveAt(F32 speed)
   {
      HudVehicle* car = ghost(new HudVehicle(data, 0, 1));
      car->getRigid().linVelocity.set(0, speed, 0);
      connection->setControlObject(car);
      return car;
   }

   bool isRed(S32 x, S32 y) const
   {
      const ColorI c = at(x, y);
      return c.red == 255 && c.green == 0 && c.blue == 0;
   }

   // Some needle pixel within two pixels of (x, y).
   bool redNear(F32 fx, F32 fy) const
   {
      const S32 x = S32(std::lround(fx)), y = S32(std::lround(fy));
      for (S32 dy = -2; dy <= 2; dy++)
         for (S32 dx = -2; dx <= 2; dx++)
            if (x + dx >= 0 && x + dx < DialViewWidth && y + dy >= 0 && y + dy < DialViewHeight && isRed(x + dx, y + dy))
               return true;
      return false;
   }

   // Where the needle's tip lies for a pivot and an angle: counter-clockwise
   // on the screen from pointing right.
   static Point2F tip(const Point2F& pivot, F32 degrees, F32 length = 30)
   {
      return Point2F(pivot.x + length * std::cos(degrees * DegToRad),
                     pivot.y - length * std::sin(degrees * DegToRad));
   }

   S32 litPixels() const
   {
      S32 n = 0;
      for (S32 y = 0; y < DialViewHeight; y++)
         for (S32 x = 0; x < DialViewWidth; x++)
         {
            const ColorI c = at(x, y);
            if (c.red || c.green || c.blue) n++;
         }
      return n;
   }
};
} // namespace

TEST_F(SpeedometerDrawTest, NeedleFollowsTheVehiclesSpeed)
{
   driveAt(0);
   const Point2F centre(90, 100); // (40, 60) + half of 100 x 80
   const struct
   {
      F32 speed;
      F32 angle;
   } cases[] = {{0, 200}, {50, 100}, {100, 0}, {250, 0}};
   for (const auto& c : cases)
   {
      dynamic_cast<Vehicle*>(connection->getControlObject())->getRigid().linVelocity.set(c.speed, 0, 0);
      drawOnWindow(gauge);
      const Point2F end = tip(centre, c.angle);
      EXPECT_TRUE(redNear(end.x, end.y)) << c.speed;
      // The tail points the other way.
      const Point2F tail = tip(centre, c.angle, -4);
      EXPECT_TRUE(redNear(tail.x, tail.y)) << c.speed;
      for (const F32 other : {200.0f, 100.0f, 0.0f})
         if (other != c.angle)
         {
            const Point2F away = tip(centre, other);
            EXPECT_FALSE(redNear(away.x, away.y)) << c.speed << " " << other;
         }
      EXPECT_EQ(gauge->mSpeed, c.speed < 100 ? c.speed : 100.0f);
      // The dial is drawn under the needle.
      EXPECT_EQ(at(45, 65), ColorI(0, 0, 255, 255)) << c.speed;
   }
}

TEST_F(SpeedometerDrawTest, ExplicitCentreAndADialWithoutARange)
{
   driveAt(100);
   gauge->mCenter.set(10, 20);
   drawOnWindow(gauge);
   const Point2F pivot(50, 80);
   Point2F at = tip(pivot, 0);
   EXPECT_TRUE(redNear(at.x, at.y));
   at = tip(Point2F(90, 100), 0);
   EXPECT_FALSE(redNear(at.x, at.y));

   // No top speed: the needle rests at minAngle, whatever the speed.
   gauge->mCenter.set(0, 0);
   gauge->mMaxSpeed = 0;
   EXPECT_EQ(gauge->needleAngle(100), 200.0f);
   drawOnWindow(gauge);
   at = tip(Point2F(90, 100), 200);
   EXPECT_TRUE(redNear(at.x, at.y));
}

TEST_F(SpeedometerDrawTest, OnFootOrWithoutAConnectionNothingIsDrawn)
{
   drawOnWindow(gauge);
   EXPECT_EQ(litPixels(), 0) << "no control object";
   controlPlayer(1);
   drawOnWindow(gauge);
   EXPECT_EQ(litPixels(), 0) << "on foot";
   driveAt(10);
   NetConnection::setConnectionToServer(nullptr);
   drawOnWindow(gauge);
   EXPECT_EQ(litPixels(), 0) << "no connection";
   NetConnection::setConnectionToServer(connection);
   drawOnWindow(gauge);
   EXPECT_GT(litPixels(), 0) << "driving";
}
