// Mission paths: the server store built from Path groups of markers, its
// events to clients over a local connection pair, the checks on what a peer
// sends, and the client store's demo record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "netTestClasses.h"
#include "platform/platformTime.h"
#include "sceneGraph/simPath.h"
#include "sim/netInterface.h"
#include "sim/pathManager.h"

namespace
{
// Fixture that points the global server and client path stores at two stores of its own for each
// test, so every test starts from empty stores, and puts the globals back afterwards.
class PathManagerTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      // The previous globals are saved before being redirected, since TearDown restores exactly
      // these two pointers.
      mSavedServer = gServerPathManager;
      mSavedClient = gClientPathManager;
      gServerPathManager = &mServerStore;
      gClientPathManager = &mClientStore;
      // An error left by an earlier test would otherwise spoil the checks on getLastError below.
      NetConnection::clearLastError();
   }

   void TearDown() override
   {
      // The loop ends only because deleting a connection takes it off the list; connections go
      // before the Sim is torn down and before the store pointers are restored.
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      SimTest::TearDown();
      // Restored only after SimTest::TearDown, so whatever the Sim's shutdown does with paths
      // still reaches this test's stores.
      gServerPathManager = mSavedServer;
      gClientPathManager = mSavedClient;
      NetConnection::clearLastError();
   }

   // A local pair whose server half is one of the server's clients.
   void makePair()
   {
      mClient = new TestNetConnection;
      ASSERT_TRUE(mClient->registerObject());
      mClient->checkMaxRate();
      // An empty string means the local connection was made; its other half is then fetched as the
      // local client connection, and the dynamic_cast gives null, caught below, if that half is
      // not a TestNetConnection.
      ASSERT_STREQ(mClient->connectLocal(), "");
      mServer = dynamic_cast<TestNetConnection*>(NetConnection::getLocalClientConnection());
      ASSERT_NE(mServer, nullptr);
      Sim::getClientGroup()->addObject(mServer);
   }

   // Steps virtual time one millisecond at a time and runs the server's and then the client's
   // network processing after every step, so tick(200) makes 200 rounds of both.
   static void tick(U32 ms)
   {
      for (U32 i = 0; i < ms; i++)
      {
         Platform::advanceVirtualTime(1);
         GNet->processServer();
         GNet->processClient();
      }
   }

   // Owned by the root group, so the Sim's shutdown deletes it.
   static Path* makePath()
   {
      Path* path = new Path;
      // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
      // returning void.
      EXPECT_TRUE(path->registerObject());
      Sim::getRootGroup()->addObject(path);
      return path;
   }

   Marker* addMarker(Path* path, F32 x)
   {
      Marker* marker = new Marker;
      // MatrixF(true) is the identity, so markers differ only in x, which knotXs reads back to
      // show their order.
      MatrixF transform(true);
      transform.setPosition(Point3F(x, 0.0f, 0.0f));
      marker->setWorldTransform(transform);
      EXPECT_TRUE(marker->registerObject());
      path->addObject(marker);
      return marker;
   }

   // Builds one knot per entry of msToNext: knot i sits at (i, 1, 2) with the identity rotation
   // and smoothing type i & 1, so {100, 200, 300} gives x values 0, 1, 2, smoothing 0, 1, 0 and a
   // total of 600. The index must already exist: storePath refuses a missing one, as
   // MissionLoadUpdatesNestedPaths shows.
   static void storeKnots(PathManager& store, U32 index, const std::vector<U32>& msToNext)
   {
      Vector<Point3F> positions;
      Vector<QuatF> rotations;
      Vector<U32> ms, smoothing;
      for (U32 i = 0; i < msToNext.size(); i++)
      {
         positions.push_back(Point3F(F32(i), 1.0f, 2.0f));
         rotations.push_back(QuatF(0.0f, 0.0f, 0.0f, 1.0f));
         ms.push_back(msToNext[i]);
         smoothing.push_back(i & 1);
      }
      store.storePath(index, positions, rotations, ms, smoothing);
   }

   PathManager mServerStore{false};
   // The replay stores in the demo tests are built with true, like this client store.
   PathManager mClientStore{true};
   PathManager* mSavedServer = nullptr;
   PathManager* mSavedClient = nullptr;
   TestNetConnection* mClient = nullptr;
   TestNetConnection* mServer = nullptr;
};

// The x values of the knots in stored order; since the helpers put each knot's distinguishing
// value in x, comparing this list checks the order.
std::vector<F32> knotXs(const PathManager::PathEntry* entry)
{
   std::vector<F32> xs;
   for (const Point3F& p : entry->positions)
      xs.push_back(p.x);
   return xs;
}
} // namespace

TEST_F(PathManagerTest, MarkersAreStoredBySequenceNumber)
{
   Path* path = makePath();
   Marker* a = addMarker(path, 20.0f);
   Marker* b = addMarker(path, 0.0f);
   Marker* c = addMarker(path, 10.0f);
   // Joining sorts a marker after those already there.
   EXPECT_LT(a->mSeqNum, b->mSeqNum);
   EXPECT_LT(b->mSeqNum, c->mSeqNum);
   // Renumbered so that the order by sequence number is b (x 0), c (x 10), a (x 20), unlike the
   // order of joining; the stored knots follow these numbers.
   a->mSeqNum = 2;
   b->mSeqNum = 0;
   c->mSeqNum = 1;
   c->mKnotType = Marker::KnotKink;
   c->mSmoothingType = Marker::SmoothingLinear;
   // -1 until the path has been stored once.
   EXPECT_EQ(path->getPathIndex(), -1);
   path->updatePath();
   ASSERT_EQ(path->getPathIndex(), 0);
   const PathManager::PathEntry* entry = mServerStore.getPath(0);
   ASSERT_NE(entry, nullptr);
   EXPECT_EQ(knotXs(entry), (std::vector<F32>{0.0f, 10.0f, 20.0f}));
   EXPECT_EQ(entry->totalTime, 3000u);
   EXPECT_EQ(mServerStore.getPathTotalTime(0), 3000u);
   // c has sequence number 1, so its linear smoothing lands at index 1, while b at index 0 keeps
   // the spline type.
   EXPECT_EQ(entry->smoothingType[1], U32(Marker::SmoothingLinear));
   EXPECT_EQ(entry->smoothingType[0], U32(Marker::SmoothingSpline));
   // The script method reports the same index as getPathIndex.
   Con::evaluatef("$PathManagerTest::id = %d.getPathId();", path->getId());
   EXPECT_STREQ(Con::getVariable("$PathManagerTest::id"), "0");
}

TEST_F(PathManagerTest, TimeBits)
{
   // Bits to write any time from 0 to the total: 3 fits in 2 bits, 1500 is below 2048 and needs
   // 11, and a total of 0 still takes 1 bit.
   const U32 totals[] = {0, 1, 2, 3, 1500};
   const U32 bits[] = {1, 1, 2, 2, 11};
   for (U32 i = 0; i < 5; i++)
   {
      // Each round adds path i first, so storeKnots finds the index it writes.
      mServerStore.newPath();
      storeKnots(mServerStore, i, {totals[i]});
      EXPECT_EQ(mServerStore.getPathTimeBits(i), bits[i]) << totals[i];
   }
   // Past the end: no path, no time.
   EXPECT_EQ(mServerStore.getPathTotalTime(99), 0u);
   // A missing path counts as total time 0, which takes the same 1 bit as any zero total.
   EXPECT_EQ(mServerStore.getPathTimeBits(99), 1u);
}

// A negative time to the next knot would count as about 4.3 million seconds
// and could wrap the total: markers keep 0 instead, however the value came.
TEST_F(PathManagerTest, NegativeMarkerTimesCountAsZero)
{
   enum Stage
   {
      BeforeAdd,   // a mission file
      EditorApply, // changed in the inspector
      ScriptSet,   // set by script, path updated without an apply
   };
   struct Case
   {
      const char* name;
      Stage stage;
      S32 first; // msToNext of the first marker; the second has 500
      U32 stored;
      S32 field; // the first marker's field afterwards
      const char* warning;
   };
   // BeforeAdd sets the field before registerObject, EditorApply after joining and then applies,
   // ScriptSet after joining with no apply: in that last case the field keeps -1, yet the stored
   // time is still 0 and nothing is printed.
   const Case cases[] = {
       {"from the file", BeforeAdd, -1, 0, 0, "Marker::onAdd - msToNext of -1 raised to 0."},
       {"least S32", BeforeAdd, S32_MIN, 0, 0, "Marker::onAdd - msToNext of -2147483648 raised to 0."},
       {"in the editor", EditorApply, -300, 0, 0, "Marker::inspectPostApply - msToNext of -300 raised to 0."},
       {"by script", ScriptSet, -1, 0, -1, nullptr},
       {"positive kept", BeforeAdd, 250, 250, 250, nullptr},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      Path* path = makePath();
      Marker* first = new Marker;
      if (c.stage == BeforeAdd) first->mMSToNext = c.first;
      ASSERT_TRUE(first->registerObject()) << c.name;
      path->addObject(first);
      Marker* second = addMarker(path, 5.0f);
      second->mMSToNext = 500;
      // For the other stages the value is set only after both markers have joined, so onAdd has
      // already run with the default.
      if (c.stage != BeforeAdd) first->mMSToNext = c.first;
      if (c.stage == EditorApply) first->inspectPostApply();
      path->updatePath();
      const PathManager::PathEntry* entry = mServerStore.getPath(U32(path->getPathIndex()));
      ASSERT_NE(entry, nullptr) << c.name;
      ASSERT_EQ(entry->msToNext.size(), 2u) << c.name;
      EXPECT_EQ(entry->msToNext[0], c.stored) << c.name;
      // The stored time plus the second marker's 500: -1 gives 0 + 500 = 500, and 250 gives 750.
      EXPECT_EQ(entry->totalTime, c.stored + 500) << c.name;
      EXPECT_EQ(first->mMSToNext, c.field) << c.name;
      if (c.warning)
      {
         EXPECT_TRUE(printed(c.warning)) << c.name;
      }
      else
      {
         EXPECT_TRUE(messages().empty()) << c.name;
      }
      // Deleted so the next case has a path of its own; its index is read from getPathIndex each
      // time.
      path->deleteObject();
   }

   // Long knots: the total stops at the largest time instead of wrapping.
   const U32 index = mServerStore.newPath();
   // 3 × 2147483647 = 6442450941, more than U32_MAX (4294967295), so a wrapped sum would read
   // 2147483645; the test expects U32_MAX and hence 32 bits.
   storeKnots(mServerStore, index, {U32(S32_MAX), U32(S32_MAX), U32(S32_MAX)});
   EXPECT_EQ(mServerStore.getPathTotalTime(index), U32_MAX);
   EXPECT_EQ(mServerStore.getPathTimeBits(index), 32u);
}

TEST_F(PathManagerTest, ClientsWithPathsGetEveryUpdate)
{
   makePair();
   Path* path = makePath();
   addMarker(path, 0.0f);
   addMarker(path, 5.0f);
   path->updatePath();

   // Before transmitPaths nothing is sent.
   tick(200);
   // 200 ms of traffic without transmitPaths: the client store stays empty.
   EXPECT_EQ(mClientStore.getPathCount(), 0u);

   // Called on the server half, by its id, through the script method.
   Con::evaluatef("%d.transmitPaths();", mServer->getId());
   tick(200);
   ASSERT_EQ(mClientStore.getPathCount(), 1u);
   EXPECT_EQ(knotXs(mClientStore.getPath(0)), (std::vector<F32>{0.0f, 5.0f}));

   // A marker added to the registered path re-sends it under the same index.
   addMarker(path, 9.0f);
   tick(200);
   ASSERT_EQ(mClientStore.getPathCount(), 1u);
   EXPECT_EQ(knotXs(mClientStore.getPath(0)), (std::vector<F32>{0.0f, 5.0f, 9.0f}));
   // Three markers with unchanged times, the same 3000 as in MarkersAreStoredBySequenceNumber.
   EXPECT_EQ(mClientStore.getPathTotalTime(0), 3000u);
   // Rotations and smoothing types travel; nothing of the knot type does.
   EXPECT_EQ(mClientStore.getPath(0)->rotations.size(), 3u);
   EXPECT_EQ(mClientStore.getPath(0)->smoothingType.size(), 3u);
   // The client half recorded no connection error over the whole exchange.
   EXPECT_TRUE(mClient->errors.empty());
}

TEST_F(PathManagerTest, LateJoinerReplacesItsPathsOnlyWhenTheServerHasSome)
{
   makePair();
   // Three entries of total 100 on the client, standing for paths it already held.
   for (U32 i = 0; i < 3; i++)
      storeKnots(mClientStore, mClientStore.newPath(), {100});

   // No server paths: nothing posted, the old entries stay.
   Con::evaluatef("%d.transmitPaths();", mServer->getId());
   tick(200);
   EXPECT_EQ(mClientStore.getPathCount(), 3u);

   storeKnots(mServerStore, mServerStore.newPath(), {400, 600});
   storeKnots(mServerStore, mServerStore.newPath(), {7});
   // Sent straight from the store to the server half; afterwards the client holds exactly the
   // server's two paths, so its third old entry is gone, with totals 400 + 600 = 1000 and 7.
   mServerStore.sendAllPaths(mServer);
   tick(200);
   ASSERT_EQ(mClientStore.getPathCount(), 2u);
   EXPECT_EQ(mClientStore.getPathTotalTime(0), 1000u);
   EXPECT_EQ(mClientStore.getPathTotalTime(1), 7u);
}

TEST_F(PathManagerTest, PeerCountsAndIndicesAreChecked)
{
   // Index 1 without a clear appends right after the one existing entry, while 5 lies past it;
   // with the clear flag set, index 1 is refused too. A count of 0xFFFFFFFF with one knot of data
   // is refused like a count just one too high.
   struct Case
   {
      const char* name;
      U32 index;
      bool clear;
      U32 knots;     // count written
      U32 knotsSent; // knots actually in the packet
      bool accepted;
   } cases[] = {
       {"fits", 0, true, 2, 2, true},
       {"one knot more than sent", 0, true, 3, 2, false},
       {"huge count", 0, true, 0xFFFFFFFFu, 1, false},
       {"append at the end", 1, false, 1, 1, true},
       {"beyond the end", 5, false, 1, 1, false},
       {"beyond the end after a clear", 1, true, 1, 1, false},
   };
   for (const Case& c : cases)
   {
      // Every case starts from one entry of total 50, so a refused packet shows as a count of 1
      // and that total.
      mClientStore.clearPaths();
      storeKnots(mClientStore, mClientStore.newPath(), {50});
      NetConnection::clearLastError();

      // Hand-built in the order index, clear flag, total time 1234, knot count, then nine zero
      // words for each knot actually sent, so a count above the data runs past the end of the
      // stream.
      U8 buffer[1024] = {};
      BitStream out(buffer, sizeof(buffer));
      out.write(c.index);
      out.writeFlag(c.clear);
      out.write(U32(1234));
      out.write(c.knots);
      for (U32 k = 0; k < c.knotsSent * 9; k++)
         out.write(U32(0));
      // The input stream is cut to what was written, so reading beyond the sent knots overruns it
      // instead of reading the zeros left in the buffer.
      BitStream in(buffer, S32(out.getPosition()));

      PathManagerEvent* event = new PathManagerEvent;
      // The test holds a reference across unpack and process; decRef gives it up at the end.
      event->incRef();
      event->unpack(nullptr, &in);
      // Processed only when unpack raised no error and the stream was not overrun.
      if (!NetConnection::getLastError()[0] && in.isValid()) event->process(nullptr);
      event->decRef();

      // Accepted means no error was raised; an accepted case stores total 1234 at its index, which
      // for "append at the end" is index 1.
      EXPECT_EQ(NetConnection::getLastError()[0] == 0, c.accepted) << c.name;
      if (c.accepted)
         EXPECT_EQ(mClientStore.getPathTotalTime(c.index), 1234u) << c.name;
      else
      {
         // Refused: the store is as it was.
         ASSERT_EQ(mClientStore.getPathCount(), 1u) << c.name;
         EXPECT_EQ(mClientStore.getPathTotalTime(0), 50u) << c.name;
      }
   }
}

TEST_F(PathManagerTest, DemoStateRoundTrips)
{
   // The second entry has no knots and still comes back, as an empty entry.
   storeKnots(mClientStore, mClientStore.newPath(), {100, 200, 300});
   storeKnots(mClientStore, mClientStore.newPath(), {});
   U8 buffer[1024] = {};
   BitStream out(buffer, sizeof(buffer));
   mClientStore.writeDemoState(&out);

   PathManager replay(true);
   // The replay store holds one entry of its own; after the read it has exactly the two recorded
   // ones.
   storeKnots(replay, replay.newPath(), {1});
   BitStream in(buffer, S32(out.getPosition()));
   ASSERT_TRUE(replay.readDemoState(&in));
   ASSERT_EQ(replay.getPathCount(), 2u);
   const PathManager::PathEntry* entry = replay.getPath(0);
   // 100 + 200 + 300.
   EXPECT_EQ(entry->totalTime, 600u);
   EXPECT_EQ(knotXs(entry), (std::vector<F32>{0.0f, 1.0f, 2.0f}));
   EXPECT_EQ(entry->positions[2].z, 2.0f);
   EXPECT_EQ(entry->msToNext[2], 300u);
   // The replayed entry comes back with positions and times but no rotations or smoothing types.
   EXPECT_TRUE(entry->rotations.empty());
   EXPECT_TRUE(entry->smoothingType.empty());
   EXPECT_EQ(replay.getPath(1)->positions.size(), 0u);
}

TEST_F(PathManagerTest, DemoCountsAreBoundedByTheBlock)
{
   struct Case
   {
      const char* name;
      // Each case writes only these words, so the block ends after them: a million entries or five
      // million knots cannot fit in so few bits, and the third case stops two words into its only
      // knot.
      std::vector<U32> words;
   } cases[] = {
       {"entry count past the block", {1000000}},
       {"knot count past the block", {1, 10, 5000000, 0, 0, 0, 0}},
       {"block ends inside a knot", {1, 10, 1, 0, 0}},
   };
   for (const Case& c : cases)
   {
      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      for (U32 w : c.words)
         out.write(w);
      BitStream in(buffer, S32(out.getPosition()));
      PathManager replay(true);
      storeKnots(replay, replay.newPath(), {1});
      // A refused read leaves the replay store empty, not with its earlier entry.
      EXPECT_FALSE(replay.readDemoState(&in)) << c.name;
      EXPECT_EQ(replay.getPathCount(), 0u) << c.name;
   }
}

TEST_F(PathManagerTest, MissionLoadUpdatesNestedPaths)
{
   messages().clear();
   Con::evaluate("pathOnMissionLoadDone();");
   // Without a MissionGroup the function prints this and stores nothing.
   EXPECT_TRUE(printed("pathOnMissionLoadDone - no \"MissionGroup\" found."));
   EXPECT_EQ(mServerStore.getPathCount(), 0u);

   // One path sits in a group inside MissionGroup and one directly in it; both are stored, and the
   // nested one gets index 1.
   Con::evaluate("new SimGroup(MissionGroup) { new SimGroup() { new Path(NestedTestPath); }; new Path(); };");
   Con::evaluate("pathOnMissionLoadDone();");
   EXPECT_EQ(mServerStore.getPathCount(), 2u);
   Con::evaluate("$PathManagerTest::id = NestedTestPath.getPathId();");
   EXPECT_STREQ(Con::getVariable("$PathManagerTest::id"), "1");

   // Clearing the store leaves paths with stale indices: storing refuses them.
   Con::evaluate("clearServerPaths();");
   EXPECT_EQ(mServerStore.getPathCount(), 0u);
   messages().clear();
   // NestedTestPath still holds index 1, which the emptied store no longer has.
   dynamic_cast<Path*>(Sim::findObject("NestedTestPath"))->updatePath();
   EXPECT_TRUE(printed("PathManager::storePath - no path 1."));
   EXPECT_EQ(mServerStore.getPathCount(), 0u);
}
