#include "platform/idleWait.h"

U32 Platform::getIdleWait(const IdleState& state)
{
   if (state.windowOpen || state.playingJournal)
      return 0;

   // The next time event is posted once more than the process interval has
   // passed since the last one.
   const S64 interval = state.processInterval > 0 ? state.processInterval : 0;
   const S64 untilTimeEvent = interval + 1 - S64(state.msSinceTimeEvent);
   const S64 minimum = untilTimeEvent > 0 ? untilTimeEvent : 0;

   S64 wait = MaxIdleWaitMs;
   if (state.eventQueued)
   {
      if (state.timeAdvance != 0)
         wait = minimum; // every time event advances a fixed step: keep them coming
      else if (state.timeScale > 0.0f)
      {
         // Real ms for the simulated gap, rounded up so the event is due
         // when the loop wakes; time already passed since the last time
         // event counts towards it.
         const F64 real = F64(state.simMsToEvent) / F64(state.timeScale);
         S64 needed = real < F64(MaxIdleWaitMs) ? S64(real) : S64(MaxIdleWaitMs);
         if (F64(needed) < real)
            ++needed;
         needed -= S64(state.msSinceTimeEvent);
         if (needed < wait)
            wait = needed;
      }
      // A stopped clock (timeScale 0 or less) never reaches the event.
   }
   if (wait < minimum)
      wait = minimum;
   if (wait > MaxIdleWaitMs)
      wait = MaxIdleWaitMs;
   return U32(wait);
}
