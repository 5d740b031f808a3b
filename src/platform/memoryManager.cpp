/*
 * The launcher's pooled allocator. Pools come from a heap hook. Each block pool is a chain of
 * 16-byte headers and payloads, walked forward by size and back by backOffset, and node pools hold
 * the tree's nodes. Free blocks are filed in a red-black tree keyed by payload size, each node
 * holding a doubly linked list of blocks of that size. allocate, free and reallocate take the
 * lock. allocateLocked takes the best fit or a new pool and splits off the excess; freeLocked
 * merges with free neighbours and files the result. Under AddressSanitizer, headers touched during
 * an operation are recorded and repoisoned by unlockManager.
 */
#include "platform/memoryManager.h"

#include "console/console.h"
#include "platform/platformMessageBox.h"
#include "platform/platformMutex.h"
#include "platform/profiler.h"

#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__;
// either one turns on the poisoning bookkeeping.
#define KG_MEMORY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KG_MEMORY_ASAN 1
#endif

#ifdef KG_MEMORY_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
// Without the sanitizer the macros do nothing but still use their arguments, so callers need no
// conditional code.
#define POISON(address, size) ((void)(address), (void)(size))
#define UNPOISON(address, size) ((void)(address), (void)(size))
#endif

// 16 bytes so that payloads keep the 16-byte granularity on 64-bit builds:
// neighbours are found by offset rather than by pointer.
struct MemoryManager::Block
{
   U32 size;       // payload bytes, a multiple of 16
   U32 flags;      // InUse | Raw | LastInPool
   U32 backOffset; // bytes from the previous header to this one; 0 for a pool's first
   // Zeroed whenever a header is written; it pads the header to the 16 bytes the payload offset
   // relies on.
   U32 unused;
};

// Like PROFILE_START, but the marker is made only once a profiler exists:
// profiler tests register markers of these names themselves.
#define MEMORY_PROFILE_START(markerName)                                                                     \
   do                                                                                                        \
   {                                                                                                         \
      if (gProfiler)                                                                                         \
      {                                                                                                      \
         static ProfilerMarker profilerMarker(#markerName);                                                  \
         gProfiler->startBlock(&profilerMarker);                                                             \
      }                                                                                                      \
   } while (0)

namespace
{
   // The high flag bit, kept apart from InUse and Raw so FlagMask strips it; it ends nextBlock's
   // walk.
   const U32 LastInPool = 0x80000000u;
   const U32 FlagMask = MemoryManager::InUse | MemoryManager::Raw;
   // The calloc'd sentinel starts with colour 0 (Red), so the constructor sets it to Black
   // explicitly.
   const U32 Black = 1;
   const U32 Red = 0;
   // Larger requests would overflow the 32-bit size fields.
   const size_t MaxRequest = 0xFFFFFFFFu - 4096u;

   // A free block's payload starts with its links in its size's list.
   struct FreeLinks
   {
      // Both point at block headers, not payloads, and null ends the list; they sit in the first
      // payload bytes, which every block has since no payload is under 16 bytes.
      void* next;
      void* previous;
   };

   // Default allocate hook when the constructor gets no heap; null on refusal, as MemoryHeap
   // expects.
   void* heapAllocate(size_t size)
   {
      return std::malloc(size);
   }
   void heapRelease(void* block)
   {
      std::free(block);
   }
   // Default exit hook; fail calls it after releasing the pools.
   void exitProcess(S32 code)
   {
      std::exit(code);
   }
}

// One node per distinct free size. insertFree appends to last and takeBestFit takes first, so
// equal-size blocks are reused oldest first.
struct MemoryManager::Node
{
   U32 key;
   U32 colour;
   Node* parent; // also links the node free list
   Node* left;
   Node* right;
   Block* first;
   Block* last;
};

// Lives in the 32 bytes before data. blockPool is nonzero for block pools and zero for node pools;
// first is null for node pools, and owns skips them.
struct MemoryManager::Pool
{
   U32 size; // data bytes
   U32 blockPool;
   Pool* next;
   Block* first;
   U8* data;
};

namespace
{
   // The payload starts right after the 16-byte header.
   inline U8* payloadOf(void* block)
   {
      return static_cast<U8*>(block) + 16;
   }
   inline FreeLinks* linksOf(void* block)
   {
      return reinterpret_cast<FreeLinks*>(payloadOf(block));
   }
}

// The mutex is not made here: lockManager creates it on first use.
MemoryManager::MemoryManager(const MemoryHeap* heap, MessageHook message, ExitHook exitHook)
   : mMessage(message ? message : &Platform::showMessage), mExit(exitHook ? exitHook : &exitProcess),
     mMutex(nullptr), mCreatingMutex(false), mFailed(false), mPools(nullptr), mBlockPoolCount(0),
     mRoot(nullptr), mFreeNodes(nullptr), mNil(nullptr), mAllocationCount(0), mTouchedCount(0)
{
   static_assert(sizeof(Block) == 16, "block headers are 16 bytes");
   // newPool reserves 32 bytes before data for this header, so it must fit there.
   static_assert(sizeof(Pool) <= 32, "pool headers fit 32 bytes");
   mHeap.allocate = heap ? heap->allocate : &heapAllocate;
   mHeap.release = heap ? heap->release : &heapRelease;
   // The sentinel is not taken from a pool: it outlives a release of them.
   mNil = static_cast<Node*>(std::calloc(1, sizeof(Node)));
   mNil->colour = Black;
   // The sentinel's links point at itself so fix-ups can read them; it must be black to count as a
   // leaf.
   mNil->parent = mNil->left = mNil->right = mNil;
   mRoot = mNil;
}

MemoryManager::~MemoryManager()
{
   // Pools go before the sentinel; releasePools resets mRoot to it.
   releasePools();
   std::free(mNil);
   if (mMutex)
      Mutex::destroy(mMutex);
}

void MemoryManager::lockManager()
{
   // While Mutex::create runs, mCreatingMutex stops a nested lockManager call (such as one from an
   // allocation made during creation) from creating a second mutex; that nested call goes on
   // without a lock.
   if (!mMutex && !mCreatingMutex)
   {
      mCreatingMutex = true;
      mMutex = Mutex::create();
      mCreatingMutex = false;
   }
   if (mMutex)
      Mutex::lock(mMutex);
}

void MemoryManager::unlockManager()
{
   // Repoisons while the lock is still held, since the touched list is shared state.
   repoison();
   if (mMutex)
      Mutex::unlock(mMutex);
}

void* MemoryManager::allocate(size_t size, bool raw)
{
   // Size 0 answers null without taking the lock.
   if (size == 0)
      return nullptr;
   lockManager();
   MEMORY_PROFILE_START(MemoryAlloc);
   void* result = allocateLocked(size, raw ? (InUse | Raw) : InUse);
   PROFILE_END();
   unlockManager();
   return result;
}

void MemoryManager::free(void* block)
{
   if (!block)
      return;
   lockManager();
   MEMORY_PROFILE_START(MemoryFree);
   Block* header = headerOf(block);
   // A foreign or not-in-use pointer is only logged by headerOf and left alone.
   if (header)
      freeLocked(header);
   PROFILE_END();
   unlockManager();
}

void* MemoryManager::reallocate(void* block, size_t size)
{
   if (size == 0)
   {
      free(block);
      return nullptr;
   }
   if (!block)
      return allocate(size, false);
   lockManager();
   MEMORY_PROFILE_START(MemoryRealloc);
   void* result = nullptr;
   Block* header = headerOf(block);
   // A size above MaxRequest answers null and leaves the block as it was.
   if (header && size <= MaxRequest)
   {
      // Rounds up to 16: a request of 20 becomes 32.
      U32 wanted = U32((size + 15) & ~size_t(15));
      U32 current = header->size;
      Block* next = nextBlock(header);
      if (wanted == current)
         result = block;
      else if (next && !(next->flags & InUse) && U64(current) + next->size + 16 >= wanted)
      {
         removeFree(next);
         absorb(header, next);
         split(header, wanted);
         result = block;
      }
      else if (wanted < current)
      {
         // The next block is in use or absent here, so the tail split off needs no merge; with
         // less than 32 bytes to spare the block keeps its size.
         split(header, wanted);
         result = block;
      }
      else
      {
         // The copy keeps the InUse and Raw flags; if allocateLocked fails, the old block stays
         // valid and null is returned.
         U32 flags = header->flags & FlagMask;
         result = allocateLocked(wanted, flags);
         if (result)
         {
            std::memcpy(result, block, current);
            freeLocked(header);
         }
      }
   }
   else if (!header)
      Con::errorf("Memory::reallocate - block %p is not an allocated block.", block);
   PROFILE_END();
   unlockManager();
   return result;
}

bool MemoryManager::owns(const void* block) const
{
   // Any address inside a block pool's data counts, not only payload starts; the search is linear
   // over all pools.
   const U8* address = static_cast<const U8*>(block);
   for (Pool* pool = mPools; pool; pool = pool->next)
      if (pool->blockPool && address >= pool->data && address < pool->data + pool->size)
         return true;
   return false;
}

MemoryManager::Block* MemoryManager::headerOf(const void* payload)
{
   if (!owns(payload))
   {
      Con::errorf("Memory::free - block %p does not belong to the memory manager.", payload);
      return nullptr;
   }
   Block* header = reinterpret_cast<Block*>(const_cast<U8*>(static_cast<const U8*>(payload)) - 16);
   // Touched before its flags are read so the sanitizer allows the header read.
   touch(header);
   if (!(header->flags & InUse))
   {
      Con::errorf("Memory::free - block %p is not in use.", payload);
      return nullptr;
   }
   return header;
}

void* MemoryManager::allocateLocked(size_t size, U32 flags)
{
   // After fail, every request answers null.
   if (mFailed || size > MaxRequest)
      return nullptr;
   // Rounds up to the 16-byte granularity: 1 and 16 give 16, 17 gives 32.
   U32 rounded = U32((size + 15) & ~size_t(15));
   Block* block = takeBestFit(rounded);
   // Only when no free block is large enough; the new pool's block is not in the tree, so split is
   // applied to it directly.
   if (!block)
      block = newBlockPool(rounded);
   if (!block)
      return nullptr;
   split(block, rounded);
   // Keeps LastInPool and replaces InUse and Raw.
   block->flags = (block->flags & LastInPool) | flags;
   mAllocationCount++;
   UNPOISON(payloadOf(block), block->size);
   return payloadOf(block);
}

void MemoryManager::freeLocked(Block* block)
{
   // Clears InUse and Raw but keeps LastInPool.
   block->flags &= LastInPool;
   Block* next = nextBlock(block);
   // Since no two free blocks are neighbours, at most one merge per side is needed.
   if (next && !(next->flags & InUse))
   {
      removeFree(next);
      absorb(block, next);
   }
   // Merged after the next block, so previous absorbs block at its grown size.
   Block* previous = previousBlock(block);
   if (previous && !(previous->flags & InUse))
   {
      removeFree(previous);
      absorb(previous, block);
      block = previous;
   }
   // The merged block is filed under its final size.
   insertFree(block);
}

MemoryManager::Pool* MemoryManager::newPool(size_t dataSize, bool blockPool)
{
   if (mFailed)
      return nullptr;
   // The extra 32 bytes hold the Pool header in front of data.
   void* memory = mHeap.allocate(dataSize + 32);
   if (!memory)
   {
      // If the exit hook returns, fail has already released every pool, and null is returned.
      fail();
      return nullptr;
   }
   Pool* pool = static_cast<Pool*>(memory);
   pool->size = U32(dataSize);
   pool->blockPool = blockPool;
   // New pools go to the front of mPools.
   pool->next = mPools;
   pool->data = static_cast<U8*>(memory) + 32;
   pool->first = blockPool ? reinterpret_cast<Block*>(pool->data) : nullptr;
   mPools = pool;
   return pool;
}

MemoryManager::Block* MemoryManager::newBlockPool(U32 size)
{
   // One header plus the payload, raised to at least MinBlockPoolSize: a 16-byte request gets an
   // 8388608-byte pool whose single block has 8388592 payload bytes; a 10000000-byte request gets
   // exactly 10000016.
   U64 poolSize = U64(size) + 16;
   if (poolSize < MinBlockPoolSize)
      poolSize = MinBlockPoolSize;
   Pool* pool = newPool(size_t(poolSize), true);
   if (!pool)
      return nullptr;
   mBlockPoolCount++;
   Block* block = pool->first;
   block->size = U32(poolSize - 16);
   // A lone block is both first (backOffset 0) and last in its pool.
   block->flags = LastInPool;
   block->backOffset = 0;
   block->unused = 0;
   touch(block);
   POISON(payloadOf(block), block->size);
   return block;
}

void MemoryManager::fail()
{
   // The message comes first: showing it may itself allocate, so the pools
   // must still be there. Later requests answer null instead of recursing.
   mFailed = true;
   mMessage("Drovik Memory Error", "Error allocating memory. Shutting down.\n");
   // Also resets the tree and the node free list, so nothing points into released memory; mFailed
   // stays set.
   releasePools();
   mExit(-1);
}

void MemoryManager::releasePools()
{
   // Touched entries point into the pools about to be released.
   mTouchedCount = 0;
   Pool* pool = mPools;
   while (pool)
   {
      Pool* next = pool->next;
      // Unpoisons the whole pool, header included, before handing it back to the heap.
      UNPOISON(pool, size_t(pool->size) + 32);
      mHeap.release(pool);
      pool = next;
   }
   mPools = nullptr;
   mBlockPoolCount = 0;
   mRoot = mNil;
   mFreeNodes = nullptr;
}

MemoryManager::Block* MemoryManager::nextBlock(Block* block)
{
   if (block->flags & LastInPool)
      return nullptr;
   // The next header lies right after this block's payload.
   Block* next = reinterpret_cast<Block*>(payloadOf(block) + block->size);
   touch(next);
   return next;
}

MemoryManager::Block* MemoryManager::previousBlock(Block* block)
{
   if (block->backOffset == 0)
      return nullptr;
   Block* previous = reinterpret_cast<Block*>(reinterpret_cast<U8*>(block) - block->backOffset);
   touch(previous);
   return previous;
}

void MemoryManager::split(Block* block, U32 size)
{
   // Splits only when at least 32 bytes are spare, so the rest gets a header and a payload of at
   // least 16 bytes.
   if (block->size < size + 32)
      return;
   // For 112 split to 48, the rest starts 64 bytes after this header and gets a 48-byte payload.
   Block* rest = reinterpret_cast<Block*>(payloadOf(block) + size);
   touch(rest);
   rest->size = block->size - size - 16;
   // The rest takes over LastInPool, and this block loses it.
   rest->flags = block->flags & LastInPool;
   rest->backOffset = size + 16;
   rest->unused = 0;
   block->size = size;
   block->flags &= ~LastInPool;
   // The block after the rest must now reach back to the rest.
   if (Block* after = nextBlock(rest))
      after->backOffset = rest->size + 16;
   // Callers split only blocks whose following neighbour is in use or absent, so the rest is filed
   // without merging.
   insertFree(rest);
}

// next must already be out of the tree; its header becomes payload bytes.
void MemoryManager::absorb(Block* block, Block* next)
{
   block->size += next->size + 16;
   block->flags = (block->flags & ~LastInPool) | (next->flags & LastInPool);
   // next's header is now inside a payload, so repoison must not poison it again.
   forget(next);
   if (Block* after = nextBlock(block))
      after->backOffset = block->size + 16;
}

// ---- sanitizer bookkeeping

void MemoryManager::touch(Block* block)
{
#ifdef KG_MEMORY_ASAN
   // 32 bytes cover the header and the free links at the payload start.
   UNPOISON(block, 32); // header and a free block's links
   for (U32 i = 0; i < mTouchedCount; i++)
      if (mTouched[i] == block)
         return;
   // Once 16 blocks are recorded, further touched blocks are not recorded and stay readable.
   if (mTouchedCount < sizeof(mTouched) / sizeof(mTouched[0]))
      mTouched[mTouchedCount++] = block;
#else
   (void)block;
#endif
}

void MemoryManager::forget(Block* block)
{
#ifdef KG_MEMORY_ASAN
   for (U32 i = 0; i < mTouchedCount; i++)
      if (mTouched[i] == block)
      {
         // Moves the last entry into the freed slot.
         mTouched[i] = mTouched[--mTouchedCount];
         return;
      }
#else
   (void)block;
#endif
}

void MemoryManager::repoison()
{
#ifdef KG_MEMORY_ASAN
   for (U32 i = 0; i < mTouchedCount; i++)
   {
      Block* block = mTouched[i];
      // Payloads of blocks in use stay readable and free payloads are poisoned.
      if (block->flags & InUse)
         UNPOISON(payloadOf(block), block->size);
      else
         POISON(payloadOf(block), block->size);
   }
   // Headers are poisoned after every payload, so each recorded header ends poisoned.
   for (U32 i = 0; i < mTouchedCount; i++)
      POISON(mTouched[i], 16);
   mTouchedCount = 0;
#endif
}

// ---- free-block tree

MemoryManager::Node* MemoryManager::findNode(U32 key)
{
   Node* node = mRoot;
   while (node != mNil && node->key != key)
      node = key < node->key ? node->left : node->right;
   // Null when no free block has exactly this size.
   return node == mNil ? nullptr : node;
}

// Finds the smallest key not below size: with keys 32, 64 and 128 and a request of 48, the walk
// keeps 64 as best when it goes left and answers 64.
MemoryManager::Block* MemoryManager::takeBestFit(U32 size)
{
   Node* best = nullptr;
   Node* node = mRoot;
   while (node != mNil)
   {
      if (node->key == size)
      {
         best = node;
         break;
      }
      if (node->key > size)
      {
         best = node;
         node = node->left;
      }
      else
         node = node->right;
   }
   if (!best)
      return nullptr;
   Block* block = best->first;
   touch(block);
   // The caller gets the block out of the tree and splits it.
   removeFree(block);
   return block;
}

MemoryManager::Node* MemoryManager::newNode()
{
   if (!mFreeNodes)
   {
      // Node pools are not block pools, so owns never accepts an address in them.
      Pool* pool = newPool(NodePoolSize, false);
      if (!pool)
         return nullptr;
      Node* nodes = reinterpret_cast<Node*>(pool->data);
      // With 48-byte nodes on a 64-bit build, one pool holds 1365 nodes.
      U32 count = NodePoolSize / sizeof(Node);
      for (U32 i = 0; i < count; i++)
      {
         // Unused nodes are chained through parent.
         nodes[i].parent = mFreeNodes;
         mFreeNodes = &nodes[i];
      }
   }
   Node* node = mFreeNodes;
   mFreeNodes = node->parent;
   return node;
}

void MemoryManager::insertFree(Block* block)
{
   touch(block);
   FreeLinks* links = linksOf(block);
   links->next = nullptr;
   // Equal size: appended at the tail, with the tree unchanged.
   if (Node* node = findNode(block->size))
   {
      Block* last = node->last;
      touch(last);
      linksOf(last)->next = block;
      links->previous = last;
      node->last = block;
      return;
   }
   links->previous = nullptr;
   Node* z = newNode();
   if (!z)
      return; // the heap refused: the process is ending
   z->key = block->size;
   z->first = z->last = block;
   z->left = z->right = mNil;
   // New nodes start red, and insertFixup restores the rules.
   z->colour = Red;
   Node* parent = mNil;
   Node* node = mRoot;
   while (node != mNil)
   {
      parent = node;
      node = z->key < node->key ? node->left : node->right;
   }
   z->parent = parent;
   if (parent == mNil)
      mRoot = z;
   else if (z->key < parent->key)
      parent->left = z;
   else
      parent->right = z;
   insertFixup(z);
}

void MemoryManager::removeFree(Block* block)
{
   // The block must be filed under its current size; an unfiled size is ignored.
   Node* node = findNode(block->size);
   if (!node)
      return;
   FreeLinks* links = linksOf(block);
   Block* previous = static_cast<Block*>(links->previous);
   Block* next = static_cast<Block*>(links->next);
   if (previous)
   {
      touch(previous);
      linksOf(previous)->next = next;
   }
   else
      node->first = next;
   if (next)
   {
      touch(next);
      linksOf(next)->previous = previous;
   }
   else
      node->last = previous;
   if (!node->first)
   {
      // deleteNode still reads node->parent, so the node goes on the free list only after it.
      deleteNode(node);
      node->parent = mFreeNodes;
      mFreeNodes = node;
   }
}

MemoryManager::Node*& MemoryManager::child(Node* n, bool leftSide)
{
   // Returns a reference so rotations can assign through it.
   return leftSide ? n->left : n->right;
}

// Rotates x down to the given side; its child on the other side takes its place.
void MemoryManager::rotate(Node* x, bool toLeft)
{
   // toLeft true is a left rotation: y is x's right child.
   Node* y = child(x, !toLeft);
   child(x, !toLeft) = child(y, toLeft);
   if (child(y, toLeft) != mNil)
      child(y, toLeft)->parent = x;
   y->parent = x->parent;
   if (x->parent == mNil)
      mRoot = y;
   else if (x == x->parent->left)
      x->parent->left = y;
   else
      x->parent->right = y;
   child(y, toLeft) = x;
   x->parent = y;
}

// The two mirrored cases are one walk with the side as a flag.
void MemoryManager::insertFixup(Node* z)
{
   // Stops at the root, whose parent is the black sentinel.
   while (z->parent->colour == Red)
   {
      Node* grand = z->parent->parent;
      const bool parentLeft = z->parent == grand->left;
      Node* uncle = child(grand, !parentLeft);
      // Red uncle: recolour and continue two levels up.
      if (uncle->colour == Red)
      {
         z->parent->colour = Black;
         uncle->colour = Black;
         grand->colour = Red;
         z = grand;
      }
      else
      {
         // Inner grandchild: rotated first so that it lines up with its parent.
         if (z == child(z->parent, !parentLeft))
         {
            z = z->parent;
            rotate(z, parentLeft);
         }
         z->parent->colour = Black;
         z->parent->parent->colour = Red;
         rotate(z->parent->parent, !parentLeft);
      }
   }
   mRoot->colour = Black;
}

void MemoryManager::transplant(Node* u, Node* v)
{
   if (u->parent == mNil)
      mRoot = v;
   else if (u == u->parent->left)
      u->parent->left = v;
   else
      u->parent->right = v;
   v->parent = u->parent; // the sentinel's parent too, which the fix-up reads
}

void MemoryManager::deleteNode(Node* z)
{
   Node* y = z;
   U32 removedColour = y->colour;
   Node* x;
   // With at most one child, z is replaced by that child; x may be the sentinel, whose parent
   // transplant sets.
   if (z->left == mNil)
   {
      x = z->right;
      transplant(z, z->right);
   }
   else if (z->right == mNil)
   {
      x = z->left;
      transplant(z, z->left);
   }
   else
   {
      // With two children, z's successor (the leftmost of its right subtree) takes z's place and
      // colour.
      y = z->right;
      while (y->left != mNil)
         y = y->left;
      removedColour = y->colour;
      x = y->right;
      // The sentinel's parent must point at y for the fix-up to climb from x.
      if (y->parent == z)
         x->parent = y;
      else
      {
         transplant(y, y->right);
         y->right = z->right;
         y->right->parent = y;
      }
      transplant(z, y);
      y->left = z->left;
      y->left->parent = y;
      y->colour = z->colour;
   }
   // Only removing a black node changes black heights.
   if (removedColour == Black)
      deleteFixup(x);
   // Restores the sentinel's self link that transplant overwrote.
   mNil->parent = mNil;
}

void MemoryManager::deleteFixup(Node* x)
{
   while (x != mRoot && x->colour == Black)
   {
      const bool xLeft = x == x->parent->left;
      Node* w = child(x->parent, !xLeft);
      // Red sibling: rotated over so the sibling becomes black.
      if (w->colour == Red)
      {
         w->colour = Black;
         x->parent->colour = Red;
         rotate(x->parent, xLeft);
         w = child(x->parent, !xLeft);
      }
      // Sibling with two black children: it turns red and the extra black moves up.
      if (w->left->colour == Black && w->right->colour == Black)
      {
         w->colour = Red;
         x = x->parent;
      }
      else
      {
         if (child(w, !xLeft)->colour == Black)
         {
            child(w, xLeft)->colour = Black;
            w->colour = Red;
            // Near child red: rotated so the far child is red.
            rotate(w, !xLeft);
            w = child(x->parent, !xLeft);
         }
         w->colour = x->parent->colour;
         x->parent->colour = Black;
         child(w, !xLeft)->colour = Black;
         rotate(x->parent, xLeft);
         // Ends the loop after the final rotation.
         x = mRoot;
      }
   }
   x->colour = Black;
}

// ---- inspection

bool MemoryManager::getBlockInfo(const void* block, BlockInfo& info)
{
   lockManager();
   // Any owned address is read as a payload start; free blocks are reported too, and the flags
   // leave out LastInPool.
   bool found = owns(block);
   if (found)
   {
      Block* header = reinterpret_cast<Block*>(const_cast<U8*>(static_cast<const U8*>(block)) - 16);
      touch(header);
      info.size = header->size;
      info.flags = header->flags & FlagMask;
      Block* next = nextBlock(header);
      Block* previous = previousBlock(header);
      info.next = next ? payloadOf(next) : nullptr;
      info.previous = previous ? payloadOf(previous) : nullptr;
   }
   unlockManager();
   return found;
}

bool MemoryManager::checkNode(Node* node, U32 low, U32 high, S32& blackHeight)
{
   if (node == mNil)
   {
      // The sentinel counts as one black leaf.
      blackHeight = 1;
      return true;
   }
   // Keys must lie strictly between the ancestors' keys, and no node may hold an empty list.
   if (node->key < low || node->key > high || node->key % Granularity != 0 || !node->first)
   {
      Con::errorf("MemoryManager::checkConsistency - node key %u out of order or empty.", node->key);
      return false;
   }
   if (node->colour == Red && (node->left->colour == Red || node->right->colour == Red))
   {
      Con::errorf("MemoryManager::checkConsistency - red node %u has a red child.", node->key);
      return false;
   }
   if ((node->left != mNil && node->left->parent != node) || (node->right != mNil && node->right->parent != node))
   {
      Con::errorf("MemoryManager::checkConsistency - broken parent link at %u.", node->key);
      return false;
   }
   Block* previous = nullptr;
   for (Block* block = node->first; block; block = static_cast<Block*>(linksOf(block)->next))
   {
      touch(block);
      // Each listed block must be free, have the node's size and link back to its predecessor.
      if (block->size != node->key || (block->flags & InUse) || linksOf(block)->previous != previous)
      {
         Con::errorf("MemoryManager::checkConsistency - list of %u holds a wrong block.", node->key);
         return false;
      }
      previous = block;
   }
   if (previous != node->last)
   {
      Con::errorf("MemoryManager::checkConsistency - list of %u ends wrong.", node->key);
      return false;
   }
   S32 leftHeight = 0;
   S32 rightHeight = 0;
   // The key itself is excluded from both subtrees.
   if (!checkNode(node->left, low, node->key - 1, leftHeight) || !checkNode(node->right, node->key + 1, high, rightHeight))
      return false;
   if (leftHeight != rightHeight)
   {
      Con::errorf("MemoryManager::checkConsistency - black heights differ under %u.", node->key);
      return false;
   }
   blackHeight = leftHeight + (node->colour == Black ? 1 : 0);
   return true;
}

bool MemoryManager::checkConsistency()
{
   lockManager();
   // The root must be black and have the sentinel as parent.
   bool ok = mRoot->colour == Black && mRoot->parent == mNil;
   if (!ok)
      Con::errorf("MemoryManager::checkConsistency - the root is not black.");
   S32 height = 0;
   ok = ok && checkNode(mRoot, 0, 0xFFFFFFFFu, height);
   for (Pool* pool = mPools; ok && pool; pool = pool->next)
   {
      if (!pool->blockPool)
         continue;
      U64 total = 0;
      bool previousFree = false;
      // The expected backOffset: 0 for the first block, then the previous header plus payload.
      U32 back = 0;
      for (Block* block = pool->first; block && ok;)
      {
         touch(block);
         bool isFree = !(block->flags & InUse);
         // Free blocks must be in the tree, and no two free blocks may be neighbours.
         if (block->size % Granularity != 0 || block->backOffset != back || (isFree && previousFree) ||
             (isFree && !findNode(block->size)))
         {
            Con::errorf("MemoryManager::checkConsistency - bad block at offset %llu.",
                        (unsigned long long)((U8*)block - pool->data));
            ok = false;
         }
         previousFree = isFree;
         back = block->size + 16;
         total += back;
         Block* next = nextBlock(block);
         // Keeps the touched list under its 16 entries on long pools.
         repoison(); // keeps the touched list short on long pools
         block = next;
      }
      // Every header plus payload must add up to the pool's data size.
      if (ok && total != pool->size)
      {
         Con::errorf("MemoryManager::checkConsistency - blocks add up to %llu of %u.", (unsigned long long)total,
                     pool->size);
         ok = false;
      }
   }
   unlockManager();
   return ok;
}

void MemoryManager::collectNode(Node* node, S32 depth, DepthClass* classes, DepthClass& total)
{
   if (node == mNil)
      return;
   S32 count = 0;
   for (Block* block = node->first; block; block = static_cast<Block*>(linksOf(block)->next))
   {
      touch(block);
      count++;
   }
   repoison();
   DepthClass* targets[2] = {&total, nullptr};
   // Class i is the first with 16 << i not below the key: key 48 falls in class 2 (64). Keys above
   // 16 << 19 count only in the totals.
   for (S32 i = 0; i < DepthClassCount; i++)
      if ((U64(16) << i) >= node->key)
      {
         targets[1] = &classes[i];
         break;
      }
   for (DepthClass* target : targets)
   {
      if (!target)
         continue;
      target->blocks += count;
      // Each block counts at its node's depth, with the root at depth 1.
      target->depthSum += count * depth;
      if (depth > target->maxDepth)
         target->maxDepth = depth;
      if (depth < target->minDepth)
         target->minDepth = depth;
   }
   collectNode(node->left, depth + 1, classes, total);
   collectNode(node->right, depth + 1, classes, total);
}

void MemoryManager::collectDepths(DepthClass classes[DepthClassCount], DepthClass& total)
{
   // minDepth starts at 1000 so that the first node lowers it.
   DepthClass empty = {0, 0, 0, 1000};
   for (S32 i = 0; i < DepthClassCount; i++)
      classes[i] = empty;
   total = empty;
   lockManager();
   collectNode(mRoot, 1, classes, total);
   unlockManager();
}

// ---- the launcher's switch

namespace
{
   // Never deleted; it lives as long as the process.
   MemoryManager* gManager = nullptr;
}

namespace Memory
{
   void installLauncherManager()
   {
      // Later calls keep the first manager.
      if (!gManager)
         gManager = new MemoryManager(); // lives as long as the process
   }

   MemoryManager* getManager()
   {
      return gManager;
   }

   void* allocate(size_t size, bool raw)
   {
      // Before installation, the C heap.
      return gManager ? gManager->allocate(size, raw) : std::malloc(size);
   }

   void* reallocate(void* block, size_t size)
   {
      // Blocks from before the switch stay on the C heap.
      if (gManager && (!block || gManager->owns(block)))
         return gManager->reallocate(block, size);
      return std::realloc(block, size);
   }

   void free(void* block)
   {
      // Null is not owned, so it goes to std::free.
      if (gManager && gManager->owns(block))
         gManager->free(block);
      else
         std::free(block);
   }

   void dumpFreeTree(MemoryManager& manager)
   {
      MemoryManager::DepthClass classes[MemoryManager::DepthClassCount];
      MemoryManager::DepthClass total;
      manager.collectDepths(classes, total);
      for (S32 i = 0; i < MemoryManager::DepthClassCount; i++)
         if (classes[i].blocks)
            Con::printf("Size: %d - Free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g", 16 << i,
                        classes[i].blocks, classes[i].maxDepth, classes[i].minDepth,
                        double(classes[i].depthSum) / classes[i].blocks);
      Con::printf("Total free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g", total.blocks,
                  total.maxDepth, total.minDepth, total.blocks ? double(total.depthSum) / total.blocks : 0.0);
   }

   void dumpFreeTree()
   {
      if (gManager)
         dumpFreeTree(*gManager);
      else
         Con::printf("Total free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g", 0, 0, 1000, 0.0);
   }
}

ConsoleFunctionGroupBegin(Memory, "Memory manager utility functions.");

// The game keeps the C heap: there only the empty totals are printed.
ConsoleFunction(FreeMemoryDump, void, 1, 1, "FreeMemoryDump();")
{
   // Prints the report for the installed manager, or empty totals without one.
   Memory::dumpFreeTree();
}

ConsoleFunctionGroupEnd(Memory);
