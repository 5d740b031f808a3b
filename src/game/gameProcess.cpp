#include "game/gameProcess.h"

#include "audio/audio.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/iTickable.h"
#include "editors/showTool.h"
#include "game/world/ambientAudioManager.h"
#include "game/views/collisionTest.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "platform/platformTime.h"
#include "terrain/terrData.h"

ProcessList gClientProcessList(false);
ProcessList gServerProcessList(true);

namespace
{
// Moves every object of list onto the empty list temp, keeping the order.
void takeAll(ProcessLink* list, ProcessLink* temp)
{
   if (!list->isLinked()) return;
   temp->next = list->next;
   temp->prev = list->prev;
   temp->next->prev = temp;
   temp->prev->next = temp;
   list->next = list->prev = list;
}

// Calls fn for every object, each moved back to the end of the list first,
// so objects deleted or added by fn leave the walk intact. The object is
// held for the call: a script that deletes it from its own tick leaves its
// memory valid until fn returns.
template <class Fn> void forEachObject(ProcessLink* head, Fn fn)
{
   ProcessLink temp;
   takeAll(head, &temp);
   while (temp.isLinked())
   {
      GameBase* object = temp.next->object;
      object->linkProcessBefore(head);
      SimObjectHold hold(object);
      fn(object);
   }
}
} // namespace

ProcessList::ProcessList(bool isServer)
    : mCurrentTag(0), mLastTick(0), mLastTime(0), mLastDelta(0), mIsServer(isServer), mDirty(false)
{
}

void ProcessList::reset()
{
   while (mHead.isLinked())
      mHead.next->unlink();
   mCurrentTag = 0;
   mLastTick = mLastTime = mLastDelta = 0;
   mDirty = false;
}

void ProcessList::addObject(GameBase* object)
{
   object->linkProcessBefore(&mHead);
}

void ProcessList::orderList()
{
   if (++mCurrentTag == 0) mCurrentTag = 1;
   ProcessLink temp;
   takeAll(&mHead, &temp);
   while (temp.isLinked())
   {
      GameBase* object = temp.next->object;
      object->mProcessTag = mCurrentTag;
      ProcessLink chain;
      object->mProcessLink.linkBefore(&chain);
      // Dependencies go in front of the object that waits on them; an
      // object already placed (or of the other side) ends the chain.
      GameBase* walk = object;
      while (GameBase* after = walk->mAfterObject)
      {
         if (after->mProcessTag == mCurrentTag || after->isGhost() != object->isGhost() ||
             !after->isInProcessList())
            break;
         after->mProcessTag = mCurrentTag;
         after->mProcessLink.linkBefore(&walk->mProcessLink);
         walk = after;
      }
      while (chain.isLinked())
         chain.next->linkBefore(&mHead);
   }
   mDirty = false;
}

void ProcessList::advanceObjects()
{
   forEachObject(&mHead,
                 [](GameBase* object)
                 {
                    SimObjectPtr<GameConnection> client = object->getControllingClient();
                    if ((object->getTypeMask() & 0x400) && client && client->getControlObject() == object)
                    {
                       Move* moves = nullptr;
                       U32 count = 0;
                       client->getMoveList(&moves, &count);
                       U32 run = 0;
                       // The object may be deleted (it stays held) or lose control during
                       // a tick.
                       while (run < count && client && !object->isRemoved() &&
                              client->getControlObject() == object)
                          object->processTick(&moves[run++]);
                       if (client) client->clearMoves(run);
                    }
                    else if (object->isProcessingTick())
                       object->processTick(nullptr);
                 });
   // Terrain pieces that no mover's working list kept after this tick.
   TerrainBlock::tidyConvexList();
}

bool ProcessList::advanceServerTime(U32 deltaMs)
{
   if (mDirty) orderList();
   const U32 targetTime = (mLastTime + deltaMs) / TickMs * TickMs;
   const U32 ticks = (targetTime - mLastTick) / TickMs;
   bool ran = false;
   while (mLastTick < targetTime)
   {
      advanceObjects();
      mLastTick += TickMs;
      ran = true;
   }
   if (SimGroup* clients = Sim::getClientGroup())
      for (SimObject* member : *clients)
         if (GameConnection* connection = dynamic_cast<GameConnection*>(member))
            connection->incMoveCredit(ticks);
   mLastTime += deltaMs;
   return ran;
}

bool ProcessList::advanceClientTime(U32 deltaMs)
{
   if (mDirty) orderList();
   const U32 targetTime = mLastTime + deltaMs;
   const U32 targetTick = (targetTime + TickMs - 1) / TickMs * TickMs;
   U32 ticks = (targetTick - mLastTick) / TickMs;

   SimObjectPtr<GameConnection> connection = GameConnection::getServerConnection();
   if (connection && connection->isBacklogged())
   {
      mLastTime = targetTime;
      mLastTick = targetTick;
      return false;
   }

   SimObjectPtr<ShapeBase> control;
   if (connection && connection->areMovesPending()) control = connection->getControlObject();

   if (mLastDelta != 0 && (ticks != 0 || control))
      forEachObject(&mHead,
                    [](GameBase* object)
                    {
                       if (object->isProcessingTick()) object->interpolateTick(0);
                    });

   bool ran = false;
   for (; ticks != 0; ticks--)
   {
      if (connection && connection->isPlayingBack())
      {
         // A demo plays one recorded move per tick: blocks are played until
         // a move block was; the end of the recording ends this call.
         const U32 played = connection->getDemoMovesPlayed();
         while (connection && connection->getDemoMovesPlayed() == played)
            if (!connection->processNextBlock()) return true;
      }
      if (connection) connection->collectMove();
      advanceObjects();
      mLastTick += TickMs;
      ran = true;
   }
   if (!ran && control && connection)
   {
      // Input between ticks is answered at once.
      Move* moves = nullptr;
      U32 count = 0;
      connection->getMoveList(&moves, &count);
      U32 run = 0;
      while (run < count && control)
      {
         SimObjectHold hold(control);
         control->processTick(&moves[run++]);
      }
      if (connection) connection->clearMoves(run);
   }

   mLastDelta = (TickMs - targetTime % TickMs) % TickMs;
   const F32 interp = F32(mLastDelta) / F32(TickMs);
   const F32 seconds = F32(deltaMs) * 0.001f;
   forEachObject(&mHead,
                 [interp](GameBase* object)
                 {
                    if (object->isProcessingTick()) object->interpolateTick(interp);
                 });
   forEachObject(&mHead, [seconds](GameBase* object) { object->advanceTime(seconds); });
   mLastTime = targetTime;
   return ran;
}

bool serverProcess(U32 ms)
{
   return gServerProcessList.advanceServerTime(ms);
}

bool clientProcess(U32 ms)
{
   // The shape viewer, ticking controls and other tickables run with the
   // client's frame step.
   showToolAdvance(ms);
   ITickable::advanceTime(ms);
   const bool ran = gClientProcessList.advanceClientTime(ms);

   GameConnection* connection = GameConnection::getServerConnection();
   MatrixF camera;
   if (connection && connection->getControlCameraTransform(0, &camera))
   {
      alxListenerMatrixF(&camera);
      collisionTest(camera);
   }
   if (connection) connection->detectLag();

   // The audio update runs at most every 125 ms of real time.
   static U32 sLastAudioUpdate = 0;
   const U32 now = Platform::getRealMilliseconds();
   if (now - sLastAudioUpdate > 124)
   {
      sLastAudioUpdate = now;
      alxUpdate();
      gAmbientAudioManager.update();
   }
   return ran;
}
