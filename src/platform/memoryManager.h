#ifndef PLATFORM_MEMORYMANAGER_H
#define PLATFORM_MEMORYMANAGER_H

// The launcher program's pooled allocator: large pools from a heap, blocks
// carved with 16-byte granularity, free blocks kept best-fit in a red-black
// tree keyed by payload size (one list of equal-size blocks per node) and
// merged with their neighbours on release. The game program keeps the C heap.

#include "platform/types.h"

#include <cstddef>

struct MemoryHeap
{
   void* (*allocate)(size_t size); // null when refused
   void (*release)(void* block);
};

class MemoryManager
{
public:
   // Block flags as kept in the header.
   enum
   {
      InUse = 1,
      Raw = 2
   };
   enum
   {
      MinBlockPoolSize = 8388608,
      NodePoolSize = 65536,
      Granularity = 16
   };

   // What a block header holds, for inspection.
   struct BlockInfo
   {
      U32 size;
      U32 flags;      // InUse | Raw
      void* next;     // payload of the next block of the pool, null at its end
      void* previous; // null at its start
   };

   // Counts of one class of FreeMemoryDump.
   struct DepthClass
   {
      S32 blocks;
      S32 depthSum;
      S32 maxDepth;
      S32 minDepth; // 1,000 while the class is empty
   };
   enum
   {
      DepthClassCount = 20
   };

   typedef void (*MessageHook)(const char* title, const char* text);
   typedef void (*ExitHook)(S32 code);

   // Null hooks: the C heap, the platform message box and process exit.
   explicit MemoryManager(const MemoryHeap* heap = nullptr, MessageHook message = nullptr, ExitHook exitHook = nullptr);
   // Returns every pool to the heap.
   ~MemoryManager();
   MemoryManager(const MemoryManager&) = delete;
   MemoryManager& operator=(const MemoryManager&) = delete;

   // Null for size 0. Raw blocks come from engine buffers, the others from
   // object creation.
   void* allocate(size_t size, bool raw = true);
   // Null is ignored.
   void free(void* block);
   // Size 0 frees and answers null; a null block allocates an object block.
   // Null, with block untouched, when no memory is left.
   void* reallocate(void* block, size_t size);

   // Whether block lies in one of this manager's block pools.
   bool owns(const void* block) const;

   bool getBlockInfo(const void* block, BlockInfo& info);
   U32 getPoolCount() const { return mBlockPoolCount; }
   U32 getAllocationCount() const { return mAllocationCount; }

   // Checks every pool's chain and the tree: the red-black rules, keys that
   // are multiples of 16 and match their blocks, no two free neighbours, and
   // that each pool's block sizes and headers add up to the pool. Prints the
   // first broken rule.
   bool checkConsistency();

   // Free-block statistics by size class (16 << i bytes); the totals over
   // every free block.
   void collectDepths(DepthClass classes[DepthClassCount], DepthClass& total);

private:
   struct Block;
   struct Node;
   struct Pool;

   void lockManager();
   void unlockManager();

   void* allocateLocked(size_t size, U32 flags);
   void freeLocked(Block* block);
   Pool* newPool(size_t dataSize, bool blockPool);
   Block* newBlockPool(U32 size);
   void fail();
   void releasePools();

   Block* nextBlock(Block* block);
   Block* previousBlock(Block* block);
   void split(Block* block, U32 size);
   void absorb(Block* block, Block* next);
   Block* headerOf(const void* payload);

   void insertFree(Block* block);
   void removeFree(Block* block);
   Block* takeBestFit(U32 size);
   Node* findNode(U32 key);
   Node* newNode();
   static Node*& child(Node* n, bool leftSide);
   void rotate(Node* x, bool toLeft);
   void insertFixup(Node* z);
   void transplant(Node* u, Node* v);
   void deleteNode(Node* z);
   void deleteFixup(Node* x);

   // Sanitizer bookkeeping: headers and free payloads stay poisoned outside
   // the manager's own operations.
   void touch(Block* block);
   void forget(Block* block);
   void repoison();

   bool checkNode(Node* node, U32 low, U32 high, S32& blackHeight);
   void collectNode(Node* node, S32 depth, DepthClass* classes, DepthClass& total);

   MemoryHeap mHeap;
   MessageHook mMessage;
   ExitHook mExit;
   void* mMutex;
   bool mCreatingMutex;
   bool mFailed;
   Pool* mPools;
   U32 mBlockPoolCount;
   Node* mRoot;
   Node* mFreeNodes;
   Node* mNil;
   U32 mAllocationCount;
   Block* mTouched[16];
   U32 mTouchedCount;
};

namespace Memory
{
   // Switches Platform::memoryAlloc/memoryRealloc/memoryFree and console
   // object creation to the manager. Called once, first thing in the
   // launcher's main, before any engine allocation.
   void installLauncherManager();
   // Null in the game program.
   MemoryManager* getManager();

   // Routes through the manager when installed, else the C heap.
   void* allocate(size_t size, bool raw);
   void* reallocate(void* block, size_t size);
   void free(void* block);

   // The FreeMemoryDump report over the installed manager's tree (only the
   // empty totals without one).
   void dumpFreeTree();
   void dumpFreeTree(MemoryManager& manager);
}

#endif
