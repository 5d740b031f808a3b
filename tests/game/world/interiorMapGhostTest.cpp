// A ".map" building over a local pair: the client copy loads the same file
// at the server's place; a name that would leave the game's folders stops
// the copy as a missing file does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision/collision.h"
#include "console/simTestFixture.h"
#include "game/gameProcess.h"
#include "interior/interiorMap.h"
#include "interior/interiorMapRes.h"
#include "sim/netConnection.h"

#include "../../interior/buildingFiles.h"
#include "../gameTestObjects.h"

namespace
{
const char* const CubeMap = "{\n\"classname\" \"worldspawn\"\n{\n"
                            "( 1 0 2 ) ( 0 0 2 ) ( 0 1 2 ) stone 0 0 0 1 1\n"
                            "( 0 1 0 ) ( 0 0 0 ) ( 1 0 0 ) stone 0 0 0 1 1\n"
                            "( 2 1 0 ) ( 2 0 0 ) ( 2 0 1 ) stone 0 0 0 1 1\n"
                            "( 0 0 1 ) ( 0 0 0 ) ( 0 1 0 ) stone 0 0 0 1 1\n"
                            "( 0 2 1 ) ( 0 2 0 ) ( 1 2 0 ) stone 0 0 0 1 1\n"
                            "( 1 0 0 ) ( 0 0 0 ) ( 0 0 1 ) stone 0 0 0 1 1\n}\n}\n";
} // namespace

class InteriorMapGhostTest : public SimTest
{
protected:
   buildingFiles::BuildingFolder mFolder;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      gResourceManager->registerExtension(".map", constructInteriorMapResource);
      const std::string text = CubeMap;
      mFolder.writeBytes("cube.map", std::vector<U8>(text.begin(), text.end()));
      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("MapEyeData"));
   }

   // Connects with an eye beside the building: the map is scoped by distance.
   void connect()
   {
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      TestShape* eye = makeTestShape(mData);
      MatrixF at(true);
      at.setPosition(Point3F(5, 0, 0));
      eye->setWorldTransform(at);
      mServer->setControlObject(eye);
      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 8);
   }

   ShapeBaseData* mData = nullptr;

   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }
};

TEST_F(InteriorMapGhostTest, CopyLoadsTheFileAtTheServersPlace)
{
   Con::evaluate("new InteriorMap(Cube) { File = \"art/cube.map\"; position = \"10 0 0\"; };");
   InteriorMap* map = dynamic_cast<InteriorMap*>(Sim::findObject("Cube"));
   ASSERT_TRUE(map);
   connect();
   const S32 index = mServer->getGhostIndex(map);
   ASSERT_GE(index, 0);
   InteriorMap* copy = dynamic_cast<InteriorMap*>(mClient->resolveGhost(index));
   ASSERT_TRUE(copy);
   EXPECT_EQ(copy->getResource(), map->getResource());
   EXPECT_NEAR((copy->getTransform().getPosition() - Point3F(10, 0, 0)).len(), 0.0f, 1e-4f);

   // The copy answers rays in world space through its own transform.
   RayInfo info;
   Point3F start(11, 1, 10), end(11, 1, -10);
   MatrixF toObject = copy->getTransform();
   toObject.affineInverse();
   toObject.mulP(start);
   toObject.mulP(end);
   ASSERT_TRUE(copy->castRay(start, end, &info));
   EXPECT_EQ(info.object, copy);
}

TEST_F(InteriorMapGhostTest, NameLeavingTheFoldersStopsTheCopy)
{
   // Written straight into the field past the server's own check, as a
   // hostile server sends it.
   Con::evaluate("new InteriorMap(Cube) { File = \"art/cube.map\"; };");
   InteriorMap* map = dynamic_cast<InteriorMap*>(Sim::findObject("Cube"));
   ASSERT_TRUE(map);
   map->setFileName("../art/cube.map");
   connect();
   EXPECT_TRUE(printed("Unable to load interior: ../art/cube.map"));
}
