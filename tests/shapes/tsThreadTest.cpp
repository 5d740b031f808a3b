// Animation threads: keyframe choice, advancing with paths and triggers,
// transitions, and the index set they use.

#include <gtest/gtest.h>

#include "instanceTestUtil.h"
#include "shapes/tsShapeInstance.h"

using namespace instanceTest;

namespace
{
// Every test starts from a freshly loaded shape and one instance holding exactly one thread, th,
// which is why thread counts below are expected to start at 1.
class TSThreadTest : public ::testing::Test
{
protected:
   std::unique_ptr<TSShape> shape;
   std::unique_ptr<TSShapeInstance> inst;
   TSThread* th = nullptr;

   void SetUp() override
   {
      shape = loadAnimShape();
      ASSERT_TRUE(shape);
      inst.reset(new TSShapeInstance(shape.get(), false));
      th = inst->addThread();
      ASSERT_NE(th, nullptr);
   }
   void TearDown() override
   {
      // The instance is released before the shape it was constructed from.
      inst.reset();
      shape.reset();
   }
};
} // namespace

// A set of 192 indices stored as 32-bit words: fill(n) sets indices 0 to n-1, and last() returns
// one past the highest set index. So fill(33) fills word 0 and bit 0 of word 1, and last() is 33;
// an empty set gives first() 192 and last() 0.
TEST(TSIndexSetTest, FillFirstLastNext)
{
   TSIndexSet set;
   EXPECT_EQ(set.first(), 192);
   EXPECT_EQ(set.last(), 0);
   EXPECT_FALSE(set.any());
   set.fill(33);
   EXPECT_EQ(set.words[0], 0xFFFFFFFFu);
   EXPECT_EQ(set.words[1], 1u);
   EXPECT_EQ(set.words[2], 0u);
   EXPECT_EQ(set.last(), 33);

   TSIndexSet some;
   for (S32 i : {3, 31, 64, 191})
      some.set(i);
   std::vector<S32> walked;
   // next(i) moves i in place to the following set index and leaves it at 192 after the last one,
   // which ends the walk; index 191 is still visited.
   for (S32 i = some.first(); i < 192; some.next(i))
      walked.push_back(i);
   EXPECT_EQ(walked, (std::vector<S32>{3, 31, 64, 191}));
   // Index 3 is in both sets and is cleared; 4 was only in set and stays.
   set.subtract(some);
   EXPECT_FALSE(set.test(3));
   EXPECT_TRUE(set.test(4));
   set.fill(192);
   EXPECT_EQ(set.last(), 192);
}

TEST_F(TSThreadTest, KeyframesAroundThePosition)
{
   struct Case
   {
      const char* name;
      S32 seq;
      F32 pos;
      S32 keyA, keyB;
      F32 fraction;
   } cases[] = {
       {"cyclic wraps to key 0", SeqCycleTen, 0.95f, 9, 0, 0.5f},
       {"non-cyclic", SeqOnceTen, 0.95f, 8, 9, 0.55f},
       {"non-cyclic end", SeqOnceTen, 1.0f, 9, 9, 0.0f},
       {"start", SeqOnceTen, 0.0f, 0, 1, 0.0f},
   };
   for (const Case& c : cases)
   {
      inst->setSequence(th, c.seq, c.pos);
      EXPECT_EQ(th->keyA, c.keyA) << c.name;
      EXPECT_EQ(th->keyB, c.keyB) << c.name;
      EXPECT_NEAR(th->keyFraction, c.fraction, 1e-4f) << c.name;
   }
   // A cyclic position of 1 would be key 10 of 10.
   inst->setSequence(th, SeqCycleTen, 1.0f);
   // Pulled down to 0.9999, which scales to 9.999 and keeps keyA on 9.
   EXPECT_FLOAT_EQ(inst->getPos(th), 0.9999f);
   EXPECT_EQ(th->keyA, 9);
}

TEST_F(TSThreadTest, BadArgumentsChangeNothing)
{
   inst->setSequence(th, SeqOnceTen, 0.5f);
   // SeqCount is one past the last valid sequence; each rejected call must leave sequence,
   // position and transition state as they were.
   for (S32 bad : {-1, S32(SeqCount), 1000})
   {
      inst->setSequence(th, bad, 0.1f);
      inst->transitionToSequence(th, bad, 0.1f, 0.5f, true);
      EXPECT_EQ(inst->getSequence(th), SeqOnceTen) << bad;
      EXPECT_FLOAT_EQ(inst->getPos(th), 0.5f) << bad;
      EXPECT_FALSE(inst->isInTransition(th)) << bad;
   }
   // A thread of another instance, and null, are not destroyed here.
   TSShapeInstance other(shape.get(), false);
   TSThread* foreign = other.addThread();
   inst->destroyThread(foreign);
   inst->destroyThread(nullptr);
   // Neither call destroyed anything: both instances keep one thread, and the foreign one still
   // reports sequence 0.
   EXPECT_EQ(other.threadCount(), 1);
   EXPECT_EQ(inst->threadCount(), 1);
   EXPECT_EQ(other.getSequence(foreign), 0);
}

// 0.9 + 0.25 = 1.15 wraps once to 0.15, counted in pathWraps. Going back, 0.2 - 1.3 = -1.1 crosses
// 0 twice and lands on 0.9, so pathWraps is -2. getTriggerStates is a bit mask, and 3 holds the
// two bits crossed on the way.
TEST_F(TSThreadTest, TrackedAdvanceWrapsAndFiresAlongThePath)
{
   inst->setSequence(th, SeqLoop, 0.9f);
   inst->advancePos(th, 0.25f);
   EXPECT_NEAR(inst->getPos(th), 0.15f, 1e-5f);
   EXPECT_EQ(th->pathWraps, 1);
   // (0.9, 1) passes the trigger at 0.95, then (0, 0.15) the one at 0.1.
   EXPECT_EQ(inst->getTriggerStates(), 3u);

   inst->setSequence(th, SeqLoop, 0.2f);
   inst->advancePos(th, -1.3f);
   EXPECT_NEAR(inst->getPos(th), 0.9f, 1e-5f);
   EXPECT_EQ(th->pathWraps, -2);
}

TEST_F(TSThreadTest, TriggersForwardAndBackward)
{
   inst->setSequence(th, SeqSteps, 0.1f);
   inst->setPos(th, 0.5f);
   // Moving from 0.1 to 0.5 crosses one trigger, giving mask 1 (state 1).
   EXPECT_EQ(inst->getTriggerStates(), 1u);
   EXPECT_TRUE(inst->getTriggerState(1));
   EXPECT_FALSE(inst->getTriggerState(1)); // read once
   // State numbers start at 1 and the mask holds 32 bits, so 0, 33 and 100 read false.
   for (U32 outside : {0u, 33u, 100u})
      EXPECT_FALSE(inst->getTriggerState(outside)) << outside;

   // Backward over 0.75 only: off as stored, on once bit 30 inverts it.
   inst->setTriggerStateBit(1, true);
   inst->setSequence(th, SeqSteps, 0.9f);
   inst->setPos(th, 0.5f);
   EXPECT_EQ(inst->getTriggerStates(), 0u);
   shape->triggers[1].state |= 0x40000000u;
   // The position is reset to 0.9 so the same backward move runs again with the changed trigger.
   inst->setSequence(th, SeqSteps, 0.9f);
   inst->setPos(th, 0.5f);
   EXPECT_EQ(inst->getTriggerStates(), 1u);
}

// The transition lasts 0.5 s, so after 0.25 s getPos reports its progress, 0.5, and getDuration
// reports the transition length. With continuePlay the target's own position advances 0.25 / 2 =
// 0.125; without it, the position stays at the 0.0 it was given. The second 0.25 s finishes the
// transition on SeqLong.
TEST_F(TSThreadTest, TransitionRunsOnItsOwnClock)
{
   struct Case
   {
      bool continuePlay;
      F32 newPosition;
   } cases[] = {{true, 0.125f}, {false, 0.0f}};
   for (const Case& c : cases)
   {
      inst->setSequence(th, SeqOnceTen, 0.0f);
      inst->transitionToSequence(th, SeqLong, 0.0f, 0.5f, c.continuePlay);
      EXPECT_TRUE(inst->isInTransition(th));
      EXPECT_FLOAT_EQ(inst->getDuration(th), 0.5f);
      inst->advanceTime(th, 0.25f);
      EXPECT_FLOAT_EQ(inst->getPos(th), 0.5f) << c.continuePlay;
      // With continuePlay the two-second sequence moved by 0.25 s.
      EXPECT_FLOAT_EQ(th->position, c.newPosition) << c.continuePlay;
      inst->advanceTime(th, 0.25f);
      EXPECT_FALSE(inst->isInTransition(th));
      EXPECT_EQ(inst->getSequence(th), SeqLong);
   }
}

// A zero-length transition ends on the first advance and keeps the requested start of 0.3 rather
// than dividing by its length. A sequence with duration 0 likewise leaves the position at 0.3.
TEST_F(TSThreadTest, ZeroLengthsKeepPositionsFinite)
{
   inst->setSequence(th, SeqOnceTen, 0.4f);
   inst->transitionToSequence(th, SeqLong, 0.3f, 0.0f, true);
   inst->advanceTime(th, 0.1f);
   EXPECT_FALSE(inst->isInTransition(th));
   EXPECT_EQ(inst->getSequence(th), SeqLong);
   EXPECT_FLOAT_EQ(inst->getPos(th), 0.3f);

   shape->sequences[SeqLong].duration = 0.0f;
   inst->advanceTime(th, 0.1f);
   EXPECT_FLOAT_EQ(inst->getPos(th), 0.3f);
   EXPECT_EQ(th->keyA, 2);
   shape->sequences[SeqLong].duration = 2.0f;
}

// th is halfway through its 0.5 s transition. Starting a transition on another thread rebases it:
// the remaining 0.25 s becomes its duration and its position restarts at 0, so it still ends at
// the same moment.
TEST_F(TSThreadTest, SecondTransitionRebasesTheFirst)
{
   inst->transitionToSequence(th, SeqTurn, 0.0f, 0.5f, true);
   inst->advanceTime(th, 0.25f);
   ASSERT_FLOAT_EQ(th->transitionPosition, 0.5f);
   TSThread* second = inst->addThread();
   inst->transitionToSequence(second, SeqSlide, 0.0f, 0.4f, true);
   EXPECT_FLOAT_EQ(th->transitionDuration, 0.25f);
   EXPECT_FLOAT_EQ(th->transitionPosition, 0.0f);
   EXPECT_FLOAT_EQ(second->transitionDuration, 0.4f);

   // Ending one transition leaves the other running.
   inst->clearTransition(th);
   EXPECT_FALSE(inst->isInTransition(th));
   EXPECT_TRUE(inst->isInTransition(second));
   inst->destroyThread(second);
   EXPECT_EQ(inst->threadCount(), 1);
}

// Setting time scale -1 before the transition makes its direction -1; with that, advanceTime(0.1)
// moves the fade by 0.1 / 0.5 = 0.2.
TEST_F(TSThreadTest, BackwardThreadLeavesTheTransitionAtTheStart)
{
   inst->setSequence(th, SeqOnceTen, 0.6f);
   inst->setTimeScale(th, -1.0f);
   inst->transitionToSequence(th, SeqLong, 0.3f, 0.5f, false);
   EXPECT_FLOAT_EQ(th->transitionDirection, -1.0f);
   inst->advanceTime(th, 0.1f); // a negative advance moves the fade forward
   EXPECT_NEAR(inst->getPos(th), 0.2f, 1e-6f);
   EXPECT_TRUE(inst->isInTransition(th));
   // The 0.5 step, taken in the direction of -1, carries the fade from 0.2 past its start, so the
   // thread returns to SeqOnceTen at its old position of 0.6.
   inst->advancePos(th, 0.5f);
   EXPECT_FALSE(inst->isInTransition(th));
   EXPECT_EQ(inst->getSequence(th), SeqOnceTen);
   EXPECT_FLOAT_EQ(inst->getPos(th), 0.6f);
}

TEST_F(TSThreadTest, EqualThreadsKeepTheirCreationOrder)
{
   // Non-blend before blend, higher priority first, equals as created.
   TSThread* blend = th;
   inst->setSequence(blend, SeqNod, 0.0f);
   TSThread* plainA = inst->addThread();
   inst->setSequence(plainA, SeqTurn, 0.0f);
   TSThread* high = inst->addThread();
   inst->setSequence(high, SeqHigh, 0.0f);
   TSThread* plainB = inst->addThread();
   inst->setSequence(plainB, SeqSlide, 0.0f);
   // animate reorders the instance's thread list, so getThread(i) below reads the sorted order;
   // plainA and plainB are equal and stay in the order they were created.
   inst->animate();
   ASSERT_EQ(inst->threadCount(), 4);
   EXPECT_EQ(inst->getThread(0), high);
   EXPECT_EQ(inst->getThread(1), plainA);
   EXPECT_EQ(inst->getThread(2), plainB);
   EXPECT_EQ(inst->getThread(3), blend);
}
