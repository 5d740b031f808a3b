// The process-wide camera field of view as the game connection drives it: a
// field of view from the server and a new camera object on a client reset
// both the current value and the zoom target.

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "game/cameras/cameraFov.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "sim/connectionProtocol.h"

#include "../gameTestObjects.h"

class CameraFovTest : public SimTest
{
protected:
   ShapeBaseData* mData = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      resetFov(90);
      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("FovTestShapeData"));
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
      resetFov(90);
   }

   void connect()
   {
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      ASSERT_TRUE(mServer);
   }

   void exchange(int count) { exchangePackets(mServer, mClient, count); }

   TestShape* makeShape() { return makeTestShape(mData); }
};

TEST_F(CameraFovTest, FovFromTheServerBecomesCurrentAndTarget)
{
   connect();
   TestShape* shape = makeShape();
   shape->state = 1; // differs from the client's first checksum: a full update is sent
   ASSERT_STREQ(Con::executef(mServer, 2, "setControlObject", shape->getIdString()), "1");
   mServer->activateGhosting();
   exchange(8);
   ASSERT_NE(mClient->getControlObject(), nullptr);

   mServer->setRawCameraFov(100);
   exchange(1);
   EXPECT_EQ(getCurrentFov(), 100.0f);
   EXPECT_EQ(getTargetFov(), 100.0f);
}

TEST_F(CameraFovTest, NewCameraObjectResetsToItsDefaultOnlyWithAServerConnection)
{
   // No server connection in the process yet: the FOV is left alone.
   CraftedGameConnection* lone = new CraftedGameConnection;
   ASSERT_TRUE(lone->registerObject());
   TestShape* first = makeShape();
   lone->setCameraObject(first);
   EXPECT_EQ(getCurrentFov(), 90.0f);
   lone->setCameraObject(nullptr);
   lone->deleteObject();

   connect();
   mData->cameraDefaultFov = 70;
   TestShape* second = makeShape();
   mClient->setCameraObject(second);
   EXPECT_EQ(getCurrentFov(), 70.0f);
   EXPECT_EQ(getTargetFov(), 70.0f);

   // Clearing the camera object keeps the value.
   resetFov(40);
   mClient->setCameraObject(nullptr);
   EXPECT_EQ(getCurrentFov(), 40.0f);
}
