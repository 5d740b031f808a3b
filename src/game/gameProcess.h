#ifndef GAME_GAMEPROCESS_H
#define GAME_GAMEPROCESS_H

// The process lists: the GameBase objects of one side, ticked in a fixed
// order every 32 ms. The server list steps the authoritative simulation; the
// client list predicts the control object and interpolates every object
// between ticks.

#include "game/gameBase.h"
#include "platform/types.h"

class ProcessList
{
public:
   enum
   {
      TickMs = 32,
   };

   explicit ProcessList(bool isServer);

   // Appends the object (just before the head).
   void addObject(GameBase* object);
   ProcessLink* getHead() { return &mHead; }
   void markDirty() { mDirty = true; }
   bool isDirty() const { return mDirty; }
   bool isServer() const { return mIsServer; }

   // Runs the ticks due; true when at least one ran.
   bool advanceServerTime(U32 deltaMs);
   bool advanceClientTime(U32 deltaMs);

   U32 getLastTime() const { return mLastTime; }
   U32 getLastTickTime() const { return mLastTick; }
   // Client: ms from the current time forward to the next tick, 0..31.
   U32 getLastDelta() const { return mLastDelta; }
   F32 getLastInterpDelta() const { return F32(mLastDelta) / F32(TickMs); }
   // Back to time 0 with an empty list (tests and restarts).
   void reset();

private:
   // Dependencies first, each object after its process-after object.
   void orderList();
   void advanceObjects();

   ProcessLink mHead;
   U32 mCurrentTag;
   U32 mLastTick;
   U32 mLastTime;
   U32 mLastDelta;
   bool mIsServer;
   bool mDirty;
};

extern ProcessList gClientProcessList;
extern ProcessList gServerProcessList;

// Advance the server or client tick list (32 ms ticks) by ms; true when at
// least one tick ran.
bool serverProcess(U32 ms);
bool clientProcess(U32 ms);

#endif
