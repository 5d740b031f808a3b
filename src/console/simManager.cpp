// The Sim manager: the id and name dictionaries, the object tree's root
// and named sets and groups, object references as text, and the event queue.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/consoleInternal.h"
#include "console/simDataBlock.h"
#include "console/simDictionary.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "platform/idleWait.h"
#include "platform/platformAssert.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"

#if defined(__GNUC__)
#define KG_NOINLINE __attribute__((noinline))
#else
#define KG_NOINLINE
#endif

namespace
{
   struct EventQueue
   {
      SimEvent* head = nullptr;
      U32 currentTime = 0;
      U32 targetTime = 0;
      U32 nextSequence = 1;
      void* mutex = nullptr;
   };

   EventQueue gQueue;

   // Recent reference texts and the objects they named (or null).
   enum
   {
      ObjectCacheSize = 64,
      ObjectCacheTextSize = 32,
   };
   struct ObjectCacheEntry
   {
      U64 generation;
      SimObject* object;
      U32 length;
      char text[ObjectCacheTextSize];
   };
   thread_local ObjectCacheEntry tObjectCache[ObjectCacheSize];
   SimObjectId gNextObjectId = DynamicObjectIdFirst;
   bool gActive = false;

   class QueueLock
   {
   public:
      QueueLock() : mMutex(gQueue.mutex)
      {
         if (mMutex)
            Mutex::lock(mMutex, true);
      }
      ~QueueLock()
      {
         if (mMutex)
            Mutex::unlock(mMutex);
      }
      QueueLock(const QueueLock&) = delete;
      QueueLock& operator=(const QueueLock&) = delete;

   private:
      void* mMutex;
   };

   SimEvent* findEvent(U32 eventId)
   {
      for (SimEvent* walk = gQueue.head; walk; walk = walk->nextEvent)
         if (walk->sequenceCount == eventId)
            return walk;
      return nullptr;
   }
}

// Friend of SimObject: builds the dictionaries over its link fields.
class SimManagerState
{
public:
   static SimIdDictionary* ids;
   static SimNameDictionary* names;

   static void create()
   {
      ids = new SimIdDictionary;
      names = new SimNameDictionary(&SimObject::mManagerNameLink, true);
   }

   static void markEngineSet(SimObject* set) { set->mFlags |= SimObject::EngineSet; }

   static void destroy()
   {
      delete names;
      names = nullptr;
      delete ids;
      ids = nullptr;
   }
};

SimIdDictionary* SimManagerState::ids = nullptr;
SimNameDictionary* SimManagerState::names = nullptr;

namespace
{
   SimGroup* gRootGroup = nullptr;
   SimSet* gActiveActionMapSet = nullptr;
   SimSet* gGhostAlwaysSet = nullptr;
   SimSet* gLightSet = nullptr;
   SimSet* gWayPointSet = nullptr;
   SimSet* gfxReplicatorSet = nullptr;
   SimSet* gfxFoliageSet = nullptr;
   SimGroup* gActionMapGroup = nullptr;
   SimGroup* gClientGroup = nullptr;
   SimGroup* gGuiGroup = nullptr;
   SimGroup* gGuiDataGroup = nullptr;
   SimGroup* gTCPGroup = nullptr;
   SimGroup* gClientConnectionGroup = nullptr;
   SimGroup* gChunkFileGroup = nullptr;
   SimDataBlockGroup* gDataBlockGroup = nullptr;
   SimSet* gqkMissionLightingFilterSet = nullptr;

   // The engine's own sets and groups and what each holds, for the line
   // that refuses a script's change to one.
   struct EngineSetEntry
   {
      const SimObject* set;
      const char* name;
      const char* holds;
   };
   EngineSetEntry gEngineSets[16];
   U32 gEngineSetCount = 0;

   void markEngineSet(SimObject* set, const char* name, const char* holds)
   {
      SimManagerState::markEngineSet(set);
      if (gEngineSetCount < sizeof(gEngineSets) / sizeof(gEngineSets[0]))
         gEngineSets[gEngineSetCount++] = {set, name, holds};
   }

   // The engine holds the root and its named sets from init to shutdown and
   // reads them through these pointers, so a script may neither delete one
   // nor move it out of RootGroup (SimObject::requestDelete, SimGroup).
   template <class T> T* addNamed(T*& slot, const char* name, const char* holds)
   {
      slot = new T;
      slot->hold();
      slot->registerObject(name);
      gRootGroup->addObject(slot);
      markEngineSet(slot, name, holds);
      return slot;
   }

   // The registered objects pick chooses, sorted by id, ascending.
   template <class Pick> void collectRegistered(Vector<SimObject*>& found, Pick pick)
   {
      Vector<SimObject*> all;
      SimManagerState::ids->collect(all);
      found.clear();
      for (SimObject* object : all)
         if (object != gRootGroup && !object->isRemoved() && pick(object))
            found.push_back(object);
      std::sort(found.begin(), found.end(),
                [](const SimObject* a, const SimObject* b) { return a->getId() < b->getId(); });
   }

   // Deletes the objects as a group deletes its members: each is unregistered,
   // from the highest id down, while the others still exist, and all are freed
   // once every onRemove has run. One an onRemove deletes is skipped.
   void deleteInGroupOrder(const Vector<SimObject*>& objects)
   {
      for (SimObject* object : objects)
         object->hold();
      for (U32 i = objects.size(); i-- > 0;)
         if (!objects[i]->isRemoved())
            objects[i]->deleteObject();
      for (U32 i = objects.size(); i-- > 0;)
         objects[i]->release();
   }

   // Deletes, pass after pass, what pick chooses among the registered objects,
   // since an onRemove may let go of more (a group's clear()) or make more.
   template <class Pick> void deleteRegistered(Pick pick)
   {
      enum
      {
         MaxPasses = 64,
      };
      Vector<SimObject*> objects;
      for (U32 pass = 0; pass < MaxPasses; pass++)
      {
         collectRegistered(objects, pick);
         if (objects.empty())
            return;
         deleteInGroupOrder(objects);
      }
   }
}

namespace Sim
{
   // Manager internals for the object model (simObject.cpp).
   SimIdDictionary* getIdDictionary()
   {
      return SimManagerState::ids;
   }

   SimNameDictionary* getNameDictionary()
   {
      return SimManagerState::names;
   }

   // ------------------------------------------------------------------------
   // Start and stop

   void init()
   {
      if (gActive)
         return;
      gQueue.head = nullptr;
      gQueue.currentTime = 0;
      gQueue.targetTime = 0;
      gQueue.nextSequence = 1;
      gQueue.mutex = Mutex::create();
      AssertISV(gQueue.mutex, "Sim::init - cannot create the event queue mutex");

      SimManagerState::create();
      gActive = true;

      gRootGroup = new SimGroup;
      gRootGroup->hold();
      gRootGroup->setId(RootGroupId);
      gRootGroup->registerObject("RootGroup");
      gEngineSetCount = 0;
      markEngineSet(gRootGroup, "RootGroup", "every object, and runs what schedule() aims at 0");

      gNextObjectId = DynamicObjectIdFirst;

      addNamed(gActiveActionMapSet, "ActiveActionMapSet", "the pushed action maps that take the input");
      addNamed(gGhostAlwaysSet, "GhostAlwaysSet", "the objects sent to every client that connects");
      addNamed(gLightSet, "LightSet", "the objects whose lights the 3D view draws with");
      addNamed(gWayPointSet, "WayPointSet", "the way points a client has received");
      addNamed(gfxReplicatorSet, "fxReplicatorSet", "the shape replicators");
      addNamed(gfxFoliageSet, "fxFoliageSet", "the foliage replicators");
      addNamed(gActionMapGroup, "ActionMapGroup", "every action map");
      addNamed(gClientGroup, "ClientGroup", "the server's client connections");
      addNamed(gGuiGroup, "GuiGroup", "the GUI controls outside the canvas");
      addNamed(gGuiDataGroup, "GuiDataGroup", "the GUI profiles");
      addNamed(gTCPGroup, "TCPGroup", "the TCP objects");
      addNamed(gClientConnectionGroup, "ClientConnectionGroup", "the client's connections");
      addNamed(gChunkFileGroup, "ChunkFileGroup", "what chunk files have loaded");
      addNamed(gDataBlockGroup, "DataBlockGroup", "every data block");
      addNamed(gqkMissionLightingFilterSet, "qkMissionLightingFilterSet", "the mission's lighting filters");
   }

   void shutdown()
   {
      if (!gActive)
         return;
      // The engine's holds on the named sets end after the root is deleted;
      // the root's own hold ends last, and the root frees its members.
      SimObject* const named[] = {gActiveActionMapSet, gGhostAlwaysSet, gLightSet,      gWayPointSet,
                                  gfxReplicatorSet,    gfxFoliageSet,   gActionMapGroup, gClientGroup,
                                  gGuiGroup,           gGuiDataGroup,   gTCPGroup,       gClientConnectionGroup,
                                  gChunkFileGroup,     gDataBlockGroup, gqkMissionLightingFilterSet};
      SimGroup* root = gRootGroup;
      // Objects a group let go of (clear(), remove()) stay registered with no
      // group: they go first, while the data blocks and connections they use
      // are still there. Data blocks let go of by DataBlockGroup go after the
      // tree, whose objects may use them.
      deleteRegistered([](SimObject* object) {
         return object->hasLeftGroup() && !object->getGroup() && !dynamic_cast<SimDataBlock*>(object);
      });
      root->deleteObject();
      // Whatever is still registered goes before the dictionaries do.
      deleteRegistered([](SimObject*) { return true; });
      for (SimObject* set : named)
         set->release();
      root->release();
      gRootGroup = nullptr;
      gActiveActionMapSet = gGhostAlwaysSet = gLightSet = gWayPointSet = nullptr;
      gfxReplicatorSet = gfxFoliageSet = gqkMissionLightingFilterSet = nullptr;
      gActionMapGroup = gClientGroup = gGuiGroup = gGuiDataGroup = gTCPGroup = nullptr;
      gClientConnectionGroup = gChunkFileGroup = nullptr;
      gDataBlockGroup = nullptr;
      gEngineSetCount = 0;
      SimDataBlock::releaseRemovedBlockHolds();
      SimDataBlock::resetCounters();

      SimManagerState::destroy();
      gActive = false;

      void* mutex = gQueue.mutex;
      Mutex::lock(mutex, true);
      while (SimEvent* event = gQueue.head)
      {
         gQueue.head = event->nextEvent;
         delete event;
      }
      gQueue.mutex = nullptr;
      Mutex::unlock(mutex);
      Mutex::destroy(mutex);
   }

   bool isActive()
   {
      return gActive;
   }

   // ------------------------------------------------------------------------
   // Finding objects

   SimObjectId getNextObjectId()
   {
      return gNextObjectId++;
   }

   SimObject* findObjectById(SimObjectId id)
   {
      return SimManagerState::ids ? SimManagerState::ids->find(id) : nullptr;
   }

   SimObject* findObject(SimObjectId id)
   {
      return findObjectById(id);
   }

   SimObject* findObjectByName(InternedString name)
   {
      return SimManagerState::names ? SimManagerState::names->find(name) : nullptr;
   }

   static SimObject* findObjectUncached(const char* reference, const char* slash)
   {
      SimObject* object;
      if (Platform::isDigit(U8(reference[0])))
         object = findObjectById(SimObjectId(strtoul(reference, nullptr, 10)));
      else
      {
         // Looked up without adding: a name never interned names no object.
         InternedString name = slash ? gStringTable->lookupN(reference, S32(slash - reference))
                                     : gStringTable->lookup(reference);
         object = name ? findObjectByName(name) : nullptr;
      }
      if (!object || !slash)
         return object;
      return object->findObject(slash + 1);
   }

   // The cache slot of a text of that length: a few of its bytes pick it,
   // the whole text is compared.
   static inline ObjectCacheEntry& cacheSlotOf(const char* reference, U32 length)
   {
      const U32 hash = length * 31u + U8(reference[0]) * 7u + U8(reference[length - 1]) * 3u +
                       U8(reference[length / 2]);
      return tObjectCache[hash & (ObjectCacheSize - 1)];
   }

   // Equal count bytes (1 to ObjectCacheTextSize) of a cache entry's text
   // and a reference, compared a word at a time; the last word may overlap
   // the one before it.
   static inline bool sameBytes(const char* entry, const char* reference, U32 count)
   {
      if (count < 8)
      {
         for (U32 i = 0; i < count; i++)
            if (entry[i] != reference[i])
               return false;
         return true;
      }
      U64 a, b;
      for (U32 i = 0; i + 8 < count; i += 8)
      {
         memcpy(&a, entry + i, 8);
         memcpy(&b, reference + i, 8);
         if (a != b)
            return false;
      }
      memcpy(&a, entry + count - 8, 8);
      memcpy(&b, reference + count - 8, 8);
      return a == b;
   }

   // Everything but a cache hit; kept out of line so that a hit runs
   // without its frame.
   KG_NOINLINE static SimObject* findObjectSlow(const char* reference)
   {
      if (!gActive)
         return nullptr;
      if (reference[0] == '/')
         return gRootGroup->findObject(reference + 1);
      const size_t length = strlen(reference);
      const char* slash = static_cast<const char*>(memchr(reference, '/', length));
      if (length >= ObjectCacheTextSize || slash)
         return findObjectUncached(reference, slash);
      const U64 generation = SimNameDictionary::getGeneration();
      SimObject* object = findObjectUncached(reference, nullptr);
      // Per thread, so that no lock guards it; an entry is valid while no
      // dictionary changed since it was filled. Paths go through groups and
      // are never stored, so a hit needs no search for a "/".
      ObjectCacheEntry& slot = cacheSlotOf(reference, U32(length));
      slot.generation = generation;
      slot.length = U32(length);
      memcpy(slot.text, reference, length + 1);
      slot.object = object;
      return object;
   }

   SimObject* findObject(const char* reference)
   {
      if (!reference || !reference[0])
         return nullptr;
      return findObject(reference, U32(strlen(reference)));
   }

   SimObject* findObject(const char* reference, U32 length)
   {
      if (!reference || !reference[0])
         return nullptr;
      // An entry holds its text's 0 byte at its length, so equal bytes up to
      // and with it mean equal texts, whatever the given length was.
      if (length - 1 < U32(ObjectCacheTextSize) - 1)
      {
         const ObjectCacheEntry& slot = cacheSlotOf(reference, length);
         if (slot.length == length && slot.generation == SimNameDictionary::getGeneration() &&
             sameBytes(slot.text, reference, length + 1))
            return slot.object;
      }
      return findObjectSlow(reference);
   }

   // ------------------------------------------------------------------------
   // The object tree

   SimGroup* getRootGroup() { return gRootGroup; }
   SimSet* getActiveActionMapSet() { return gActiveActionMapSet; }
   SimSet* getGhostAlwaysSet() { return gGhostAlwaysSet; }
   SimSet* getLightSet() { return gLightSet; }
   SimSet* getWayPointSet() { return gWayPointSet; }
   SimSet* getfxReplicatorSet() { return gfxReplicatorSet; }
   SimSet* getfxFoliageSet() { return gfxFoliageSet; }
   SimGroup* getActionMapGroup() { return gActionMapGroup; }
   SimGroup* getClientGroup() { return gClientGroup; }
   SimGroup* getGuiGroup() { return gGuiGroup; }
   SimGroup* getGuiDataGroup() { return gGuiDataGroup; }
   SimGroup* getTCPGroup() { return gTCPGroup; }
   SimGroup* getClientConnectionGroup() { return gClientConnectionGroup; }
   SimGroup* getChunkFileGroup() { return gChunkFileGroup; }
   SimDataBlockGroup* getDataBlockGroup() { return gDataBlockGroup; }
   SimSet* getqkMissionLightingFilterSet() { return gqkMissionLightingFilterSet; }

   void refuseEngineSetChange(const SimObject* set, const char* operation)
   {
      for (U32 i = 0; i < gEngineSetCount; i++)
         if (gEngineSets[i].set == set)
         {
            Con::errorf("%s - %s holds %s: it is the engine's own and stays in RootGroup until the engine "
                        "shuts down.",
                        operation, gEngineSets[i].name, gEngineSets[i].holds);
            return;
         }
   }

   // ------------------------------------------------------------------------
   // Event queue

   U32 postEvent(SimEvent* event, U32 time, SimObject* target)
   {
      if (!event)
         return 0;
      if (!gQueue.mutex)
      {
         delete event;
         return 0;
      }
      QueueLock lock;
      event->time = time;
      event->destObject = target;
      event->startTime = gQueue.currentTime;
      if (!target)
      {
         delete event;
         return 0;
      }
      event->sequenceCount = gQueue.nextSequence++;

      SimEvent** walk = &gQueue.head;
      while (*walk && (*walk)->time <= time)
         walk = &(*walk)->nextEvent;
      event->nextEvent = *walk;
      *walk = event;
      return event->sequenceCount;
   }

   void cancelEvent(U32 eventId)
   {
      QueueLock lock;
      for (SimEvent** walk = &gQueue.head; *walk; walk = &(*walk)->nextEvent)
      {
         if ((*walk)->sequenceCount == eventId)
         {
            SimEvent* event = *walk;
            *walk = event->nextEvent;
            delete event;
            return;
         }
      }
   }

   void cancelPendingEvents(SimObject* object)
   {
      QueueLock lock;
      SimEvent** walk = &gQueue.head;
      while (*walk)
      {
         SimEvent* event = *walk;
         if (event->destObject == object)
         {
            *walk = event->nextEvent;
            delete event;
         }
         else
            walk = &event->nextEvent;
      }
   }

   bool isEventPending(U32 eventId)
   {
      QueueLock lock;
      return findEvent(eventId) != nullptr;
   }

   S32 getEventTimeLeft(U32 eventId)
   {
      QueueLock lock;
      SimEvent* event = findEvent(eventId);
      return event ? S32(event->time - gQueue.currentTime) : 0;
   }

   S32 getScheduleDuration(U32 eventId)
   {
      QueueLock lock;
      SimEvent* event = findEvent(eventId);
      return event ? S32(event->time - event->startTime) : 0;
   }

   S32 getTimeSinceStart(U32 eventId)
   {
      QueueLock lock;
      SimEvent* event = findEvent(eventId);
      return event ? S32(gQueue.currentTime - event->startTime) : 0;
   }

   void advanceToTime(U32 targetTime)
   {
      if (!gQueue.mutex)
         return;
      QueueLock lock;
      gQueue.targetTime = targetTime;
      while (gQueue.head && gQueue.head->time <= targetTime)
      {
         SimEvent* event = gQueue.head;
         gQueue.head = event->nextEvent;
         gQueue.currentTime = event->time;
         SimObject* target = event->destObject;
         if (!target->isDeleted())
            event->process(target);
         delete event;
      }
      gQueue.currentTime = targetTime;
   }

   void advanceTime(U32 delta)
   {
      advanceToTime(gQueue.currentTime + delta);
   }

   U32 getCurrentTime()
   {
      return gQueue.currentTime;
   }

   U32 getTargetTime()
   {
      return gQueue.targetTime;
   }

   bool getNextEventTime(U32& time)
   {
      if (!gQueue.mutex)
         return false;
      QueueLock lock;
      if (!gQueue.head)
         return false;
      time = gQueue.head->time;
      return true;
   }

   bool postThreadExec(S32 argc, const char** argv, ThreadExecResult* slot)
   {
      if (!slot || argc < 1)
         return false;
      // The root group and the queue must outlive the wait; both belong to
      // the main thread, which only drops them at shutdown.
      QueueLock lock;
      if (!gActive || !gRootGroup)
         return false;
      SimEvent* event = new SimConsoleThreadExecEvent(argc, argv, false, slot);
      if (!postEvent(event, gQueue.currentTime, gRootGroup))
         return false;
      // The main loop may be asleep with nothing else due.
      Platform::wakeUp();
      return true;
   }
}

// ---------------------------------------------------------------------------
// Console functions

ConsoleFunctionGroupBegin(SimFunctions, "Functions relating to Sim.");

ConsoleFunction(nameToID, S32, 2, 2,
                "nameToID(object) Returns the id of the object of that name (or id), -1 when there is none.")
{
   SimObject* found = Sim::findObject(argv[1]);
   return found ? S32(found->getId()) : -1;
}

ConsoleFunction(isObject, bool, 2, 2,
                "isObject(object) Returns true when the name or id names an object that exists; \"\" and 0 "
                "are never objects.")
{
   if (!argv[1][0] || strcmp(argv[1], "0") == 0)
      return false;
   return Sim::findObject(argv[1]) != nullptr;
}

ConsoleFunction(cancel, void, 2, 2,
                "cancel(eventId) Cancels the event schedule returned, when it has not run yet.")
{
   Sim::cancelEvent(U32(dAtoi(argv[1])));
}

ConsoleFunction(
    isEventPending, bool, 2, 2,
    "isEventPending(%scheduleId); Returns true while the scheduled event has not run or been cancelled.")
{
   return Sim::isEventPending(U32(dAtoi(argv[1])));
}

ConsoleFunction(getEventTimeLeft, S32, 2, 2,
                "getEventTimeLeft(scheduleId) Get the time left in ms until this event will trigger.")
{
   return Sim::getEventTimeLeft(U32(dAtoi(argv[1])));
}

ConsoleFunction(getScheduleDuration, S32, 2, 2,
                "getScheduleDuration(%scheduleId) Returns the delay in milliseconds the event was scheduled "
                "with; 0 when it is no longer pending.")
{
   return Sim::getScheduleDuration(U32(dAtoi(argv[1])));
}

ConsoleFunction(getTimeSinceStart, S32, 2, 2,
                "getTimeSinceStart(%scheduleId); Returns the milliseconds since the event was scheduled; 0 "
                "when it is no longer pending.")
{
   return Sim::getTimeSinceStart(U32(dAtoi(argv[1])));
}

ConsoleFunction(schedule, S32, 4, 0, "schedule(time, refobject|0, command, <arg1...argN>)")
{
   // Truncated toward zero; the due time wraps in 32 bits.
   const F64 delayMs = strtod(argv[1], nullptr);
   const U32 delay = delayMs >= 4294967295.0 ? 0xFFFFFFFFu
                     : delayMs <= -2147483648.0 ? 0x80000000u
                     : delayMs >= 0 ? U32(delayMs) : U32(S32(delayMs));
   SimObject* target = Sim::findObject(argv[2]);
   if (!target)
   {
      if (argv[2][0] != '0')
         return 0;
      target = Sim::getRootGroup();
   }
   SimConsoleEvent* event = new SimConsoleEvent(argc - 3, argv + 3, false);
   return S32(Sim::postEvent(event, Sim::getCurrentTime() + delay, target));
}

ConsoleFunctionGroupEnd(SimFunctions);
