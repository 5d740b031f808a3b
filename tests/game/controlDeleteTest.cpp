// What a connection keeps of objects that a script may delete or a packet
// may refuse: a ghost's setControl deleting a ghost the client holds as
// control or camera object (a player or turret ghost passing control on to
// the object it controls among them), an object a player controls deleting
// itself in the tick the player runs it, a ghost-always object refused after its update
// mounted it on a live ghost, and a sound's profile deleted while its event
// waits for a packet. Over a local pair; the program goes on and the pair
// ends normally.

#include <gtest/gtest.h>

#include <string>

#include "audio/audioDataBlock.h"
#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "sim/netEvent.h"
#include "sim/netGhost.h"

#include "gameTestObjects.h"

namespace
{
// $A, $B and $C are the client's ghosts of CtlA, CtlB and CtlC. Each
// setControl notes "<ghost><on>;"; the one named by $trigger deletes $victim.
const char* const ControlDeleteCallbacks =
    "function ShapeBase::setControl(%this, %on) {"
    "  %name = %this == $A ? \"A\" : (%this == $B ? \"B\" : (%this == $C ? \"C\" : \"?\"));"
    "  $log = $log @ %name @ %on @ \";\";"
    "  if (%name @ %on $= $trigger) { $victim.delete(); $log = $log @ \"deleted;\"; }"
    "}"
    "function CraftedGameConnection::onConnectionError(%this, %text) { $log = $log @ \"error:\" @ %text @ \";\"; }"
    "function CraftedGameConnection::initialControlSet(%this) {}";

// The game data of a packet from the server that carries no control or
// camera object, as GameConnection::readPacket reads it, up to its events.
void writeEmptyGameData(GameConnection* client, BitStream* out)
{
   out->writeInt(S32(client->getLastMoveAck()), 32);
   out->writeFlag(false); // no flash
   out->writeFlag(false); // no control object
   out->writeFlag(false); // no camera object
   out->writeFlag(false); // first person unchanged
   out->writeFlag(false); // field of view unchanged
}

void writeEventClass(NetConnection* server, BitStream* out, NetEvent* event)
{
   const U32 group = server->getNetClassGroup();
   out->writeClassId(U32(event->getClassRep()->getClassId(group)), AbstractClassRep::NetClassTypeEvent, group);
}
} // namespace

class ControlDeleteTest : public SimTest
{
protected:
   ShapeBaseData* mData = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      for (const char* name : {"$log", "$trigger", "$victim", "$A", "$B", "$C"})
         Con::setVariable(name, "");
      Con::evaluate(ControlDeleteCallbacks);
      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("ControlDeleteShapeData"));
      Con::evaluate("datablock PlayerData(ControlDeletePlayerData) { drag = 0; };"
                    "datablock TurretData(ControlDeleteTurretData) { drag = 0; };"
                    "datablock StaticShapeData(ControlDeleteStaticShapeData) { drag = 0; };"
                    "datablock CameraData(ControlDeleteCameraData) { drag = 0; };"
                    "datablock PathCameraData(ControlDeletePathCameraData) { drag = 0; };");
      for (const char* name : {"Player", "Turret", "StaticShape", "Camera", "PathCamera"})
      {
         ASSERT_NE(Sim::findObject((std::string("ControlDelete") + name + "Data").c_str()), nullptr) << name;
      }
      MoveManager::mTriggerCount[0] = MoveManager::mPrevTriggerCount[0] = 0;
   }

   void TearDown() override
   {
      MoveManager::mTriggerCount[0] = MoveManager::mPrevTriggerCount[0] = 0;
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // Packets both ways with a client tick after each round.
   void run(int rounds)
   {
      for (int i = 0; i < rounds && mServer && mClient; i++)
      {
         exchangePackets(mServer, mClient, 1);
         gClientProcessList.advanceClientTime(32);
         gServerProcessList.advanceServerTime(32);
         Sim::advanceTime(32);
      }
   }

   // The client's ghost of a server object, or null.
   NetObject* ghostOf(NetObject* object)
   {
      if (!mClient || !mServer) return nullptr;
      return mClient->resolveGhost(mServer->getGhostIndex(object));
   }

   TestShape* makeShape(const char* name)
   {
      TestShape* shape = makeTestShape(mData);
      shape->assignName(name);
      return shape;
   }

   // A registered object of className in the root group: a TestShape, or
   // one of the classes SetUp declares a "ControlDelete<class>Data" for.
   ShapeBase* makeObject(const char* className, const char* name)
   {
      if (std::string(className) == "TestShape") return makeShape(name);
      Con::evaluatef("new %s(%s) { dataBlock = ControlDelete%sData; };", className, name, className);
      return dynamic_cast<ShapeBase*>(Sim::findObject(name));
   }
};

TEST_F(ControlDeleteTest, SetControlDeletingAGhostTheConnectionHoldsEndsNormally)
{
   struct Row
   {
      const char* name;
      const char* before; // server script, run and sent before the change
      const char* change; // server script whose packets run the callbacks
      const char* trigger;
      const char* victim; // $A, $B or $C
      // $log after the change, in order. A ghost the server still updates
      // or names, once deleted here, makes its next packet invalid: the
      // connection then ends through its error.
      const char* log;
      const char* classA = "TestShape"; // CtlA, the first control object
   };
   const Row rows[] = {
       {"the old control object deletes itself as control leaves it", "",
        "LocalClientConnection.setControlObject(CtlB);", "A0", "$A", "A0;deleted;B1;error:Invalid packet.;B0;"},
       {"the new control object deletes itself as it takes control", "",
        "LocalClientConnection.setControlObject(CtlB);", "B1", "$B", "A0;B1;deleted;error:Invalid packet.;"},
       {"the old control object deletes the new one", "", "LocalClientConnection.setControlObject(CtlB);", "A0",
        "$B", "A0;deleted;error:Invalid packet.;"},
       {"the new control object deletes the old one", "", "LocalClientConnection.setControlObject(CtlB);", "B1",
        "$A", "A0;B1;deleted;error:Invalid packet.;B0;"},
       {"the camera deletes itself as it becomes the camera", "", "LocalClientConnection.setCameraObject(CtlC);",
        "C1", "$C", "C1;deleted;error:Invalid packet.;A0;"},
       {"the new camera deletes the control object", "", "LocalClientConnection.setCameraObject(CtlC);", "C1",
        "$A", "C1;deleted;"},
       {"the camera deletes itself as it stops being the camera", "LocalClientConnection.setCameraObject(CtlC);",
        "LocalClientConnection.clearCameraObject();", "C0", "$C", "C0;deleted;error:Invalid packet.;A0;"},
       {"the camera deletes itself as control moves onto it", "LocalClientConnection.setCameraObject(CtlC);",
        "LocalClientConnection.setControlObject(CtlC);", "C0", "$C", "A0;C0;deleted;error:Invalid packet.;"},
       {"the old control object deletes the camera control moves onto",
        "LocalClientConnection.setCameraObject(CtlC);", "LocalClientConnection.setControlObject(CtlC);", "A0",
        "$C", "A0;deleted;error:Invalid packet.;"},
       // A player or turret passes its controlling client on to the object
       // it controls after its own setControl.
       {"a player as old control object deletes itself as control leaves it", "",
        "LocalClientConnection.setControlObject(CtlB);", "A0", "$A",
        "A0;deleted;B1;error:Invalid packet.;B0;", "Player"},
       {"a player controlling an object deletes itself as control leaves it", "CtlA.setControlObject(CtlC);",
        "LocalClientConnection.setControlObject(CtlB);", "A0", "$A",
        "A0;C0;deleted;B1;error:Invalid packet.;B0;", "Player"},
       {"a turret as old control object deletes itself as control leaves it", "",
        "LocalClientConnection.setControlObject(CtlB);", "A0", "$A",
        "A0;deleted;B1;error:Invalid packet.;B0;", "Turret"},
       // The client's player ghost takes the object the server's player
       // controls from the player's packet data.
       {"the object a player takes control of deletes itself", "", "CtlA.setControlObject(CtlC);", "C1", "$C",
        "C1;deleted;error:Invalid packet.;A0;", "Player"},
       {"the object a player takes control of deletes the player", "", "CtlA.setControlObject(CtlC);", "C1",
        "$A", "C1;deleted;error:Invalid packet.;", "Player"},
       {"the object a player lets go deletes the object it takes next", "CtlA.setControlObject(CtlC);",
        "CtlA.setControlObject(CtlB);", "C0", "$B", "C0;deleted;error:Invalid packet.;A0;", "Player"},
       {"the object a player lets go deletes the player", "CtlA.setControlObject(CtlC);",
        "CtlA.setControlObject(CtlB);", "C0", "$A", "C0;deleted;error:Invalid packet.;", "Player"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      ShapeBase* a = makeObject(row.classA, "CtlA");
      ASSERT_NE(a, nullptr);
      TestShape* b = makeShape("CtlB");
      TestShape* c = makeShape("CtlC");
      mServer->setControlObject(a);
      mServer->activateGhosting();
      run(8);
      ASSERT_EQ(mClient->getGhostsActive(), 3u);
      ASSERT_EQ(mClient->getControlObject(), ghostOf(a));
      Con::setIntVariable("$A", S32(ghostOf(a)->getId()));
      Con::setIntVariable("$B", S32(ghostOf(b)->getId()));
      Con::setIntVariable("$C", S32(ghostOf(c)->getId()));
      Con::evaluate(row.before);
      run(4);

      Con::setVariable("$log", "");
      Con::setVariable("$trigger", row.trigger);
      const std::string victimId = Con::getVariable(row.victim);
      Con::setVariable("$victim", victimId.c_str());
      Con::evaluate(row.change);
      run(12);

      EXPECT_EQ(std::string(Con::getVariable("$log")), row.log);
      EXPECT_EQ(Sim::findObject(victimId.c_str()), nullptr);
      if (std::string(row.log).find("error") == std::string::npos)
      {
         EXPECT_TRUE(mClient);
      }
      // What the connection keeps is what is still there.
      if (mClient)
      {
         if (ShapeBase* control = mClient->getControlObject())
         {
            EXPECT_FALSE(control->isRemoved());
         }
         if (ShapeBase* camera = mClient->getRawCameraObject())
         {
            EXPECT_FALSE(camera->isRemoved());
         }
      }
      if (mClient) mClient->deleteObject();
      if (mServer) mServer->deleteObject();
      for (const char* name : {"CtlA", "CtlB", "CtlC"})
         if (SimObject* object = Sim::findObject(name)) object->deleteObject();
      run(1);
   }
}

TEST_F(ControlDeleteTest, ObjectAPlayerControlsDeletingItselfInItsTickEndsNormally)
{
   // The server's player runs the client's move on the object it controls,
   // inside its own tick: the object's onTrigger deletes it.
   Con::evaluate("function ShapeBaseData::onTrigger(%db, %obj, %index, %state) {"
                 "  $log = $log @ %obj.getName() @ %index @ %state @ \";\";"
                 "  if (%obj == $victim) { %obj.delete(); $log = $log @ \"deleted;\"; }"
                 "}");
   for (const char* className : {"Turret", "StaticShape", "Camera", "PathCamera"})
   {
      SCOPED_TRACE(className);
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      ShapeBase* player = makeObject("Player", "CtlA");
      ShapeBase* controlled = makeObject(className, "CtlC");
      ASSERT_NE(player, nullptr);
      ASSERT_NE(controlled, nullptr);
      mServer->setControlObject(player);
      mServer->activateGhosting();
      Con::evaluate("CtlA.setControlObject(CtlC);");
      ASSERT_EQ(player->getControlObject(), controlled);
      run(8);

      Con::setVariable("$log", "");
      Con::setIntVariable("$victim", S32(controlled->getId()));
      MoveManager::mTriggerCount[0] = 1;
      run(8);
      MoveManager::mTriggerCount[0] = 2;
      run(2);

      // The player's own moves follow, on no object.
      const std::string log = Con::getVariable("$log");
      EXPECT_EQ(log.rfind("CtlC01;deleted;", 0), 0u) << log;
      EXPECT_EQ(log.find("CtlC", 1), std::string::npos) << log;
      EXPECT_EQ(Sim::findObject("CtlC"), nullptr);
      EXPECT_EQ(player->getControlObject(), nullptr);
      EXPECT_TRUE(mClient);
      EXPECT_EQ(mClient ? mClient->getControlObject() : nullptr, ghostOf(player));
      if (mClient) mClient->deleteObject();
      if (mServer) mServer->deleteObject();
      player->deleteObject();
      run(1);
   }
}

TEST_F(ControlDeleteTest, GhostRefusedAfterItsUpdateMountedItLeavesNothingBehind)
{
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   TestShape* mount = makeShape("CtlMount");
   TestShape* rider = makeShape("CtlRider");
   mServer->setControlObject(mount);
   mServer->activateGhosting();
   run(8);
   ShapeBase* mountGhost = dynamic_cast<ShapeBase*>(ghostOf(mount));
   ASSERT_NE(mountGhost, nullptr);
   // The rider's full state names the mount's ghost.
   mount->mountObject(rider, 0);
   ASSERT_EQ(rider->getObjectMount(), mount);
   const S32 mountCount = mountGhost->getMountedObjectCount();

   // Two ghost-always objects under one ordered sequence number (one far
   // from the next expected, so neither is processed): the client unpacks
   // both, mounting each on the live ghost, then refuses the second as a
   // repeat and deletes it unregistered.
   U8 buffer[512] = {};
   BitStream out(buffer, sizeof(buffer));
   out.writeFlag(false); // rates
   out.writeFlag(false);
   writeEmptyGameData(mClient, &out);
   out.writeFlag(false); // no unordered events
   for (int copy = 0; copy < 2; copy++)
   {
      GhostAlwaysObjectEvent event(rider->getId(), 4000);
      out.writeFlag(true);
      out.writeFlag(false);
      out.writeInt(100, 7);
      writeEventClass(mServer, &out, &event);
      event.pack(mServer, &out);
   }
   out.writeFlag(false); // no more events
   out.writeFlag(false); // no ghost updates
   BitStream in(buffer, S32(out.getPosition()));
   mClient->handlePacket(&in);
   ASSERT_TRUE(mClient);
   EXPECT_EQ(mountGhost->getMountedObjectCount(), mountCount + 1);
   for (S32 i = 0; i < mountGhost->getMountedObjectCount(); i++)
      EXPECT_NE(mountGhost->getMountedObject(i), nullptr);

   // The server ends ghosting: the client deletes every ghost, the mount too.
   U8 second[128] = {};
   BitStream end(second, sizeof(second));
   end.writeFlag(false);
   end.writeFlag(false);
   writeEmptyGameData(mClient, &end);
   ConnectionMessageEvent message(mServer->getGhostingSequence(), NetConnection::GhostingEnd, 0);
   end.writeFlag(true);
   writeEventClass(mServer, &end, &message);
   message.pack(mServer, &end);
   end.writeFlag(false);
   end.writeFlag(false);
   end.writeFlag(false);
   BitStream endIn(second, S32(end.getPosition()));
   SimObjectPtr<ShapeBase> mountWatch = mountGhost;
   mClient->handlePacket(&endIn);
   EXPECT_FALSE(mountWatch);
   EXPECT_EQ(mClient->getGhostsActive(), 0u);

   run(2);
   if (mClient) mClient->deleteObject();
   if (mServer) mServer->deleteObject();
   run(1);
}

TEST_F(ControlDeleteTest, SoundWhoseProfileIsDeletedBeforeItsPacketGoesEndsNormally)
{
   const char* const plays[] = {"LocalClientConnection.play2D(CtlBeep)",
                                "LocalClientConnection.play3D(CtlBeep, \"1 2 3 0 0 1 0\")"};
   for (const char* play : plays)
   {
      SCOPED_TRACE(play);
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      AudioProfile* profile = new AudioProfile;
      ASSERT_TRUE(profile->assignId());
      ASSERT_TRUE(profile->registerObject("CtlBeep"));
      Con::evaluatef("$ctlPosted = %s; CtlBeep.delete();", play);
      EXPECT_EQ(Con::getIntVariable("$ctlPosted", 0), 1);
      EXPECT_EQ(Sim::findObject("CtlBeep"), nullptr);
      run(4);
      EXPECT_TRUE(mClient);
      if (mClient) mClient->deleteObject();
      if (mServer) mServer->deleteObject();
   }
}
