// Moves: quantisation, the bit-stream form, building moves from the script
// variables, and the move sections the client and server exchange.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"

namespace
{
Move quantised(F32 x, F32 z, F32 yaw)
{
   Move move = NullMove;
   move.x = x;
   move.z = z;
   move.yaw = yaw;
   move.clamp();
   return move;
}
} // namespace

TEST(MoveTest, QuantisesAxesAnglesAndWholeNumbers)
{
   const F32 pi = 3.14159265358979f;
   const F32 inf = std::numeric_limits<F32>::infinity();
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   struct AngleCase
   {
      const char* name;
      F32 yaw;
      U32 bits;
      F32 back;
   };
   const AngleCase angles[] = {
       {"pi", pi, 32768, -pi},
       {"below one step", 0.00009f, 0, 0},
       {"small negative", -0.0001f, 65535, -0.00009587379924285257f},
       // 1e10 rad is 1,591,549,430.919 turns: 0.919 of a turn is step 60,224;
       // backwards the same fraction leaves 65,536 - 60,224. From about 3e16 on
       // the step count, in doubles, is a whole multiple of 65,536.
       {"large", 1e10f, 60224, 0},
       {"large negative", -1e10f, 5312, 0},
       {"huge", 1e30f, 0, 0},
       {"infinite", inf, 0, 0},
       {"NaN", nan, 0, 0},
   };
   for (const AngleCase& c : angles)
   {
      const Move move = quantised(0, 0, c.yaw);
      EXPECT_EQ(move.pyaw, c.bits) << c.name;
      if (c.bits == 0 || c.bits == 32768 || c.bits == 65535)
      {
         EXPECT_NEAR(move.yaw, c.back, 1e-6) << c.name;
      }
   }

   struct AxisCase
   {
      F32 in;
      S32 bits;
      F32 out;
   };
   for (const AxisCase& c : {AxisCase{1, 32, 1.0f}, AxisCase{0.99f, 31, 0.9375f}, AxisCase{-5, 0, -1.0f},
                             AxisCase{nan, 16, 0.0f}})
   {
      const Move move = quantised(c.in, 0, 0);
      EXPECT_EQ(move.px, c.bits) << c.in;
      EXPECT_EQ(move.x, c.out) << c.in;
   }

   struct WholeCase
   {
      F32 in;
      S32 out;
   };
   for (const WholeCase& c : {WholeCase{2.7f, 2}, WholeCase{-2.7f, -2}, WholeCase{1e30f, 2147483647},
                              WholeCase{-1e30f, S32(-2147483647 - 1)}, WholeCase{inf, 0}, WholeCase{nan, 0}})
   {
      const Move move = quantised(0, c.in, 0);
      EXPECT_EQ(move.pz, c.out) << c.in;
      EXPECT_EQ(move.z, F32(c.out)) << c.in;
   }
}

TEST(MoveTest, PacksAndUnpacksTheQuantisedFields)
{
   Move move = quantised(0.5f, -3, 1.0f);
   move.pitch = -0.5f;
   move.y = -0.25f;
   move.clamp();
   move.freeLook = true;
   move.trigger[2] = true;
   move.trigger[5] = true;

   U8 buffer[64] = {};
   BitStream out(buffer, sizeof(buffer));
   move.pack(&out);
   const U32 written = out.getPosition();
   BitStream in(buffer, S32(written));
   Move read = NullMove;
   read.unpack(&in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(read.px, move.px);
   EXPECT_EQ(read.py, move.py);
   EXPECT_EQ(read.pz, -3);
   EXPECT_EQ(read.pyaw, move.pyaw);
   EXPECT_EQ(read.ppitch, move.ppitch);
   EXPECT_EQ(read.proll, 0u);
   EXPECT_EQ(read.yaw, move.yaw);
   EXPECT_EQ(read.y, move.y);
   EXPECT_TRUE(read.freeLook);
   EXPECT_EQ(std::vector<bool>(read.trigger, read.trigger + 6),
             (std::vector<bool>{false, false, true, false, false, true}));

   // An axis beyond 0..32 from a peer is held to the range.
   U8 crafted[16] = {};
   BitStream craftedOut(crafted, sizeof(crafted));
   craftedOut.writeFlag(false);
   craftedOut.writeFlag(false);
   craftedOut.writeFlag(false);
   craftedOut.writeInt(63, 6);
   craftedOut.writeInt(40, 6);
   craftedOut.writeInt(0, 32);
   BitStream craftedIn(crafted, sizeof(crafted));
   read.unpack(&craftedIn);
   EXPECT_EQ(read.x, 1.0f);
   EXPECT_EQ(read.y, 1.0f);
}

// The null move means no motion in its float form and in its packed form,
// so a peer that receives it as a player's last move replays standing still.
TEST(MoveTest, NullMoveUnpacksToNoMotion)
{
   EXPECT_EQ(NullMove.x, 0.0f);
   EXPECT_EQ(NullMove.y, 0.0f);
   Move copy = NullMove;
   copy.unclamp();
   EXPECT_EQ(copy.x, 0.0f);
   EXPECT_EQ(copy.y, 0.0f);
   EXPECT_EQ(copy.z, 0.0f);
   EXPECT_EQ(copy.yaw, 0.0f);

   U8 buffer[64] = {};
   BitStream out(buffer, sizeof(buffer));
   NullMove.pack(&out);
   BitStream in(buffer, S32(out.getPosition()));
   Move read = NullMove;
   read.x = read.y = 1;
   read.unpack(&in);
   EXPECT_EQ(read.x, 0.0f);
   EXPECT_EQ(read.y, 0.0f);
}

class MoveBuildTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      initMoveVariables();
      for (S32 i = 0; i < Move::MaxTriggerKeys; i++)
         MoveManager::mTriggerCount[i] = MoveManager::mPrevTriggerCount[i] = 0;
   }
};

TEST_F(MoveBuildTest, OneShotVariablesAndTriggersLastOneMove)
{
   Con::evaluate("$mvUpAction = 3; $mvYaw = 0.5; $mvYawLeftSpeed = 0.25; $mvRightAction = 1;"
                 "$mvTriggerCount0 = 2; $mvTriggerCount1 = 1;");
   Move first, second;
   MoveManager::buildMove(&first);
   MoveManager::buildMove(&second);
   EXPECT_EQ(first.z, 3.0f);
   EXPECT_EQ(second.z, 0.0f);
   EXPECT_STREQ(Con::getVariable("$mvUpAction"), "0");
   EXPECT_EQ(first.x, 1.0f);
   EXPECT_EQ(second.x, 1.0f);
   EXPECT_NEAR(first.yaw, 0.75f, 0.0001f);
   EXPECT_NEAR(second.yaw, 0.25f, 0.0001f);
   // Pressed and released within one tick: once; held: every move.
   EXPECT_TRUE(first.trigger[0]);
   EXPECT_FALSE(second.trigger[0]);
   EXPECT_TRUE(first.trigger[1]);
   EXPECT_TRUE(second.trigger[1]);
   Con::evaluate("$mvUpAction = 0; $mvYawLeftSpeed = 0; $mvRightAction = 0;");
}

class MoveQueueTest : public SimTest
{
protected:
   GameConnection* mClient = nullptr;
   GameConnection* mServer = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      mClient = new GameConnection;
      mServer = new GameConnection;
      for (GameConnection* connection : {mClient, mServer})
      {
         ASSERT_TRUE(connection->registerObject());
         Sim::getRootGroup()->addObject(connection);
      }
      mClient->setTypeFlag(NetConnection::ConnectionToServer);
   }

   // One client move section as the server reads it; the start index and
   // count that went out.
   std::pair<U32, U32> sendMoves()
   {
      U8 buffer[1500] = {};
      BitStream out(buffer, sizeof(buffer));
      mClient->moveWritePacket(&out);
      BitStream peek(buffer, sizeof(buffer));
      const U32 start = U32(peek.readInt(32));
      const U32 count = U32(peek.readInt(5));
      BitStream in(buffer, sizeof(buffer));
      mServer->moveReadPacket(&in);
      return {start, count};
   }

   // A crafted section: start index and count null moves.
   void receive(U32 start, U32 count)
   {
      U8 buffer[1500] = {};
      BitStream out(buffer, sizeof(buffer));
      out.writeInt(S32(start), 32);
      out.writeInt(S32(count), 5);
      for (U32 i = 0; i < count; i++)
         NullMove.pack(&out);
      BitStream in(buffer, sizeof(buffer));
      mServer->moveReadPacket(&in);
   }
};

TEST_F(MoveQueueTest, UnacknowledgedMovesGoOutAtMostFourTimesThirtyAPacket)
{
   for (U32 i = 0; i < 31; i++)
      EXPECT_EQ(mClient->pushMove(NullMove), i);
   for (U32 packet = 0; packet < 4; packet++)
      EXPECT_EQ(sendMoves(), std::make_pair(0u, 30u)) << packet;
   for (U32 packet = 0; packet < 4; packet++)
      EXPECT_EQ(sendMoves(), std::make_pair(30u, 1u)) << packet;
   // The newest move still goes out once every move was sent four times.
   EXPECT_EQ(sendMoves(), std::make_pair(30u, 1u));
   EXPECT_EQ(mClient->getMove(30).sendCount, 5u);
   EXPECT_EQ(mServer->getMoveCount(), 31u);
   EXPECT_EQ(mServer->getLastMoveAck(), 31u);
   EXPECT_EQ(mServer->getMove(30).id, 30u);
}

TEST_F(MoveQueueTest, ServerSkipsHeldMovesAndGaps)
{
   receive(5, 3);
   EXPECT_EQ(mServer->getLastMoveAck(), 8u);
   ASSERT_EQ(mServer->getMoveCount(), 3u);
   EXPECT_EQ(mServer->getMove(0).id, 5u);
   receive(6, 4);
   EXPECT_EQ(mServer->getLastMoveAck(), 10u);
   ASSERT_EQ(mServer->getMoveCount(), 5u);
   EXPECT_EQ(mServer->getMove(4).id, 9u);
   // Entirely old moves change nothing.
   receive(2, 3);
   EXPECT_EQ(mServer->getMoveCount(), 5u);
   EXPECT_EQ(mServer->getLastMoveAck(), 10u);
   // A start index far below (wrapped) is still a signed difference.
   receive(0xFFFFFFF0u, 2);
   EXPECT_EQ(mServer->getMoveCount(), 5u);
}

TEST_F(MoveQueueTest, AcknowledgementsTrimTheClientQueue)
{
   for (U32 i = 0; i < 10; i++)
      mClient->pushMove(NullMove);
   mClient->clearMoves(4); // four ran locally
   U8 buffer[8] = {};
   for (U32 ack : {6u, 3u, 50u})
   {
      BitStream out(buffer, sizeof(buffer));
      out.writeInt(S32(ack), 32);
      BitStream in(buffer, sizeof(buffer));
      mClient->moveReadPacket(&in);
   }
   // 6 drops six; 3 is below the queue; 50 is beyond every move sent.
   EXPECT_EQ(mClient->getMoveCount(), 0u);
   EXPECT_EQ(mClient->getFirstMoveIndex(), 50u);
   EXPECT_EQ(mClient->getLastClientMove(), 50u);
   EXPECT_EQ(mClient->getLastMoveAck(), 50u);
   EXPECT_EQ(mClient->pushMove(NullMove), 50u);
}

TEST_F(MoveQueueTest, MoveGenerationStopsBeyondFortyFiveQueued)
{
   Move move;
   for (U32 i = 0; i < 45; i++)
      mClient->pushMove(NullMove);
   EXPECT_TRUE(mClient->getNextMove(&move));
   mClient->pushMove(NullMove);
   EXPECT_FALSE(mClient->getNextMove(&move));
   mClient->collectMove();
   EXPECT_EQ(mClient->getMoveCount(), 46u);
}

TEST_F(MoveQueueTest, ServerRunsMovesWithinItsCredit)
{
   receive(0, 31);
   Move* moves = nullptr;
   U32 count = 0;
   mServer->getMoveList(&moves, &count);
   EXPECT_EQ(count, 30u);
   EXPECT_EQ(mServer->getMoveCredit(), 0u);
   // The move beyond the credit was dropped.
   EXPECT_EQ(mServer->getMoveCount(), 30u);
   mServer->clearMoves(count);
   EXPECT_FALSE(mServer->areMovesPending());
   mServer->getMoveList(&moves, &count);
   EXPECT_EQ(count, 0u);
}
