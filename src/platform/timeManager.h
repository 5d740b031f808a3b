#ifndef PLATFORM_TIMEMANAGER_H
#define PLATFORM_TIMEMANAGER_H

// Measures elapsed real time once per main-loop pass and posts it as a
// TimeEvent through the game object.

#include "platform/types.h"

class TimeManager
{
public:
   // The clocks read: a high-resolution counter with its frequency (counter
   // may be null when there is none) and the millisecond tick count.
   struct Clock
   {
      bool (*counter)(U64& value);
      U64 frequency;
      U32 (*tickMs)();
   };

   // Posts a TimeEvent when more than the process interval has elapsed since
   // the last one.
   static void process();

   // Real milliseconds since the last posted TimeEvent (or since the clock
   // was installed), by the clock process() reads.
   static U32 getMsSinceLastEvent();

   // Milliseconds that must be exceeded before a time event is posted
   // (Pref::timeManagerProcessInterval).
   static S32 sProcessInterval;

   // Switches to the tick count with its base taken now (dedicated server).
   static void useTickCounter();

   // Replaces the clocks and restarts measuring from now. The system clock
   // is installed on first use.
   static void setClock(const Clock& clock);
   static Clock systemClock();
};

#endif
