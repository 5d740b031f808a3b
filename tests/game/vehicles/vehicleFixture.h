/*
 * Gives wheeled-vehicle tests a world to run in. SetUp builds on the terrain fixture, resets both
 * process lists, and creates the net string table only if none exists. It then writes the car
 * shape and a flat terrain file, measures the ground height with a ray, and defines the data
 * blocks by script. Tests take the car block from carData, build cars with makeCar (as a ghost, or
 * without wheels, if asked) and drive them with move and run. TearDown deletes every root-group
 * object newest first, then the client emitters, and destroys the string table only when this
 * fixture made it.
 */
#ifndef TESTS_GAME_VEHICLES_VEHICLEFIXTURE_H
#define TESTS_GAME_VEHICLES_VEHICLEFIXTURE_H

// A car (carShape.h) over a flat terrain field. Data blocks: Car, Tyre
// (radius 0.5), Spring (0.5 travel).

#include <gtest/gtest.h>

#include <string>

#include "../../terrain/terrainTestFixture.h"
#include "../gameTestObjects.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/simSet.h"
#include "game/gameProcess.h"
#include "game/vehicles/wheeledVehicle.h"
#include "shapes/tsShape.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

#include "carShape.h"

class VehicleTest : public TerrainTest
{
protected:
   F32 mGround = 0;
   TerrainBlock* mTerrain = nullptr;
   // True only when this fixture created the net string table, so TearDown destroys only that one.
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
      // A ray straight down at (4, 4) must hit the terrain. The height it finds becomes mGround,
      // the level the tests place cars against.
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
      // Emptied so log() returns only what this test writes.
      Con::setVariable("$log", "");
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      deleteClientEmitters();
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
      // The ghost flag is set before the data block and before registration.
      if (ghost) car->setNetFlags(NetObject::GhostFlag);
      car->setDataBlock(carData());
      MatrixF mat(true);
      mat.setPosition(at);
      car->setWorldTransform(mat);
      EXPECT_TRUE(car->registerObject());
      Sim::getRootGroup()->addObject(car);
      // Wheels are fitted after registration, over the car's wheel count.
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
      // Starts from NullMove, so every field other than throttle and yaw keeps its NullMove value.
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
