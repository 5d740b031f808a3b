// Two of the guide's cars (demo/art/scene/car.dts, boxes 2 x 4.2) on flat
// ground driving into each other: head-on, one into the other's side at a
// right angle, and one into a parked one, at 3 to 15 units a second, the
// drivers keeping the throttle open for seconds after they meet. Their
// collision boxes never sink into each other by more than the collision
// tolerance, and afterwards each car backs off and drives round the other
// to a goal behind it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vehicleFixture.h"

namespace
{
// The guide's car step, in its own words.
const char* const kMeetingBlocks =
    "datablock WheeledVehicleData(MeetCar) { shapeFile = \"art/scene/car.dts\"; mass = 100;"
    "   massBox = \"2 4.2 1.2\"; massCenter = \"0 0 0.5\"; integration = 4; bodyFriction = 0.6;"
    "   bodyRestitution = 0.1; minImpactSpeed = 5; maxSteeringAngle = 0.5; engineTorque = 4000;"
    "   maxWheelSpeed = 30; brakeTorque = 2000; engineBrake = 600; drag = 0.1; cameraMaxDist = 8; };"
    "datablock WheeledVehicleTire(MeetTyre) { shapeFile = \"art/scene/tyre.dts\"; staticFriction = 1;"
    "   kineticFriction = 0.8; lateralForce = 6000; lateralDamping = 400; lateralRelaxation = 1;"
    "   longitudinalForce = 6000; longitudinalDamping = 400; };"
    "datablock WheeledVehicleSpring(MeetSpring) { length = 0.4; force = 3000; damping = 600;"
    "   antiSwayForce = 300; };";

// The car's collision box in its own frame (tools/makeDemoCar.cpp).
const Point3F kHullLow(-1.0f, -2.1f, 0.35f), kHullHigh(1.0f, 2.1f, 1.55f);

// How far two of the cars' boxes sink into each other (positive) or stand
// apart (negative), along the axis that parts them best: the face normals
// of both and their cross products.
F32 boxOverlap(const MatrixF& a, const MatrixF& b)
{
   const Point3F half = (kHullHigh - kHullLow) * 0.5f;
   const Point3F mid = (kHullHigh + kHullLow) * 0.5f;
   Point3F ca, cb;
   a.mulP(mid, &ca);
   b.mulP(mid, &cb);
   Point3F axesA[3], axesB[3];
   for (S32 i = 0; i < 3; i++)
   {
      axesA[i] = a.getColumn(i);
      axesB[i] = b.getColumn(i);
   }
   Point3F axes[15];
   S32 count = 0;
   for (S32 i = 0; i < 3; i++)
   {
      axes[count++] = axesA[i];
      axes[count++] = axesB[i];
   }
   for (S32 i = 0; i < 3; i++)
      for (S32 j = 0; j < 3; j++)
      {
         Point3F n = mCross(axesA[i], axesB[j]);
         const F32 len = n.len();
         if (len > 1e-4f) axes[count++] = n / len;
      }
   auto radius = [&](const Point3F* frame, const Point3F& n)
   {
      return half.x * std::fabs(mDot(frame[0], n)) + half.y * std::fabs(mDot(frame[1], n)) +
             half.z * std::fabs(mDot(frame[2], n));
   };
   F32 overlap = 1e30f;
   for (S32 i = 0; i < count; i++)
   {
      const F32 depth = radius(axesA, axes[i]) + radius(axesB, axes[i]) - std::fabs(mDot(cb - ca, axes[i]));
      if (depth < overlap) overlap = depth;
   }
   return overlap;
}

// Radians clockwise from +y, as the guide measures a car's heading.
F32 headingOf(const Point3F& v)
{
   return std::atan2(v.x, v.y);
}

F32 wrapAngle(F32 a)
{
   while (a > 3.14159265f)
      a -= 6.2831853f;
   while (a < -3.14159265f)
      a += 6.2831853f;
   return a;
}

// A driver's move: steer toward `to` and hold `speed` (negative backs the
// car up straight); a speed of zero holds the brakes. A point the car
// cannot turn onto going forward (behind it, or inside its turning circle)
// is reached by backing up on the opposite lock first, for `backing` more
// ticks when given.
Move driveToward(Vehicle* car, const Point3F& to, F32 speed, S32* backing = nullptr, F32* lock = nullptr)
{
   Move m = NullMove;
   const MatrixF& mat = car->getTransform();
   const Point3F forward = mat.getColumn(1);
   const Point3F right = mat.getColumn(0);
   const Point3F at = mat.getPosition();
   const F32 along = mDot(car->getVelocity(), forward);
   const F32 maxSteer = car->getVehicleData()->maxSteeringAngle;
   F32 steer = 0.0f;
   if (speed > 0.0f)
   {
      const Point3F off(to.x - at.x, to.y - at.y, 0.0f);
      const F32 error = wrapAngle(headingOf(off) - headingOf(forward));
      // The centre of the turning circle on the side of the point: the
      // wheels turn by the square of the steering, the wheelbase is 2.7,
      // and the tyres give a little.
      const F32 radius = 2.7f / std::tan(maxSteer * maxSteer) + 1.5f;
      const Point3F side = right * (error > 0.0f ? radius : -radius);
      const Point3F centre(at.x + side.x, at.y + side.y, 0.0f);
      const Point3F fromCentre(to.x - centre.x, to.y - centre.y, 0.0f);
      if (backing && *backing > 0)
      {
         // Once begun, a turn backing up goes on for a second.
         --*backing;
         steer = *lock;
         speed = -3.0f;
      }
      else if (std::fabs(error) > 1.7f || fromCentre.len() < radius)
      {
         steer = error > 0.0f ? -maxSteer : maxSteer;
         speed = -3.0f;
         if (backing)
         {
            *backing = 30;
            *lock = steer;
         }
      }
      else
      {
         steer = error * 1.5f;
         steer = steer > maxSteer ? maxSteer : (steer < -maxSteer ? -maxSteer : steer);
      }
   }
   m.yaw = steer - car->getSteering().x;
   if (speed == 0.0f)
      m.trigger[2] = true;
   else
   {
      const F32 throttle = (speed - along) * 0.5f + (speed > 0.0f ? 0.2f : -0.2f);
      m.y = throttle > 1.0f ? 1.0f : (throttle < -1.0f ? -1.0f : throttle);
   }
   return m;
}
} // namespace

class CarMeetingTest : public VehicleTest
{
protected:
   enum Kind
   {
      HeadOn,
      RightAngle,
      IntoParked
   };

   void SetUp() override
   {
      VehicleTest::SetUp();
      const char* source = std::getenv("KG_TEST_SOURCE_DIR");
      ASSERT_NE(source, nullptr) << "KG_TEST_SOURCE_DIR names the source tree";
      for (const char* name : {"car.dts", "tyre.dts"})
      {
         const std::filesystem::path path = std::filesystem::path(source) / "demo/art/scene" / name;
         std::ifstream in(path.string(), std::ios::binary);
         const std::vector<U8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         ASSERT_GT(bytes.size(), 500u) << name;
         addFile(std::string("art/scene/") + name, bytes);
      }
      Con::evaluate(kMeetingBlocks);
   }

   // A guide car on the ground at x, y, turned `heading` radians clockwise
   // from +y, its tyres and springs fitted.
   WheeledVehicle* putCar(F32 x, F32 y, F32 heading)
   {
      char script[512];
      std::snprintf(script, sizeof(script),
                    "$car = new WheeledVehicle() { dataBlock = MeetCar; position = \"%g %g %g\";"
                    "   rotation = \"0 0 1 %g\"; };"
                    "for ($i = 0; $i < $car.getWheelCount(); $i++)"
                    "{ $car.setWheelTire($i, MeetTyre); $car.setWheelSpring($i, MeetSpring); }",
                    x, y, mGround + 0.5f, heading * 180.0f / 3.14159265f);
      Con::evaluate(script);
      auto* car = dynamic_cast<WheeledVehicle*>(Sim::findObject(Con::getVariable("$car")));
      EXPECT_NE(car, nullptr) << script;
      if (car) Sim::getRootGroup()->addObject(car);
      return car;
   }

   WheeledVehicle* mCars[2] = {nullptr, nullptr};
   F32 mDeepest = -1e30f;

   // One server tick of both cars, the first mover first; how far their
   // boxes sink into each other is kept.
   void tick(const Move& first, const Move& second)
   {
      mCars[0]->processTick(&first);
      mCars[1]->processTick(&second);
      const F32 overlap = boxOverlap(mCars[0]->getTransform(), mCars[1]->getTransform());
      if (overlap > mDeepest) mDeepest = overlap;
   }

   // Car i drives to a point 8 units behind the other, passing it on one
   // side, while the other stands with its brakes on. First it moves away
   // from the other (backing off one ahead, pulling away from one behind);
   // a driver held up for a second does that again and tries the other side.
   bool driveBehindTheOther(S32 i, const Point3F& goal, const Point3F& towards)
   {
      WheeledVehicle* car = mCars[i];
      WheeledVehicle* other = mCars[1 - i];
      const Move brakes = driveToward(other, Point3F(0, 0, 0), 0);
      F32 side = 1.0f;
      bool passed = false;
      S32 away = 60, slow = 0, backing = 0;
      F32 lock = 0.0f;
      Point3F from = car->getTransform().getPosition();
      for (S32 t = 0; t < 2500; t++)
      {
         const MatrixF& mat = car->getTransform();
         const Point3F at = mat.getPosition();
         const Point3F there = other->getTransform().getPosition();
         Move m;
         if (away > 0)
         {
            const bool ahead = mDot(there - at, mat.getColumn(1)) > 0.0f;
            m = ahead ? driveToward(car, at, -3.0f) : driveToward(car, at + mat.getColumn(1), 4.0f);
            if (--away == 0 || (at - from).len() > 3.5f) away = 0;
         }
         else
         {
            // Wide of the other: the car turns on a circle of about 12.
            const Point3F pass = there + Point3F(towards.y, -towards.x, 0) * (12.0f * side) + towards * 6.0f;
            const Point3F& target = passed ? goal : pass;
            m = driveToward(car, target, 5.0f, &backing, &lock);
            if (Point3F(target.x - at.x, target.y - at.y, 0).len() < 3.5f)
            {
               if (passed) return true;
               passed = true;
            }
            slow = car->getVelocity().len() < 0.5f ? slow + 1 : 0;
            if (slow > 30)
            {
               slow = 0;
               side = -side;
               passed = false;
               away = 60;
               from = at;
            }
         }
         if (i == 0)
            tick(m, brakes);
         else
            tick(brakes, m);
      }
      return false;
   }

   // Two cars meet as the kind says, both drivers (or the one of a parked
   // car's) holding `speed` and pushing on for three seconds after they
   // touch; then each drives round the other.
   void meet(Kind kind, F32 speed)
   {
      const F32 pi = 3.14159265f;
      const F32 run = 30.0f;
      // A comes from the south heading north, to meet B at the origin.
      mCars[0] = putCar(0, -run - 2.1f, 0);
      Point3F aims[2] = {Point3F(0, 1000, 0), Point3F(0, 0, 0)};
      bool secondDrives = true;
      switch (kind)
      {
      case HeadOn:
         mCars[1] = putCar(0, run + 2.1f, pi);
         aims[1].set(0, -1000, 0);
         break;
      case RightAngle:
         // From the west, to strike A's left side as A crosses the origin.
         mCars[1] = putCar(-run - 3.1f, 0, pi / 2);
         aims[1].set(1000, 0, 0);
         break;
      case IntoParked:
         mCars[1] = putCar(0, 2.15f, 0);
         secondDrives = false;
         break;
      }
      ASSERT_TRUE(mCars[0] && mCars[1]);
      mDeepest = -1e30f;
      for (S32 t = 0; t < 30; t++)
         tick(NullMove, NullMove);

      S32 met = -1;
      for (S32 t = 0; t < 1000 && (met < 0 || t < met + 94); t++)
      {
         const Move first = driveToward(mCars[0], aims[0], speed);
         const Move second = secondDrives ? driveToward(mCars[1], aims[1], speed) : NullMove;
         tick(first, second);
         if (met < 0 && mDeepest > -0.3f) met = t;
      }
      ASSERT_GE(met, 0) << "the cars never met";
      EXPECT_LE(mDeepest, mCars[0]->getVehicleData()->collisionTol)
          << "they sank into each other while pushing";

      Point3F goals[2], towards[2];
      for (S32 i = 0; i < 2; i++)
      {
         const Point3F here = mCars[i]->getTransform().getPosition();
         const Point3F there = mCars[1 - i]->getTransform().getPosition();
         towards[i].set(there.x - here.x, there.y - here.y, 0);
         towards[i].normalize();
         goals[i] = there + towards[i] * 8.0f;
      }
      for (S32 i = 0; i < 2; i++)
      {
         const bool reached = driveBehindTheOther(i, goals[i], towards[i]);
         const Point3F at = mCars[i]->getTransform().getPosition();
         EXPECT_TRUE(reached) << (i ? "B" : "A")
                              << " did not reach its goal behind the other car: it stands at " << at.x << " "
                              << at.y << ", the goal is " << goals[i].x << " " << goals[i].y;
      }
      EXPECT_LE(mDeepest, mCars[0]->getVehicleData()->collisionTol) << "they sank into each other";
      mCars[0]->deleteObject();
      mCars[1]->deleteObject();
   }
};

// Head-on, at a right angle and into a parked car, at 3, 6, 10 and 15
// units a second.
TEST_F(CarMeetingTest, CarsThatMeetNeverSinkInAndDriveAwayAfter)
{
   const struct
   {
      const char* name;
      Kind kind;
   } kinds[] = {{"head-on", HeadOn}, {"at a right angle", RightAngle}, {"into a parked car", IntoParked}};
   for (const auto& kind : kinds)
      for (F32 speed : {3.0f, 6.0f, 10.0f, 15.0f})
      {
         char name[64];
         std::snprintf(name, sizeof(name), "%s at %g units/s", kind.name, speed);
         SCOPED_TRACE(name);
         meet(kind.kind, speed);
      }
}
