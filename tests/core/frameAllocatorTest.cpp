/*
 * Tests two bump allocators. DataChunker carves 8-byte-aligned pieces out of fixed-size blocks and
 * gives any oversized request a block of its own. The global FrameAllocator moves a water mark
 * forward on each allocation; setWaterMark rolls it back, and so does a FrameTempBuffer when it
 * leaves scope. All the FrameAllocator tests share one block set up by the test environment, so
 * each one puts back the mark it started with, leaving the same free space for later tests.
 */
#include <gtest/gtest.h>

#include "core/dataChunker.h"
#include "core/frameAllocator.h"

#include <cstdint>
#include <cstring>

TEST(DataChunker, PiecesAreBumpedAndAligned)
{
   DataChunker chunker(64);
   U8* a = static_cast<U8*>(chunker.alloc(5));
   U8* b = static_cast<U8*>(chunker.alloc(1));
   // Piece sizes round up to a multiple of 8. The 5-byte request takes 8, so b sits 8 past a, and
   // the 1-byte request also takes 8.
   EXPECT_EQ(b - a, 8);
   EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % DataChunker::PieceAlign, 0u);
   U8* c = static_cast<U8*>(chunker.alloc(8));
   EXPECT_EQ(c - b, 8);
   std::memset(a, 1, 5);
   std::memset(c, 3, 8);
   EXPECT_EQ(a[4], 1);
}

TEST(DataChunker, RequestThatDoesNotFitStartsNewBlock)
{
   DataChunker chunker(32);
   U8* a = static_cast<U8*>(chunker.alloc(24));
   U8* b = static_cast<U8*>(chunker.alloc(16)); // 8 left: new block
   // The new piece lies outside the first 32-byte block, so the 8 bytes left there are not used
   // for a larger request.
   EXPECT_FALSE(b >= a && b < a + 32);
   U8* c = static_cast<U8*>(chunker.alloc(8)); // from the new block, not the old rest
   EXPECT_EQ(c - b, 16);
   // b used 16 and c used 8 of the new block, leaving 8. A request of exactly that size stays in
   // the block, so d lands 8 past c.
   U8* d = static_cast<U8*>(chunker.alloc(32 - 24)); // exactly fills the new block
   EXPECT_EQ(d - c, 8);
   std::memset(d, 0, 8);
}

TEST(DataChunker, OversizedRequestGetsItsOwnBlock)
{
   DataChunker chunker(32);
   U8* a = static_cast<U8*>(chunker.alloc(8));
   // 1000 bytes exceed the 32-byte block size, so the request is served separately and the partly
   // used block remains current.
   U8* big = static_cast<U8*>(chunker.alloc(1000));
   ASSERT_NE(big, nullptr);
   std::memset(big, 0x5A, 1000); // ASan checks the whole block is ours
   U8* b = static_cast<U8*>(chunker.alloc(8)); // current block still serves
   EXPECT_EQ(b - a, 8);
}

TEST(DataChunker, FreeBlocksThenAllocStartsAgain)
{
   DataChunker chunker(32);
   chunker.alloc(16);
   chunker.alloc(1000);
   // Calling freeBlocks twice in a row must be harmless. The next alloc starts a fresh block and
   // can take the whole 32 bytes.
   chunker.freeBlocks();
   chunker.freeBlocks();
   U8* p = static_cast<U8*>(chunker.alloc(32));
   ASSERT_NE(p, nullptr);
   std::memset(p, 0, 32);
   chunker.freeBlocks();
   std::memset(chunker.alloc(2000), 0, 2000); // oversized with no current block
   std::memset(chunker.alloc(32), 0, 32);
}

// The global 3 MB block from the test environment.
TEST(FrameAllocator, GlobalBlockIsReady)
{
   EXPECT_TRUE(FrameAllocator::isInitialized());
   // 3145728 is 3 * 1024 * 1024, the size the test environment gave the global block.
   EXPECT_EQ(FrameAllocator::getHighLimit(), 3145728u);
}

TEST(FrameAllocator, MarkMovesAndRestores)
{
   const U32 start = FrameAllocator::getWaterMark();
   U8* a = static_cast<U8*>(FrameAllocator::alloc(16));
   // The mark counts bytes handed out, so 16 bytes, already aligned, move it by exactly 16.
   EXPECT_EQ(FrameAllocator::getWaterMark(), start + 16);
   U8* b = static_cast<U8*>(FrameAllocator::alloc(3));
   EXPECT_EQ(b - a, 16);
   // b asked for 3 bytes, but the next piece starts 8 later so that c stays on a PieceAlign
   // boundary.
   U8* c = static_cast<U8*>(FrameAllocator::alloc(4)); // starts aligned
   EXPECT_EQ(c - b, 8);
   EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % FrameAllocator::PieceAlign, 0u);
   FrameAllocator::setWaterMark(start);
   EXPECT_EQ(FrameAllocator::getWaterMark(), start);
   // Restoring the mark releases everything above it at once, so the same address comes back.
   EXPECT_EQ(FrameAllocator::alloc(16), a);
   // The alloc just above moved the mark again, so it is reset before the test ends.
   FrameAllocator::setWaterMark(start);
}

TEST(FrameAllocator, NestedTempBuffersRestoreInOrder)
{
   const U32 before = FrameAllocator::getWaterMark();
   {
      FrameTempBuffer outer(100);
      const U32 afterOuter = FrameAllocator::getWaterMark();
      // GE leaves room for rounding: with 8-byte pieces, 100 bytes would move the mark by 104.
      EXPECT_GE(afterOuter, before + 100);
      {
         FrameTempBuffer inner(50);
         EXPECT_GE(FrameAllocator::getWaterMark(), afterOuter + 50);
         std::memset(inner.address(), 1, inner.size());
      }
      // Each buffer returns the mark to where it stood when the buffer was built. Buffers must
      // therefore end in reverse order of creation, as nested scopes ensure.
      EXPECT_EQ(FrameAllocator::getWaterMark(), afterOuter);
      std::memset(outer.address(), 2, outer.size());
   }
   EXPECT_EQ(FrameAllocator::getWaterMark(), before);
}

TEST(FrameAllocator, OverLimitNeverHandsOutPastTheBlock)
{
   const U32 before = FrameAllocator::getWaterMark();
   const U32 limit = FrameAllocator::getHighLimit();
   EXPECT_FALSE(FrameAllocator::canAlloc(limit + 1));
   EXPECT_EQ(FrameAllocator::alloc(limit + 1), nullptr);
   // A size that would overflow when added to the mark is refused as well, and neither refusal
   // moves the mark.
   EXPECT_EQ(FrameAllocator::alloc(U32_MAX), nullptr);
   EXPECT_EQ(FrameAllocator::getWaterMark(), before);

   // The whole remainder fits exactly; one byte more does not.
   U8* rest = static_cast<U8*>(FrameAllocator::alloc(FrameAllocator::getFree()));
   ASSERT_NE(rest, nullptr);
   EXPECT_EQ(FrameAllocator::getFree(), 0u);
   EXPECT_EQ(FrameAllocator::alloc(1), nullptr);
   FrameAllocator::setWaterMark(before);

   // A temp buffer too large for the block falls back to the heap.
   {
      FrameTempBuffer huge(limit + 4096);
      ASSERT_NE(huge.address(), nullptr);
      std::memset(huge.address(), 7, huge.size());
      EXPECT_EQ(FrameAllocator::getWaterMark(), before);
      // A small buffer made after the heap one still uses the frame block. At the end of the scope
      // both are destroyed in reverse order and the mark returns to before.
      FrameTempBuffer small(10); // still from the frame block
      EXPECT_GT(FrameAllocator::getWaterMark(), before);
   }
   EXPECT_EQ(FrameAllocator::getWaterMark(), before);
}

TEST(DataChunker, SharedFreeListChunkerIsOneInstance)
{
   DataChunker& shared = DataChunker::getFreeListChunker();
   EXPECT_EQ(&shared, &DataChunker::getFreeListChunker());
   // 16376 is 8 bytes short of 16384.
   EXPECT_EQ(shared.getBlockSize(), 16376);
   std::memset(shared.alloc(24), 0, 24);
}
