/*
 * Tests the global tick list, which an ITickable object joins when it is constructed and leaves
 * when it is destroyed. Each call to advanceTime moves a shared millisecond clock. For every 32 ms
 * boundary up to the elapsed time rounded up to the next multiple of 32, each processing object
 * gets processTick. Then each processing object gets interpolateTick with the part of a tick still
 * ahead, and every object gets advanceTime in seconds. RecordingTickable logs calls by name so
 * that the order across objects can be compared, and the fixture resets the clock around each
 * test.
 */
#include <gtest/gtest.h>

#include "core/iTickable.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
   // Records every call into a shared log, "name:call".
   class RecordingTickable : public ITickable
   {
   public:
      // The processing flag decides whether the list calls processTick and interpolateTick on this
      // object; advanceTime reaches it either way.
      RecordingTickable(std::vector<std::string>* log, const char* name, bool processing)
         : mLog(log), mName(name)
      {
         setProcessTicks(processing);
      }
      // delta is a fraction of the 32 ms tick, not a time.
      void interpolateTick(F32 delta) override
      {
         deltas.push_back(delta);
         mLog->push_back(mName + ":interpolate");
      }
      void processTick() override
      {
         ticks++;
         mLog->push_back(mName + ":tick");
      }
      // seconds is the static call's milliseconds divided by 1000, so 40 arrives as 0.040.
      void advanceTime(F32 seconds) override
      {
         advanced.push_back(seconds);
         mLog->push_back(mName + ":advance");
      }

      U32 ticks = 0;
      std::vector<F32> deltas;
      std::vector<F32> advanced;

   private:
      // Borrowed from the fixture, which outlives every object made in a test.
      std::vector<std::string>* mLog;
      std::string mName;
   };

   // The tick clock is global: every test starts it from 0.
   class TickListTest : public ::testing::Test
   {
   protected:
      void SetUp() override { ITickable::resetTime(); }
      // Resetting in TearDown as well means the next test does not rely on only its own SetUp.
      void TearDown() override { ITickable::resetTime(); }
      std::vector<std::string> log;
   };
}

TEST_F(TickListTest, TicksAndInterpolatesOnThe32msGrid)
{
   RecordingTickable obj(&log, "a", true);

   // Starting from 0, 40 ms passes the 32 boundary, so ticks run at 32 and at 64. Then comes an
   // interpolate of (64 - 40) / 32 = 0.75, and the call returns true because ticks ran.
   EXPECT_TRUE(ITickable::advanceTime(40));
   EXPECT_EQ(obj.ticks, 2u); // target tick 64
   ASSERT_EQ(obj.deltas.size(), 1u);
   EXPECT_FLOAT_EQ(obj.deltas[0], 24.0f / 32.0f);
   EXPECT_EQ(ITickable::getLastTickTime(), 64u);
   ASSERT_EQ(obj.advanced.size(), 1u);
   EXPECT_FLOAT_EQ(obj.advanced[0], 0.040f);

   // 50 is still below 64, so no tick runs and the call returns false; only the interpolation
   // moves, to (64 - 50) / 32.
   EXPECT_FALSE(ITickable::advanceTime(10));
   EXPECT_EQ(obj.ticks, 2u);
   ASSERT_EQ(obj.deltas.size(), 2u);
   EXPECT_FLOAT_EQ(obj.deltas[1], 14.0f / 32.0f);
   // getLastTime is the clock itself, while getLastTickTime is the last boundary ticked.
   EXPECT_EQ(ITickable::getLastTime(), 50u);

   // 50 + 14 = 64 lands on the last tick: no tick, delta 0.
   EXPECT_FALSE(ITickable::advanceTime(14));
   EXPECT_FLOAT_EQ(obj.deltas.back(), 0.0f);

   // 64 + 1: one tick; the last remainder was 0 so no interpolate(0) first.
   log.clear();
   EXPECT_TRUE(ITickable::advanceTime(1));
   EXPECT_EQ(obj.ticks, 3u);
   const std::vector<std::string> expected = {"a:tick", "a:interpolate", "a:advance"};
   EXPECT_EQ(log, expected);
   // After 65 the target is 96, giving (96 - 65) / 32 = 31/32.
   EXPECT_FLOAT_EQ(obj.deltas.back(), 31.0f / 32.0f);
}

TEST_F(TickListTest, ResetsInterpolationBeforeTicksAfterARemainder)
{
   RecordingTickable obj(&log, "a", true);
   ITickable::advanceTime(40); // remainder 24
   log.clear();
   obj.deltas.clear();
   // The previous call ended 24 ms short of its tick, so an interpolate(0) runs before the tick.
   // Then 96 - 70 = 26 gives the final 26/32.
   EXPECT_TRUE(ITickable::advanceTime(30)); // 70 -> target tick 96: one tick
   const std::vector<std::string> expected = {"a:interpolate", "a:tick", "a:interpolate",
                                              "a:advance"};
   EXPECT_EQ(log, expected);
   ASSERT_EQ(obj.deltas.size(), 2u);
   EXPECT_FLOAT_EQ(obj.deltas[0], 0.0f);
   EXPECT_FLOAT_EQ(obj.deltas[1], 26.0f / 32.0f);
}

TEST_F(TickListTest, NonProcessingObjectsOnlyAdvance)
{
   RecordingTickable active(&log, "on", true);
   RecordingTickable idle(&log, "off", false);
   EXPECT_FALSE(idle.isProcessingTicks());
   // The idle object gets only advanceTime(0.1) from this call.
   ITickable::advanceTime(100);
   EXPECT_EQ(active.ticks, 4u); // target tick 128
   EXPECT_EQ(idle.ticks, 0u);
   EXPECT_TRUE(idle.deltas.empty());
   ASSERT_EQ(idle.advanced.size(), 1u);
   EXPECT_FLOAT_EQ(idle.advanced[0], 0.1f);

   // The flag takes effect at the next advance: 132 ms reaches the target 160 from 128, so each
   // object ticks once.
   idle.setProcessTicks(true);
   ITickable::advanceTime(32);
   EXPECT_EQ(idle.ticks, 1u);
   EXPECT_EQ(active.ticks, 5u);
}

TEST_F(TickListTest, ZeroElapsedRunsNoTick)
{
   RecordingTickable obj(&log, "a", true);
   // Zero elapsed time runs no tick and returns false, yet advanceTime still reaches each object
   // once.
   EXPECT_FALSE(ITickable::advanceTime(0));
   EXPECT_EQ(obj.ticks, 0u);
   EXPECT_EQ(obj.advanced.size(), 1u);
}

TEST_F(TickListTest, DestroyedObjectLeavesListAndOrderIsKept)
{
   // Counts are taken relative to before, so the test does not assume the list starts empty.
   const U32 before = ITickable::getRegisteredCount();
   RecordingTickable first(&log, "1", true);
   auto second = std::make_unique<RecordingTickable>(&log, "2", true);
   RecordingTickable third(&log, "3", true);
   EXPECT_EQ(ITickable::getRegisteredCount(), before + 3);

   // Destroying the middle object unregisters it. The two left keep their construction order in
   // every phase.
   second.reset();
   EXPECT_EQ(ITickable::getRegisteredCount(), before + 2);
   ITickable::advanceTime(32);
   const std::vector<std::string> expected = {"1:tick", "3:tick", "1:interpolate",
                                              "3:interpolate", "1:advance", "3:advance"};
   EXPECT_EQ(log, expected);
}

TEST_F(TickListTest, CopiesRegisterThemselves)
{
   const U32 before = ITickable::getRegisteredCount();
   RecordingTickable original(&log, "a", true);
   {
      // The copy registers on its own and copies the processing flag; destroying it removes only
      // the copy.
      RecordingTickable copy(original);
      EXPECT_EQ(ITickable::getRegisteredCount(), before + 2);
      EXPECT_TRUE(copy.isProcessingTicks());
   }
   EXPECT_EQ(ITickable::getRegisteredCount(), before + 1);
}
