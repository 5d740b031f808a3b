#ifndef CORE_ITICKABLE_H
#define CORE_ITICKABLE_H

// Interface for objects that are not simulation objects but need the same
// 32 ms fixed ticks with interpolation (ticking GUI controls, the HTTPS
// object, ...). Every ITickable is in one global list, in construction order,
// from construction to destruction; ITickable::advanceTime(ms), once per
// frame, drives them all. Main thread only.

#include "platform/types.h"

class ITickable
{
public:
   static const U32 TickMs = 32;

   // delta: how far the current time lies before the last processed tick,
   // in ticks (0 = at that tick, up to 31/32).
   virtual void interpolateTick(F32 delta) = 0;
   // One fixed 32 ms tick.
   virtual void processTick() = 0;
   // Once per frame, with the elapsed time in seconds.
   virtual void advanceTime(F32 timeDelta) = 0;

   virtual ~ITickable();

   // Only processing objects receive interpolateTick and processTick;
   // advanceTime goes to every object. Off after construction.
   virtual bool isProcessingTicks() const { return mProcessTick != 0; }
   virtual void setProcessTicks(bool tick = true) { mProcessTick = tick ? 1 : 0; }

   // Advances every registered object by elapsedMs; true when at least one
   // tick was processed.
   static bool advanceTime(U32 elapsedMs);
   // Plain int arguments would otherwise be ambiguous with the F32 overload.
   static bool advanceTime(S32 elapsedMs) { return advanceTime(U32(elapsedMs > 0 ? elapsedMs : 0)); }

   // Tick list clock (all ms): last time, last interpolation remainder, time
   // of the last tick.
   static U32 getLastTime();
   static U32 getLastDelta();
   static U32 getLastTickTime();
   static U32 getRegisteredCount();
   // Sets the clock back to 0 (the list itself is kept); for tests.
   static void resetTime();

protected:
   ITickable();
   ITickable(const ITickable& other);
   ITickable& operator=(const ITickable& other);

   U8 mProcessTick;
};

#endif
