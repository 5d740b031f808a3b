#ifndef SHAPES_SHAPEASSEMBLER_H
#define SHAPES_SHAPEASSEMBLER_H

// The state of one shape read: three cursors over the 32-, 16- and 8-bit
// parts of the assembly buffer, the checkpoint counters and the shape block.
// A pass runs twice: once measuring (no block, nothing copied), once filling
// the block it measured; both make the same reservations in the same order.
//
// Every cursor move is checked against its part: a move that would leave it
// marks the read failed, leaves the cursor at the part's end and hands out
// pointers to zeroed scratch space, so the pass can finish its step and the
// reader then returns null. Main thread only; not reentrant.

#include <cstddef>

#include "platform/types.h"

class TSShape;

class ShapeAssembler
{
public:
   void setParts(const U32* words32, U32 count32, const U16* words16, U32 count16, const U8* bytes8,
                 U32 count8);
   // block null: the measuring pass.
   void beginPass(U8* block);

   bool isMeasuring() const { return mBlock == nullptr; }
   size_t getBlockSize() const { return mBlockSize; }
   bool failed() const { return mFailed; }
   const char* getFailure() const { return mFailure; }
   // Marks the read failed; the first reason is kept.
   void fail(const char* reason);

   U32 read32();
   S32 readS32() { return S32(read32()); }
   F32 readF32();
   U16 read16();
   S16 readS16() { return S16(read16()); }
   U8 read8();
   // A count: refused when negative or above limit.
   S32 readCount(S32 limit, const char* what);

   // n words to a destination outside the block.
   void readWords(U32 n, void* destination);
   void read4x16(void* destination);

   // Block storage for n x multiplier items copied from a part; null while
   // measuring (or a pointer into the buffer when wantPointer is set).
   void* copy32(S32 n, bool wantPointer = false);
   void* copy16(S32 n);
   void* copy8(S32 n);
   void* reserve32(S32 n);
   void* reserve16(S32 n);
   void* reserve8(S32 n);
   // Storage for host objects (pointers, mesh objects): always reserved,
   // whatever the multiplier, at their natural alignment.
   void* reserveObject(size_t bytes);
   // The cursor before the move; never null (zeroed scratch on failure).
   const U32* skip32(S32 n);
   const U16* skip16(S32 n);
   const U8* skip8(S32 n);
   // n words a mesh keeps as its own: in place when skipped (the data is
   // dropped with the level), otherwise copied into the block; null on failure.
   void* takeOwnWords(S32 n, bool skip);
   void align32();
   void checkGuards();

   U32 left32() const { return mCount32 - mPos32; }
   U32 left16() const { return mCount16 - mPos16; }
   U32 left8() const { return mCount8 - mPos8; }
   // The whole buffer in 32-bit words, the three parts together: what the
   // file holds.
   U64 totalWords() const { return U64(mCount32) + mCount16 / 2 + mCount8 / 4; }
   // The rest of the 8-bit part, for NUL-terminated names.
   const U8* peek8() const { return mBytes8 + mPos8; }

   S32 mMultiplier = 1;
   // Set by the reader for the meshes' benefit.
   TSShape* mShape = nullptr;
   S32 mVersion = 0;
   S32 mMaterialCount = 0;
   S32 mMeshIndex = 0; // of the mesh being read

private:
   void* reserveBytes(size_t bytes, size_t alignment);
   const void* scratch(size_t bytes);

   const U32* mWords32 = nullptr;
   const U16* mWords16 = nullptr;
   const U8* mBytes8 = nullptr;
   U32 mCount32 = 0, mCount16 = 0, mCount8 = 0;
   U32 mPos32 = 0, mPos16 = 0, mPos8 = 0;
   U32 mGuard32 = 0;
   U16 mGuard16 = 0;
   U8 mGuard8 = 0;
   U8* mBlock = nullptr;
   size_t mBlockSize = 0;
   size_t mBlockCapacity = 0;
   bool mFailed = false;
   const char* mFailure = "";
};

extern ShapeAssembler gShapeAssembler;

#endif
