/*
 * Implements the frame scratch block with three statics: the base, the water mark and the limit.
 * An allocation rounds the mark up to PieceAlign and moves it past the request. FrameTempBuffer
 * records the mark before allocating and puts it back on destruction, falling back to the C heap
 * when the block cannot serve the request.
 */
#include "core/frameAllocator.h"

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

#include <cstdlib>

U8* FrameAllocator::smBuffer = nullptr;
U32 FrameAllocator::smWaterMark = 0;
U32 FrameAllocator::smHighLimit = 0;

void FrameAllocator::init(U32 size)
{
   AssertFatal(smBuffer == nullptr, "FrameAllocator::init - already initialised");
   if (smBuffer)
      destroy();
   // The engine's allocator (the launcher's pools, else the C heap) aligns to
   // 16, which covers PieceAlign for every offset that is a multiple of it.
   smBuffer = static_cast<U8*>(Platform::memoryAlloc(size ? size : 1));
   AssertISV(smBuffer != nullptr, "FrameAllocator::init - out of memory");
   smWaterMark = 0;
   smHighLimit = size;
}

void FrameAllocator::destroy()
{
   Platform::memoryFree(smBuffer);
   smBuffer = nullptr;
   smWaterMark = 0;
   smHighLimit = 0;
}

U64 FrameAllocator::alignedMark()
{
   // Rounds up in 64 bits, so mark 13 becomes (13 + 7) & ~7 = 16 and a mark near the U32 limit
   // cannot wrap.
   return (U64(smWaterMark) + PieceAlign - 1) & ~U64(PieceAlign - 1);
}

bool FrameAllocator::canAlloc(U32 size)
{
   return smBuffer && alignedMark() + size <= smHighLimit;
}

void* FrameAllocator::alloc(U32 size)
{
   if (!smBuffer)
   {
      AssertFatal(false, "FrameAllocator::alloc - not initialised");
      return nullptr;
   }
   const U64 start = alignedMark();
   if (start + size > smHighLimit)
   {
      AssertWarn(false, "FrameAllocator::alloc - request exceeds the frame block");
      return nullptr;
   }
   // The padding before start is skipped, not reused, until the mark is lowered.
   smWaterMark = U32(start + size);
   return smBuffer + start;
}

void FrameAllocator::setWaterMark(U32 mark)
{
   AssertFatal(mark <= smHighLimit, "FrameAllocator::setWaterMark - mark above the limit");
   smWaterMark = mark <= smHighLimit ? mark : smHighLimit;
}

FrameTempBuffer::FrameTempBuffer(U32 count)
   : mSavedMark(FrameAllocator::getWaterMark()), mAddress(nullptr), mSize(count), mOnHeap(false)
{
   if (FrameAllocator::canAlloc(count))
      mAddress = FrameAllocator::alloc(count);
   if (!mAddress)
   {
      // A count of 0 asks malloc for one byte.
      mAddress = std::malloc(count ? count : 1);
      AssertISV(mAddress != nullptr, "FrameTempBuffer - out of memory");
      mOnHeap = true;
   }
}

FrameTempBuffer::~FrameTempBuffer()
{
   if (mOnHeap)
      std::free(mAddress);
   else
      FrameAllocator::setWaterMark(mSavedMark);
}
