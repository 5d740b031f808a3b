#ifndef CORE_FRAMEALLOCATOR_H
#define CORE_FRAMEALLOCATOR_H

// One large scratch block handed out by a moving water mark. Memory is given
// back only by lowering the mark to a value saved earlier, so users work in
// strict nesting: save the mark (or construct a FrameTempBuffer), allocate,
// use, restore. Main thread only.

#include "platform/types.h"

class FrameAllocator
{
public:
   // Pieces start on this boundary so any scalar type may live in them.
   static const U32 PieceAlign = 8;

   // Allocates the block (3,145,728 bytes at start-up); mark 0.
   static void init(U32 size);
   // Frees the block: base null, mark and limit 0.
   static void destroy();

   // size bytes at the water mark (start rounded up to PieceAlign). Returns
   // null, and leaves the mark alone, when the block has not room for size
   // bytes or does not exist; callers that may need more check getFree() first.
   static void* alloc(U32 size);

   static U32 getWaterMark() { return smWaterMark; }
   // Restores a mark saved earlier; a mark above the limit is clamped.
   static void setWaterMark(U32 mark);

   static U32 getHighLimit() { return smHighLimit; }
   // Bytes left above the water mark.
   static U32 getFree() { return smHighLimit - smWaterMark; }
   // True when alloc(size) would succeed now.
   static bool canAlloc(U32 size);
   static bool isInitialized() { return smBuffer != nullptr; }

private:
   static U64 alignedMark();

   static U8* smBuffer;
   static U32 smWaterMark;
   static U32 smHighLimit;
};

// Scope record: takes count bytes from the frame allocator and restores the
// water mark on destruction. When the frame block has no room (or does not
// exist) the bytes come from the heap instead and are freed on destruction,
// so address() is always usable for count bytes.
class FrameTempBuffer
{
public:
   explicit FrameTempBuffer(U32 count);
   ~FrameTempBuffer();
   FrameTempBuffer(const FrameTempBuffer&) = delete;
   FrameTempBuffer& operator=(const FrameTempBuffer&) = delete;

   void* address() const { return mAddress; }
   char* charAddress() const { return static_cast<char*>(mAddress); }
   U32 size() const { return mSize; }

private:
   U32 mSavedMark;
   void* mAddress;
   U32 mSize;
   bool mOnHeap;
};

#endif
