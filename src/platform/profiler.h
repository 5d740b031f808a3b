#ifndef PLATFORM_PROFILER_H
#define PLATFORM_PROFILER_H

// Hierarchical profiler of the launcher build: named markers open and close
// timed blocks; the main thread's blocks build one call tree per marker path.
// Without a profiler (gProfiler null, as in the game program) the markers do
// nothing, so the same code runs unmeasured.

#include "platform/types.h"

#include <thread>

struct ProfilerNode;

// One static record per call site, linked into the marker list (newest
// first) by its constructor.
struct ProfilerMarker
{
   const char* name;
   U32 nameHash;
   ProfilerNode* firstNode; // call-tree nodes of this marker
   ProfilerMarker* nextMarker;
   F64 totalTime; // counter ticks
   F64 subTime;   // ticks spent in children of this marker's blocks
   U32 invokeCount;
   bool enabled;

   explicit ProfilerMarker(const char* markerName);
   // Unlinks; a marker outlives every profiler that recorded it.
   ~ProfilerMarker();
   ProfilerMarker(const ProfilerMarker&) = delete;
   ProfilerMarker& operator=(const ProfilerMarker&) = delete;
};

class Profiler
{
public:
   // Ticks of one monotonic counter.
   typedef U64 (*Counter)();

   // A null counter reads the platform's performance counter.
   explicit Profiler(Counter counter = nullptr);
   ~Profiler();
   Profiler(const Profiler&) = delete;
   Profiler& operator=(const Profiler&) = delete;

   // Links a marker; a name registered twice is a programming error.
   static void registerMarker(const char* name, ProfilerMarker* marker);
   static void unregisterMarker(ProfilerMarker* marker);
   static ProfilerMarker* getMarkerList();

   // Always paired. Calls from threads other than the creator's are ignored.
   void startBlock(ProfilerMarker* marker);
   void endBlock();

   // The requests act when the block stack next returns to depth 0.
   void enable(bool enabled);
   void dumpToConsole();
   // Names of 256 characters or more are refused.
   void dumpToFile(const char* fileName);

   // Disables and frees the whole tree; the enable request stands.
   void reset();
   // Resets, then sets the enabled flag of the markers named (a trailing
   // "*" matches every name starting with the text before it).
   void enableMarker(const char* name, bool enabled);

   bool isEnabled() const { return mEnabled; }
   U32 getStackDepth() const { return mStackDepth; }

private:
   void dump();
   void clearRoot();

   Counter mCounter;
   ProfilerNode* mCurrent;
   ProfilerNode* mNodeList; // every node but the root
   ProfilerNode* mRoot;
   bool mEnabled;
   U32 mStackDepth; // open blocks, counted also while disabled
   bool mNextEnable;
   bool mDumpToConsole;
   bool mDumpToFile;
   char mDumpFileName[256];
   std::thread::id mMainThread;
};

// The program's profiler; null where none is made.
extern Profiler* gProfiler;

// Opens a block named by the bare identifier; registers on first use.
#define PROFILE_START(markerName)                                                                            \
   do                                                                                                        \
   {                                                                                                         \
      static ProfilerMarker profilerMarker(#markerName);                                                     \
      if (gProfiler) gProfiler->startBlock(&profilerMarker);                                                 \
   } while (0)

#define PROFILE_END()                                                                                        \
   do                                                                                                        \
   {                                                                                                         \
      if (gProfiler) gProfiler->endBlock();                                                                  \
   } while (0)

#endif
