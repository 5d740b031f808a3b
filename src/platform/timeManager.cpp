/*
 * Measures real milliseconds between posted TimeEvents. It reads a high-resolution counter when
 * the installed clock has one, with a nonzero frequency and a first read that succeeds, and the
 * millisecond tick count otherwise. One file-wide State holds the clock and the last reading. Each
 * entry point installs the system clock on first use, and setClock or useTickCounter moves the
 * base reading to now. process posts only when the elapsed time exceeds sProcessInterval, and only
 * then moves the base, so short passes add up.
 */
#include "platform/timeManager.h"

#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/platformTime.h"

S32 TimeManager::sProcessInterval = 0;

namespace
{
   struct State
   {
      TimeManager::Clock clock;
      bool installed = false;
      bool useCounter = false;
      U64 lastCounter = 0;
      U32 lastTick = 0;
   };

   State gState;

   bool systemCounter(U64& value)
   {
      return Platform::getPerformanceCounter(value);
   }

   void install(const TimeManager::Clock& clock)
   {
      gState.clock = clock;
      gState.installed = true;
      // The counter is used when its frequency and a first reading are both
      // available; otherwise the tick count, based at this moment.
      U64 first = 0;
      gState.useCounter = clock.counter && clock.frequency != 0 && clock.counter(first);
      gState.lastCounter = first;
      gState.lastTick = clock.tickMs ? clock.tickMs() : 0;
   }

   void ensureInstalled()
   {
      if (!gState.installed)
         install(TimeManager::systemClock());
   }
}

TimeManager::Clock TimeManager::systemClock()
{
   Clock clock;
   clock.counter = systemCounter;
   clock.frequency = 0;
   Platform::getPerformanceFrequency(clock.frequency);
   clock.tickMs = Platform::getRealTimeMs;
   return clock;
}

void TimeManager::setClock(const Clock& clock)
{
   install(clock);
}

void TimeManager::useTickCounter()
{
   ensureInstalled();
   gState.useCounter = false;
   gState.lastTick = gState.clock.tickMs ? gState.clock.tickMs() : 0;
}

U32 TimeManager::getMsSinceLastEvent()
{
   ensureInstalled();
   if (gState.useCounter)
   {
      U64 now = 0;
      if (!gState.clock.counter(now))
         return 0;
      // Ticks become milliseconds, so 3,000,000 ticks at 1,000,000 Hz give 3000.
      return U32((now - gState.lastCounter) * 1000 / gState.clock.frequency);
   }
   return (gState.clock.tickMs ? gState.clock.tickMs() : 0) - gState.lastTick;
}

void TimeManager::process()
{
   ensureInstalled();

   U32 elapsed = 0;
   U64 nowCounter = 0;
   U32 nowTick = 0;
   if (gState.useCounter)
   {
      // A failed read skips this pass and leaves the base unchanged.
      if (!gState.clock.counter(nowCounter))
         return;
      elapsed = U32((nowCounter - gState.lastCounter) * 1000 / gState.clock.frequency);
   }
   else
   {
      nowTick = gState.clock.tickMs ? gState.clock.tickMs() : 0;
      // Unsigned subtraction wraps, so the difference stays right when the tick count rolls over.
      elapsed = nowTick - gState.lastTick;
   }

   // Signed compare: a negative interval posts on every elapsed millisecond.
   if (S64(elapsed) <= S64(sProcessInterval))
      return;

   if (gState.useCounter)
      gState.lastCounter = nowCounter;
   else
      gState.lastTick = nowTick;

   TimeEvent event;
   event.elapsedTime = elapsed;
   if (gGame)
      gGame->postEvent(event);
}
