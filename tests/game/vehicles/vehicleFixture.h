#ifndef TESTS_GAME_VEHICLES_VEHICLEFIXTURE_H
#define TESTS_GAME_VEHICLES_VEHICLEFIXTURE_H

// A car over a flat terrain field. The car shape has a body box (x +-1,
// y +-2, z 0.5..1.5) as visible and collision detail, hubs "hub0".."hub3"
// at z 0.5 with spring sequences of 0.5 travel ("spring3" has none, and
// "hub3" lies off its mirror image), and "steering" and "brakelight"
// sequences. Data blocks: Car, Tyre (radius 0.5), Spring (0.5 travel).

#include <gtest/gtest.h>

#include <string>

#include "../../shapes/shapeWriter.h"
#include "../../terrain/terrainTestFixture.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/simSet.h"
#include "game/gameProcess.h"
#include "game/vehicles/wheeledVehicle.h"
#include "shapes/tsShape.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace vehicleTest
{
enum Names
{
   NRoot,
   NBody,
   NDetail,
   NCollision,
   NHub0,
   NSpring0 = NHub0 + 4,
   NSteering = NSpring0 + 4,
   NBrakeLight,
};

inline shapeWriter::Shape carShape()
{
   using namespace shapeWriter;
   Shape s;
   s.names = {"Root", "Body",    "Detail2", "Collision-1", "hub0",    "hub1",     "hub2",
              "hub3", "spring0", "spring1", "spring2",     "spring3", "steering", "brakelight"};
   s.nodes = {{NRoot, -1}, {NBody, 0}, {NHub0, 0}, {NHub0 + 1, 0}, {NHub0 + 2, 0}, {NHub0 + 3, 0}};
   const Point3F hubs[4] = {Point3F(1, 1.5f, 0.5f), Point3F(-1, 1.5f, 0.5f), Point3F(1, -1.5f, 0.5f),
                            Point3F(-0.7f, -1.7f, 0.5f)};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 1), hubs[0], hubs[1], hubs[2], hubs[3]};
   Mesh body = cubeMesh();
   for (Point3F& v : body.verts)
      v.set(v.x, v.y * 2.0f, v.z * 0.5f);
   s.objects = {{NBody, 2, 0, 1}};
   s.subShapes = {{0, 0, 0, 6, 1, 0}};
   s.details = {{NDetail, 0, 0, 10.0f}, {NCollision, 0, 1, -1.0f}};
   s.meshes = {body, body};
   s.objectStates = {{1.0f, 0, 0}};
   for (S32 i = 0; i < 4; i++)
   {
      Sequence spring;
      spring.name = NSpring0 + i;
      spring.numKeyframes = 2;
      spring.sets[TransSet][0] = 1u << (2 + i);
      spring.baseTranslation = 2 * i;
      s.sequences.push_back(spring);
      s.nodeTranslations.push_back(hubs[i]);
      // The last spring has no travel.
      s.nodeTranslations.push_back(i == 3 ? hubs[i] : hubs[i] - Point3F(0, 0, 0.5f));
   }
   for (S32 name : {S32(NSteering), S32(NBrakeLight)})
   {
      Sequence q;
      q.name = name;
      q.numKeyframes = 2;
      s.sequences.push_back(q);
   }
   s.materials = {{"carSkin"}};
   s.radius = 2.5f;
   return s;
}
} // namespace vehicleTest

class VehicleTest : public TerrainTest
{
protected:
   F32 mGround = 0;
   TerrainBlock* mTerrain = nullptr;
   bool mOwnStrings = false;

   void SetUp() override
   {
      TerrainTest::SetUp();
      gServerProcessList.reset();
      gClientProcessList.reset();
      NetConnection::clearLastError();
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      ShapeBase::consoleInit();
      gResourceManager->registerExtension(".dts", constructTSShape);
      addFile("car.dts", shapeWriter::write(vehicleTest::carShape(), 24));
      terrainTest::FileLayout flat;
      flat.height = [](S32, S32) { return U16(3200); };
      addFile("flat.ter", terrainTest::makeBytes(flat));
      TerrainBlock* terrain = addBlock("flat.ter");
      ASSERT_NE(terrain, nullptr);
      Sim::getRootGroup()->addObject(terrain);
      mTerrain = terrain;
      RayInfo ray;
      ASSERT_TRUE(gServerContainer.castRay(Point3F(4, 4, 1000), Point3F(4, 4, -1000), 0x4, &ray));
      mGround = ray.point.z;

      Con::evaluate(
          "datablock WheeledVehicleData(Car) { shapeFile = \"car.dts\"; mass = 100; massBox = \"2 4 1\";"
          "   drag = 0; integration = 4; maxSteeringAngle = 0.5; bodyFriction = 0.5;"
          "   bodyRestitution = 0.2; minImpactSpeed = 5; engineTorque = 4000; maxWheelSpeed = 30;"
          "   brakeTorque = 2000; engineBrake = 100; maxEnergy = 10; cameraMaxDist = 10;"
          "   cameraMinDist = 0; };"
          "datablock WheeledVehicleTire(Tyre) { radius = 0.5; kineticFriction = 0.8;"
          "   lateralForce = 6000; lateralDamping = 400; longitudinalForce = 6000;"
          "   longitudinalDamping = 400; };"
          "datablock WheeledVehicleSpring(Spring) { length = 0.5; force = 3000; damping = 600;"
          "   antiSwayForce = 30; };");
      Con::setVariable("$log", "");
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      gServerProcessList.reset();
      gClientProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      TerrainTest::TearDown();
   }

   WheeledVehicleData* carData() { return dynamic_cast<WheeledVehicleData*>(Sim::findObject("Car")); }

   // A server car at `at`, its four wheels fitted unless bare.
   WheeledVehicle* makeCar(const Point3F& at, bool bare = false, bool ghost = false)
   {
      WheeledVehicle* car = new WheeledVehicle;
      if (ghost) car->setNetFlags(NetObject::GhostFlag);
      car->setDataBlock(carData());
      MatrixF mat(true);
      mat.setPosition(at);
      car->setWorldTransform(mat);
      EXPECT_TRUE(car->registerObject());
      Sim::getRootGroup()->addObject(car);
      if (!bare) fit(car);
      return car;
   }

   static void fit(WheeledVehicle* car)
   {
      auto* tyre = dynamic_cast<WheeledVehicleTire*>(Sim::findObject("Tyre"));
      auto* spring = dynamic_cast<WheeledVehicleSpring*>(Sim::findObject("Spring"));
      for (S32 i = 0; i < car->getWheelCount(); i++)
      {
         car->setWheelTire(i, tyre);
         car->setWheelSpring(i, spring);
      }
   }

   static Move move(F32 throttle = 0, F32 yaw = 0)
   {
      Move m = NullMove;
      m.y = throttle;
      m.yaw = yaw;
      return m;
   }

   static void run(Vehicle* car, const Move& m, int ticks)
   {
      for (int i = 0; i < ticks; i++)
         car->processTick(&m);
   }

   static std::string log() { return Con::getVariable("$log"); }
};

#endif
