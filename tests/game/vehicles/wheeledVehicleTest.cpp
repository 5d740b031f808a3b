// Cars on the flat field: hubs found in the shape, the wheel setters, moves,
// driving, braking, the spin limit, sleep, impacts, liquids, camera and the
// limits put on data a server sends.

#include <cmath>
#include <cstring>
#include <vector>

#include "core/bitStream.h"
#include "game/player/player.h"
#include "shapes/tsShapeInstance.h"
#include "game/vehicles/vehicleBlocker.h"
#include "terrain/waterBlock.h"

#include "vehicleFixture.h"

namespace
{
// A solid box that answers rays: a wall for the camera.
class ChaseCameraWall : public SceneObject
{
   // Parent names the base class so that onAdd and onRemove can chain to it.
   typedef SceneObject Parent;

public:
   // The box is given in object space, and the camera test places it with setWorldTransform, so at
   // y 95 the box -0.5..0 spans y 94.5..95 in the world.
   explicit ChaseCameraWall(const Box3F& box)
   {
      mObjectBox = box;
      // The mask is assigned outright, so this one bit is all the wall carries, whatever the base
      // class set.
      mTypeMask = 0x1;
   }
   // The wall goes into the scene only once the base registration succeeds, so a failed
   // registerObject leaves nothing in the scene.
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      addToScene();
      return true;
   }
   // The wall leaves the scene before the base teardown runs, which reverses the order used in
   // onAdd.
   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }
   // A ray is answered by the box's own hit test, which fills info when the segment meets the box.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
};

// A client copy of a server block in the same process.
struct LocalField : TerrainBlock
{
   // Storing the server block lets the client field refer to it; the predicting test sets this
   // link before unpacking the initial update.
   void linkServer(NetObject* server) { mServerObject = server; }
};

// Compares raw bytes rather than using operator==, so two NaNs with the same bits count as equal
// and +0 differs from -0. That makes it stricter than a float compare for checking that prediction
// matches.
bool bitwiseEqual(const Point3F& a, const Point3F& b)
{
   return std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace

// Hubs are read from the shape at preload. Hubs 0 and 1, and hubs 2 and 3, pair up as opposites.
// Only the hub whose spring has travel gets a spring sequence, and only the front hubs steer.
TEST_F(VehicleTest, PreloadFindsHubsSpringTravelAndMirroredOpposites)
{
   WheeledVehicleData* data = carData();
   // The loop below indexes four wheels, so a different count stops the test here rather than
   // reading past the data.
   ASSERT_EQ(data->wheelCount, 4);
   struct Hub
   {
      Point3F pos;
      S32 opposite;
      F32 travel;
      bool sequence;
   };
   // Hub 3 has no travel and no spring sequence. It still finds hub 2 as its opposite because the
   // two lie within 0.5 of each other in y.
   const Hub expected[4] = {
       {Point3F(1, 1.5f, 0.5f), 1, 0.5f, true},
       {Point3F(-1, 1.5f, 0.5f), 0, 0.5f, true},
       {Point3F(1, -1.5f, 0.5f), 3, 0.5f, true},
       // Within 0.5 in y of hub 2: its mirror image, whatever its own x.
       {Point3F(-1, -1.5f, 0.5f), 2, 0.0f, false},
   };
   for (S32 i = 0; i < 4; i++)
   {
      const WheeledVehicleData::Wheel& w = data->wheel[i];
      EXPECT_NEAR(w.pos.x, expected[i].pos.x, 1e-5f) << i;
      EXPECT_NEAR(w.pos.y, expected[i].pos.y, 1e-5f) << i;
      EXPECT_NEAR(w.pos.z, expected[i].pos.z, 1e-5f) << i;
      EXPECT_EQ(w.opposite, expected[i].opposite) << i;
      EXPECT_NEAR(w.springLength, expected[i].travel, 1e-5f) << i;
      // A sequence of -1 means the shape has no animation for that spring.
      EXPECT_EQ(w.springSequence != -1, expected[i].sequence) << i;
   }
   EXPECT_NE(data->steeringSequence, -1);
   EXPECT_NE(data->brakeLightSequence, -1);

   // Front wheels steer; the spring without travel gets no thread.
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 5), true);
   // Wheel 0 sits at y 1.5, the front, and steers fully; wheel 2 at y -1.5 does not steer.
   EXPECT_EQ(car->getWheel(0)->steering, 1.0f);
   EXPECT_EQ(car->getWheel(2)->steering, 0.0f);
   // A spring thread exists only where the spring has travel, which is why wheel 3, with 0 travel,
   // has none.
   EXPECT_NE(car->getWheel(2)->springThread, nullptr);
   EXPECT_EQ(car->getWheel(3)->springThread, nullptr);
}

// Each setter rejects an index outside 0..3 and a block of the wrong class or an unknown name,
// returning 0 with a printed message. A steering value beyond ±1 is held at the limit, and a
// successful call marks the wheel state for sending.
TEST_F(VehicleTest, WheelSettersCheckIndexAndDataBlock)
{
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 5), true);
   // The car's id followed by a dot lets each case be evaluated as a method call on this car, for
   // example "return 1234.getWheelCount();".
   const std::string self = std::to_string(car->getId()) + ".";
   struct Case
   {
      const char* call;
      const char* result;
      const char* message; // "" none
   };
   const Case cases[] = {
       {"setWheelTire(4, Tyre)", "0", "setWheelTire: wheel index out of bounds, vehicle has 4 hubs"},
       {"setWheelTire(-1, Tyre)", "0", "setWheelTire: wheel index out of bounds, vehicle has 4 hubs"},
       {"setWheelTire(0, Spring)", "0",
        "<input> (1): setWheelTire: Spring is a WheeledVehicleSpring, not a WheeledVehicleTire."},
       {"setWheelTire(0, NoSuchTyre)", "0",
        "<input> (1): setWheelTire: there is no WheeledVehicleTire named NoSuchTyre."},
       {"setWheelSpring(1, Tyre)", "0",
        "<input> (1): setWheelSpring: Tyre is a WheeledVehicleTire, not a WheeledVehicleSpring."},
       {"setWheelSpring(4, Spring)", "0", "setWheelSpring: wheel index out of bounds, vehicle has 4 hubs"},
       {"setWheelPowered(9, false)", "0", "setWheelPowered: wheel index out of bounds, vehicle has 4 hubs"},
       {"setWheelSteering(4, 1)", "0", "setWheelSteering: wheel index out of bounds, vehicle has 4 hubs"},
       {"setWheelTire(3, Tyre)", "1", ""},
       {"setWheelSteering(0, 2)", "1", ""},
       {"setWheelSteering(1, -5)", "1", ""},
       {"getWheelCount()", "4", ""},
   };
   for (const Case& c : cases)
   {
      // Clearing the messages before each case means a failing case cannot be blamed on an earlier
      // case's output.
      messages().clear();
      EXPECT_STREQ(Con::evaluate(("return " + self + c.call + ";").c_str()), c.result) << c.call;
      // An empty expected message means the call must print nothing at all.
      if (c.message[0])
         EXPECT_TRUE(printed(c.message)) << c.call;
      else
         EXPECT_TRUE(messages().empty()) << c.call;
   }
   // After a request of 2, wheel 0 reads 1, and wheel 1 reads -1 after -5, so steering is held to
   // -1..1.
   EXPECT_EQ(car->getWheel(0)->steering, 1.0f);
   EXPECT_EQ(car->getWheel(1)->steering, -1.0f);
   // Only the successful call on wheel 3 assigned a tyre; the rejected calls on wheel 0 left it
   // without one.
   EXPECT_NE(car->getWheel(3)->tire, nullptr);
   EXPECT_EQ(car->getWheel(0)->tire, nullptr);
   // Any successful setter flags WheelMask, so the next packUpdate carries the wheel state.
   EXPECT_TRUE(car->getDirtyMask() & WheeledVehicle::WheelMask);
}

// Steering input is held to ±0.5. A move of all zeros keeps the current steering, while a null
// move centres it. With integration 0 the moves are still read, but the body never moves.
TEST_F(VehicleTest, MovesSteerOnlyTheNullMoveCentresAndIntegrationZeroStandsStill)
{
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 5), true);
   car->updateMove(&NullMove);
   // A yaw of 2 is held to 0.5, and one of -3 to -0.5 in the next step.
   Move hard = move(0, 2.0f);
   car->updateMove(&hard);
   EXPECT_EQ(car->getSteering().x, 0.5f);
   Move left = move(0, -3.0f);
   car->updateMove(&left);
   EXPECT_EQ(car->getSteering().x, -0.5f);
   // A client move of all zeros leaves the wheel where it is.
   Move zero = move();
   car->processTick(&zero);
   EXPECT_EQ(car->getSteering().x, -0.5f);
   // With no move at all, the steering returns to 0.
   car->processTick(nullptr);
   EXPECT_EQ(car->getSteering().x, 0.0f);

   // No sub-steps: moves are taken but the car never moves.
   carData()->integration = 0;
   const Point3F before = car->getTransform().getPosition();
   Move drive = move(1, 0.1f);
   run(car, drive, 5);
   EXPECT_EQ(car->getThrottle(), 1.0f);
   EXPECT_EQ(car->getSteering().x, 0.5f);
   EXPECT_EQ(car->getTransform().getPosition(), before);
}

// A jet starts only when the energy is enough to pay its start cost, and it cuts out rather than
// let the energy go below zero.
TEST_F(VehicleTest, JetsNeedMinimumEnergyToStartAndStopBeforeGoingNegative)
{
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 5), true);
   Move jet = move();
   jet.trigger[3] = true;
   // An energy of 0.9 is too little to start the jet, so nothing is spent. At 1.0 it starts and
   // 0.8 is taken.
   car->setEnergyLevel(0.9f);
   car->updateMove(&jet);
   EXPECT_FALSE(car->isJetting());
   EXPECT_FLOAT_EQ(car->getEnergyLevel(), 0.9f);

   car->setEnergyLevel(1.0f);
   car->updateMove(&jet); // starts: 1 - 0.8
   EXPECT_TRUE(car->isJetting());
   EXPECT_NEAR(car->getEnergyLevel(), 0.2f, 1e-6f);
   car->updateMove(&jet); // 0.2 - 0.8 would be negative
   EXPECT_FALSE(car->isJetting());
   // The jet stops and the energy is left at exactly zero instead of 0.2 - 0.8 = -0.6.
   EXPECT_EQ(car->getEnergyLevel(), 0.0f);
}

// A tyre or spring a script gives a wheel and then deletes stays readable for
// the wheel that uses it: the car goes on driving on it, and the block is no
// longer found.
TEST_F(VehicleTest, ATyreAndSpringAScriptDeletesStayForTheWheelsUsingThem)
{
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 0.6f));
   // Thirty quiet ticks let the car settle before its wheels are changed.
   run(car, move(), 30);
   Con::evaluate("datablock WheeledVehicleTire(SpareTyre) { radius = 0.5; kineticFriction = 0.8;"
                 "   lateralForce = 6000; lateralDamping = 400; longitudinalForce = 6000;"
                 "   longitudinalDamping = 400; };"
                 "datablock WheeledVehicleSpring(SpareSpring) { length = 0.5; force = 3000; damping = 600;"
                 "   antiSwayForce = 30; };");
   const std::string id = std::to_string(car->getId());
   // All four wheels are given the spare tyre and spring through the script methods, so each wheel
   // holds pointers to these two blocks.
   for (S32 i = 0; i < 4; i++)
      Con::evaluate((id + ".setWheelTire(" + std::to_string(i) + ", SpareTyre);" + id + ".setWheelSpring(" +
                     std::to_string(i) + ", SpareSpring);")
                        .c_str());
   Con::evaluate("SpareTyre.delete(); SpareSpring.delete();");
   EXPECT_EQ(Sim::findObject("SpareTyre"), nullptr);
   EXPECT_EQ(Sim::findObject("SpareSpring"), nullptr);
   ASSERT_NE(car->getWheel(0)->tire, nullptr);

   const Point3F start = car->getTransform().getPosition();
   // The car is driven for 40 ticks on the deleted blocks, and it has to cover more than 1 unit
   // forward.
   run(car, move(1), 40);
   EXPECT_GT(car->getTransform().getPosition().y - start.y, 1.0f);
   // The deleted tyre's radius still reads 0.5, the value its script gave it.
   EXPECT_EQ(car->getWheel(3)->tire->radius, 0.5f);
}

TEST_F(VehicleTest, ThrottleDrivesTheCarForwardOnItsTyres)
{
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 0.6f));
   run(car, move(), 60); // settle on the springs
   const Point3F start = car->getTransform().getPosition();
   // After settling, the body rides above the ground, held up by the springs.
   EXPECT_GT(start.z, mGround);
   // Every wheel has to touch the ground before the throttle runs, or the drive force would have
   // nothing to act on.
   for (S32 i = 0; i < 4; i++)
      EXPECT_TRUE(car->getWheel(i)->surface.contact) << i;

   run(car, move(1), 40);
   const Point3F end = car->getTransform().getPosition();
   // Throttle alone has to take the car more than 2 units along +y, with under 0.1 of drift in x.
   EXPECT_GT(end.y - start.y, 2.0f);
   EXPECT_LT(std::fabs(end.x - start.x), 0.1f);
   EXPECT_GT(car->getVelocity().y, 1.0f);
   // The front-left wheel spins forward, with positive angular velocity.
   EXPECT_GT(car->getWheel(0)->avel, 0.0f);
}

// In the air the only wheel forces are engine and brake. Braking takes a fixed amount of spin each
// step and stops at zero rather than reversing. At the spin limit the engine torque drops to zero.
TEST_F(VehicleTest, BrakesAndTheSpinLimitActOnTheWheelSpin)
{
   // In the air: no tyre force, only engine and brakes turn the wheels.
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 50));
   // Each call to updateForces below is one step of 0.008 seconds.
   const F32 dt = 0.008f;
   // Each wheel carries a quarter of the body's mass.
   const F32 w = car->getMass() / 4.0f;
   // b is the spin that one step of braking removes. For instance, a mass of 200 gives w = 50, and
   // a brakeTorque of 1000 then gives b = 1000 / 50 * 0.008 = 0.16.
   const F32 b = carData()->brakeTorque / w * dt;
   Move brake = move();
   brake.trigger[2] = true;
   car->updateMove(&brake);

   struct Case
   {
      F32 spin, expected;
   };
   // A spin of ±10 loses exactly b in magnitude. A spin smaller than b in magnitude ends at 0
   // instead of crossing to the other sign.
   const Case cases[] = {{10.0f, 10.0f - b}, {-10.0f, -10.0f + b}, {b * 0.5f, 0.0f}, {-b * 0.5f, 0.0f}};
   for (const Case& c : cases)
   {
      car->getWheel(0)->avel = c.spin;
      car->updateForces(dt);
      EXPECT_EQ(car->getWheel(0)->avel, c.expected) << c.spin;
   }
   // Spinning down it stops exactly at zero.
   car->getWheel(1)->avel = 3 * b + b * 0.25f;
   for (int i = 0; i < 4; i++)
      car->updateForces(dt);
   EXPECT_EQ(car->getWheel(1)->avel, 0.0f);

   // At the spin limit the engine gives nothing; below it, it pushes.
   const F32 limit = carData()->maxWheelSpeed / 0.5f;
   Move gas = move(1);
   // The throttle move has no brake trigger set, so from here only the engine acts on the spin.
   car->updateMove(&gas);
   car->getWheel(0)->avel = limit;
   car->getWheel(1)->avel = limit * 0.5f;
   car->updateForces(dt);
   // At the limit the spin is left exactly as it was, and torqueScale shows that the engine gave
   // no torque.
   EXPECT_EQ(car->getWheel(0)->avel, limit);
   EXPECT_EQ(car->getWheel(0)->torqueScale, 0.0f);
   // At half the limit the engine still pushes, so the spin grows.
   EXPECT_GT(car->getWheel(1)->avel, limit * 0.5f);
}

TEST_F(VehicleTest, RestingCarSleepsAfterElevenQuietSubStepsAndScriptPlacementWakesIt)
{
   // Without tyres the body rests on its own hull.
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround - 0.45f), true);
   int ticks = 0;
   // The 100-tick bound makes a car that never sleeps fail the assert instead of looping forever.
   while (!car->getRigid().atRest && ticks < 100)
   {
      car->processTick(nullptr);
      ticks++;
   }
   ASSERT_TRUE(car->getRigid().atRest);
   // atRest is set once the rest counter reaches 11 quiet sub-steps.
   EXPECT_EQ(car->getRestCount(), 11);
   const Point3F resting = car->getTransform().getPosition();
   // A sleeping car ignores five empty moves, and its position stays bit-for-bit the same.
   run(car, move(), 5);
   EXPECT_EQ(car->getTransform().getPosition(), resting);

   const std::string id = std::to_string(car->getId());
   // Setting the transform from script, even to the same value, wakes the car.
   Con::evaluate((id + ".setTransform(" + id + ".getTransform());").c_str());
   EXPECT_FALSE(car->getRigid().atRest);
}

// The impact callback fires only when the velocity change of a hit is strictly greater than
// minImpactSpeed.
TEST_F(VehicleTest, ImpactCallbackNeedsMoreThanTheMinimumSpeed)
{
   // Each call of the callback adds "impact;" to $log, which log() reads back.
   Con::evaluate("function Car::onImpact(%db, %obj, %other, %vec, %len) { $log = $log @ \"impact;\"; }");
   // With one sub-step per tick, a single processTick gives a single collision step to measure.
   carData()->integration = 1;
   // Each hit uses a new car resting on its hull, sends it down at 20 per second, runs one tick
   // and returns the size of the velocity change. The car is then deleted, so the next call starts
   // from the same state.
   auto hit = [&]() -> F32
   {
      WheeledVehicle* car = makeCar(Point3F(100, 100, mGround - 0.45f), true);
      car->getRigid().linMomentum.set(0, 0, -20 * car->getRigid().mass);
      car->getRigid().updateVelocity();
      const Point3F before = car->getVelocity();
      car->processTick(nullptr);
      const F32 dv = (car->getVelocity() - before).len();
      car->deleteObject();
      return dv;
   };
   carData()->minImpactSpeed = 1e6f;
   const F32 dv = hit();
   // A change of more than 5 makes sure the car really struck the ground.
   ASSERT_GT(dv, 5.0f);
   EXPECT_EQ(log(), "");
   // With the threshold equal to the change, no callback fires, so the check is strictly
   // greater-than. The exact EXPECT_EQ also shows that a fresh car reproduces the same change bit
   // for bit.
   carData()->minImpactSpeed = dv;
   EXPECT_EQ(hit(), dv);
   EXPECT_EQ(log(), "");
   // One float step below the change is enough to fire the callback.
   carData()->minImpactSpeed = std::nextafter(dv, 0.0f);
   hit();
   EXPECT_EQ(log(), "impact;");
}

TEST_F(VehicleTest, LiquidCallbacksFollowTheWaterBlock)
{
   Con::evaluate(
       "function Car::onEnterLiquid(%db, %obj, %cov, %type) { $log = $log @ \"enter \" @ (%cov > 0) @ "
       "\" \" @ %type @ \";\"; }"
       "function Car::onLeaveLiquid(%db, %obj, %type) { $log = $log @ \"leave \" @ %type @ \";\"; }");
   // The water block is placed from mGround - 10 and scaled to 400 by 400 by 14, so it covers the
   // point where the car starts.
   WaterBlock* water = new WaterBlock;
   MatrixF at(true);
   at.setPosition(Point3F(0, 0, mGround - 10));
   water->setWorldTransform(at);
   water->setObjectScale(Point3F(400, 400, 14));
   ASSERT_TRUE(water->registerObject());
   Sim::getRootGroup()->addObject(water);

   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 1), true);
   // The enter callback is in the log after two ticks. It reports a coverage above 0 and a liquid
   // type of 1.
   car->processTick(nullptr);
   car->processTick(nullptr);
   EXPECT_EQ(log(), "enter 1 1;");
   MatrixF away(true);
   away.setPosition(Point3F(1000, 1000, mGround + 30));
   // Moving the car out of the water gives one leave callback, which here reports type 0.
   car->setWorldTransform(away);
   car->processTick(nullptr);
   car->processTick(nullptr);
   EXPECT_EQ(log(), "enter 1 1;leave 0;");
}

TEST_F(VehicleTest, BlockerStopsTheCarButNotPlayersOrShots)
{
   Con::evaluate("new VehicleBlocker(Fence) { position = \"100 115 0\"; dimensions = \"5 5 3\"; };");
   VehicleBlocker* fence = dynamic_cast<VehicleBlocker*>(Sim::findObject("Fence"));
   ASSERT_NE(fence, nullptr);
   MatrixF at(true);
   at.setPosition(Point3F(100, 115, mGround - 1));
   fence->setWorldTransform(at);
   Sim::getRootGroup()->addObject(fence);
   // The fence carries only the blocker bit in its type mask.
   EXPECT_EQ(fence->getTypeMask(), U32(VehicleBlocker::VehicleBlockerObjectType));

   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 0.6f));
   run(car, move(), 40);
   // After settling, the car is given 150 ticks of throttle straight at the fence.
   run(car, move(1), 150);
   // The fence's near face is at y 110; the body reaches 2 ahead of the origin.
   EXPECT_LT(car->getTransform().getPosition().y, 110 - 1.9f);
   // The car must have left its start, y 100, by more than 4 units, so it was stopped by the fence
   // rather than standing still.
   EXPECT_GT(car->getTransform().getPosition().y, 104.0f);

   // Shots cast rays, which the fence never answers; players leave its bit
   // out of what they collide with.
   RayInfo ray;
   // The ray crosses the fence at the car's height with the blocker mask, and still finds no hit.
   EXPECT_FALSE(gServerContainer.castRay(Point3F(100, 105, mGround + 1), Point3F(100, 125, mGround + 1),
                                         VehicleBlocker::VehicleBlockerObjectType, &ray));
   // The player's contact mask and the blocker bit share no bits, while the car's collision mask
   // does include that bit.
   EXPECT_EQ(U32(Player::ServerContactMask) & U32(VehicleBlocker::VehicleBlockerObjectType), 0u);
   EXPECT_NE(car->getCollisionMask() & U32(VehicleBlocker::VehicleBlockerObjectType), 0u);
}

// A car pressed into two walls at once, with normal and with very high body restitution, still
// finishes its tick.
TEST_F(VehicleTest, WedgedBetweenWallsEveryTickEnds)
{
   // Walls 0.05 inside the body on both sides.
   for (F32 x : {98.05f, 101.95f})
   {
      VehicleBlocker* wall = new VehicleBlocker;
      wall->dimensions.set(1, 5, 3);
      MatrixF at(true);
      at.setPosition(Point3F(x, 100, mGround));
      wall->setWorldTransform(at);
      ASSERT_TRUE(wall->registerObject());
      Sim::getRootGroup()->addObject(wall);
   }
   // Each restitution value gets a new car, and that car is deleted before the next one is made.
   for (F32 restitution : {1.0f, 5.0f})
   {
      carData()->bodyRestitution = restitution;
      WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 1), true);
      // A sideways push of 500 drives the body into the wall at x 101.95.
      car->getRigid().linMomentum.set(500, 0, 0);
      car->getRigid().updateVelocity();
      car->processTick(nullptr);
      // The tick has to return having found contacts with the walls.
      EXPECT_GT(car->getCollisionList().count, 0u) << restitution;
      car->deleteObject();
   }
}

// Values a server sends are clamped on unpack, with a warning for each: integration to 0..64 and
// numDmgEmitterAreas to 0..2. clampLimits applies the same limits when called directly.
TEST_F(VehicleTest, ServerLimitsAreClampedWithWarnings)
{
   WheeledVehicleData* sent = carData();
   // Both values are set past their upper limits before packing, so only the unpack side can bring
   // them into range.
   sent->integration = 100000;
   sent->numDmgEmitterAreas = 7;
   U8 buffer[2048] = {};
   BitStream out(buffer, sizeof(buffer));
   sent->packData(&out);
   WheeledVehicleData received;
   BitStream in(buffer, sizeof(buffer));
   messages().clear();
   // Unpacking into a fresh block runs the clamp, and its warnings go to the cleared message list.
   received.unpackData(&in);
   EXPECT_EQ(received.integration, S32(VehicleData::MaxIntegration));
   EXPECT_EQ(received.numDmgEmitterAreas, 2.0f);
   EXPECT_TRUE(printed("VehicleData: integration 100000 is out of range, clamped to 0..64."));
   EXPECT_TRUE(printed("VehicleData: numDmgEmitterAreas 7 is out of range, clamped to 0..2."));

   // Negative values end at the low limit, 0, when clampLimits is called directly.
   received.integration = -3;
   received.numDmgEmitterAreas = -1;
   received.clampLimits();
   EXPECT_EQ(received.integration, 0);
   EXPECT_EQ(received.numDmgEmitterAreas, 0.0f);
}

TEST_F(VehicleTest, TyreShapesFromAServerStayInTheTree)
{
   WheeledVehicleTire tyre;
   // A path that climbs out with ".." does not load, and preload fails with the path named in the
   // error.
   tyre.shapeName = gStringTable->insert("../car.dts");
   char error[SimDataBlock::PreloadErrorBufferSize] = {};
   EXPECT_FALSE(tyre.preload(false, error));
   EXPECT_STREQ(error, "WheeledVehicleTire: Couldn't load shape \"../car.dts\"");

   tyre.shapeName = gStringTable->insert("car.dts");
   // The same shape without the ".." loads, and the radius comes from the shape.
   EXPECT_TRUE(tyre.preload(false, error));
   EXPECT_FLOAT_EQ(tyre.radius, 2.5f); // half the shape's height
}

// A wheel update names each tyre by id. If that id now leads to a block of another class, the
// unpack is reported as an invalid packet.
TEST_F(VehicleTest, BadTyreIdInAnUpdateIsAnInvalidPacket)
{
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 5));
   WheeledVehicle* ghost = makeCar(Point3F(100, 100, mGround + 5), true, true);
   U8 buffer[1024] = {};
   BitStream out(buffer, sizeof(buffer));
   // Only the wheel state is packed, and the same buffer is read twice below.
   car->packUpdate(nullptr, WheeledVehicle::WheelMask, &out);
   BitStream good(buffer, sizeof(buffer));
   ghost->unpackUpdate(nullptr, &good);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   // The first read resolves each tyre id to the same tyre block the server car uses.
   EXPECT_EQ(ghost->getWheel(2)->tire, car->getWheel(2)->tire);

   // The tyre's id now names a spring.
   SimDataBlock* tyre = dynamic_cast<SimDataBlock*>(Sim::findObject("Tyre"));
   const SimObjectId id = tyre->getId();
   car->deleteObject();
   // The ghost's wheels let go of the tyre before it is deleted.
   for (S32 i = 0; i < 4; i++)
      ghost->setWheelTire(i, nullptr);
   tyre->deleteObject();
   WheeledVehicleSpring* impostor = new WheeledVehicleSpring;
   ASSERT_TRUE(impostor->registerObject(id));
   BitStream bad(buffer, sizeof(buffer));
   ghost->unpackUpdate(nullptr, &bad);
   // The second read of the unchanged buffer meets the spring and sets the invalid-packet error.
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet WheeledVehicle::unpackUpdate()");
   // The error is stored outside the connection, so it is cleared here, before later tests read
   // it.
   NetConnection::clearLastError();
   impostor->deleteObject();
}

// The chase camera sits 10 behind the car and rolls with it unless cameraRoll is off. A solid
// object between the car and the eye pulls the eye in toward the car.
TEST_F(VehicleTest, CameraTrailsBehindPulledInByWallsAndLevelWithoutRoll)
{
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 20), true);
   MatrixF rolled;
   // Angles of (0, 0.3, 0) roll the car about its forward y axis.
   rolled.set(Point3F(0, 0.3f, 0));
   rolled.setPosition(Point3F(100, 100, mGround + 20));
   car->setWorldTransform(rolled);
   car->setRenderTransform(rolled);

   F32 pos = 0;
   MatrixF eye, renderEye;
   // At position 0 the camera transform is the same as the render eye.
   car->getCameraTransform(&pos, &eye);
   car->getRenderEyeTransform(&renderEye);
   EXPECT_EQ(eye, renderEye);

   pos = 1;
   car->getCameraTransform(&pos, &eye);
   // At position 1 the eye is 10 behind the car along -y, at y 90.
   EXPECT_NEAR(eye.getPosition().y, 90.0f, 1e-4f);
   EXPECT_NE(eye.getColumn(0).z, 0.0f); // rolled with the car

   // With cameraRoll off, the eye's right axis is level and its up axis points straight up, even
   // though the car is rolled.
   carData()->cameraRoll = false;
   car->getCameraTransform(&pos, &eye);
   EXPECT_NEAR(eye.getColumn(0).z, 0.0f, 1e-6f);
   EXPECT_NEAR(eye.getColumn(2).z, 1.0f, 1e-6f);

   // A wall 5 behind: the eye stops a tenth of the ray short of it.
   ChaseCameraWall* wall = new ChaseCameraWall(Box3F(Point3F(-5, -0.5f, -5), Point3F(5, 0, 5)));
   MatrixF at(true);
   at.setPosition(Point3F(100, 95, mGround + 20));
   wall->setWorldTransform(at);
   ASSERT_TRUE(wall->registerObject());
   car->getCameraTransform(&pos, &eye);
   // The ray from y 100 to 90 is 10 long and meets the wall's face at y 95. Stopping a tenth of
   // the ray, 1, short leaves the eye at 96.
   EXPECT_NEAR(eye.getPosition().y, 96.0f, 1e-4f);
   wall->deleteObject();
}

TEST_F(VehicleTest, PredictingCopyTicksBitForBitLikeTheServer)
{
   // The copy drives on the client's own copy of the field.
   TerrainBlock* serverField = mTerrain;
   // The buffer is static, which keeps this large buffer off the stack.
   static U8 record[8192];
   BitStream init(record, sizeof(record));
   serverField->packUpdate(nullptr, TerrainBlock::InitMask, &init);
   // The reader stops at the end of what was written.
   BitStream initIn(record, init.getPosition());
   LocalField* field = new LocalField;
   field->linkServer(serverField);
   field->setNetFlags(NetObject::GhostFlag);
   field->unpackUpdate(nullptr, &initIn);
   // If registration fails, the field was never handed to the sim, so it is deleted here before
   // the test fails.
   if (!field->registerObject())
   {
      delete field;
      FAIL() << "no client copy of the field";
   }
   Sim::getRootGroup()->addObject(field);
   WheeledVehicle* server = makeCar(Point3F(100, 100, mGround + 0.6f));
   WheeledVehicle* client = makeCar(Point3F(100, 100, mGround + 0.6f), false, true);
   U8 buffer[2048] = {};
   BitStream out(buffer, sizeof(buffer));
   // The server car settles for 30 ticks, and its full state is copied to the client through
   // writePacketData and readPacketData.
   run(server, move(), 30);
   server->writePacketData(nullptr, &out);
   BitStream in(buffer, sizeof(buffer));
   client->readPacketData(nullptr, &in);

   // Four different throttle and steering moves are cycled, and the brake is held for the last
   // nine of the 40 ticks.
   const Move moves[] = {move(1, 0.05f), move(0.5f, -0.1f), move(1, 0), move(0, 0.2f)};
   for (int i = 0; i < 40; i++)
   {
      Move m = moves[i % 4];
      m.trigger[2] = i > 30;
      server->processTick(&m);
      client->processTick(&m);
   }
   // After 40 identical ticks, the position, both momenta and the orientation must match bit for
   // bit. Any difference in the order of float operations between the copies would show up here.
   EXPECT_TRUE(bitwiseEqual(server->getRigid().linPosition, client->getRigid().linPosition));
   EXPECT_TRUE(bitwiseEqual(server->getRigid().linMomentum, client->getRigid().linMomentum));
   EXPECT_TRUE(bitwiseEqual(server->getRigid().angMomentum, client->getRigid().angMomentum));
   EXPECT_EQ(std::memcmp(&server->getRigid().angPosition, &client->getRigid().angPosition, sizeof(QuatF)), 0);
   for (S32 i = 0; i < 4; i++)
      EXPECT_EQ(server->getWheel(i)->avel, client->getWheel(i)->avel) << i;
   // The car must have moved more than 1 forward, so the match is not the trivial result of two
   // cars standing still.
   EXPECT_GT(server->getTransform().getPosition().y, 101.0f);
}

TEST_F(VehicleTest, WheelsTurnOutwardAndChooseTheirDetailWithTheBody)
{
   // The tyre shape is a cube, so the wheels have a shape instance to render and to choose detail
   // for.
   addFile("tyre.dts", shapeWriter::write(shapeWriter::cubeShape(), 24));
   Con::evaluate("datablock WheeledVehicleTire(ShapedTyre) { shapeFile = \"tyre.dts\"; };");
   WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 20));
   WheeledVehicleTire* shaped = dynamic_cast<WheeledVehicleTire*>(Sim::findObject("ShapedTyre"));
   ASSERT_NE(shaped, nullptr);
   // Only the server car gets the shaped tyre. The copy receives it through the wheel update that
   // follows.
   for (S32 i = 0; i < 4; i++)
      car->setWheelTire(i, shaped);
   WheeledVehicle* copy = makeCar(Point3F(100, 100, mGround + 20), true, true);
   U8 buffer[1024] = {};
   BitStream out(buffer, sizeof(buffer));
   car->packUpdate(nullptr, WheeledVehicle::WheelMask, &out);
   BitStream in(buffer, sizeof(buffer));
   copy->unpackUpdate(nullptr, &in);
   ASSERT_NE(copy->getWheel(0)->shapeInstance, nullptr);

   // A quarter turn about z: outward on both sides, so the axles oppose.
   copy->setRenderTransform(copy->getTransform());
   MatrixF right, left;
   copy->getWheelRenderTransform(0, &right);
   copy->getWheelRenderTransform(1, &left);
   // A quarter turn about z points each wheel's x axis along ±y.
   EXPECT_NEAR(std::fabs(right.getColumn(0).y), 1.0f, 1e-5f);
   // The two axles add up to zero, so the left and right wheels face opposite ways.
   EXPECT_NEAR((right.getColumn(0) + left.getColumn(0)).len(), 0.0f, 1e-5f);
   // Hung from the hub at full extension.
   EXPECT_NEAR(right.getPosition().x, 101.0f, 1e-4f);
   EXPECT_NEAR(right.getPosition().y, 101.5f, 1e-4f);
   EXPECT_NEAR(right.getPosition().z, mGround + 20.0f, 1e-4f);

   // Each wheel takes the body's distance and inverse scale together.
   TSShapeInstance reference(shaped->shape, false);
   struct Case
   {
      F32 dist, invScale;
   };
   // The distance and inverse scale multiply to 1, 400 and 1. The third case must therefore pick
   // the same detail as the first, which shows the wheels use the product and not the distance
   // alone.
   const Case cases[] = {{1, 1}, {400, 1}, {400, 0.0025f}};
   std::vector<S32> chosen;
   for (const Case& c : cases)
   {
      copy->selectPartDetails(c.dist, c.invScale);
      reference.selectCurrentDetail(c.dist * c.invScale);
      chosen.push_back(reference.getCurrentDetail());
      for (S32 i = 0; i < 4; i++)
         EXPECT_EQ(copy->getWheel(i)->shapeInstance->getCurrentDetail(), chosen.back()) << c.dist << " " << i;
   }
}

TEST_F(VehicleTest, DegenerateSpringsAndWheellessShapesStayFinite)
{
   // No travel: no rate to damp; no travel and no radius: no reach at all.
   Con::evaluate("datablock WheeledVehicleSpring(Stiff) { length = 0; force = 3000; };"
                 "datablock WheeledVehicleTire(Flat) { radius = 0; };");
   struct Case
   {
      const char* tyre;
      bool contact;
   };
   const Case cases[] = {{"Tyre", true}, {"Flat", false}};
   for (const Case& c : cases)
   {
      // Hubs 0.3 above the ground.
      WheeledVehicle* car = makeCar(Point3F(100, 100, mGround - 0.2f), true);
      for (S32 i = 0; i < 4; i++)
      {
         car->setWheelTire(i, dynamic_cast<WheeledVehicleTire*>(Sim::findObject(c.tyre)));
         car->setWheelSpring(i, dynamic_cast<WheeledVehicleSpring*>(Sim::findObject("Stiff")));
      }
      // A downward momentum gives the spring a closing rate while its travel is zero.
      car->getRigid().linMomentum.set(0, 0, -50);
      car->getRigid().updateVelocity();
      car->updateForces(0.008f);
      EXPECT_EQ(car->getWheel(0)->surface.contact, c.contact) << c.tyre;
      if (c.contact)
      {
         // A spring with no travel reports an extension of exactly 0.
         EXPECT_EQ(car->getWheel(0)->extension, 0.0f) << c.tyre;
      }
      const Point3F v = car->getVelocity();
      // The velocity must stay finite, so neither zero travel nor zero radius may lead to a
      // division that yields NaN or infinity.
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.tyre;
      car->deleteObject();
   }

   // A shape without hubs has no wheels: only the body's own forces.
   addFile("box.dts", shapeWriter::write(shapeWriter::cubeShape(), 24));
   // Crate keeps every field of Car but uses the plain box shape, which has no hubs.
   Con::evaluate("datablock WheeledVehicleData(Crate : Car) { shapeFile = \"box.dts\"; };");
   WheeledVehicle* crate = new WheeledVehicle;
   crate->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("Crate")));
   MatrixF at(true);
   at.setPosition(Point3F(100, 100, mGround + 30));
   crate->setWorldTransform(at);
   ASSERT_TRUE(crate->registerObject());
   Sim::getRootGroup()->addObject(crate);
   EXPECT_EQ(crate->getWheelCount(), 0);
   crate->updateForces(0.01f);
   // A change of -0.2 over 0.01 seconds is a downward acceleration of 20, with nothing sideways.
   EXPECT_FLOAT_EQ(crate->getVelocity().z, -0.2f);
   EXPECT_EQ(crate->getVelocity().x, 0.0f);
}

// One car's bad state stays its own: a body 1e15 heavy (clamped at preload)
// or one whose momentum was made NaN runs beside a normal car, and the
// normal car keeps finite numbers while both tick for two seconds.
TEST_F(VehicleTest, OneCarsBadValuesNeverReachAnother)
{
   messages().clear();
   // A mass of 1e15 is held to at most 1e5 during preload, and a warning is printed.
   Con::evaluate("datablock WheeledVehicleData(Heavy : Car) { mass = 1e15; };");
   auto* heavy = dynamic_cast<WheeledVehicleData*>(Sim::findObject("Heavy"));
   ASSERT_NE(heavy, nullptr);
   EXPECT_LE(heavy->mass, 1e5f);
   bool warned = false;
   // The warning is searched for as a substring of each message, so any text that follows it does
   // not matter.
   for (const CapturedMessage& m : messages())
      warned |= m.text.find("ShapeBaseData::preload - Heavy: mass 1e+15 is out of range") != std::string::npos;
   EXPECT_TRUE(warned);

   const struct
   {
      const char* name;
      bool poisoned;
   } cases[] = {{"a car 1e15 heavy", false}, {"a car whose momentum is NaN", true}};
   for (const auto& c : cases)
   {
      WheeledVehicle* bad = new WheeledVehicle;
      bad->setDataBlock(heavy);
      MatrixF at(true);
      at.setPosition(Point3F(100, 100, mGround + 1));
      bad->setWorldTransform(at);
      ASSERT_TRUE(bad->registerObject());
      Sim::getRootGroup()->addObject(bad);
      fit(bad);
      // The normal car starts 4 units to the side of the bad one at the same height.
      WheeledVehicle* good = makeCar(Point3F(104, 100, mGround + 1));
      if (c.poisoned)
      {
         // NaN is put straight into both momenta, and the velocities are recomputed from them.
         bad->getRigid().linMomentum.set(NAN, 0, 0);
         bad->getRigid().angMomentum.set(0, NAN, 0);
         bad->getRigid().updateVelocity();
      }
      for (int tick = 0; tick < 64; tick++)
      {
         bad->processTick(nullptr);
         good->processTick(nullptr);
      }
      const Point3F p = good->getTransform().getPosition();
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
      // Over 64 ticks the normal car stays within 1 of its start height.
      EXPECT_NEAR(p.z, mGround + 1, 1.0f) << c.name;
      bad->deleteObject();
      good->deleteObject();
   }
}

// A new data block replaces the shape instance: the hulls built from the old
// one (the car's own body and its hull in a neighbour's working list) are
// built again from the new one, and both cars stay on the ground.
TEST_F(VehicleTest, NewDataBlockOnARunningCarRebuildsItsHulls)
{
   // Repainted is Car with a mass of 120.
   Con::evaluate("datablock WheeledVehicleData(Repainted : Car) { mass = 120; };");
   auto* repainted = dynamic_cast<GameBaseData*>(Sim::findObject("Repainted"));
   ASSERT_NE(repainted, nullptr);
   const struct
   {
      const char* name;
      bool changeTheMover;
   } cases[] = {{"the ticking car's own body", true}, {"the neighbour whose hull is in its list", false}};
   for (const auto& c : cases)
   {
      WheeledVehicle* mover = makeCar(Point3F(100, 100, mGround + 0.45f));
      // The neighbour starts 2.5 away in x, close enough for the mover's push to reach its hull.
      WheeledVehicle* neighbour = makeCar(Point3F(102.5f, 100, mGround + 0.45f));
      for (int tick = 0; tick < 16; tick++)
      {
         mover->processTick(nullptr);
         neighbour->processTick(nullptr);
      }
      // This height, taken after 16 settling ticks, is the level both cars must keep after the
      // change.
      const F32 rest = neighbour->getTransform().getPosition().z;
      // Pushed against the neighbour so the next ticks test its hull.
      mover->getRigid().linMomentum.set(300, 0, 0);
      mover->getRigid().updateVelocity();
      // Clearing atRest makes sure the pushed car is not treated as asleep on the next tick.
      mover->getRigid().atRest = false;
      // In one case the car that moves gets the new block; in the other, the car it pushes into
      // does.
      WheeledVehicle* changed = c.changeTheMover ? mover : neighbour;
      ASSERT_TRUE(changed->setDataBlock(repainted)) << c.name;
      // The new block's wheels start bare, as a script would fit them.
      fit(changed);
      for (int tick = 0; tick < 32; tick++)
      {
         mover->processTick(nullptr);
         neighbour->processTick(nullptr);
      }
      for (WheeledVehicle* car : {mover, neighbour})
      {
         const Point3F p = car->getTransform().getPosition();
         EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
         // Both cars must stay finite and within 0.1 of the settled height.
         EXPECT_NEAR(p.z, rest, 0.1f) << c.name;
      }
      // Only the car given the new block reports it.
      EXPECT_EQ(mover->getDataBlock(), c.changeTheMover ? repainted : carData()) << c.name;
      mover->deleteObject();
      neighbour->deleteObject();
   }
}

// A body whose numbers are NaN (put there without the finite guard, which
// never runs for a car that does not tick) has a NaN world box: no other
// car's working list may take its hull, wherever either stands.
TEST_F(VehicleTest, ACarAtNaNIsNoOtherCarsNeighbour)
{
   WheeledVehicle* bad = makeCar(Point3F(100, 100, mGround + 1));
   // The normal car starts 700 units from the NaN car.
   WheeledVehicle* good = makeCar(Point3F(800, 100, mGround + 1));
   MatrixF lost(true);
   lost.setPosition(Point3F(NAN, NAN, NAN));
   bad->setWorldTransform(lost);
   messages().clear();
   // Only the normal car ticks, so the NaN car's own checks never run.
   for (int tick = 0; tick < 64; tick++)
      good->processTick(nullptr);
   // The finite guard would hide a NaN that reached the good car: it must
   // never have had to act.
   for (const CapturedMessage& m : messages())
      EXPECT_EQ(m.text.find("not finite"), std::string::npos) << m.text;
   const Point3F p = good->getTransform().getPosition();
   EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
   // The normal car stays finite and within 1 of its start height.
   EXPECT_NEAR(p.z, mGround + 1, 1.0f);
}
