#include "core/iTickable.h"

#include "core/tVector.h"

namespace
{
   struct TickState
   {
      Vector<ITickable*> list; // registration order
      U32 lastTime = 0;
      U32 lastDelta = 0;     // interpolation remainder, 0..31
      U32 lastTickTime = 0;  // multiple of 32
   };

   // Constructed on first use so tickables created during static
   // initialisation find it.
   TickState& state()
   {
      static TickState s;
      return s;
   }
}

ITickable::ITickable() : mProcessTick(0)
{
   state().list.push_back(this);
}

ITickable::ITickable(const ITickable& other) : mProcessTick(other.mProcessTick)
{
   state().list.push_back(this);
}

ITickable& ITickable::operator=(const ITickable& other)
{
   mProcessTick = other.mProcessTick;
   return *this;
}

ITickable::~ITickable()
{
   // Vector::remove keeps the order of the others.
   state().list.remove(this);
}

bool ITickable::advanceTime(U32 elapsedMs)
{
   TickState& s = state();
   const U32 targetTime = s.lastTime + elapsedMs;
   const U32 targetTick = (targetTime + TickMs - 1) / TickMs * TickMs;
   const U32 tickCount = (targetTick - s.lastTickTime) / TickMs;

   // Indices are re-checked against the size on every step, so an object
   // that destroys itself or another during its call cannot cause a stale
   // access (a neighbour may then miss that one call).
   Vector<ITickable*>& list = s.list;

   if (s.lastDelta != 0 && tickCount != 0)
      for (U32 i = 0; i < list.size(); i++)
         if (list[i]->isProcessingTicks())
            list[i]->interpolateTick(0.0f);

   while (s.lastTickTime < targetTick)
   {
      for (U32 i = 0; i < list.size(); i++)
         if (list[i]->isProcessingTicks())
            list[i]->processTick();
      s.lastTickTime += TickMs;
   }

   s.lastDelta = (TickMs - targetTime % TickMs) % TickMs;
   const F32 delta = F32(s.lastDelta) / F32(TickMs);
   for (U32 i = 0; i < list.size(); i++)
      if (list[i]->isProcessingTicks())
         list[i]->interpolateTick(delta);

   const F32 seconds = F32(elapsedMs) * 0.001f;
   for (U32 i = 0; i < list.size(); i++)
      list[i]->advanceTime(seconds);

   s.lastTime = targetTime;
   return tickCount != 0;
}

U32 ITickable::getLastTime()
{
   return state().lastTime;
}

U32 ITickable::getLastDelta()
{
   return state().lastDelta;
}

U32 ITickable::getLastTickTime()
{
   return state().lastTickTime;
}

U32 ITickable::getRegisteredCount()
{
   return state().list.size();
}

void ITickable::resetTime()
{
   TickState& s = state();
   s.lastTime = 0;
   s.lastDelta = 0;
   s.lastTickTime = 0;
}
