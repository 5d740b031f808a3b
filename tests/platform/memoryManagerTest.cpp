/*
 * Tests the pool-based MemoryManager through a recording heap and failure hooks. gTestHeap logs
 * every pool request and can refuse them, recordMessage and recordExit capture the fatal path, and
 * getBlockInfo exposes each block's size, flags and neighbours. With these the tests check
 * carving, merging, in-place and moving reallocation, random and two-thread traffic, the free-tree
 * dump, the installed engine manager and, under AddressSanitizer, poisoning of free payloads. Each
 * test builds its own manager on the shared heap, whose counters SetUp resets.
 */
#include "platform/memoryManager.h"

#include "console/consoleTestFixture.h"
#include "console/simObject.h"
#include "platform/platformMemory.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A heap that records what the manager asks of it and refuses on request.
struct TestHeap
{
   // requests lists every size asked for, refused ones included; live counts heap blocks handed
   // out and not yet released.
   std::vector<size_t> requests;
   S32 live = 0;
   bool refuse = false;
};
TestHeap gHeap;

void* testAllocate(size_t size)
{
   gHeap.requests.push_back(size);
   // A refused request is still recorded but returns null without counting as live.
   if (gHeap.refuse)
      return nullptr;
   gHeap.live++;
   return std::malloc(size);
}
void testRelease(void* block)
{
   gHeap.live--;
   std::free(block);
}
const MemoryHeap gTestHeap = {testAllocate, testRelease};

struct FailureRecord
{
   std::string title;
   std::string text;
   // Stays -1 until the message hook runs; after that it holds how many heap blocks were still
   // live at that moment.
   S32 liveAtMessage = -1;
   S32 exitCode = 0;
   bool exited = false;
};
FailureRecord gFailure;

void recordMessage(const char* title, const char* text)
{
   gFailure.title = title;
   gFailure.text = text;
   gFailure.liveAtMessage = gHeap.live;
}
void recordExit(S32 code)
{
   gFailure.exitCode = code;
   gFailure.exited = true;
}

class MemoryManagerTest : public ConsoleTest
{
protected:
   void SetUp() override
   {
      ConsoleTest::SetUp();
      // The heap and failure records are globals the hooks write to, so each test starts them from
      // scratch.
      gHeap = TestHeap();
      gFailure = FailureRecord();
   }

   MemoryManager::BlockInfo info(MemoryManager& manager, void* block)
   {
      // A zeroed result comes back even when the lookup fails, after the EXPECT has already marked
      // the test failed.
      MemoryManager::BlockInfo result = {};
      EXPECT_TRUE(manager.getBlockInfo(block, result));
      return result;
   }
};

// Each pool request is the pool's payload plus 32 bytes, and each block carries a 16-byte header:
// a fresh pool's single free block is MinBlockPoolSize - 16, and a 10000000-byte request asks the
// heap for 10000000 + 16 + 32 = 10000048.
const size_t PoolOverhead = 32;
const U32 FirstPoolPayload = MemoryManager::MinBlockPoolSize - 16;

TEST_F(MemoryManagerTest, SmallBlocksAreCarvedFromOnePool)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   U8* first = static_cast<U8*>(manager.allocate(1));
   U8* second = static_cast<U8*>(manager.allocate(1, false));
   ASSERT_TRUE(first && second);
   // Requests round up to 16 bytes, so a 1-byte block takes 16 bytes of payload plus its 16-byte
   // header, and the next block starts 32 bytes on.
   EXPECT_EQ(second - first, 32);
   EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
   // One block pool, then one pool of tree nodes for the free rest.
   EXPECT_EQ(gHeap.requests, (std::vector<size_t>{MemoryManager::MinBlockPoolSize + PoolOverhead,
                                                   MemoryManager::NodePoolSize + PoolOverhead}));

   MemoryManager::BlockInfo a = info(manager, first);
   EXPECT_EQ(a.size, 16u);
   // The default second argument marks the block Raw; passing false leaves only InUse.
   EXPECT_EQ(a.flags, U32(MemoryManager::InUse | MemoryManager::Raw));
   EXPECT_EQ(a.previous, nullptr);
   EXPECT_EQ(a.next, second);
   MemoryManager::BlockInfo b = info(manager, second);
   EXPECT_EQ(b.flags, U32(MemoryManager::InUse));
   // The rest of the pool is one free block after them.
   MemoryManager::BlockInfo rest = info(manager, b.next);
   EXPECT_EQ(rest.flags, 0u);
   // Two blocks of 32 bytes each (header and payload) come off the front, so the free rest is
   // FirstPoolPayload - 64.
   EXPECT_EQ(rest.size, FirstPoolPayload - 64);
   EXPECT_EQ(rest.next, nullptr);
   // A zero-size request yields null and is not counted.
   EXPECT_EQ(manager.allocate(0), nullptr);
   EXPECT_EQ(manager.getAllocationCount(), 2u);
   EXPECT_TRUE(manager.checkConsistency());
}

TEST_F(MemoryManagerTest, FreedNeighboursMergeIntoOneBlock)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   void* a = manager.allocate(16);
   void* b = manager.allocate(16);
   void* guard = manager.allocate(16);
   manager.free(a);
   manager.free(b);
   // a and b merge, b's header included: 16 + 16 + 16 = 48, ending at guard, which keeps the block
   // from joining the pool's free rest.
   EXPECT_EQ(info(manager, a).size, 16u + 16u + 16u);
   EXPECT_EQ(info(manager, a).next, guard);
   EXPECT_TRUE(manager.checkConsistency());

   // The guard's release merges on both sides: one block spans the pool.
   manager.free(guard);
   MemoryManager::BlockInfo whole = info(manager, a);
   EXPECT_EQ(whole.size, FirstPoolPayload);
   EXPECT_EQ(whole.next, nullptr);
   EXPECT_TRUE(manager.checkConsistency());

   // A block freed twice or not from the manager is refused with a line.
   manager.free(a);
   int local = 0;
   manager.free(&local);
   EXPECT_TRUE(manager.checkConsistency());
   // Exactly two lines, one per refused free; the valid frees before them printed none.
   EXPECT_EQ(messages().size(), 2u);
}

TEST_F(MemoryManagerTest, LargeRequestGetsAPoolOfItsOwn)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   void* block = manager.allocate(10000000);
   ASSERT_NE(block, nullptr);
   // A single heap request: no node pool follows, unlike the small case, and the block has no
   // neighbours.
   ASSERT_EQ(gHeap.requests.size(), 1u);
   EXPECT_EQ(gHeap.requests[0], 10000048u);
   MemoryManager::BlockInfo large = info(manager, block);
   EXPECT_EQ(large.size, 10000000u);
   EXPECT_EQ(large.next, nullptr);
   EXPECT_EQ(large.previous, nullptr);
   EXPECT_EQ(manager.getPoolCount(), 1u);
}

// A block of 96 bytes, a 64-byte neighbour (in use or free) and a guard.
TEST_F(MemoryManagerTest, ReallocateGrowsAndShrinksInPlace)
{
   struct Case
   {
      const char* name;
      bool neighbourFree;
      U32 newSize;
      U32 expectedSize;
      U32 expectedRestSize; // 0: the neighbour follows directly
   };
   // With a 16-byte header and 16-byte steps: shrinking 96 to 80 frees 16, too little for a header
   // plus payload, so the block stays 96; shrinking to 64 frees 32, split into a header and a
   // 16-byte free block; with the 64-byte neighbour free those 32 bytes join it as 16 + 16 + 64 =
   // 96; growing has 96 + 16 + 64 = 176 in all, so 128 leaves 48, a header and 32.
   const Case cases[] = {
       {"shrink by 16 before a used block stays whole", false, 80, 96, 0},
       {"shrink by 32 before a used block splits", false, 64, 64, 16},
       {"shrink before a free block absorbs it and splits", true, 64, 64, 96},
       {"grow into a free block and split the rest", true, 128, 128, 32},
       {"grow taking all of a free block", true, 176, 176, 0},
   };
   for (const Case& test : cases)
   {
      SCOPED_TRACE(test.name);
      MemoryManager manager(&gTestHeap, recordMessage, recordExit);
      U8* block = static_cast<U8*>(manager.allocate(96));
      void* neighbour = manager.allocate(64);
      void* guard = manager.allocate(16);
      // The first 64 bytes are written so each case can check they survive the reallocation.
      for (U32 i = 0; i < 64; i++)
         block[i] = U8(i);
      if (test.neighbourFree)
         manager.free(neighbour);

      ASSERT_EQ(manager.reallocate(block, test.newSize), block);
      MemoryManager::BlockInfo result = info(manager, block);
      EXPECT_EQ(result.size, test.expectedSize);
      if (test.expectedRestSize)
      {
         MemoryManager::BlockInfo rest = info(manager, result.next);
         EXPECT_EQ(rest.flags, 0u);
         EXPECT_EQ(rest.size, test.expectedRestSize);
      }
      else
         EXPECT_EQ(result.next, test.neighbourFree ? guard : neighbour);
      for (U32 i = 0; i < 64; i++)
         ASSERT_EQ(block[i], U8(i));
      EXPECT_TRUE(manager.checkConsistency());
   }
}

TEST_F(MemoryManagerTest, ReallocateMovesWhenTheNeighbourIsUsed)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   U8* block = static_cast<U8*>(manager.allocate(32, false));
   manager.allocate(16);
   std::memset(block, 0x5a, 32);
   // The used 16-byte block right after it stops growth in place, so the data moves; 200 rounds up
   // to 208.
   U8* moved = static_cast<U8*>(manager.reallocate(block, 200));
   ASSERT_NE(moved, nullptr);
   EXPECT_NE(moved, block);
   EXPECT_EQ(info(manager, moved).size, 208u);
   EXPECT_EQ(info(manager, moved).flags, U32(MemoryManager::InUse)); // keeps its kind
   // The old block is free once the data has been copied out.
   EXPECT_EQ(info(manager, block).flags, 0u);
   for (U32 i = 0; i < 32; i++)
      ASSERT_EQ(moved[i], 0x5a);
   // Reallocating to 0 frees the block and returns null.
   EXPECT_EQ(manager.reallocate(moved, 0), nullptr);
   EXPECT_EQ(info(manager, moved).flags, 0u);
   EXPECT_TRUE(manager.checkConsistency());
}

// Random traffic, checked against the tree's rules, the granularity, the
// pools' sums and the payload contents after every step batch.
TEST_F(MemoryManagerTest, RandomTrafficKeepsEveryRule)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   // A fixed seed makes every run replay the same traffic.
   std::mt19937 random(52);
   struct Live
   {
      U8* block;
      size_t size;
      U8 fill;
   };
   std::vector<Live> live;
   for (U32 step = 0; step < 20000; step++)
   {
      U32 choice = random() % 10;
      // One request in three ranges up to 70000 bytes, the rest up to 600.
      size_t size = random() % 3 == 0 ? 1 + random() % 70000 : 1 + random() % 600;
      // Choices 0-3 allocate (as does any step with nothing live), 4-6 reallocate and 7-9 free;
      // the low bit of the choice picks the allocation's kind.
      if (live.empty() || choice < 4)
      {
         U8* block = static_cast<U8*>(manager.allocate(size, choice & 1));
         ASSERT_NE(block, nullptr);
         ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
         U8 fill = U8(step);
         // Each block is filled with the low byte of its step number, so later checks spot any
         // write from a neighbour.
         std::memset(block, fill, size);
         live.push_back({block, size, fill});
      }
      else
      {
         size_t index = random() % live.size();
         Live& entry = live[index];
         // Every seventh byte is sampled to keep 20000 steps fast.
         for (size_t i = 0; i < entry.size; i += 7)
            ASSERT_EQ(entry.block[i], entry.fill) << "step " << step;
         if (choice < 7)
         {
            U8* block = static_cast<U8*>(manager.reallocate(entry.block, size));
            ASSERT_NE(block, nullptr);
            size_t kept = std::min(size, entry.size);
            for (size_t i = 0; i < kept; i += 7)
               ASSERT_EQ(block[i], entry.fill);
            std::memset(block, entry.fill, size);
            entry.block = block;
            entry.size = size;
            ASSERT_GE(info(manager, block).size, size);
            ASSERT_EQ(info(manager, block).size % 16, 0u);
         }
         else
         {
            manager.free(entry.block);
            // Swap-and-pop removal; the order of live does not matter.
            live[index] = live.back();
            live.pop_back();
         }
      }
      if (step % 1000 == 0)
      {
         ASSERT_TRUE(manager.checkConsistency()) << "step " << step;
      }
   }
   for (const Live& entry : live)
      manager.free(entry.block);
   ASSERT_TRUE(manager.checkConsistency());
   // Everything merged back: one free block per pool.
   MemoryManager::DepthClass classes[MemoryManager::DepthClassCount];
   MemoryManager::DepthClass total;
   manager.collectDepths(classes, total);
   // collectDepths sums every free block into total.
   EXPECT_EQ(U32(total.blocks), manager.getPoolCount());
}

TEST_F(MemoryManagerTest, ThreadsShareTheManager)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   // Two threads run this same traffic on one manager, each with its own seed and block list; only
   // the manager is shared.
   auto traffic = [&manager](U32 seed)
   {
      std::mt19937 random(seed);
      std::vector<void*> blocks;
      for (U32 i = 0; i < 5000; i++)
      {
         // Two steps in three allocate up to 2000 bytes; otherwise a random live block is freed.
         if (blocks.empty() || random() % 3)
            blocks.push_back(manager.allocate(1 + random() % 2000));
         else
         {
            size_t index = random() % blocks.size();
            manager.free(blocks[index]);
            blocks[index] = blocks.back();
            blocks.pop_back();
         }
      }
      for (void* block : blocks)
         manager.free(block);
   };
   std::thread other(traffic, 1);
   traffic(2);
   other.join();
   EXPECT_TRUE(manager.checkConsistency());
}

// The message may itself allocate, so it comes before the pools go.
TEST_F(MemoryManagerTest, RefusedPoolShowsTheMessageThenReleasesAndExits)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   void* first = manager.allocate(100);
   ASSERT_NE(first, nullptr);
   // The pools held so far; the message hook must see this many still live.
   const S32 pools = gHeap.live;
   ASSERT_GT(pools, 0);
   gHeap.refuse = true;
   // The first pool cannot hold another MinBlockPoolSize block beside the 100-byte one, so a new
   // pool is requested and refused.
   EXPECT_EQ(manager.allocate(MemoryManager::MinBlockPoolSize), nullptr);
   EXPECT_EQ(gFailure.title, "Drovik Memory Error");
   EXPECT_EQ(gFailure.text, "Error allocating memory. Shutting down.\n");
   EXPECT_EQ(gFailure.liveAtMessage, pools);
   // Every pool went back to the heap after the message, then the exit hook ran with -1; since
   // this hook returns, allocate goes on to return null.
   EXPECT_EQ(gHeap.live, 0);
   EXPECT_TRUE(gFailure.exited);
   EXPECT_EQ(gFailure.exitCode, -1);
   // Nothing later reaches the released pools.
   EXPECT_EQ(manager.allocate(16), nullptr);
   EXPECT_EQ(manager.getPoolCount(), 0u);
}

// Free blocks of 16, 48, 48 and the pool's rest: the 48 node ends at the root.
TEST_F(MemoryManagerTest, FreeMemoryDumpReportsTheTree)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   void* a = manager.allocate(16);
   manager.allocate(16);
   void* b = manager.allocate(48);
   manager.allocate(16);
   void* c = manager.allocate(48);
   manager.allocate(16);
   manager.free(a);
   manager.free(b);
   manager.free(c);
   messages().clear();
   Memory::dumpFreeTree(manager);
   std::vector<std::string> lines;
   for (const CapturedMessage& message : messages())
      lines.push_back(message.text);
   // The dump groups free sizes into classes, listing both 48-byte blocks under 64. Depth counts
   // from 1 at the root, so the total average is (2 + 1 + 1 + 2) / 4 = 1.5.
   EXPECT_EQ(lines, (std::vector<std::string>{
                        "Size: 16 - Free blocks: 1  Max Depth: 2  Min Depth: 2  Average Depth: 2",
                        "Size: 64 - Free blocks: 2  Max Depth: 1  Min Depth: 1  Average Depth: 1",
                        "Size: 8388608 - Free blocks: 1  Max Depth: 2  Min Depth: 2  Average Depth: 2",
                        "Total free blocks: 4  Max Depth: 2  Min Depth: 1  Average Depth: 1.5"}));

   // Without an installed manager (the game) only the empty totals.
   messages().clear();
   // With no blocks the minimum keeps its starting value instead of a real depth.
   Memory::dumpFreeTree();
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(messages()[0].text, "Total free blocks: 0  Max Depth: 0  Min Depth: 1000  Average Depth: 0");
}

#ifndef _WIN32
// Installing is for good, so it runs in a child process.
TEST_F(MemoryManagerTest, InstalledManagerServesEngineAllocations)
{
   // before is allocated while the C heap still serves requests, so the installed manager must not
   // claim it, even after it is reallocated; raw and the new SimObject come from the manager, the
   // object's block without the Raw flag. std::_Exit ends the child with the verdict as its exit
   // code and skips exit handlers.
   EXPECT_EXIT(
       {
          void* before = Platform::memoryAlloc(40);
          Memory::installLauncherManager();
          MemoryManager* manager = Memory::getManager();
          void* raw = Platform::memoryAlloc(40);
          SimObject* object = new SimObject();
          bool ok = manager && manager->owns(raw) && manager->owns(object) && !manager->owns(before);
          MemoryManager::BlockInfo objectInfo = {};
          ok = ok && manager->getBlockInfo(object, objectInfo) && objectInfo.flags == MemoryManager::InUse;
          raw = Platform::memoryRealloc(raw, 4000);
          ok = ok && manager->owns(raw);
          before = Platform::memoryRealloc(before, 80); // stays on the C heap
          Platform::memoryFree(before);
          Platform::memoryFree(raw);
          delete object;
          ok = ok && manager->checkConsistency();
          std::_Exit(ok ? 0 : 1);
       },
       ::testing::ExitedWithCode(0), "");
}
#endif

#if defined(__SANITIZE_ADDRESS__)
TEST_F(MemoryManagerTest, FreePayloadsArePoisoned)
{
   MemoryManager manager(&gTestHeap, recordMessage, recordExit);
   // volatile keeps the reads inside EXPECT_DEATH from being optimised away.
   volatile U8* block = static_cast<U8*>(manager.allocate(64));
   manager.allocate(16);
   block[10] = 1; // in use: fine
   manager.free(const_cast<U8*>(block));
   // Reading the freed payload must trip the poison check in the death-test child.
   EXPECT_DEATH((void)block[40], "use-after-poison");
   EXPECT_DEATH((void)block[-8], "use-after-poison"); // the header
}
#endif
}
