/*
 * Checks Platform::getIdleWait, the number of milliseconds to sleep computed from an IdleState,
 * against a table of cases, and checks that Platform::waitForEvents ends early on
 * Platform::wakeUp, both when the wake-up comes from another thread and when it was posted before
 * the wait began.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/idleWait.h"

TEST(IdleWait, SleepsUntilTheNextEventIsDue)
{
   // One idle state per row plus the wait expected from it; name labels the failure message for
   // that row.
   struct Case
   {
      const char* name;
      bool window;
      bool journal;
      bool queued;
      U32 simMs;
      F32 scale;
      S32 advance;
      U32 since;
      S32 interval;
      U32 expected;
   };
   // Worked rows: an event 30 ms away with 10 ms since the last time event waits 20; at scale 2,
   // 31 ms becomes 15.5 and rounds up to 16; nothing ever waits past 100; an open window or
   // journal playback gives 0; with a process interval of 10, an event 3 ms away waits 11.
   const Case cases[] = {
      {"a window is drawn every pass", true, false, false, 0, 1.0f, 0, 0, 0, 0},
      {"journal playback runs a record a pass", false, true, false, 0, 1.0f, 0, 0, 0, 0},
      {"nothing queued: the longest sleep", false, false, false, 0, 1.0f, 0, 0, 0, 100},
      {"event in 30 ms", false, false, true, 30, 1.0f, 0, 0, 0, 30},
      {"time since the last time event counts", false, false, true, 30, 1.0f, 0, 10, 0, 20},
      {"double speed halves the wait", false, false, true, 30, 2.0f, 0, 0, 0, 15},
      {"a part millisecond rounds up", false, false, true, 31, 2.0f, 0, 0, 0, 16},
      {"slow motion stretches it", false, false, true, 30, 0.5f, 0, 0, 0, 60},
      {"a far event is capped", false, false, true, 5000, 1.0f, 0, 0, 0, 100},
      {"due now waits for the next time event", false, false, true, 0, 1.0f, 0, 0, 0, 1},
      {"due now and a time event can post", false, false, true, 0, 1.0f, 0, 5, 0, 0},
      {"overdue by the clock", false, false, true, 10, 1.0f, 0, 40, 0, 0},
      {"fixed steps keep time events coming", false, false, true, 1000, 1.0f, 32, 0, 0, 1},
      {"fixed steps with nothing queued", false, false, false, 0, 1.0f, 32, 0, 0, 100},
      {"a stopped clock never reaches the event", false, false, true, 10, 0.0f, 0, 0, 0, 100},
      {"process interval holds time events back", false, false, true, 3, 1.0f, 0, 0, 10, 11},
      {"a long process interval is capped too", false, false, true, 3, 1.0f, 0, 0, 500, 100},
      {"a negative process interval counts as 0", false, false, true, 0, 1.0f, 0, 0, -5, 1},
   };
   for (const Case& c : cases)
   {
      // A fresh state per row, so no field carries over from the previous case.
      Platform::IdleState state;
      state.windowOpen = c.window;
      state.playingJournal = c.journal;
      state.eventQueued = c.queued;
      state.simMsToEvent = c.simMs;
      state.timeScale = c.scale;
      state.timeAdvance = c.advance;
      state.msSinceTimeEvent = c.since;
      state.processInterval = c.interval;
      EXPECT_EQ(Platform::getIdleWait(state), c.expected) << c.name;
   }
}

TEST(IdleWait, WakeUpEndsTheWait)
{
   // Each wait would last a minute without its wake-up; the bound only tells
   // "woken" from "timed out".
   const auto waitMs = []()
   {
      const auto start = std::chrono::steady_clock::now();
      Platform::waitForEvents(60000, false);
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
         .count();
   };

   // The waker sleeps 50 ms first, so the wait has most likely begun before wakeUp is called.
   std::thread waker(
      []()
      {
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         Platform::wakeUp();
      });
   EXPECT_LT(waitMs(), 30000) << "from another thread";
   waker.join();

   // The wake-up is posted while no wait is running; the next wait must still return early, so the
   // wake-up is kept until a wait takes it.
   Platform::wakeUp();
   EXPECT_LT(waitMs(), 30000) << "posted before the wait";
}
