// The process lists: fixed 32 ms ticks on the server and client clocks,
// interpolation between ticks, tick order by dependency, move credit and
// objects deleted while they tick.

#include <gtest/gtest.h>

#include "console/simSet.h"
#include "console/simTestFixture.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"

#include "gameTestObjects.h"

namespace
{
// Records the counts the process list clears.
class CountingConnection : public GameConnection
{
public:
   // Records each count before the base class clears it, so a test can check how many moves one
   // pass of the server list consumed.
   void clearMoves(U32 count) override
   {
      cleared.push_back(count);
      GameConnection::clearMoves(count);
   }
   std::vector<U32> cleared;
};
} // namespace

class ProcessListTest : public SimTest
{
protected:
   ShapeBaseData* mData = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      gClientProcessList.reset();
      gServerProcessList.reset();
      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("ProcessTestData"));
   }

   void TearDown() override
   {
      // Undoes makeClientSide's process-wide setting before SimTest tears down the objects.
      NetConnection::setConnectionToServer(nullptr);
      SimTest::TearDown();
      // Both lists are reset again after teardown, so no test leaves list state to the next.
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   TestShape* makeShape(bool ghost)
   {
      TestShape* shape = new TestShape;
      // In these tests ghost shapes tick on gClientProcessList and non-ghost shapes on
      // gServerProcessList.
      if (ghost) shape->setNetFlags(NetObject::GhostFlag);
      shape->setDataBlock(mData);
      EXPECT_TRUE(shape->registerObject());
      Sim::getRootGroup()->addObject(shape);
      return shape;
   }

   // A server-side connection in the client group.
   CountingConnection* makeServerSide()
   {
      CountingConnection* connection = new CountingConnection;
      EXPECT_TRUE(connection->registerObject());
      Sim::getClientGroup()->addObject(connection);
      return connection;
   }

   // The process-wide connection to a server.
   GameConnection* makeClientSide()
   {
      GameConnection* connection = new GameConnection;
      EXPECT_TRUE(connection->registerObject());
      Sim::getRootGroup()->addObject(connection);
      connection->setTypeFlag(NetConnection::ConnectionToServer);
      NetConnection::setConnectionToServer(connection);
      return connection;
   }
};

TEST_F(ProcessListTest, ClientClockTicksAndInterpolates)
{
   TestShape* shape = makeShape(true);
   ASSERT_TRUE(shape->isInProcessList());
   // After 10 ms one tick has run, and the clock sits 22 ms short of the next 32 ms boundary. 22 /
   // 32 = 0.6875 is the interpolation delta, and advanced receives the frame time in seconds.
   EXPECT_TRUE(gClientProcessList.advanceClientTime(10));
   EXPECT_EQ(shape->ticks.size(), 1u);
   EXPECT_EQ(gClientProcessList.getLastDelta(), 22u);
   EXPECT_FLOAT_EQ(shape->getLastInterpDelta(), 0.6875f);
   EXPECT_FLOAT_EQ(shape->advanced.back(), 0.010f);

   // Reaching 32 exactly leaves a delta of 0 and runs no further tick in this call.
   EXPECT_FALSE(gClientProcessList.advanceClientTime(22));
   EXPECT_EQ(shape->ticks.size(), 1u);
   EXPECT_EQ(gClientProcessList.getLastDelta(), 0u);
   EXPECT_FLOAT_EQ(shape->getLastInterpDelta(), 0.0f);
   EXPECT_EQ(gClientProcessList.getLastTime(), 32u);

   // Process ticks off: no ticks or interpolation, still the frame time.
   shape->setProcessTick(false);
   const size_t interpolations = shape->interpolations.size();
   // Crosses a boundary, so the call returns true, but the shape gets neither a tick nor an
   // interpolation.
   EXPECT_TRUE(gClientProcessList.advanceClientTime(40));
   EXPECT_EQ(shape->ticks.size(), 1u);
   EXPECT_EQ(shape->interpolations.size(), interpolations);
   EXPECT_FLOAT_EQ(shape->advanced.back(), 0.040f);
}

TEST_F(ProcessListTest, ServerTicksOnWholeTicksAndCreditsMoves)
{
   TestShape* shape = makeShape(false);
   GameConnection* client = makeServerSide();
   for (U32 i = 0; i < 5; i++)
      client->pushMove(NullMove);
   client->setControlObject(shape);
   Move* moves = nullptr;
   U32 count = 0;
   client->getMoveList(&moves, &count);
   client->clearMoves(count);
   // Five moves pushed and then cleared give a credit of 25, the baseline for the checks below.
   ASSERT_EQ(client->getMoveCredit(), 25u);
   shape->ticks.clear();

   // 31 ms is short of a whole tick, so nothing runs and the credit holds.
   EXPECT_FALSE(gServerProcessList.advanceServerTime(31));
   EXPECT_TRUE(shape->ticks.empty());
   EXPECT_EQ(client->getMoveCredit(), 25u);
   EXPECT_TRUE(gServerProcessList.advanceServerTime(1));
   EXPECT_EQ(client->getMoveCredit(), 26u);
   // A controlled object without moves does not tick.
   EXPECT_TRUE(shape->ticks.empty());
   // 320 ms is ten ticks, yet the credit only goes from 26 to 30, not 36.
   EXPECT_TRUE(gServerProcessList.advanceServerTime(320));
   EXPECT_EQ(client->getMoveCredit(), 30u);
}

TEST_F(ProcessListTest, DependenciesTickFirstAndNeverCycle)
{
   std::vector<U32> order;
   TestShape* a = makeShape(false);
   TestShape* b = makeShape(false);
   TestShape* c = makeShape(false);
   for (TestShape* shape : {a, b, c})
      shape->onTick = [&order](TestShape* s) { order.push_back(s->getId()); };

   // c ticks before a, and b keeps its own place after them.
   a->processAfter(c);
   gServerProcessList.advanceServerTime(32);
   EXPECT_EQ(order, (std::vector<U32>{c->getId(), a->getId(), b->getId()}));

   // The second of two mutual dependencies drops the first.
   c->processAfter(a);
   EXPECT_EQ(a->getProcessAfter(), nullptr);
   EXPECT_EQ(c->getProcessAfter(), a);
   order.clear();
   gServerProcessList.advanceServerTime(32);
   ASSERT_EQ(order.size(), 3u);
   EXPECT_EQ(order, (std::vector<U32>{a->getId(), c->getId(), b->getId()}));

   // A deleted dependency clears itself.
   a->deleteObject();
   EXPECT_EQ(c->getProcessAfter(), nullptr);
}

TEST_F(ProcessListTest, ObjectDeletedInItsMoveLoopStopsTakingMoves)
{
   TestShape* shape = makeShape(false);
   CountingConnection* client = makeServerSide();
   client->setControlObject(shape);
   for (U32 i = 0; i < 3; i++)
      client->pushMove(NullMove);
   // Deletes the shape during its second tick, while a third move is still pending.
   shape->onTick = [](TestShape* s)
   {
      if (s->ticks.size() == 2) s->deleteObject();
   };
   EXPECT_TRUE(gServerProcessList.advanceServerTime(32));
   EXPECT_EQ(client->getControlObject(), nullptr);
   // A single clear of 2: the move that was not run is not counted.
   EXPECT_EQ(client->cleared, (std::vector<U32>{2}));
}

TEST_F(ProcessListTest, ClientPredictsBetweenTicksAndHoldsWhenBacklogged)
{
   GameConnection* connection = makeClientSide();
   TestShape* shape = makeShape(true);
   connection->setControlObject(shape);

   // A tick collects a move and the control object runs it.
   EXPECT_TRUE(gClientProcessList.advanceClientTime(32));
   EXPECT_EQ(connection->getMoveCount(), 1u);
   EXPECT_EQ(shape->ticks, (std::vector<U32>{0}));

   // Moves pushed between ticks run at once, without a tick.
   connection->pushMove(NullMove);
   connection->pushMove(NullMove);
   // Zero elapsed time runs no tick, but the two pending moves still run.
   EXPECT_FALSE(gClientProcessList.advanceClientTime(0));
   EXPECT_EQ(shape->ticks, (std::vector<U32>{0, 1, 2}));
   EXPECT_FALSE(connection->areMovesPending());

   // 30 moves all run locally: time passes, nothing runs.
   while (connection->getMoveCount() < 30)
      connection->pushMove(NullMove);
   gClientProcessList.advanceClientTime(0);
   ASSERT_TRUE(connection->isBacklogged());
   const size_t ticks = shape->ticks.size();
   const U32 before = gClientProcessList.getLastTime();
   EXPECT_FALSE(gClientProcessList.advanceClientTime(100));
   EXPECT_EQ(shape->ticks.size(), ticks);
   EXPECT_EQ(connection->getMoveCount(), 30u);
   EXPECT_EQ(gClientProcessList.getLastTime(), before + 100);
}
