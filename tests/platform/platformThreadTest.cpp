/*
 * Exercises Thread, Mutex, Semaphore and the time functions. Thread bodies share state with the
 * tests through the globals below. A zero-count semaphore holds a thread inside its body so its
 * running state can be observed, and a second thread's non-blocking lock probes whether the mutex
 * is held.
 */
#include <gtest/gtest.h>

#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"
#include "platform/platformTime.h"

namespace
{
   void* gGate = nullptr;
   void* gMutex = nullptr;
   bool gTryLockResult = false;
   S32 gSeenArgument = 0;

   void waitAtGate(S32 argument)
   {
      gSeenArgument = argument;
      // Blocks until the test releases the gate, so the thread stays running until then.
      Semaphore::acquire(gGate, true);
   }

   void tryLockOnce(S32)
   {
      // A non-blocking attempt; a success is undone at once so the mutex is left as found.
      gTryLockResult = Mutex::lock(gMutex, false);
      if (gTryLockResult)
         Mutex::unlock(gMutex);
   }
}

TEST(PlatformThread, IsRunningUntilRunReturns)
{
   gGate = Semaphore::create(0);
   ASSERT_NE(gGate, nullptr);
   {
      Thread thread(waitAtGate, 7);
      // Still running: the gate count is 0, so waitAtGate cannot have returned yet.
      EXPECT_TRUE(thread.isRunning());
      Semaphore::release(gGate);
      thread.join();
      EXPECT_FALSE(thread.isRunning());
      EXPECT_EQ(gSeenArgument, 7);

      // A joined thread can be started again.
      Semaphore::release(gGate);
      // The gate was just released, so the restarted body passes it at once and join does not
      // hang.
      thread.start();
      thread.join();
      EXPECT_FALSE(thread.isRunning());
   }
   Semaphore::destroy(gGate);
}

TEST(PlatformThread, NotStartedIsNotRunning)
{
   // The third argument false leaves the thread unstarted; join on it must return at once.
   Thread thread(nullptr, 0, false);
   EXPECT_FALSE(thread.isRunning());
   thread.join();
}

TEST(PlatformMutex, IsRecursiveForItsOwner)
{
   gMutex = Mutex::create();
   ASSERT_NE(gMutex, nullptr);
   // The owner locks twice, so it must unlock twice before another thread can take the mutex.
   EXPECT_TRUE(Mutex::lock(gMutex, true));
   EXPECT_TRUE(Mutex::lock(gMutex, false));

   {
      Thread other(tryLockOnce);
      other.join();
   }
   EXPECT_FALSE(gTryLockResult);

   Mutex::unlock(gMutex);
   {
      Thread other(tryLockOnce);
      other.join();
   }
   EXPECT_FALSE(gTryLockResult) << "still held once";

   Mutex::unlock(gMutex);
   {
      Thread other(tryLockOnce);
      other.join();
   }
   EXPECT_TRUE(gTryLockResult);
   Mutex::destroy(gMutex);
}

TEST(PlatformSemaphore, CountsUnits)
{
   void* semaphore = Semaphore::create(2);
   ASSERT_NE(semaphore, nullptr);
   EXPECT_TRUE(Semaphore::acquire(semaphore, false));
   EXPECT_TRUE(Semaphore::acquire(semaphore, false));
   // The count started at 2, so a third non-blocking acquire fails.
   EXPECT_FALSE(Semaphore::acquire(semaphore, false));
   Semaphore::release(semaphore);
   EXPECT_TRUE(Semaphore::acquire(semaphore, true));
   Semaphore::destroy(semaphore);
}

TEST(PlatformTime, VirtualClockAdvancesOnlyWhenTold)
{
   // Virtual time moves only through advanceVirtualTime, so the reading is exactly start plus 32.
   const U32 start = Platform::getVirtualTimeMs();
   Platform::advanceVirtualTime(32);
   EXPECT_EQ(Platform::getVirtualTimeMs(), start + 32);

   LocalTime now;
   Platform::getLocalTime(now);
   // month counts from 0, so it stays below 12.
   EXPECT_LT(now.month, 12);
   EXPECT_GE(now.year, 100); // years since 1900
   EXPECT_NE(Platform::getTime(), 0u);

   U64 frequency = 0;
   EXPECT_TRUE(Platform::getPerformanceFrequency(frequency));
   EXPECT_GT(frequency, 0u);
}
