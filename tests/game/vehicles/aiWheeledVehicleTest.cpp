// Cars that drive themselves over the flat field: the script setters, the
// drive to a goal and its single arrival call, the slow-down near the goal,
// the stuck report and the steering rule's edge cases.

#include <cmath>
#include <string>

#include "game/vehicles/aiWheeledVehicle.h"
#include "game/vehicles/vehicleBlocker.h"

#include "vehicleFixture.h"

class AICarTest : public VehicleTest
{
protected:
   void SetUp() override
   {
      VehicleTest::SetUp();
      Con::evaluate("function Car::onReachDestination(%db, %obj) { $log = $log @ \"reach \" @ "
                    "%obj.getPosition() @ \";\"; }"
                    "function Car::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; }");
   }

   AIWheeledVehicle* makeAICar(const Point3F& at)
   {
      AIWheeledVehicle* car = new AIWheeledVehicle;
      car->setDataBlock(carData());
      MatrixF mat(true);
      mat.setPosition(at);
      car->setWorldTransform(mat);
      EXPECT_TRUE(car->registerObject());
      Sim::getRootGroup()->addObject(car);
      fit(car);
      return car;
   }

   static std::string call(AIWheeledVehicle* car, const std::string& method)
   {
      return Con::evaluate((std::to_string(car->getId()) + "." + method + ";").c_str());
   }

   static std::string callReturn(AIWheeledVehicle* car, const std::string& method)
   {
      return Con::evaluate(("return " + std::to_string(car->getId()) + "." + method + ";").c_str());
   }
};

TEST_F(AICarTest, ScriptSettersClampAndParse)
{
   AIWheeledVehicle* car = makeAICar(Point3F(100, 100, mGround + 0.6f));
   EXPECT_EQ(car->getMoveState(), S32(AIWheeledVehicle::ModeStop));
   const struct
   {
      const char* call;
      F32 speed, tolerance;
   } setters[] = {
       {"setMoveSpeed(2)", 1, 0.25f},      {"setMoveSpeed(-1)", 0, 0.25f},
       {"setMoveSpeed(0.5)", 0.5f, 0.25f}, {"setMoveTolerance(0)", 0.5f, 0.1f},
       {"setMoveTolerance(3)", 0.5f, 3},
   };
   for (const auto& s : setters)
   {
      call(car, s.call);
      EXPECT_EQ(car->getMoveSpeed(), s.speed) << s.call;
      EXPECT_EQ(car->getMoveTolerance(), s.tolerance) << s.call;
   }

   const struct
   {
      const char* call;
      const char* destination;
      bool slowDown;
   } goals[] = {
       {"setMoveDestination(\"1 2\")", "1.000000 2.000000 0.000000", true},
       {"setMoveDestination(\"4 5 6\", \"0\")", "4.000000 5.000000 6.000000", false},
       {"setMoveDestination(\"-1.5 0 2\", true)", "-1.500000 0.000000 2.000000", true},
   };
   for (const auto& g : goals)
   {
      call(car, "stop()");
      EXPECT_EQ(car->getMoveState(), S32(AIWheeledVehicle::ModeStop));
      call(car, g.call);
      EXPECT_EQ(callReturn(car, "getMoveDestination()"), g.destination) << g.call;
      EXPECT_EQ(car->getSlowDown(), g.slowDown) << g.call;
      EXPECT_EQ(car->getMoveState(), S32(AIWheeledVehicle::ModeMove)) << g.call;
   }
}

TEST_F(AICarTest, DrivesToTheGoalAndArrivesOnce)
{
   const struct
   {
      const char* name;
      Point3F goal;
   } cases[] = {{"straight ahead", Point3F(100, 150, 0)},
                {"off to the right", Point3F(120, 140, 0)},
                {"off to the left", Point3F(80, 140, 0)}};
   for (const auto& c : cases)
   {
      Con::setVariable("$log", "");
      AIWheeledVehicle* car = makeAICar(Point3F(100, 100, mGround + 0.6f));
      run(car, move(), 30); // settle on the springs
      car->setMoveTolerance(1);
      car->setMoveDestination(c.goal, true);
      S32 ticks = 0;
      for (; ticks < 1500 && car->getMoveState() == AIWheeledVehicle::ModeMove; ticks++)
         car->processTick(nullptr);
      ASSERT_EQ(car->getMoveState(), S32(AIWheeledVehicle::ModeStop)) << c.name;
      const Point3F at = car->getTransform().getPosition();
      // Arrival compares each horizontal axis; the goal's height is 0, far below the car.
      EXPECT_LT(std::fabs(at.x - c.goal.x), 1.0f) << c.name;
      EXPECT_LT(std::fabs(at.y - c.goal.y), 1.0f) << c.name;
      EXPECT_EQ(log().rfind("reach ", 0), 0u) << c.name << ": " << log();
      EXPECT_EQ(log().find("stuck"), std::string::npos) << c.name << ": " << log();
      run(car, move(), 20);
      EXPECT_EQ(log().find("reach ", 1), std::string::npos) << c.name << ": " << log();
      car->deleteObject();
   }
}

TEST_F(AICarTest, ThrottleScalesWithTheDistanceInsideFiveUnits)
{
   AIWheeledVehicle* car = makeAICar(Point3F(100, 100, mGround + 0.6f));
   const F32 y = car->getTransform().getPosition().y;
   const struct
   {
      F32 distance;
      F32 speed;
      bool slowDown;
      F32 throttle;
   } cases[] = {
       {2, 1, true, 0.4f}, {4, 0.5f, true, 0.4f}, {2, 1, false, 1}, {10, 1, true, 1}, {10, 0.5f, true, 0.5f},
   };
   for (const auto& c : cases)
   {
      car->setMoveSpeed(c.speed);
      car->setMoveDestination(Point3F(100, y + c.distance, 0), c.slowDown);
      Move m;
      ASSERT_TRUE(car->getAIMove(&m));
      EXPECT_FLOAT_EQ(m.y, c.throttle) << c.distance << " " << c.speed << " " << c.slowDown;
      EXPECT_EQ(m.x, 0.0f);
      EXPECT_EQ(m.yaw, 0.0f);
   }
}

TEST_F(AICarTest, RestartWhereItStandsIsStuckAtOnce)
{
   carData()->integration = 0; // the car never moves
   AIWheeledVehicle* car = makeAICar(Point3F(100, 100, mGround + 0.6f));
   car->setMoveDestination(Point3F(100, 200, 0), true);
   car->processTick(nullptr);
   EXPECT_EQ(log(), "");
   car->stopMove();
   car->setMoveDestination(Point3F(100, 200, 0), true);
   car->processTick(nullptr);
   EXPECT_EQ(log(), "stuck;");
   EXPECT_EQ(car->getMoveState(), S32(AIWheeledVehicle::ModeStop));

   // Held by disableMove it takes the null move and never arrives.
   car->disableMove = true;
   car->setMoveDestination(car->getTransform().getPosition(), true);
   car->processTick(nullptr);
   EXPECT_EQ(log(), "stuck;");
   EXPECT_TRUE(car->getRigid().atRest);
}

TEST_F(AICarTest, SteeringStaysFiniteAndRecentres)
{
   AIWheeledVehicle* car = makeAICar(Point3F(100, 100, mGround + 0.6f));
   const Point3F centre = car->getWorldBox().getCenter();
   const struct
   {
      const char* name;
      Point3F goal;
      F32 angle;
   } cases[] = {
       {"straight behind", centre - Point3F(0, 40, 0), 3.14159265f},
       {"at the centre", centre, 0},
       {"straight ahead, near", centre + Point3F(0, 2.7f, 0), 0},
       {"straight ahead, far", centre + Point3F(0, 1234.5f, 0), 0},
       {"square to the right", centre + Point3F(10, 0, 0), 1.5707964f},
   };
   for (const auto& c : cases)
   {
      car->setMoveDestination(c.goal, true);
      const F32 angle = car->getHeadingError();
      EXPECT_TRUE(std::isfinite(angle)) << c.name;
      EXPECT_NEAR(angle, c.angle, 1e-3f) << c.name;
      const F32 change = car->getSteeringAngle();
      EXPECT_TRUE(std::isfinite(change)) << c.name;
      EXPECT_LE(std::fabs(change), 0.5f) << c.name;
   }

   // Goals in line with the heading: rounding must not carry the cosine
   // of the angle past +-1.
   for (S32 i = 1; i <= 400; i++)
      for (const F32 side : {1.0f, -1.0f})
      {
         car->setMoveDestination(centre + Point3F(0, side * 0.37f * F32(i), 0), true);
         ASSERT_TRUE(std::isfinite(car->getHeadingError())) << i << " " << side;
      }

   // A turning step, then the goal straight ahead: one tick re-centres.
   // (The first goal lies outside the car's turning circle, so it steers
   // for it rather than driving on first.)
   carData()->integration = 0;
   car->setMoveDestination(centre + Point3F(20, 40, 0), false);
   car->processTick(nullptr);
   const F32 turned = car->getSteering().x;
   EXPECT_NE(turned, 0.0f);
   EXPECT_NE(car->getLastSteeringChange(), 0.0f);
   car->setMoveDestination(centre + Point3F(0, 30, 0), false);
   car->processTick(nullptr);
   EXPECT_EQ(car->getSteeringState(), S32(AIWheeledVehicle::Straighten));
   EXPECT_EQ(car->getSteering().x, 0.0f);
   EXPECT_EQ(car->getLastSteeringChange(), 0.0f);
   // Straightened out, the next step leaves the wheel alone.
   EXPECT_EQ(car->getSteeringAngle(), 0.0f);
   EXPECT_EQ(car->getSteeringState(), S32(AIWheeledVehicle::Straight));
}

// Sent off with the slow-down on, the car comes within the tolerance and
// arrives; it is never taken for stuck on the way.
TEST_F(AICarTest, ArrivesWithTheSlowDownAtEverySpeedAndTolerance)
{
   const struct
   {
      const char* name;
      F32 distance, speed, tolerance;
   } cases[] = {
       {"near, full speed", 4, 1, 0.25f},
       {"near, two thirds", 4, 0.667f, 0.25f},
       {"near, half speed", 4, 0.5f, 0.25f},
       {"far, full speed", 20, 1, 0.25f},
       {"far, two thirds", 20, 0.667f, 0.25f},
       {"far, half speed", 20, 0.5f, 0.25f},
       {"near, full speed, tight", 4, 1, 0.1f},
       {"near, two thirds, tight", 4, 0.667f, 0.1f},
       {"near, half speed, tight", 4, 0.5f, 0.1f},
       {"far, full speed, tight", 20, 1, 0.1f},
       {"far, two thirds, tight", 20, 0.667f, 0.1f},
       {"far, half speed, tight", 20, 0.5f, 0.1f},
       {"close, crawling", 1, 0.05f, 0.1f},
   };
   for (const auto& c : cases)
   {
      Con::setVariable("$log", "");
      AIWheeledVehicle* car = makeAICar(Point3F(100, 100, mGround + 0.6f));
      run(car, move(), 30); // settle on the springs
      car->setMoveSpeed(c.speed);
      car->setMoveTolerance(c.tolerance);
      const Point3F goal = car->getTransform().getPosition() + Point3F(0, c.distance, 0);
      car->setMoveDestination(goal, true);
      // The arrival is judged at the start of a tick: within the tolerance
      // there, or crossed on the way from the start of the tick before.
      Point3F before = car->getTransform().getPosition(), at = before;
      for (int tick = 0; tick < 1500 && car->getMoveState() == AIWheeledVehicle::ModeMove; tick++)
      {
         before = at;
         at = car->getTransform().getPosition();
         car->processTick(nullptr);
      }
      EXPECT_EQ(log().rfind("reach ", 0), 0u) << c.name << ": " << log();
      EXPECT_EQ(log().find("stuck"), std::string::npos) << c.name << ": " << log();
      const F32 step = (at - before).len();
      EXPECT_LT(std::fabs(at.x - goal.x), c.tolerance + step) << c.name;
      EXPECT_LT(std::fabs(at.y - goal.y), c.tolerance + step) << c.name;
      car->deleteObject();
   }
}

// A wall across the way stops the car with onMoveStuck.
TEST_F(AICarTest, AWallOnTheWayIsStuck)
{
   VehicleBlocker* wall = new VehicleBlocker;
   wall->dimensions.set(10, 1, 3);
   MatrixF at(true);
   at.setPosition(Point3F(100, 106, mGround));
   wall->setWorldTransform(at);
   ASSERT_TRUE(wall->registerObject());
   Sim::getRootGroup()->addObject(wall);
   AIWheeledVehicle* car = makeAICar(Point3F(100, 100, mGround + 0.6f));
   run(car, move(), 30);
   car->setMoveDestination(Point3F(100, 130, 0), true);
   for (int tick = 0; tick < 1500 && car->getMoveState() == AIWheeledVehicle::ModeMove; tick++)
      car->processTick(nullptr);
   EXPECT_EQ(log(), "stuck;");
   EXPECT_LT(car->getTransform().getPosition().y, 106.0f);
}

// Between two AI moves a fast car may cross the tolerance square without
// stopping in it: that is an arrival; passing beside it or a jump from where
// an earlier drive ended is not.
TEST_F(AICarTest, CrossingTheToleranceSquareBetweenTicksArrives)
{
   carData()->integration = 0; // the car moves only where it is put
   const Point3F goal(100, 110, 0);
   const struct
   {
      const char* name;
      Point3F from, to;
      bool restart; // a new destination between the two moves
      const char* log;
   } cases[] = {
       {"straight through", Point3F(100, 109.5f, 1), Point3F(100, 110.5f, 1), false, "reach"},
       {"diagonally through", Point3F(99.4f, 109.4f, 1), Point3F(100.6f, 110.6f, 1), false, "reach"},
       {"beside it", Point3F(100.3f, 109.5f, 1), Point3F(100.3f, 110.5f, 1), false, ""},
       {"cutting past a corner", Point3F(99.5f, 110.1f, 1), Point3F(99.9f, 109.5f, 1), false, ""},
       {"after a new destination", Point3F(100, 109.5f, 1), Point3F(100, 110.5f, 1), true, ""},
   };
   for (const auto& c : cases)
   {
      Con::setVariable("$log", "");
      AIWheeledVehicle* car = makeAICar(c.from);
      car->setMoveDestination(goal, true);
      car->processTick(nullptr);
      if (c.restart) car->setMoveDestination(goal, true);
      MatrixF mat(true);
      mat.setPosition(c.to);
      car->setWorldTransform(mat);
      car->processTick(nullptr);
      EXPECT_EQ(log().substr(0, 5), c.log) << c.name << ": " << log();
      car->deleteObject();
   }
}
