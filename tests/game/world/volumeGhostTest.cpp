// Triggers, physical zones and the mission area over a local pair: every
// client gets them, and their copies follow the server's changes.

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "game/gameProcess.h"
#include "game/world/missionArea.h"
#include "game/world/physicalZone.h"
#include "game/world/trigger.h"
#include "sim/netConnection.h"

#include "../gameTestObjects.h"

// Each test connects a local client and server with connectLocalPair; TearDown deletes the
// connections before the sim shuts down, then resets both process lists.
class VolumeGhostTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   void exchange(int count) { exchangePackets(mServer, mClient, count); }

   // Maps a server object to its client copy through the server's ghost index; a negative index
   // (not ghosted) or a copy of another class gives nullptr.
   template <class T> T* ghostOf(T* object)
   {
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   // Boxes match when every axis of both corners is within 1e-4.
   static void expectSameBox(const Box3F& a, const Box3F& b, const char* what)
   {
      for (U32 i = 0; i < 3; i++)
      {
         EXPECT_NEAR(a.min[i], b.min[i], 1e-4f) << what << " axis " << i;
         EXPECT_NEAR(a.max[i], b.max[i], 1e-4f) << what << " axis " << i;
      }
   }
};

TEST_F(VolumeGhostTest, ClientCopiesFollowTheServer)
{
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   Con::evaluate("datablock TriggerData(GhostTrigger) { tickPeriodMS = 64; };"
                 "new Trigger(Watched) { dataBlock = GhostTrigger; position = \"1 2 3\";"
                 "   polyhedron = \"-2 2 -2 4 0 0 0 -4 0 0 0 4\"; };"
                 "new PhysicalZone(Pusher) { position = \"0 0 10\"; gravityMod = 2;"
                 "   polyhedron = \"0 0 0 1 0 0 0 -1 0 0 0 1\"; };"
                 "new MissionArea(MissionArea) { flightCeiling = 300; };");
   Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject("Watched"));
   PhysicalZone* zone = dynamic_cast<PhysicalZone*>(Sim::findObject("Pusher"));
   MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea"));
   ASSERT_TRUE(trigger && zone && area);

   // Ghosting starts only once all three objects exist; eight exchanges give them time to reach
   // the client.
   mServer->activateGhosting();
   exchange(8);
   Trigger* triggerCopy = ghostOf(trigger);
   PhysicalZone* zoneCopy = ghostOf(zone);
   MissionArea* areaCopy = ghostOf(area);
   ASSERT_TRUE(triggerCopy && zoneCopy && areaCopy);
   EXPECT_TRUE(triggerCopy->isGhost());
   expectSameBox(triggerCopy->getWorldBox(), trigger->getWorldBox(), "trigger");
   // The copy must rebuild the trigger's six-plane polyhedron, not only its box.
   EXPECT_EQ(triggerCopy->getTriggerPolyhedron().planeList.size(), 6u);
   expectSameBox(zoneCopy->getWorldBox(), zone->getWorldBox(), "zone");
   EXPECT_EQ(zoneCopy->getGravityMod(), 2.0f);
   EXPECT_TRUE(zoneCopy->isActive());
   EXPECT_EQ(areaCopy->getFlightCeiling(), 300.0f);

   // The server moves and scales the trigger and switches the zone off.
   MatrixF moved(true);
   moved.setPosition(Point3F(-20, 5, 0));
   trigger->setWorldTransform(moved);
   trigger->setObjectScale(Point3F(1, 2, 3));
   // The zone is switched off and the mission area resized by script, and the copy's getArea must
   // return the same four numbers.
   Con::evaluate("Pusher.deactivate(); MissionArea.setArea(0, 0, 100, 200);");
   exchange(4);
   expectSameBox(triggerCopy->getWorldBox(), trigger->getWorldBox(), "moved trigger");
   EXPECT_FALSE(zoneCopy->isActive());
   EXPECT_STREQ(Con::executef(areaCopy, 1, "getArea"), "0 0 100 200");

   // The client's copies change nothing on their own.
   Con::executef(zoneCopy, 1, "activate");
   // Calling activate on the client copy leaves it inactive, and the connection survives the call.
   EXPECT_FALSE(zoneCopy->isActive());
   EXPECT_STREQ(NetConnection::getLastError(), "");
   EXPECT_TRUE(mClient);
}
