// Cars over the local pair: a client that does not drive the car warps its
// copy onto the server's positions; steering without a range travels as
// the centre.

#include <cmath>

#include "dgl/gTexManager.h"
#include "game/gameConnection.h"

#include "../gameTestObjects.h"
#include "vehicleFixture.h"

class VehicleGhostTest : public VehicleTest
{
protected:
   // Client and server ends of a local connection pair, made in SetUp and dropped by
   // deleteGameConnections.
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      VehicleTest::SetUp();
      resetGameConnectionTestState();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      // connectLocalPair returns an error text, which is empty on success.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   }

   // A car every client has, without a camera to scope it.
   WheeledVehicle* makeSharedCar(const Point3F& at)
   {
      WheeledVehicle* car = makeCar(at);
      car->setScopeAlways();
      return car;
   }

   void TearDown() override
   {
      // Connections go before the fixture deletes the objects, and the texture manager goes after.
      deleteGameConnections();
      VehicleTest::TearDown();
      TextureManager::preDestroy();
      TextureManager::destroy();
   }

   WheeledVehicle* ghostOf(WheeledVehicle* car)
   {
      const S32 index = mServer->getGhostIndex(car);
      // A negative index means the car has no ghost on this connection, and null is returned.
      return index < 0 ? nullptr : dynamic_cast<WheeledVehicle*>(mClient->resolveGhost(index));
   }

   // Exchanges count packets between the pair, four by default.
   void exchange(int count = 4) { exchangePackets(mServer, mClient, count); }
};

TEST_F(VehicleGhostTest, OtherClientsCopyWarpsOntoTheServerPosition)
{
   // No sub-steps: only the warp moves the copy.
   carData()->integration = 0;
   WheeledVehicle* car = makeSharedCar(Point3F(100, 100, mGround + 20));
   car->processTick(nullptr);
   mServer->activateGhosting();
   exchange();
   WheeledVehicle* copy = ghostOf(car);
   ASSERT_NE(copy, nullptr);
   EXPECT_NEAR(copy->getTransform().getPosition().y, 100.0f, 0.01f);
   EXPECT_EQ(copy->getWheel(1)->tire, car->getWheel(1)->tire);

   MatrixF moved(true);
   moved.setPosition(Point3F(103, 100, mGround + 20));
   car->setWorldTransform(moved);
   car->processTick(nullptr);
   exchange();
   // With integration 0, the 3-unit move must be covered by warp ticks alone, from 1 to 4 of them,
   // while prediction stays at its maximum.
   const S32 warp = copy->getWarpTicks();
   ASSERT_GT(warp, 0);
   EXPECT_LE(warp, 4);
   EXPECT_EQ(copy->getPredictionTicks(), S32(Vehicle::MaxPredictionTicks));
   F32 last = copy->getTransform().getPosition().x;
   // Each warp tick moves x strictly forward, and after the last one the copy stands at 103.
   for (S32 i = 0; i < warp; i++)
   {
      copy->processTick(nullptr);
      const F32 x = copy->getTransform().getPosition().x;
      EXPECT_GT(x, last) << i;
      last = x;
   }
   EXPECT_NEAR(copy->getTransform().getPosition().x, 103.0f, 0.01f);
   EXPECT_EQ(copy->getWarpCount(), warp);
}

TEST_F(VehicleGhostTest, SteeringWithoutARangeArrivesCentred)
{
   carData()->integration = 0;
   // With a steering range of 0, a yaw of 0.3 leaves the steering at 0.
   carData()->maxSteeringAngle = 0;
   WheeledVehicle* car = makeSharedCar(Point3F(100, 100, mGround + 20));
   Move turn = NullMove;
   turn.yaw = 0.3f;
   car->processTick(&turn);
   EXPECT_EQ(car->getSteering().x, 0.0f);
   mServer->activateGhosting();
   exchange();
   WheeledVehicle* copy = ghostOf(car);
   ASSERT_NE(copy, nullptr);
   EXPECT_EQ(copy->getSteering().x, 0.0f);
   EXPECT_EQ(copy->getSteering().y, 0.0f);
   // With a zero range, the copy must not get a NaN yaw from its last move.
   EXPECT_FALSE(std::isnan(copy->getLastMove().yaw));

   struct Case
   {
      F32 value, max, unit, back;
   };
   // steeringToUnit maps -max..max onto 0..1: 0.5 of 0.5 gives 1, -0.5 gives 0, and 0 gives 0.5.
   // With max 0 the unit is the centre, 0.5, and comes back as 0.
   const Case cases[] = {{0.5f, 0.5f, 1.0f, 0.5f},
                         {-0.5f, 0.5f, 0.0f, -0.5f},
                         {0.0f, 0.5f, 0.5f, 0.0f},
                         {0.0f, 0.0f, 0.5f, 0.0f}};
   for (const Case& c : cases)
   {
      EXPECT_EQ(Vehicle::steeringToUnit(c.value, c.max), c.unit) << c.value << " " << c.max;
      EXPECT_EQ(Vehicle::steeringFromUnit(c.unit, c.max), c.back) << c.value << " " << c.max;
   }
}

TEST_F(VehicleGhostTest, PacketDataWithoutFiniteMotionIsRefusedWhole)
{
   WheeledVehicle* server = makeCar(Point3F(0, 0, mGround + 1));
   WheeledVehicle* client = makeCar(Point3F(5, 5, mGround + 1), false, true);
   const F32 nan = std::nanf("");
   const struct
   {
      const char* name;
      Point3F linPosition, linMomentum;
   } cases[] = {{"position NaN", Point3F(nan, 0, 0), Point3F(0, 0, 0)},
                {"momentum infinite", Point3F(0, 0, mGround + 1), Point3F(0, INFINITY, 0)}};
   for (const auto& c : cases)
   {
      server->getRigid().linPosition = c.linPosition;
      server->getRigid().linMomentum = c.linMomentum;
      U8 buffer[512];
      BitStream out(buffer, sizeof(buffer));
      server->writePacketData(nullptr, &out);
      BitStream in(buffer, out.getPosition());
      NetConnection::clearLastError();
      client->readPacketData(nullptr, &in);
      // The stream reads the number as 0 and is no longer valid: the
      // connection drops the packet as malformed.
      EXPECT_FALSE(in.isValid()) << c.name;
      // Whatever was read, the client's position and momentum stay finite.
      EXPECT_TRUE(std::isfinite(client->getRigid().linPosition.len())) << c.name;
      EXPECT_TRUE(std::isfinite(client->getRigid().linMomentum.len())) << c.name;
   }
   NetConnection::clearLastError();
   // The server body gets finite values back after the cases.
   server->getRigid().linPosition.set(0, 0, mGround + 1);
   server->getRigid().linMomentum.set(0, 0, 0);
}

// The car's block gives its wheels a tyre and a spring from its onAdd and
// deletes both blocks: the car goes on with them, and a client ghosts it
// on them whether it had its data blocks before or joins afterwards.
TEST_F(VehicleGhostTest, TyreAndSpringTheCarsOnAddGivesAndDeletesReachEveryClient)
{
   struct Row
   {
      const char* name;
      bool joinAfter; // the client connects once the blocks are gone
   };
   const Row rows[] = {{"a client connected before", false}, {"a client joining afterwards", true}};
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      // After the previous row's deleteGameConnections, the pair is made anew.
      if (!mClient)
      {
         ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      }
      // Data blocks go out as sequence 1, before the spare blocks exist.
      mServer->transmitDataBlocks(1);
      exchange();
      if (row.joinAfter) deleteGameConnections();

      // SpareTyre copies Tyre with radius 0.45, and SpareSpring copies Spring with force 2500.
      // Car::onAdd fits both to every wheel, then deletes both blocks.
      Con::evaluate("datablock WheeledVehicleTire(SpareTyre : Tyre) { radius = 0.45; };"
                    "datablock WheeledVehicleSpring(SpareSpring : Spring) { force = 2500; };"
                    "function Car::onAdd(%db, %obj) {"
                    "   for (%i = 0; %i < %obj.getWheelCount(); %i++) {"
                    "      %obj.setWheelTire(%i, SpareTyre); %obj.setWheelSpring(%i, SpareSpring); }"
                    "   SpareTyre.delete(); SpareSpring.delete(); }");
      WheeledVehicle* car = makeCar(Point3F(100, 100, mGround + 0.6f), true);
      car->setScopeAlways();
      // Emptied again so no later car runs the fitting script.
      Con::evaluate("function Car::onAdd(%db, %obj) {}");
      EXPECT_EQ(Sim::findObject("SpareTyre"), nullptr);
      EXPECT_EQ(Sim::findObject("SpareSpring"), nullptr);
      ASSERT_TRUE(car->getWheel(0)->tire && car->getWheel(0)->spring);
      // Radius 0.45 shows the wheel holds the spare tyre, even though the block can no longer be
      // found by name.
      EXPECT_EQ(car->getWheel(0)->tire->radius, 0.45f);

      if (row.joinAfter)
      {
         ASSERT_EQ(connectLocalPair(mClient, mServer), "");
         // The late client gets its data blocks as sequence 2, after the spare blocks were
         // deleted.
         mServer->transmitDataBlocks(2);
         exchange();
      }
      mServer->activateGhosting();
      exchange();
      // Both ends still existing means the connection was not dropped; if it was, the error text
      // shows why.
      ASSERT_TRUE(mClient && mServer) << NetConnection::getLastError();
      EXPECT_STREQ(NetConnection::getLastError(), "");
      WheeledVehicle* ghost = ghostOf(car);
      ASSERT_NE(ghost, nullptr);
      for (S32 i = 0; i < ghost->getWheelCount(); i++)
      {
         EXPECT_EQ(ghost->getWheel(i)->tire, car->getWheel(i)->tire) << i;
         EXPECT_EQ(ghost->getWheel(i)->spring, car->getWheel(i)->spring) << i;
      }
      deleteGameConnections();
      car->deleteObject();
      // With the car gone, no deleted data block may still be counted as in use.
      EXPECT_EQ(SimDataBlock::getDeletedInUseCount(), 0u);
   }
}
