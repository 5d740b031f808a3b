#ifndef CONSOLE_SIMBASE_H
#define CONSOLE_SIMBASE_H

// The Sim manager: start and stop of the simulation, the object tree's root
// and named sets and groups, object references written as text (names, ids
// and slash paths) and the time-ordered event queue. Also the few object
// queries the console core makes through pointers it cannot see into.
//
// Id ranges: 0 means none; 3..1026 are data blocks; dynamic ids start at
// 1027; RootGroup is 0xFFFFFFFF.

#include "core/stringTable.h"
#include "platform/types.h"

class ConsoleObject;
class Namespace;
class SimDataBlockGroup;
class SimEvent;
class SimGroup;
class SimObject;
class SimSet;

typedef U32 SimObjectId;

enum SimObjectIds
{
   DataBlockObjectIdFirst = 3,
   DataBlockObjectIdLast = 1026,
   DynamicObjectIdFirst = 1027,
   RootGroupId = 0xFFFFFFFF,
};

namespace Sim
{
   // ---- start and stop -------------------------------------------------------
   void init();
   void shutdown();
   bool isActive();

   // ---- finding objects ------------------------------------------------------
   // "/a/b" from RootGroup, "name/b", "1035/b"; null when none. A name that
   // was never interned finds nothing and is not interned.
   SimObject* findObject(const char* reference);
   // The same with the text's length known: at least length + 1 bytes of
   // reference are readable. A wrong length costs a slower look-up, never a
   // wrong object.
   SimObject* findObject(const char* reference, U32 length);
   SimObject* findObject(SimObjectId id);
   SimObject* findObjectById(SimObjectId id);
   // The most recently registered object of that name; null when none.
   SimObject* findObjectByName(InternedString name);
   // Next dynamic id; the counter only grows.
   SimObjectId getNextObjectId();

   // ---- the object tree --------------------------------------------------------
   SimGroup* getRootGroup();
   SimSet* getActiveActionMapSet();
   SimSet* getGhostAlwaysSet();
   SimSet* getLightSet();
   SimSet* getWayPointSet();
   SimSet* getfxReplicatorSet();
   SimSet* getfxFoliageSet();
   SimGroup* getActionMapGroup();
   SimGroup* getClientGroup();
   SimGroup* getGuiGroup();
   SimGroup* getGuiDataGroup();
   SimGroup* getTCPGroup();
   SimGroup* getClientConnectionGroup();
   SimGroup* getChunkFileGroup();
   SimDataBlockGroup* getDataBlockGroup();
   SimSet* getqkMissionLightingFilterSet();
   // The root and the named sets and groups above are the engine's own: a
   // script's delete is refused, and they stay in RootGroup (never moved to
   // another group or taken out of it) until shutdown. Prints the one line
   // that refuses such a change, "<operation> - <name> ... ".
   void refuseEngineSetChange(const SimObject* set, const char* operation);

   // ---- event queue (times in ms, compared as unsigned 32-bit) -----------------
   // The queue owns the event from here on. 0 (and the event deleted) for a
   // null target.
   U32 postEvent(SimEvent* event, U32 time, SimObject* target);
   void cancelEvent(U32 eventId);
   // Every queued event aimed at object.
   void cancelPendingEvents(SimObject* object);
   bool isEventPending(U32 eventId);
   // 0 for an id that is not queued.
   S32 getEventTimeLeft(U32 eventId);
   S32 getScheduleDuration(U32 eventId);
   S32 getTimeSinceStart(U32 eventId);
   // Runs every event due by target, in time then posting order.
   void advanceToTime(U32 targetTime);
   void advanceTime(U32 delta);
   // While an event runs, its due time; otherwise the last target.
   U32 getCurrentTime();
   U32 getTargetTime();
   // Due time of the earliest queued event; false when none is queued.
   bool getNextEventTime(U32& time);

   // ---- the console core's view of an object -----------------------------------
   SimObjectId getObjectId(const SimObject* object);
   // Null when the object has no name.
   const char* getObjectName(const SimObject* object);
   Namespace* getObjectNamespace(const SimObject* object);
   ConsoleObject* getConsoleObject(SimObject* object);
   // Declared or dynamic field as text; arrayIndex may be null.
   const char* getObjectDataField(SimObject* object, InternedString fieldName,
                                  const char* arrayIndex);
   // Next field or method name of the object for tab completion; null when none.
   const char* tabCompleteObject(SimObject* object, const char* currentText, U32 prefixLength,
                                 bool forward);

   // Result slot of a script call posted from another thread.
   struct ThreadExecResult
   {
      void* semaphore;   // released by the main thread once result is set
      char* result;      // heap copy (Platform::memoryFree), null until set
   };

   // Posts a SimConsoleThreadExecEvent running Con::executeFunction(argc,
   // argv) on the main thread at the current Sim time with the root group
   // as target; the event copies the arguments, stores a heap copy of the
   // result in slot and releases its semaphore (also when the event is
   // dropped unrun, with no result). False when it cannot be posted (the
   // caller then does not wait).
   bool postThreadExec(S32 argc, const char** argv, ThreadExecResult* slot);
}

#endif
