/*
 * Times nested blocks named by markers on the thread that made the profiler. It keeps a call tree
 * for each path of markers and totals for each marker, and prints both when asked. Markers link
 * themselves into one global list under a mutex. startBlock enters or creates the current node's
 * child and endBlock adds the elapsed ticks to that node, its parent and both markers. Requests to
 * enable or to dump take effect only when endBlock brings the stack back to depth 0. A dump prints
 * the counts and clears them, and reset frees the whole tree.
 */
#include "platform/profiler.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

Profiler* gProfiler = nullptr;

enum
{
   // Must stay a power of two, because a bucket index is taken by masking with ChildBucketCount -
   // 1.
   ChildBucketCount = 32 // indexed by marker hash & 31
};

struct ProfilerNode
{
   ProfilerMarker* marker; // null for the root
   // Chains every node of one marker, starting at the marker's firstNode.
   ProfilerNode* nextForMarker;
   // Chains every node except the root, so that reset can free them all.
   ProfilerNode* nextNode;
   // Chains children that share a bucket of the parent.
   ProfilerNode* nextInBucket;
   ProfilerNode* parent;
   ProfilerNode* nextSibling;
   ProfilerNode* firstChild;
   ProfilerNode* buckets[ChildBucketCount];
   ProfilerNode* lastChild; // one-entry cache of the child entered last
   U32 hash;
   U32 nestingCount; // re-entries of the same or a disabled marker
   U32 invokeCount;
   // Counter reading taken when the block opened; for the root, taken when timing last restarted.
   U64 startTime;
   // Ticks inside this node's blocks, children included; subTime is the part spent in child
   // blocks.
   F64 totalTime;
   F64 subTime;
};

namespace
{
ProfilerMarker* gMarkerList = nullptr;

// Call sites on other threads register their markers too.
std::mutex& markerListMutex()
{
   static std::mutex mutex;
   return mutex;
}

U64 readPerformanceCounter()
{
   U64 counter = 0;
   Platform::getPerformanceCounter(counter);
   return counter;
}

F64 percentOf(F64 value, F64 whole)
{
   // Nothing timed yet: report zeros, not infinities.
   return whole > 0.0 ? value / whole * 100.0 : 0.0;
}

// Lines go to the console and the dump file at once, so each row is
// formatted before its counts are cleared.
struct ReportSink
{
   bool toConsole;
   FileStream* file;

   void line(const char* text)
   {
      if (toConsole) Con::printf("%s", text);
      if (file)
      {
         file->write(U32(std::strlen(text)), text);
         file->write(U32(1), "\n");
      }
   }
};

// Prints a node, then its children by falling totalTime, each level indented two more spaces. Each
// row is formatted before its counts are zeroed. Children with no calls since the last dump are
// skipped, but the root is always printed.
void printTree(ProfilerNode* node, const std::string& indent, F64 whole, ReportSink& sink)
{
   char text[512];
   std::snprintf(text, sizeof(text), "%7.3f %7.3f %8d %s%s", percentOf(node->totalTime, whole),
                 percentOf(node->totalTime - node->subTime, whole), S32(node->invokeCount), indent.c_str(),
                 node->marker ? node->marker->name : "ROOT");
   sink.line(text);
   node->invokeCount = 0;
   node->totalTime = 0.0;
   node->subTime = 0.0;

   // The children are copied to a vector so that sorting leaves the sibling links unchanged.
   std::vector<ProfilerNode*> children;
   for (ProfilerNode* child = node->firstChild; child; child = child->nextSibling)
      children.push_back(child);
   // A stable sort keeps equal totals in sibling order, which is newest first because new children
   // are prepended.
   std::stable_sort(children.begin(), children.end(),
                    [](const ProfilerNode* a, const ProfilerNode* b) { return a->totalTime > b->totalTime; });
   const std::string childIndent = indent + "  ";
   for (ProfilerNode* child : children)
      if (child->invokeCount != 0) printTree(child, childIndent, whole, sink);
}
} // namespace

ProfilerMarker::ProfilerMarker(const char* markerName)
    : name(markerName), nameHash(0), firstNode(nullptr), nextMarker(nullptr), totalTime(0.0), subTime(0.0),
      invokeCount(0), enabled(true)
{
   Profiler::registerMarker(markerName, this);
}

ProfilerMarker::~ProfilerMarker()
{
   Profiler::unregisterMarker(this);
}

void Profiler::registerMarker(const char* name, ProfilerMarker* marker)
{
   std::lock_guard<std::mutex> lock(markerListMutex());
   // Checks the whole list for a duplicate name, so registering takes time linear in the number of
   // markers.
   for (ProfilerMarker* walk = gMarkerList; walk; walk = walk->nextMarker)
      AssertFatal(std::strcmp(walk->name, name) != 0, "Profiler::registerMarker - name registered twice.");
   marker->name = name;
   marker->nameHash = StringTable::hashString(name);
   marker->nextMarker = gMarkerList;
   gMarkerList = marker;
}

void Profiler::unregisterMarker(ProfilerMarker* marker)
{
   std::lock_guard<std::mutex> lock(markerListMutex());
   // Walks the links themselves, so removing the head needs no special case; a marker that is not
   // in the list is left alone.
   for (ProfilerMarker** link = &gMarkerList; *link; link = &(*link)->nextMarker)
      if (*link == marker)
      {
         *link = marker->nextMarker;
         break;
      }
}

ProfilerMarker* Profiler::getMarkerList()
{
   // Returns the head without taking the mutex.
   return gMarkerList;
}

// Only calls from the constructing thread are timed. Timing starts off and begins only after
// enable() and then a return to depth 0.
Profiler::Profiler(Counter counter)
    : mCounter(counter ? counter : readPerformanceCounter), mCurrent(nullptr), mNodeList(nullptr),
      mRoot(new ProfilerNode()), mEnabled(false), mStackDepth(0), mNextEnable(false), mDumpToConsole(false),
      mDumpToFile(false), mMainThread(std::this_thread::get_id())
{
   mDumpFileName[0] = '\0';
   mCurrent = mRoot;
}

Profiler::~Profiler()
{
   reset();
   // The root is not on mNodeList, so it is deleted separately after reset.
   delete mRoot;
   if (gProfiler == this) gProfiler = nullptr;
}

void Profiler::startBlock(ProfilerMarker* marker)
{
   if (std::this_thread::get_id() != mMainThread) return;
   // The depth counts even while disabled, so every endBlock still pairs with its startBlock.
   ++mStackDepth;
   if (!mEnabled) return;

   // A disabled marker, or one entered again directly inside itself, adds no level. For A inside
   // A, one node for A times from the outer start to the outer end, and the inner endBlock only
   // lowers nestingCount.
   if (!marker->enabled || mCurrent->marker == marker)
   {
      ++mCurrent->nestingCount;
      return;
   }

   // The one-entry cache hits when a loop enters the same child again and again, and avoids
   // searching the bucket.
   ProfilerNode* node = mCurrent->lastChild;
   if (!node || node->marker != marker)
   {
      // For example, a nameHash of 0x45 masked with 31 selects bucket 5.
      ProfilerNode*& bucket = mCurrent->buckets[marker->nameHash & (ChildBucketCount - 1)];
      node = bucket;
      while (node && node->marker != marker)
         node = node->nextInBucket;
      if (!node)
      {
         // A new node goes at the head of four lists: the marker's nodes, all nodes, its bucket
         // and its parent's children.
         node = new ProfilerNode();
         node->marker = marker;
         node->hash = marker->nameHash;
         node->parent = mCurrent;
         node->nextForMarker = marker->firstNode;
         marker->firstNode = node;
         node->nextNode = mNodeList;
         mNodeList = node;
         node->nextInBucket = bucket;
         bucket = node;
         node->nextSibling = mCurrent->firstChild;
         mCurrent->firstChild = node;
      }
   }
   // The marker's count adds up calls along every path, while the node counts only this path.
   ++marker->invokeCount;
   ++node->invokeCount;
   node->startTime = mCounter();
   mCurrent->lastChild = node;
   mCurrent = node;
}

void Profiler::endBlock()
{
   if (std::this_thread::get_id() != mMainThread) return;
   AssertFatal(mStackDepth > 0, "Profiler::endBlock - no block is open.");
   // Still returns after the assert, so that depth never wraps below zero.
   if (mStackDepth == 0) return;
   --mStackDepth;

   if (mEnabled)
   {
      // Closes a level counted by startBlock as nested, so mCurrent stays where it is.
      if (mCurrent->nestingCount > 0)
         --mCurrent->nestingCount;
      else if (mCurrent != mRoot)
      {
         // 64-bit difference: blocks longer than 2^32 ticks (about a second
         // and a half at 3 GHz) keep their time.
         const F64 elapsed = F64(mCounter() - mCurrent->startTime);
         ProfilerNode* parent = mCurrent->parent;
         mCurrent->totalTime += elapsed;
         // The root's subTime adds up all the top-level blocks.
         parent->subTime += elapsed;
         mCurrent->marker->totalTime += elapsed;
         if (parent->marker) parent->marker->subTime += elapsed;
         mCurrent = parent;
      }
   }

   // Back at depth 0 no block is open, so this is the one point where a dump runs or the enabled
   // state changes.
   if (mStackDepth == 0)
   {
      if (mDumpToConsole || mDumpToFile)
      {
         dump();
         // Restarting the root clock makes the next dump's root time cover only the time since
         // this dump.
         mRoot->startTime = mCounter();
      }
      if (!mEnabled && mNextEnable) mRoot->startTime = mCounter();
      mEnabled = mNextEnable;
   }
}

void Profiler::enable(bool enabled)
{
   mNextEnable = enabled;
}

void Profiler::dumpToConsole()
{
   mDumpToConsole = true;
}

void Profiler::dumpToFile(const char* fileName)
{
   if (!fileName || std::strlen(fileName) >= sizeof(mDumpFileName))
   {
      Con::errorf("Profiler::dumpToFile - file name too long.");
      return;
   }
   std::strcpy(mDumpFileName, fileName);
   mDumpToFile = true;
}

// Turns recording off and raises the depth while printing, so that blocks opened and closed by the
// output code cannot bring the depth to 0 and enter dump again while the requests are still set.
void Profiler::dump()
{
   const bool wasEnabled = mEnabled;
   mEnabled = false;
   ++mStackDepth;

   // Copies the list under the lock, so that formatting and file output run without holding it.
   std::vector<ProfilerMarker*> markers;
   {
      std::lock_guard<std::mutex> lock(markerListMutex());
      for (ProfilerMarker* marker = gMarkerList; marker; marker = marker->nextMarker)
         markers.push_back(marker);
   }
   // The sum of the markers' own times. For example, A lasting 10 ticks with a child B of 4 gives
   // A 6 and B 4, so the whole is 10.
   F64 whole = 0.0;
   for (ProfilerMarker* marker : markers)
      whole += marker->totalTime - marker->subTime;
   std::stable_sort(markers.begin(), markers.end(),
                    [](const ProfilerMarker* a, const ProfilerMarker* b)
                    { return a->totalTime - a->subTime > b->totalTime - b->subTime; });

   FileStream file;
   ReportSink sink{mDumpToConsole, nullptr};
   // File output needs both the request and a name. If the file cannot be opened, the error is
   // logged and console output goes on.
   if (mDumpToFile && mDumpFileName[0])
   {
      if (file.open(mDumpFileName, FileStream::AccessWrite))
         sink.file = &file;
      else
         Con::errorf("Profiler::dump - cannot open '%s' for write.", mDumpFileName);
   }

   char text[512];
   sink.line("Profiler Data Dump:");
   sink.line("Ordered by non-sub total time -");
   sink.line("%NSTime  % Time  Invoke #  Name");
   for (ProfilerMarker* marker : markers)
   {
      std::snprintf(text, sizeof(text), "%7.3f %7.3f %8d %s",
                    percentOf(marker->totalTime - marker->subTime, whole),
                    percentOf(marker->totalTime, whole), S32(marker->invokeCount), marker->name);
      sink.line(text);
      marker->invokeCount = 0;
      marker->totalTime = 0.0;
      marker->subTime = 0.0;
   }
   sink.line("");
   sink.line("Ordered by stack trace total time -");
   sink.line("% Time  % NSTime  Invoke #  Name");
   // The root's row measures time since the root clock restarted, so its percentage against the
   // marker sum can differ from 100.
   mRoot->totalTime = F64(mCounter() - mRoot->startTime);
   printTree(mRoot, "", whole, sink);

   if (sink.file) file.close();
   mDumpToConsole = false;
   mDumpToFile = false;
   mDumpFileName[0] = '\0';

   --mStackDepth;
   mEnabled = wasEnabled;
}

void Profiler::clearRoot()
{
   ProfilerNode* root = mRoot;
   *root = ProfilerNode();
   mCurrent = root;
}

void Profiler::reset()
{
   // mNextEnable is left as it is, so recording starts again at the next return to depth 0 if it
   // was requested.
   mEnabled = false;
   while (mNodeList)
   {
      ProfilerNode* next = mNodeList->nextNode;
      delete mNodeList;
      mNodeList = next;
   }
   {
      std::lock_guard<std::mutex> lock(markerListMutex());
      for (ProfilerMarker* marker = gMarkerList; marker; marker = marker->nextMarker)
      {
         // The nodes were just freed, so each marker's chain of nodes must be emptied.
         marker->firstNode = nullptr;
         marker->totalTime = 0.0;
         marker->subTime = 0.0;
         marker->invokeCount = 0;
      }
   }
   clearRoot();
}

void Profiler::enableMarker(const char* name, bool enabled)
{
   // The tree is discarded even when the name is empty or matches nothing.
   reset();
   if (!name || !*name) return;
   const size_t length = std::strlen(name);
   // For example, "render*" has length 7 and compares the first 6 characters with each name, while
   // "*" alone matches every marker.
   const bool prefix = name[length - 1] == '*';
   std::lock_guard<std::mutex> lock(markerListMutex());
   for (ProfilerMarker* marker = gMarkerList; marker; marker = marker->nextMarker)
   {
      const bool match =
          prefix ? std::strncmp(marker->name, name, length - 1) == 0 : std::strcmp(marker->name, name) == 0;
      if (match) marker->enabled = enabled;
   }
}

ConsoleFunctionGroupBegin(Profiler, "Profiler functionality.");

namespace
{
Profiler* profilerFor(const char* operation)
{
   // Warns with the name of the script operation and returns null, and the caller then does
   // nothing.
   if (!gProfiler) Con::warnf("%s - no profiler in this program.", operation);
   return gProfiler;
}
} // namespace

ConsoleFunction(profilerMarkerEnable, void, 3, 3, "(string markerName, bool enable)")
{
   if (Profiler* profiler = profilerFor("profilerMarkerEnable"))
      profiler->enableMarker(argv[1], Platform::stringToBool(argv[2]));
}

ConsoleFunction(profilerEnable, void, 2, 2, "(bool enable);")
{
   if (Profiler* profiler = profilerFor("profilerEnable")) profiler->enable(Platform::stringToBool(argv[1]));
}

ConsoleFunction(profilerDump, void, 1, 1, "Dump the current state of the profiler.")
{
   if (Profiler* profiler = profilerFor("profilerDump")) profiler->dumpToConsole();
}

ConsoleFunction(profilerDumpToFile, void, 2, 2, "(string filename) Dump profiling stats to a file.")
{
   if (Profiler* profiler = profilerFor("profilerDumpToFile")) profiler->dumpToFile(argv[1]);
}

ConsoleFunction(profilerReset, void, 1, 1, "Resets the profiler, clearing all of its data.")
{
   if (Profiler* profiler = profilerFor("profilerReset")) profiler->reset();
}

ConsoleFunctionGroupEnd(Profiler);
