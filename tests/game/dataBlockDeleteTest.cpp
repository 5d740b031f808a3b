// Data blocks deleted by a script while objects still use them: between
// ticks, from a callback, with deleteDataBlocks(), by a block clobbered on
// a client, and blocks that other blocks point at. The objects go on over a
// block that is no longer found, which goes with its last user (ASan here,
// memcheck in the "valgrind" entry), rings of blocks included; a client
// that joins meanwhile is sent the block and ghosts the objects on it. Also
// the engine's named sets deleted by a script before the shutdown.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../audio/audioTestUtil.h"
#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/simDataBlock.h"
#include "console/scriptObject.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/gameConnectionEvents.h"
#include "game/gameProcess.h"
#include "game/player/player.h"
#include "game/shapeBase/shapeBase.h"
#include "game/world/item.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

#include "console/folderSimTestFixture.h"
#include "gameTestObjects.h"
#include "player/playerTestFixture.h"
#include "shapeBase/shapeImageFixture.h"

namespace
{
bool exists(const char* name)
{
   return Sim::findObject(name) != nullptr;
}

// Checks the ";"-separated names in gone are gone and those in kept are there.
void expectNames(const char* gone, const char* kept)
{
   for (const char* list : {gone, kept})
   {
      std::string names = list;
      for (size_t at = names.find(';'); at != std::string::npos; names.erase(0, at + 1), at = names.find(';'))
         EXPECT_EQ(exists(names.substr(0, at).c_str()), list == kept) << names.substr(0, at);
   }
}

void tickServer(int ticks)
{
   for (int i = 0; i < ticks; i++)
      gServerProcessList.advanceServerTime(ProcessList::TickMs);
}

void tickClient(int ticks)
{
   for (int i = 0; i < ticks; i++)
      gClientProcessList.advanceClientTime(ProcessList::TickMs);
}
} // namespace

using DataBlockDeleteTest = PlayerTest;

TEST_F(DataBlockDeleteTest, ServerObjectsGoOnOverTheirDeletedBlocks)
{
   struct Row
   {
      const char* name;
      const char* setup;  // declares the row's blocks and places Mover (and Thing)
      const char* remove; // run after a few ticks
      const char* gone;   // ";"-separated names gone afterwards
      const char* kept;   // names still there
   };
   const char* const place = "Mover.setTransform(\"4 4 \" @ ($ground + 2) @ \" 0 0 1 0\");";
   const std::string walker = std::string("datablock PlayerData(Walker) { drag = 0; shapeFile = "
                                          "\"shapes/player.dts\"; maxDamage = 10; };"
                                          "new Player(Mover) { dataBlock = Walker; };") +
                              place;
   const std::string ball = "datablock ItemData(Ball) { drag = 0; };"
                            "new Item(Thing) { dataBlock = Ball; };"
                            "Thing.setTransform(\"8 8 \" @ ($ground + 4) @ \" 0 0 1 0\");";
   const std::string onAddDeletes =
       "datablock PlayerData(Doomed) { drag = 0; shapeFile = \"shapes/player.dts\"; };"
       "function Doomed::onAdd(%db, %obj) { %db.delete(); }"
       "new Player(Mover) { dataBlock = Doomed; };" +
       std::string(place);
   const std::string damageDeletes =
       walker + "function Walker::onDamage(%db, %obj, %delta) { %db.delete(); }";
   const std::string both = walker + ball;
   const std::string switching = walker + "datablock PlayerData(Other : Walker) { drag = 1; };";
   const Row rows[] = {
       {"a player's block between ticks", walker.c_str(), "Walker.delete();", "Walker;", "Mover;"},
       {"a player's block from its onAdd", onAddDeletes.c_str(), "", "Doomed;", "Mover;"},
       {"a player's block from its onDamage", damageDeletes.c_str(), "Mover.applyDamage(1);", "Walker;",
        "Mover;"},
       {"an item's block between ticks", ball.c_str(), "Ball.delete();", "Ball;", "Thing;"},
       {"a player's old and new blocks once it switched", switching.c_str(),
        "Mover.setDataBlock(Other); Walker.delete(); Other.delete();", "Walker;Other;", "Mover;"},
       {"deleteDataBlocks() under a player and an item", both.c_str(), "deleteDataBlocks();",
        "Walker;Ball;Runner;", "Mover;Thing;"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      Con::setFloatVariable("$ground", mGround);
      Con::evaluate(row.setup);
      ASSERT_TRUE(exists("Mover") || exists("Thing"));
      tickServer(5);
      Con::evaluate(row.remove);
      tickServer(40);
      expectNames(row.gone, row.kept);
      for (const char* name : {"Mover", "Thing"})
         if (SimObject* object = Sim::findObject(name)) object->deleteObject();
      tickServer(1);
   }
}

// A ring of deleted blocks (an explosion and its debris naming each other)
// under a player's block goes with the player, not at the shutdown: no
// block is left over however many times a mission is set up and dropped.
TEST_F(DataBlockDeleteTest, ARingOfDeletedBlocksGoesWithItsLastUser)
{
   struct Row
   {
      const char* name;
      bool player; // a player runs on the block naming the ring
   };
   const Row rows[] = {{"with a player on a block naming the ring", true}, {"with no user", false}};
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      for (int cycle = 0; cycle < 100; cycle++)
      {
         Con::evaluate("datablock DebrisData(Bits) { lifetime = 1; };"
                       "datablock ExplosionData(Blast) { debris = Bits; lifetimeMS = 300; };"
                       "Bits.explosion = Blast;"
                       "datablock PlayerData(Walker) { drag = 0; shapeFile = \"shapes/player.dts\";"
                       "   explosion = Blast; };");
         if (row.player)
         {
            Con::evaluate("new Player(Mover) { dataBlock = Walker; };");
            ASSERT_TRUE(exists("Mover"));
            tickServer(1);
         }
         Con::evaluate("deleteDataBlocks();");
         expectNames("Bits;Blast;Walker;", "");
         ASSERT_EQ(SimDataBlock::getDeletedInUseCount(), row.player ? 3u : 0u) << "cycle " << cycle;
         Con::evaluate("if (isObject(Mover)) Mover.delete();");
         ASSERT_EQ(SimDataBlock::getDeletedInUseCount(), 0u) << "cycle " << cycle;
      }
   }
}

// An object saved while it runs on a deleted block names the block by name:
// executed again, the file gives it the block declared since under that
// name.
TEST_F(DataBlockDeleteTest, AnObjectSavedOnADeletedBlockNamesTheBlock)
{
   Con::evaluate("datablock PlayerData(Walker) { drag = 0; shapeFile = \"shapes/player.dts\"; };"
                 "new Player(Mover) { dataBlock = Walker; };"
                 "$old = Mover.getDataBlock();"
                 "deleteDataBlocks();"
                 "datablock PlayerData(Walker) { drag = 1; shapeFile = \"shapes/player.dts\"; };"
                 "$kept = Mover.getDataBlock() == $old && !isObject($old) && Walker.getId() != $old;"
                 "Mover.save(\"saved.cs\");"
                 "Mover.delete();"
                 "exec(\"saved.cs\");"
                 "$again = Mover.getDataBlock() == Walker.getId();");
   EXPECT_EQ(Con::getIntVariable("$kept"), 1);
   EXPECT_EQ(Con::getIntVariable("$again"), 1);
   EXPECT_EQ(SimDataBlock::getDeletedInUseCount(), 0u);
}

// A client that joins after a block in use was deleted: the transfer sends
// it with the others, no block declared since has its id, and the client's
// ghost of the player runs on it.
class DataBlockJoinTest : public PlayerTest
{
protected:
   bool mOwnStrings = false;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      PlayerTest::SetUp();
      resetGameConnectionTestState();
      gClientProcessList.reset();
      NetConnection::clearLastError();
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      ShapeBase::consoleInit();
   }

   void TearDown() override
   {
      deleteGameConnections();
      PlayerTest::TearDown();
      gClientProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
   }
};

TEST_F(DataBlockJoinTest, AClientJoiningAfterThePlayersBlockWentGhostsThePlayerOnIt)
{
   struct Row
   {
      const char* name;
      const char* remove; // run while Mover runs on Walker
   };
   const Row rows[] = {
       {"the block deleted", "Walker.delete();"},
       {"deleteDataBlocks() and new blocks declared",
        "deleteDataBlocks();"
        "datablock PlayerData(Walker) { drag = 1; shapeFile = \"shapes/player.dts\"; };"
        "datablock PlayerData(Other : Walker) { drag = 2; };"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      Con::setFloatVariable("$ground", mGround);
      Con::evaluate("datablock PlayerData(Walker) { drag = 0; shapeFile = \"shapes/player.dts\"; };"
                    "new Player(Mover) { dataBlock = Walker; };"
                    "Mover.setTransform(\"4 4 \" @ ($ground + 2) @ \" 0 0 1 0\");");
      auto* mover = dynamic_cast<Player*>(Sim::findObject("Mover"));
      ASSERT_NE(mover, nullptr);
      mover->setScopeAlways();
      tickServer(5);
      GameBaseData* old = mover->getDataBlock();
      Con::evaluate(row.remove);
      tickServer(5);
      ASSERT_EQ(mover->getDataBlock(), old);
      // The id stays the old block's: nothing is found under it, and the
      // name finds only a block declared since.
      EXPECT_EQ(Sim::findObject(old->getId()), nullptr);
      EXPECT_NE(Sim::findObject("Walker"), static_cast<SimObject*>(old));

      Con::evaluate("$received = 0; function onDataBlockObjectReceived(%index, %total) {"
                    "   $received++; $total = %total; }");
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      mServer->transmitDataBlocks(1);
      exchangePackets(mServer, mClient, 6);
      ASSERT_TRUE(mClient) << NetConnection::getLastError();
      const S32 sent = S32(Sim::getDataBlockGroup()->size()) + 1;
      EXPECT_EQ(Con::getIntVariable("$received"), sent);
      EXPECT_EQ(Con::getIntVariable("$total"), sent);

      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 6);
      ASSERT_TRUE(mClient && mServer) << NetConnection::getLastError();
      EXPECT_STREQ(NetConnection::getLastError(), "");
      const S32 index = mServer->getGhostIndex(mover);
      auto* ghost = index < 0 ? nullptr : dynamic_cast<Player*>(mClient->resolveGhost(index));
      ASSERT_NE(ghost, nullptr);
      EXPECT_EQ(ghost->getDataBlock(), old);

      deleteGameConnections();
      mover->deleteObject();
      tickServer(1);
      Con::evaluate("deleteDataBlocks();");
      EXPECT_EQ(SimDataBlock::getDeletedInUseCount(), 0u);
   }
}

// A local client and server in one program, which share the blocks.
class ClientDataBlockDeleteTest : public ShapeImageTest
{
protected:
   void SetUp() override
   {
      ShapeImageTest::SetUp();
      ParticleStore::init();
      AudioTest::useOutput("null");
      ASSERT_TRUE(Audio::OpenALInit());
      AudioTest::writeFile(mFolder / "sounds" / "bang.wav",
                           AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(2205, 2.0, 440)));
      gResourceManager->addPath("sounds");
      connect();
   }

   void TearDown() override
   {
      ShapeImageTest::TearDown();
      Audio::OpenALShutdown();
      ParticleStore::destroy();
   }

   static Explosion* explode(const char* data)
   {
      Explosion* explosion = new Explosion;
      explosion->setDataBlock(dynamic_cast<ExplosionData*>(Sim::findObject(data)));
      explosion->setInitialState(Point3F(0, 0, 0), Point3F(0, 0, 1));
      if (!explosion->registerObject())
      {
         delete explosion;
         return nullptr;
      }
      return explosion;
   }
};

TEST_F(ClientDataBlockDeleteTest, ClientObjectsGoOnOverTheirDeletedBlocks)
{
   Con::evaluate("datablock ParticleData(Spark) { lifetimeMS = 200; };"
                 "datablock AudioDescription(Short) { is3D = false; };");
   struct Row
   {
      const char* name;
      const char* blocks;        // declared for the row
      std::function<void()> run; // makes the users, runs the delete, ticks
      const char* gone;
   };
   const Row rows[] = {
       {"an explosion's emitter block before the explosion is made",
        "datablock ParticleEmitterData(Sparks) { particles = \"Spark\"; };"
        "datablock ExplosionData(Boom) { particleEmitter = Sparks; particleDensity = 20; emitter[0] = Sparks;"
        "   soundProfile = Bang; lifetimeMS = 300; };",
        []
        {
           Con::evaluate("Sparks.delete(); Bang.delete();");
           ASSERT_NE(explode("Boom"), nullptr);
           tickClient(20);
        },
        "Sparks;Bang;"},
       {"an explosion's own block while it runs, then its emitter's",
        "datablock ParticleEmitterData(Sparks) { particles = \"Spark\"; };"
        "datablock ExplosionData(Boom) { emitter[0] = Sparks; lifetimeMS = 300; };",
        []
        {
           ASSERT_NE(explode("Boom"), nullptr);
           tickClient(2);
           Con::evaluate("Boom.delete();");
           tickClient(2);
           Con::evaluate("Sparks.delete();");
           tickClient(20);
        },
        "Boom;Sparks;"},
       {"an image's state emitter and sound while the image fires",
        "datablock ParticleEmitterData(Sparks) { particles = \"Spark\"; };"
        "datablock ShapeBaseImageData(Blaster) { shapeFile = \"shapes/gun.dts\";"
        "   stateName[0] = \"Idle\";"
        "   stateName[1] = \"Fire\"; stateEmitter[1] = Sparks; stateEmitterTime[1] = 1; stateSound[1] = "
        "Bang; };",
        [this]
        {
           ShapeBase* shape = makeShape(true);
           shape->mountImage(image("Blaster"), 0, true, 0);
           mServer->activateGhosting();
           exchange();
           ASSERT_TRUE(mServer && mClient) << NetConnection::getLastError();
           ShapeBase* ghost = ghostOf(shape);
           ASSERT_TRUE(ghost);
           ghost->setImageState(0, 1, true);
           ghost->advanceTime(0.1f);
           Con::evaluate("Sparks.delete(); Bang.delete();");
           ghost->setImageState(0, 0, true);
           ghost->setImageState(0, 1, true);
           for (int i = 0; i < 10; i++)
              ghost->advanceTime(0.2f);
           tickClient(5);
        },
        "Sparks;Bang;"},
       {"a mounted image's block while the shape fires it, from its onFire",
        "datablock ShapeBaseImageData(Shooter) { shapeFile = \"shapes/gun.dts\";"
        "   stateName[0] = \"Ready\"; stateTransitionOnTriggerDown[0] = \"Fire\";"
        "   stateName[1] = \"Fire\"; stateFire[1] = true; stateScript[1] = \"onFire\";"
        "   stateTimeoutValue[1] = 0.1; stateTransitionOnTimeout[1] = \"Ready\"; };"
        "function Shooter::onFire(%db, %obj, %slot) { %db.delete(); }",
        [this]
        {
           ShapeBase* shape = makeShape(true);
           shape->mountImage(image("Shooter"), 0, true, 0);
           mServer->activateGhosting();
           exchange();
           shape->setImageTriggerState(0, true);
           tick(shape, 10);
           shape->setImageTriggerState(0, false);
           tick(shape, 10);
        },
        "Shooter;"},
       {"a shape's sound profile while it plays", "",
        [this]
        {
           // The ghost's first update carries the sound.
           ShapeBase* shape = makeShape(true);
           shape->playAudio(0, dynamic_cast<AudioProfile*>(Sim::findObject("Bang")));
           Con::evaluate("Bang.delete();");
           mServer->activateGhosting();
           // The client, which shares the blocks here, finds no block
           // under the id and may drop the connection.
           exchange();
           tick(shape, 5);
        },
        "Bang;"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      Con::evaluate("datablock AudioProfile(Bang) { description = Short; filename = \"sounds/bang.wav\"; };");
      Con::evaluate(row.blocks);
      row.run();
      expectNames(row.gone, "Spark;Short;");
      deleteClientEmitters();
   }
}

TEST_F(ClientDataBlockDeleteTest, ABlockClobberedByTheServerStaysForTheClientExplosionUsingIt)
{
   Con::evaluate("datablock ParticleData(Spark) { lifetimeMS = 200; };"
                 "datablock ParticleEmitterData(Sent) { particles = \"Spark\"; };"
                 "datablock ParticleEmitterData(Sparks) { particles = \"Spark\"; };");
   auto* sent = dynamic_cast<SimDataBlock*>(Sim::findObject("Sent"));
   ASSERT_NE(sent, nullptr);
   const SimObjectId id = sent->getId();
   U8 bytes[1500];
   BitStream stream(bytes, sizeof(bytes));
   SimDataBlockEvent event(sent, 0, 1, 0);
   event.pack(mServer, &stream);
   sent->deleteObject();

   // An explosion block this client received under the id, in use.
   ExplosionData* received = new ExplosionData;
   received->emitterList[0] = dynamic_cast<ParticleEmitterData*>(Sim::findObject("Sparks"));
   received->lifetimeMS = 300;
   ASSERT_TRUE(received->registerObject(id));
   mClient->addObject(received);
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   ASSERT_TRUE(received->preload(false, error)) << error;
   received->assignName("Received");
   Explosion* explosion = new Explosion;
   explosion->setDataBlock(received);
   explosion->setInitialState(Point3F(0, 0, 0), Point3F(0, 0, 1));
   ASSERT_TRUE(explosion->registerObject());
   tickClient(2);

   stream.setPosition(0);
   SimDataBlockEvent clobbering;
   clobbering.unpack(mClient, &stream);
   clobbering.process(mClient);
   NetConnection::clearLastError();
   EXPECT_FALSE(exists("Received"));
   EXPECT_NE(dynamic_cast<ParticleEmitterData*>(Sim::findObject(id)), nullptr);
   Con::evaluate("Sparks.delete();");
   tickClient(20);
   EXPECT_FALSE(exists("Sparks"));
}

// The engine's named sets deleted by a script: each refuses and is still
// found, and the engine goes on with it (blocks join DataBlockGroup,
// controls GuiGroup) until the shutdown frees everything.
class NamedSetDeleteTest : public FolderSimTest
{
protected:
   NamedSetDeleteTest() : FolderSimTest("namedSetDelete") {}
};

TEST_F(NamedSetDeleteTest, AScriptDeletesANamedSetAndTheEngineGoesOn)
{
   for (const char* set : {"RootGroup", "DataBlockGroup", "GuiGroup", "ClientGroup", "ActionMapGroup"})
   {
      SCOPED_TRACE(set);
      Con::evaluate("datablock AudioDescription(Before) { is3D = false; };"
                    "new ScriptObject(Note);");
      Con::evaluate((std::string(set) + ".delete();").c_str());
      EXPECT_TRUE(exists(set));
      Con::evaluate("datablock AudioDescription(After) { is3D = false; };");
      EXPECT_TRUE(exists("After"));
      for (SimGroup* group : {Sim::getGuiGroup(), Sim::getClientGroup(), Sim::getActionMapGroup()})
      {
         ASSERT_NE(group, nullptr);
         ScriptObject* member = new ScriptObject;
         ASSERT_TRUE(member->registerObject());
         group->addObject(member);
      }
      ASSERT_NE(Sim::getDataBlockGroup(), nullptr);
      EXPECT_GT(Sim::getDataBlockGroup()->size(), 0u);
      Con::evaluate("deleteDataBlocks();");
      EXPECT_FALSE(exists("After"));
      // The engine stops and starts again for the next set.
      Sim::shutdown();
      Sim::init();
      EXPECT_TRUE(exists(set));
   }
}
