// Mission markers over the local pair: way points in the client's set,
// the editor's scene rule and links.

#include <gtest/gtest.h>

#include "../../console/folderSimTestFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "editors/missionEditing.h"
#include "game/gameProcess.h"
#include "game/world/missionMarker.h"
#include "sim/netStringTable.h"

#include "../gameTestObjects.h"

class MissionMarkerTest : public FolderSimTest
{
protected:
   MissionMarkerTest() : FolderSimTest("missionMarker") {}

   // The net string table is created only when none exists yet, and TearDown destroys only one
   // made here.
   bool mOwnStrings = false;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      resetGameConnectionTestState();
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      ShapeBase::consoleInit();
      // Off by default so markers stay out of the scene; a test turns it on, so TearDown resets
      // it.
      gMissionEditing = false;
      // Each marker below uses this data block.
      Con::evaluate("datablock MissionMarkerData(Mark) { mass = 1; };");
      // Only the connection is made here; each test creates its objects before it starts ghosting.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   }

   void TearDown() override
   {
      gMissionEditing = false;
      deleteGameConnections();
      // Deletes from the end until the root group is empty.
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      FolderSimTest::TearDown();
   }

   // Gives null when the server has not ghosted the object (index -1) or when the client object is
   // of another class.
   template <class T> T* ghostOf(T* object)
   {
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }
};

TEST_F(MissionMarkerTest, WayPointsReachTheClientSetAndLinksResolve)
{
   // First links to a marker, a way point and "Nowhere", a name no object has.
   Con::evaluate("new WayPoint(Home) { dataBlock = Mark; name = \"Base\"; team = 2; };"
                 "new MissionMarker(Second) { dataBlock = Mark; };"
                 "new MissionMarker(First) { dataBlock = Mark; link1 = \"Second\"; link2 = \"Home\"; link3 = "
                 "\"Nowhere\"; };");
   WayPoint* home = dynamic_cast<WayPoint*>(Sim::findObject("Home"));
   MissionMarker* first = dynamic_cast<MissionMarker*>(Sim::findObject("First"));
   ASSERT_TRUE(home && first);
   EXPECT_FALSE(home->isInScene());
   // Resolves the link names on the server before any ghosting.
   first->setupLinks();
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 6);

   WayPoint* client = ghostOf(home);
   ASSERT_NE(client, nullptr);
   EXPECT_STREQ(client->mName, "Base");
   EXPECT_EQ(client->getTeam(), 2);
   SimSet* set = Sim::getWayPointSet();
   ASSERT_NE(set, nullptr);
   bool listed = false;
   // The set holds the client copy, not the server object.
   for (U32 i = 0; i < set->size(); i++)
      listed |= set->at(i) == client;
   EXPECT_TRUE(listed);
   // A team set from script later reaches the client too.
   Con::evaluate("Home.team = 5;");
   exchangePackets(mServer, mClient, 4);
   EXPECT_EQ(client->getTeam(), 5);
   EXPECT_EQ(home->getTeam(), 5);
   EXPECT_STREQ(Con::evaluate("return Home.team;"), "5");

   MissionMarker* clientFirst = ghostOf(first);
   ASSERT_NE(clientFirst, nullptr);
   // On the client each link points to the client copy of the linked object.
   EXPECT_EQ(clientFirst->getLink(0), ghostOf(dynamic_cast<MissionMarker*>(Sim::findObject("Second"))));
   EXPECT_EQ(clientFirst->getLink(1), client);

   // An index past the three links, a negative index and the link named "Nowhere" each give "0";
   // link1 is index 0.
   EXPECT_STREQ(Con::evaluate("return First.getLink(3);"), "0");
   EXPECT_STREQ(Con::evaluate("return First.getLink(-1);"), "0");
   EXPECT_STREQ(Con::evaluate("return First.getLink(2);"), "0");
   EXPECT_EQ(first->getLink(0), Sim::findObject("Second"));

   // Turning the editor on puts the way point in the scene, and turning it off takes it out again.
   home->onEditorEnable();
   EXPECT_TRUE(home->isInScene());
   home->onEditorDisable();
   EXPECT_FALSE(home->isInScene());
   // While mission editing is on, a marker is in the scene as soon as it is added.
   gMissionEditing = true;
   Con::evaluate("new SpawnSphere(Spawn) { dataBlock = Mark; };");
   SpawnSphere* spawn = dynamic_cast<SpawnSphere*>(Sim::findObject("Spawn"));
   ASSERT_NE(spawn, nullptr);
   EXPECT_TRUE(spawn->isInScene());
   EXPECT_EQ(spawn->getTypeMask(), 0x2C01u);
}

// A mission names its links and no script resolves them: the links still
// reach the client, a marker named before it exists included.
TEST_F(MissionMarkerTest, LinksNamedInTheMissionReachTheClientUnasked)
{
   // Gate names Tower before Tower exists, and setupLinks is never called here.
   Con::evaluate("new MissionMarker(Gate) { dataBlock = Mark; link1 = \"Tower\"; link2 = \"Nowhere\"; };"
                 "new MissionMarker(Tower) { dataBlock = Mark; link1 = \"Gate\"; };");
   MissionMarker* gate = dynamic_cast<MissionMarker*>(Sim::findObject("Gate"));
   MissionMarker* tower = dynamic_cast<MissionMarker*>(Sim::findObject("Tower"));
   ASSERT_TRUE(gate && tower);
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 6);
   MissionMarker* clientGate = ghostOf(gate);
   MissionMarker* clientTower = ghostOf(tower);
   ASSERT_TRUE(clientGate && clientTower);
   EXPECT_EQ(clientGate->getLink(0), clientTower);
   // The link to "Nowhere" stays null.
   EXPECT_EQ(clientGate->getLink(1), nullptr);
   EXPECT_EQ(clientTower->getLink(0), clientGate);
}
