// The demo's car (demo/art/scene/car.dts and tyre.dts, tools/makeDemoCar.cpp)
// on the demo's terrain (the domes makeTestTerrain writes, as the guide's
// mission uses them): a wheeled car and a hovercraft of that shape, left
// alone for a minute of game time, come to rest on it, the car on its
// wheels and the hovercraft at its float height; and the car drives.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "craftFixture.h"
#include "game/vehicles/aiWheeledVehicle.h"

namespace
{
std::vector<U8> readSourceFile(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The guide's car step, in the same words: a car of mass 100 on four
// wheels, and a hovercraft of the same shape.
const char* const kDataBlocks =
    "datablock WheeledVehicleData(DemoCar) { shapeFile = \"art/scene/car.dts\"; mass = 100; massBox = \"2 4.2 1.2\";"
    "   massCenter = \"0 0 0.5\"; integration = 4; bodyFriction = 0.6; bodyRestitution = 0.1;"
    "   minImpactSpeed = 5; maxSteeringAngle = 0.5; engineTorque = 4000; maxWheelSpeed = 30;"
    "   brakeTorque = 2000; engineBrake = 600; drag = 0.1; cameraMaxDist = 8; };"
    "datablock WheeledVehicleTire(DemoTyre) { shapeFile = \"art/scene/tyre.dts\"; staticFriction = 1;"
    "   kineticFriction = 0.8; lateralForce = 6000; lateralDamping = 400; lateralRelaxation = 1;"
    "   longitudinalForce = 6000; longitudinalDamping = 400; };"
    "datablock WheeledVehicleSpring(DemoSpring) { length = 0.4; force = 3000; damping = 600;"
    "   antiSwayForce = 300; };"
    "datablock HoverVehicleData(DemoHover) { shapeFile = \"art/scene/car.dts\"; mass = 100; massBox = \"2 4.2 1.2\";"
    "   integration = 4; dragForce = 20; stabLenMin = 1; stabLenMax = 1.5; stabSpringConstant = 2500;"
    "   stabDampingConstant = 700; };";
} // namespace

class DemoCarTest : public CraftTest
{
protected:
   void SetUp() override
   {
      CraftTest::SetUp();
      const char* source = std::getenv("KG_TEST_SOURCE_DIR");
      ASSERT_NE(source, nullptr) << "KG_TEST_SOURCE_DIR names the source tree";
      for (const char* name : {"car.dts", "tyre.dts"})
      {
         const std::vector<U8> bytes =
             readSourceFile((std::filesystem::path(source) / "demo/art/scene" / name).string());
         ASSERT_GT(bytes.size(), 500u) << name;
         addFile(std::string("art/scene/") + name, bytes);
      }
      // The guide's terrain in place of the fixture's flat field.
      mTerrain->deleteObject();
      Con::evaluate("makeTestTerrain(\"hills\", \"grass\");"
                    "new TerrainBlock(Terrain) { terrainFile = \"hills.ter\"; squareSize = 8; };");
      mTerrain = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
      ASSERT_NE(mTerrain, nullptr);
      Sim::getRootGroup()->addObject(mTerrain);
      Con::evaluate(kDataBlocks);
   }

   // A computer car of the guide's, on its wheels and settled, facing
   // `heading` degrees (turned about z from north).
   AIWheeledVehicle* putComputerCar(F32 x, F32 y, F32 heading)
   {
      auto* car =
          dynamic_cast<AIWheeledVehicle*>(put("AIWheeledVehicle", "DemoCar", x, y, heading * Pi / 180.0f));
      EXPECT_NE(car, nullptr);
      if (!car) return nullptr;
      for (S32 i = 0; i < car->getWheelCount(); i++)
      {
         car->setWheelTire(i, dynamic_cast<WheeledVehicleTire*>(Sim::findObject("DemoTyre")));
         car->setWheelSpring(i, dynamic_cast<WheeledVehicleSpring*>(Sim::findObject("DemoSpring")));
      }
      run(car, move(), 60);
      return car;
   }

   // Ticks until the car stops driving (at most `limit`); the callbacks it
   // made are in $log.
   static S32 driveUntilStopped(AIWheeledVehicle* car, S32 limit)
   {
      S32 ticks = 0;
      while (ticks < limit && car->getMoveState() == AIWheeledVehicle::ModeMove)
      {
         car->processTick(nullptr);
         ticks++;
      }
      return ticks;
   }

   static constexpr F32 Pi = 3.14159265f;

   static F32 groundAt(F32 x, F32 y)
   {
      RayInfo ray;
      if (!gServerContainer.castRay(Point3F(x, y, 3000), Point3F(x, y, -3000), 0x4, &ray)) return -1e9f;
      return ray.point.z;
   }

   // A vehicle of the data block put down `drop` over the ground at x, y,
   // turned `heading` radians about z; a wheeled one gets its tyres and
   // springs.
   Vehicle* put(const char* kind, const char* data, F32 x, F32 y, F32 heading, F32 drop = 0.5f)
   {
      char script[512];
      std::snprintf(script, sizeof(script),
                    "$put = new %s() { dataBlock = %s; position = \"%g %g %g\"; rotation = \"0 0 1 %g\"; };"
                    "if ($put.getClassName() $= \"WheeledVehicle\")"
                    "   for ($i = 0; $i < $put.getWheelCount(); $i++)"
                    "   { $put.setWheelTire($i, DemoTyre); $put.setWheelSpring($i, DemoSpring); }",
                    kind, data, x, y, groundAt(x, y) + drop, heading * 180.0f / 3.14159265f);
      Con::evaluate(script);
      auto* vehicle = dynamic_cast<Vehicle*>(Sim::findObject(Con::getVariable("$put")));
      EXPECT_NE(vehicle, nullptr) << script;
      if (vehicle) Sim::getRootGroup()->addObject(vehicle);
      return vehicle;
   }
};

// The shapes hold what the vehicles look up: four hubs, paired left and
// right, a collision and a line-of-sight detail, and the tyre's radius.
TEST_F(DemoCarTest, ShapesHoldHubsHullAndTyre)
{
   auto* car = dynamic_cast<WheeledVehicleData*>(Sim::findObject("DemoCar"));
   ASSERT_NE(car, nullptr);
   ASSERT_EQ(car->wheelCount, 4);
   for (S32 i = 0; i < 4; i++)
      EXPECT_EQ(car->wheel[i].opposite, i ^ 1) << "hub" << i;
   ASSERT_EQ(car->collisionDetails.size(), 1u);
   ASSERT_EQ(car->LOSDetails.size(), 1u);
   EXPECT_NE(car->LOSDetails[0], car->collisionDetails[0]);
   auto* tyre = dynamic_cast<WheeledVehicleTire*>(Sim::findObject("DemoTyre"));
   ASSERT_NE(tyre, nullptr);
   EXPECT_NEAR(tyre->radius, 0.45f, 1e-4f);
}

// Left alone a minute on the valley floor, and the car also on a dome's
// side, each ends still: its height steady within 3 cm and no drift over
// the last ten seconds; the car stands on its wheels (its body clear of the
// ground), the hovercraft floats at the height its stabilisers hold.
TEST_F(DemoCarTest, LeftAloneOnTheDemoTerrainEachComesToRest)
{
   const struct
   {
      const char* kind;
      const char* data;
      F32 x, y, heading;
      const char* where;
   } places[] = {
       {"WheeledVehicle", "DemoCar", 6, 14, 0, "the valley floor"},
       {"WheeledVehicle", "DemoCar", -20, -30, 1.2f, "the valley floor, turned"},
       {"WheeledVehicle", "DemoCar", 170, 170, 0.6f, "a dome's foot, 7 degrees up"},
       {"HoverVehicle", "DemoHover", -6, -14, 0, "the valley floor"},
   };
   const S32 count = S32(sizeof(places) / sizeof(places[0]));
   Vehicle* vehicles[count];
   for (S32 i = 0; i < count; i++)
   {
      vehicles[i] = put(places[i].kind, places[i].data, places[i].x, places[i].y, places[i].heading);
      ASSERT_NE(vehicles[i], nullptr);
   }
   Point3F lowest[count], highest[count];
   for (S32 i = 0; i < count; i++)
   {
      lowest[i].set(1e9f, 1e9f, 1e9f);
      highest[i].set(-1e9f, -1e9f, -1e9f);
   }
   const S32 ticks = 1875; // a minute
   for (S32 t = 1; t <= ticks; t++)
   {
      gServerProcessList.advanceServerTime(32);
      if (t <= ticks - 312) continue;
      for (S32 i = 0; i < count; i++)
      {
         const Point3F p = vehicles[i]->getTransformPosition();
         lowest[i].setMin(p);
         highest[i].setMax(p);
      }
   }
   for (S32 i = 0; i < count; i++)
   {
      SCOPED_TRACE(std::string(places[i].kind) + " on " + places[i].where);
      const Point3F p = vehicles[i]->getTransformPosition();
      ASSERT_TRUE(finite(p));
      EXPECT_LT(highest[i].z - lowest[i].z, 0.03f) << "height not steady: " << lowest[i].z << ".." << highest[i].z;
      EXPECT_LT(std::hypot(highest[i].x - lowest[i].x, highest[i].y - lowest[i].y), 0.03f)
          << "still drifting from " << lowest[i].x << " " << lowest[i].y << " to " << highest[i].x << " "
          << highest[i].y;
      // The origin over the ground under it: the body's underside is 0.35
      // above the origin.
      const F32 height = p.z - groundAt(p.x, p.y);
      if (!std::strcmp(places[i].kind, "WheeledVehicle"))
      {
         auto* car = static_cast<WheeledVehicle*>(vehicles[i]);
         for (S32 w = 0; w < car->getWheelCount(); w++)
            EXPECT_TRUE(car->getWheel(w)->surface.contact) << "wheel " << w << " off the ground";
         EXPECT_GT(height + 0.35f, 0.3f) << "the body is down on the ground";
         EXPECT_LT(height, 0.6f) << "the car stands above its wheels";
      }
      else
      {
         // Stabilisers of reach 1 pressed in by the weight, 100 * 20 / (2 * 2500).
         EXPECT_NEAR(height, 1.0f - 0.4f, 0.05f);
         EXPECT_FALSE(static_cast<HoverVehicle*>(vehicles[i])->isFloating());
      }
   }
}

// Full throttle drives the car forward along the valley; steering turns it;
// with the throttle released it slows and stops.
TEST_F(DemoCarTest, DrivesTurnsAndStops)
{
   auto* car = dynamic_cast<WheeledVehicle*>(put("WheeledVehicle", "DemoCar", 6, 14, 0));
   ASSERT_NE(car, nullptr);
   run(car, move(), 60);
   const Point3F start = car->getTransformPosition();
   run(car, move(1), 60);
   const Point3F driven = car->getTransformPosition() - start;
   EXPECT_GT(driven.y, 5.0f) << "forward is +y";
   EXPECT_LT(std::fabs(driven.x), 0.5f);
   const Point3F before = car->getTransform().getColumn(1);
   Move steer = move(1, 0.05f);
   run(car, steer, 40);
   const Point3F after = car->getTransform().getColumn(1);
   EXPECT_LT(mDot(before, after), 0.95f) << "steering did not turn the car";
   Move straight = move(0, -0.5f);
   run(car, straight, 1);
   run(car, move(), 150);
   EXPECT_LT(car->getVelocity().len(), 0.05f) << "released, the car did not stop";
}

// The guide's car driving itself along the valley floor with the default
// slow-down and tolerance arrives at each speed, near and far.
TEST_F(DemoCarTest, DrivingItselfItArrives)
{
   Con::evaluate("function DemoCar::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; }"
                 "function DemoCar::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; }");
   const struct
   {
      const char* name;
      F32 distance, speed;
   } cases[] = {
       {"near, full speed", 4, 1},   {"near, two thirds", 4, 0.667f}, {"near, half speed", 4, 0.5f},
       {"far, full speed", 20, 1},   {"far, two thirds", 20, 0.667f}, {"far, half speed", 20, 0.5f},
   };
   for (const auto& c : cases)
   {
      Con::setVariable("$log", "");
      auto* car = dynamic_cast<AIWheeledVehicle*>(put("AIWheeledVehicle", "DemoCar", 6, -6, 0));
      ASSERT_NE(car, nullptr);
      for (S32 i = 0; i < car->getWheelCount(); i++)
      {
         car->setWheelTire(i, dynamic_cast<WheeledVehicleTire*>(Sim::findObject("DemoTyre")));
         car->setWheelSpring(i, dynamic_cast<WheeledVehicleSpring*>(Sim::findObject("DemoSpring")));
      }
      run(car, move(), 60); // settle on the springs
      car->setMoveSpeed(c.speed);
      car->setMoveDestination(car->getTransformPosition() + Point3F(0, c.distance, 0), true);
      for (int tick = 0; tick < 1500 && car->getMoveState() == AIWheeledVehicle::ModeMove; tick++)
         car->processTick(nullptr);
      EXPECT_EQ(Con::getVariable("$log"), std::string("reach;")) << c.name;
      car->deleteObject();
   }
}

// From any heading, to a goal ahead, beside or behind, near (inside the
// car's turning circle, 10.6 units) and far, with and without the slow-down:
// the car arrives once, never stuck, in a time within a small factor of the
// time it takes to drive the same distance straight ahead.
TEST_F(DemoCarTest, ComputerCarReachesItsGoalFromAnyHeading)
{
   Con::evaluate("function DemoCar::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; }"
                 "function DemoCar::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; }");
   const F32 headings[] = {0, 45, 89, 90, 91, 135, 180, 225, 270, 315};
   const struct
   {
      const char* name;
      F32 bearing; // degrees clockwise from the heading
   } goals[] = {{"ahead", 0}, {"on the right", 90}, {"on the left", -90}, {"behind", 180}};
   // Goals inside the turning circle need a loop: up to seven times the
   // straight drive there, under two for far ones.
   const F32 allowance = 7.0f;
   for (const F32 distance : {10.0f, 40.0f})
   {
      // The straight drive: the same car driven at full throttle from the
      // same place along its heading, until it has come the distance.
      WheeledVehicle* driven = dynamic_cast<WheeledVehicle*>(put("WheeledVehicle", "DemoCar", 6, -6, 0));
      ASSERT_NE(driven, nullptr);
      run(driven, move(), 60);
      const Point3F start = driven->getTransformPosition();
      const Point3F heading = driven->getTransform().getColumn(1);
      S32 straight = 0;
      for (; straight < 1500 && mDot(driven->getTransformPosition() - start, heading) < distance; straight++)
         run(driven, move(1), 1);
      driven->deleteObject();
      ASSERT_LT(straight, 1500) << "driven straight, the car did not come " << distance << " units";
      for (const bool slowDown : {true, false})
         for (const auto& goal : goals)
            for (const F32 heading : headings)
            {
               char name[128];
               std::snprintf(name, sizeof(name), "%s at %g, heading %g, slow-down %s", goal.name, distance,
                             heading, slowDown ? "on" : "off");
               SCOPED_TRACE(name);
               Con::setVariable("$log", "");
               AIWheeledVehicle* car = putComputerCar(6, -6, heading);
               ASSERT_NE(car, nullptr);
               const Point3F forward = car->getTransform().getColumn(1);
               const F32 b = goal.bearing * Pi / 180.0f;
               const Point3F way(forward.x * std::cos(b) + forward.y * std::sin(b),
                                 -forward.x * std::sin(b) + forward.y * std::cos(b), 0);
               car->setMoveDestination(car->getTransformPosition() + way * distance, slowDown);
               const S32 ticks = driveUntilStopped(car, 1500);
               EXPECT_EQ(log(), "reach;") << "after " << F32(ticks) * 0.032f << " s";
               EXPECT_LE(F32(ticks), allowance * F32(straight))
                   << F32(ticks) / F32(straight) << " times the straight drive";
               car->deleteObject();
            }
   }
}

// A car turned by setTransform (at rest, facing due east) drives off to a
// goal straight ahead rather than reporting itself stuck.
TEST_F(DemoCarTest, ComputerCarTurnedBySetTransformDrives)
{
   Con::evaluate("function DemoCar::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; }"
                 "function DemoCar::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; }");
   for (const F32 heading : {90.0f, -90.0f, 89.0f})
   {
      SCOPED_TRACE(heading);
      Con::setVariable("$log", "");
      AIWheeledVehicle* car = putComputerCar(6, -6, 0);
      ASSERT_NE(car, nullptr);
      const Point3F at = car->getTransformPosition();
      char script[256];
      std::snprintf(script, sizeof(script), "%d.setTransform(\"%g %g %g 0 0 1 %g\");", car->getId(), at.x,
                    at.y, at.z, heading * Pi / 180.0f);
      Con::evaluate(script);
      run(car, move(), 30);
      const Point3F forward = car->getTransform().getColumn(1);
      car->setMoveDestination(car->getTransformPosition() + forward * 40.0f, true);
      const S32 ticks = driveUntilStopped(car, 300);
      EXPECT_EQ(log(), "reach;") << "after " << F32(ticks) * 0.032f << " s";
      car->deleteObject();
   }
}

// Driving fast, the car is given a goal it overshoots, inside the circle it
// turns at that speed: it comes round and arrives rather than circling for
// ever. A car that cannot steer at all says so with onMoveStuck.
TEST_F(DemoCarTest, ComputerCarThatOvershootsComesRoundOrSaysItIsStuck)
{
   Con::evaluate("function DemoCar::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; }"
                 "function DemoCar::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; }");
   const struct
   {
      const char* name;
      F32 tolerance;
      bool steers;
      const char* log;
   } cases[] = {
       {"default tolerance", 0.25f, true, "reach;"},
       {"tolerance 5", 5, true, "reach;"},
       {"no wheel steers", 0.25f, false, "stuck;"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Con::setVariable("$log", "");
      AIWheeledVehicle* car = putComputerCar(-40, -60, 0);
      ASSERT_NE(car, nullptr);
      if (!c.steers)
         for (S32 i = 0; i < car->getWheelCount(); i++)
            car->setWheelSteering(i, 0);
      car->setMoveTolerance(c.tolerance);
      // Up to speed northward, then a goal off to the side just ahead.
      car->setMoveDestination(car->getTransformPosition() + Point3F(0, 1000, 0), false);
      for (S32 t = 0; t < 60; t++)
         car->processTick(nullptr);
      EXPECT_GT(car->getVelocity().len(), 20.0f);
      car->setMoveDestination(car->getTransformPosition() + Point3F(12, 10, 0), true);
      const S32 ticks = driveUntilStopped(car, 1875);
      EXPECT_EQ(log(), c.log) << "after " << F32(ticks) * 0.032f << " s";
      car->deleteObject();
   }
}
