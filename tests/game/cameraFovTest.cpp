// The process-wide camera field of view as the game connection drives it: a
// field of view from the server and a new camera object on a client reset
// both the current value and the zoom target.

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "game/cameraFov.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "sim/connectionProtocol.h"

#include "gameTestObjects.h"

class CameraFovTest : public SimTest
{
protected:
   ShapeBaseData* mData = nullptr;
   SimObjectPtr<CraftedGameConnection> mClient;
   SimObjectPtr<CraftedGameConnection> mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      gameRegisterVariables();
      gClientProcessList.reset();
      gServerProcessList.reset();
      CraftedGameConnection::sRequest = CraftedRequest();
      CraftedGameConnection::sAcceptVersion = 13;
      NetConnection::clearLastError();
      Con::setIntVariable("pref::Net::PacketSize", 450);
      resetFov(90);
      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("FovTestShapeData"));
   }

   void TearDown() override
   {
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
      resetFov(90);
   }

   void connect()
   {
      CraftedGameConnection* client = new CraftedGameConnection;
      ASSERT_TRUE(client->registerObject());
      Sim::getRootGroup()->addObject(client);
      ASSERT_EQ(std::string(client->connectLocal()), "");
      mClient = client;
      mServer = dynamic_cast<CraftedGameConnection*>(NetConnection::getLocalClientConnection());
      ASSERT_TRUE(mServer);
   }

   void exchange(int count)
   {
      for (int i = 0; i < count && mServer && mClient; i++)
      {
         NetObject::collapseDirtyList();
         mServer->sendNow();
         if (mClient) mClient->sendNow();
      }
   }

   TestShape* makeShape()
   {
      TestShape* shape = new TestShape;
      shape->setDataBlock(mData);
      EXPECT_TRUE(shape->registerObject());
      Sim::getRootGroup()->addObject(shape);
      return shape;
   }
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
