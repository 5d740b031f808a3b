// Moving building parts: the time on the path that scripts set and the tick
// runs toward a target, the copies on clients, and the objects magicButton
// makes out of a building file.

#include <gtest/gtest.h>

#include <string>

#include "audio/audioDataBlock.h"
#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/gameProcess.h"
#include "game/world/trigger.h"
#include "interior/interiorInstance.h"
#include "interior/pathedInterior.h"
#include "sceneGraph/simPath.h"
#include "sim/netConnection.h"
#include "sim/pathManager.h"

#include "../../interior/buildingFiles.h"
#include "../gameTestObjects.h"

using namespace buildingFiles;

class PathedInteriorTest : public SimTest
{
protected:
   // Holds the building file written in SetUp; mFile is the path that write returned, and every
   // door gets it as its interiorResource.
   BuildingFolder mFolder;
   // Private path stores, built with false for the server side and true for the client side, that
   // SetUp swaps in for the global ones.
   PathManager mServerStore{false};
   PathManager mClientStore{true};
   // The global stores that were in place before SetUp, put back in TearDown so no later test
   // keeps pointing at this fixture's stores.
   PathManager* mSavedServer = nullptr;
   PathManager* mSavedClient = nullptr;
   // Both ends of a local connection, filled by connectLocalPair; TearDown deletes them through
   // deleteGameConnections.
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   std::string mFile;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      mSavedServer = gServerPathManager;
      mSavedClient = gClientPathManager;
      gServerPathManager = &mServerStore;
      gClientPathManager = &mClientStore;
      mFile = mFolder.write("rooms.dif", buildingFiles::building());
      // Every door in these tests names DoorData as its data block, so it has to exist before
      // makeDoor runs.
      Con::evaluate("datablock PathedInteriorData(DoorData) { category = \"door\"; };");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      gServerPathManager = mSavedServer;
      gClientPathManager = mSavedClient;
      // Both process lists are reset, so objects ticked in one test are not left in them for the
      // next.
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // A door at (20, 0, 0) in MissionGroup/DoorGroup on knots (0, 0, 0) and
   // (10, 0, 0), 1000 ms each; withPath false leaves the path out.
   PathedInterior* makeDoor(bool withPath = true)
   {
      // The two knots loop back to the start, so the path lasts 2000 ms: time 0 is at (0, 0, 0),
      // 1000 at (10, 0, 0) and 2000 back at (0, 0, 0).
      const std::string path = withPath
                                   ? "new Path(DoorPath) {"
                                     "  new Marker() { seqNum = 0; msToNext = 1000; position = \"0 0 0\"; };"
                                     "  new Marker() { seqNum = 1; msToNext = 1000; position = \"10 0 0\"; };"
                                     "};"
                                   : "";
      // The door picks up the path in its own group, which gives it a path key; with withPath
      // false there is no path, and the key stays -1.
      Con::evaluate(("new SimGroup(MissionGroup) { new SimGroup(DoorGroup) {" + path +
                     "  new PathedInterior(Door) { dataBlock = DoorData; interiorResource = \"" + mFile +
                     "\"; interiorIndex = 0; basePosition = \"20 0 0\"; baseScale = \"1 1 1\"; };"
                     "}; }; pathOnMissionLoadDone();")
                        .c_str());
      PathedInterior* door = dynamic_cast<PathedInterior*>(Sim::findObject("Door"));
      // On failure, each captured console message is reported as a test failure, so the log shows
      // why Door was not created.
      if (!door)
         for (const CapturedMessage& m : messages())
            ADD_FAILURE() << m.text;
      else
         door->setScopeAlways(); // no camera scopes it in these tests
      return door;
   }

   template <class T> T* ghostOf(T* object)
   {
      // A negative index means the server never ghosted the object, so there is no client copy to
      // resolve.
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   void connect()
   {
      // An empty string means the pair connected.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      // Paths go out while the mission loads, before any ghost.
      gServerPathManager->sendAllPaths(mServer.getObject());
      // Two packet rounds carry the paths before ghosting starts; the eight rounds after it let
      // the door's ghost and its first update arrive.
      exchangePackets(mServer, mClient, 2);
      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 8);
   }
};

// Positions clamp to 0..2000. Targets clamp to the same range, except -1 and -2, which are kept
// and mean running forward or backward without end.
TEST_F(PathedInteriorTest, ScriptsSetTimesAndTheTickRunsTowardTheTarget)
{
   PathedInterior* door = makeDoor();
   ASSERT_NE(door, nullptr);
   struct Case
   {
      const char* call;
      S32 position;
      S32 target;
   };
   // -5 clamps to 0 and 2500 to the total of 2000. A later target call leaves the position at 700;
   // a target of 9000 clamps to 2000, while -2 is kept.
   const Case cases[] = {
       {"setPathPosition(-5)", 0, 0},          {"setPathPosition(2500)", 2000, 2000},
       {"setPathPosition(700)", 700, 700},     {"setTargetPosition(-5)", 700, 0},
       {"setTargetPosition(9000)", 700, 2000}, {"setTargetPosition(-2)", 700, -2},
   };
   for (const Case& c : cases)
   {
      Con::evaluate((std::string("Door.") + c.call + ";").c_str());
      EXPECT_EQ(door->getPathPosition(), c.position) << c.call;
      EXPECT_EQ(door->getTargetPosition(), c.target) << c.call;
   }

   struct Tick
   {
      S32 start;
      S32 target;
      S32 after; // one tick
   };
   // Each tick moves 32 ms toward the target. 1990 + 32 = 2022 wraps to 22, 10 - 32 = -22 wraps to
   // 1978, 2000 + 32 wraps to 32, and a target only 10 ms away is reached exactly.
   const Tick ticks[] = {
       {1990, -1, 22},                                      // forward wraps past the end
       {10, -2, 1978},                                      // backward wraps past the start
       {500, 510, 510},                                     // a near target is reached in one tick
       {500, 600, 532},                                     // a far one 32 ms per tick
       {500, 400, 468}, {2000, -1, 32}, {2000, 2000, 2000}, // exactly the total time stays
   };
   for (const Tick& t : ticks)
   {
      door->setPathPosition(t.start);
      door->setTargetPosition(t.target);
      door->processTick(nullptr);
      EXPECT_EQ(door->getPathPosition(), t.after) << t.start << " -> " << t.target;
   }
}

// A single knot with msToNext 0 gives a path of no length, so even an endless forward target
// leaves the time at 0 and the target untouched.
TEST_F(PathedInteriorTest, APathOfNoLengthKeepsTheDoorAtZero)
{
   Con::evaluate(("new SimGroup(MissionGroup) { new SimGroup(G) {"
                  "  new Path() { new Marker() { seqNum = 0; msToNext = 0; position = \"0 0 0\"; }; };"
                  "  new PathedInterior(Door) { dataBlock = DoorData; interiorResource = \"" +
                  mFile +
                  "\"; };"
                  "}; }; pathOnMissionLoadDone();")
                     .c_str());
   PathedInterior* door = dynamic_cast<PathedInterior*>(Sim::findObject("Door"));
   ASSERT_NE(door, nullptr);
   door->setTargetPosition(-1);
   door->processTick(nullptr);
   EXPECT_EQ(door->getPathPosition(), 0);
   EXPECT_EQ(door->getTargetPosition(), -1);
}

// The second knot has 0 ms to the next one, and the last one returns to the first after 2000 ms,
// so the path lasts 4000 ms in all.
TEST_F(PathedInteriorTest, PathPointsBlendKnotsAndLoopBack)
{
   PathManager::PathEntry path;
   for (const Point3F& p : {Point3F(0, 0, 0), Point3F(10, 0, 0), Point3F(10, 0, 0), Point3F(10, 4, 0)})
      path.positions.push_back(p);
   for (U32 ms : {1000u, 0u, 1000u, 2000u})
      path.msToNext.push_back(ms);
   struct Case
   {
      F64 t;
      Point3F p;
   };
   // 500 is halfway along the first 1000 ms. 1000 sits on the repeated knot. 1500 is halfway from
   // (10, 0, 0) to (10, 4, 0). 3000 is halfway along the 2000 ms return, at (5, 2, 0). 9000 gives
   // the start, not the point 1000 ms in, and -3 also gives the start.
   const Case cases[] = {{0, {0, 0, 0}},    {500, {5, 0, 0}},  {1000, {10, 0, 0}}, {1500, {10, 2, 0}},
                         {3000, {5, 2, 0}}, {4000, {0, 0, 0}}, {9000, {0, 0, 0}},  {-3, {0, 0, 0}}};
   for (const Case& c : cases)
   {
      const Point3F p = PathedInterior::pathPoint(path, c.t);
      EXPECT_NEAR((p - c.p).len(), 0.0f, 1e-4f) << c.t;
   }
}

TEST_F(PathedInteriorTest, ClientCopiesStandWhereThePathPutsThem)
{
   PathedInterior* door = makeDoor();
   ASSERT_NE(door, nullptr);
   // Target -1 keeps the door moving forward; the copy has to take both the time and the target
   // from its first update.
   door->setPathPosition(500);
   door->setTargetPosition(-1);
   connect();
   PathedInterior* copy = ghostOf(door);
   ASSERT_NE(copy, nullptr);
   EXPECT_EQ(copy->getPathKey(), door->getPathKey());
   EXPECT_EQ(copy->getPathPosition(), 500);
   EXPECT_EQ(copy->getTargetPosition(), -1);
   // A copy made under way stands where its time puts it.
   Point3F at = copy->getTransform().getPosition();
   // Path point (5, 0, 0) at 500 ms, plus the base position (20, 0, 0).
   EXPECT_NEAR((at - Point3F(25, 0, 0)).len(), 0.0f, 1e-4f);
   door->setPathPosition(1500);
   exchangePackets(mServer, mClient, 4);
   at = copy->getTransform().getPosition();
   // 1500 is halfway back from (10, 0, 0) to (0, 0, 0): (5, 0, 0) + 20 gives 25, the same place as
   // 500.
   EXPECT_NEAR((at - Point3F(25, 0, 0)).len(), 0.0f, 1e-4f); // on the way back
   door->setPathPosition(1000);
   exchangePackets(mServer, mClient, 4);
   at = copy->getTransform().getPosition();
   // 1000 is on the second knot: (10, 0, 0) + (20, 0, 0).
   EXPECT_NEAR((at - Point3F(30, 0, 0)).len(), 0.0f, 1e-4f);
   // It is drawn there too.
   EXPECT_NEAR((copy->getRenderTransform().getPosition() - Point3F(30, 0, 0)).len(), 0.0f, 1e-4f);
   door->setTargetPosition(-2);
   exchangePackets(mServer, mClient, 4);
   EXPECT_EQ(copy->getTargetPosition(), -2);
}

TEST_F(PathedInteriorTest, TimesTravelInThePathsBits)
{
   PathedInterior* door = makeDoor();
   ASSERT_NE(door, nullptr);
   door->setPathPosition(1234);
   // The 2000 ms total needs 11 bits, since 2^11 = 2048 is the first power of two above it.
   ASSERT_EQ(mServerStore.getPathTimeBits(U32(door->getPathKey())), 11u);
   auto bitsOf = [&](U32 mask)
   {
      U8 buffer[512];
      BitStream stream(buffer, sizeof(buffer));
      // Only the stream length is compared, so a null connection is enough and the buffer is never
      // read back.
      door->packUpdate(nullptr, mask, &stream);
      return stream.getCurPos();
   };
   const U32 none = bitsOf(0);
   // A position costs its 11 bits. A target that is a time costs one flag bit plus 11, while -1
   // costs 2 bits and no time.
   EXPECT_EQ(bitsOf(PathedInterior::PositionMask), none + 11);
   EXPECT_EQ(bitsOf(PathedInterior::TargetMask), none + 1 + 11);
   door->setTargetPosition(-1);
   EXPECT_EQ(bitsOf(PathedInterior::TargetMask), none + 2);
}

TEST_F(PathedInteriorTest, DoorsWithoutPathsSendNoTimes)
{
   PathedInterior* door = makeDoor(false);
   ASSERT_NE(door, nullptr);
   // With no path, the key is -1 and the copy's time stays 0, whatever the server set.
   door->setPathPosition(300);
   EXPECT_EQ(door->getPathKey(), -1);
   connect();
   PathedInterior* copy = ghostOf(door);
   ASSERT_NE(copy, nullptr);
   EXPECT_EQ(copy->getPathKey(), -1);
   EXPECT_EQ(copy->getPathPosition(), 0);
}

TEST_F(PathedInteriorTest, UnknownPathKeysAndUnsafeFilesEndTheConnection)
{
   PathedInterior* door = makeDoor();
   ASSERT_NE(door, nullptr);
   door->setPathPosition(100);
   // The client never got the paths.
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   mServer->activateGhosting();
   messages().clear();
   exchangePackets(mServer, mClient, 8);
   EXPECT_TRUE(printed("Connection error: Invalid packet: PathedInterior path 0 is not known."));
   deleteGameConnections();

   // A name that leaves the resource tree is not loaded, on either side.
   door->setInteriorResource("../x.dif");
   Con::evaluate("new SimGroup(Other) { new PathedInterior(BadDoor) { dataBlock = DoorData;"
                 " interiorResource = \"../x.dif\"; }; };");
   EXPECT_EQ(Sim::findObject("BadDoor"), nullptr);
   connect();
   // Even with the paths sent this time, the door whose file was refused gets no client copy.
   EXPECT_EQ(ghostOf(door), nullptr);
}

// Sounds are packed as data block ids, and preload turns them back into objects; the unset sustain
// slot stays id 0 and null.
TEST_F(PathedInteriorTest, DataBlockSoundsTravelAsIds)
{
   Con::evaluate(
       "datablock AudioProfile(DoorCreak) { filename = \"creak.wav\"; };"
       "datablock PathedInteriorData(LoudDoor) { StartSound = DoorCreak; StopSound = DoorCreak; };");
   PathedInteriorData* sent = dynamic_cast<PathedInteriorData*>(Sim::findObject("LoudDoor"));
   SimObject* creak = Sim::findObject("DoorCreak");
   ASSERT_TRUE(sent && creak);
   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   sent->packData(&out);
   PathedInteriorData received;
   BitStream in(buffer, sizeof(buffer));
   received.unpackData(&in);
   // The reader has to take exactly the bits the writer put out, or data packed after this block
   // in a stream would be read out of step.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(received.soundId[PathedInteriorData::StartSound], creak->getId());
   EXPECT_EQ(received.soundId[PathedInteriorData::SustainSound], 0u);
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   ASSERT_TRUE(received.preload(false, error)) << error;
   EXPECT_EQ(static_cast<SimObject*>(received.sound[PathedInteriorData::StartSound]), creak);
   EXPECT_EQ(received.sound[PathedInteriorData::SustainSound], nullptr);
   EXPECT_EQ(static_cast<SimObject*>(received.sound[PathedInteriorData::StopSound]), creak);
}
