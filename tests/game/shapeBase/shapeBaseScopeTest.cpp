// What a controlling client receives from a shape object: the query it
// fills from the eye and the control camera's field of view, the object
// and its mount always, and the rest through the scene graph.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/simTestFixture.h"
#include "game/cameras/cameraFov.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "math/mMath.h"
#include "sceneGraph/sceneGraph.h"

#include "../gameTestObjects.h"

class ShapeBaseScopeTest : public SimTest
{
protected:
   ShapeBaseData* mData = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   SceneGraph* mSavedGraph = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      resetFov(90);
      mSavedGraph = gServerSceneGraph;
      gServerSceneGraph = nullptr;
      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("ScopeTestShapeData"));
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      delete gServerSceneGraph;
      gServerSceneGraph = mSavedGraph;
      gClientProcessList.reset();
      gServerProcessList.reset();
      resetFov(90);
   }
};

TEST_F(ShapeBaseScopeTest, QueryComesFromTheEyeAndTheControlCamera)
{
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   TestShape* rider = makeTestShape(mData);
   TestShape* carrier = makeTestShape(mData);
   TestShape* bystander = makeTestShape(mData);
   MatrixF at(true);
   at.setPosition(Point3F(5, 6, 7));
   rider->setWorldTransform(at);
   ASSERT_STREQ(Con::executef(mServer, 2, "setControlObject", rider->getIdString()), "1");
   rider->setCameraFov(100);

   CameraScopeQuery query{};
   rider->onCameraScopeQuery(mServer, &query);
   EXPECT_EQ(query.camera, rider);
   EXPECT_FLOAT_EQ(query.fov, mDegToRad(50.0f));
   EXPECT_FLOAT_EQ(query.sinFov, std::sin(mDegToRad(50.0f)));
   EXPECT_FLOAT_EQ(query.cosFov, std::cos(mDegToRad(50.0f)));
   EXPECT_EQ(query.pos, Point3F(5, 6, 7));
   EXPECT_EQ(query.orientation, Point3F(0, 1, 0));
   EXPECT_EQ(query.visibleDistance, 1000.0f) << "no sky";

   // With a scene graph only what it scopes comes along, besides the
   // object and its mount.
   carrier->mountObject(rider, 0);
   gServerSceneGraph = new SceneGraph(false);
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 8);
   EXPECT_NE(mServer->getGhostIndex(rider), -1);
   EXPECT_NE(mServer->getGhostIndex(carrier), -1);
   EXPECT_EQ(mServer->getGhostIndex(bystander), -1);
}
