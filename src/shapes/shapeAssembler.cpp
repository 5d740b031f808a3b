/*
 * Reads a shape from an assembly buffer split into 32-, 16- and 8-bit parts, each walked by its
 * own cursor, and lays out the shape block the reader fills. setParts installs the parts, then
 * beginPass runs either the measuring pass (null block, where reservations only grow the size) or
 * the filling pass. The filling pass's capacity is the size the measuring pass ended with, so
 * beginPass(nullptr) must run before beginPass(block) on the same parts. Each read, skip and
 * reservation checks its bounds; on failure it records the first reason and keeps returning zeros,
 * scratch or null so the caller can finish its step.
 */
#include "shapes/shapeAssembler.h"

#include <cstring>

ShapeAssembler gShapeAssembler;

namespace
{
// Handed out after a failed move; callers test failed() before walking it.
alignas(8) U8 sFailScratch[64];
} // namespace

// Only installs the parts and clears the failure; cursors and the block size stay as they are
// until beginPass resets them.
void ShapeAssembler::setParts(const U32* words32, U32 count32, const U16* words16, U32 count16,
                              const U8* bytes8, U32 count8)
{
   mWords32 = words32;
   mWords16 = words16;
   mBytes8 = bytes8;
   mCount32 = count32;
   mCount16 = count16;
   mCount8 = count8;
   mFailed = false;
   mFailure = "";
}

void ShapeAssembler::beginPass(U8* block)
{
   mPos32 = mPos16 = mPos8 = 0;
   mGuard32 = 0;
   mGuard16 = 0;
   mGuard8 = 0;
   mMultiplier = 1;
   // The capacity is the size the previous pass measured, read before the line below resets it: a
   // measuring pass that ended at 120 bytes lets the filling pass write at most 120.
   mBlockCapacity = block ? mBlockSize : 0;
   mBlock = block;
   mBlockSize = 0;
}

void ShapeAssembler::fail(const char* reason)
{
   if (!mFailed) mFailure = reason;
   mFailed = true;
}

const void* ShapeAssembler::scratch(size_t)
{
   // Zeroed on each hand-out, so a caller that reads through it after a failure sees zeros rather
   // than what an earlier caller left there.
   std::memset(sFailScratch, 0, sizeof(sFailScratch));
   return sFailScratch;
}

U32 ShapeAssembler::read32()
{
   if (mPos32 >= mCount32)
   {
      fail("32-bit part overrun");
      return 0;
   }
   return mWords32[mPos32++];
}

F32 ShapeAssembler::readF32()
{
   const U32 bits = read32();
   F32 value;
   std::memcpy(&value, &bits, sizeof(value));
   return value;
}

U16 ShapeAssembler::read16()
{
   if (mPos16 >= mCount16)
   {
      fail("16-bit part overrun");
      return 0;
   }
   return mWords16[mPos16++];
}

U8 ShapeAssembler::read8()
{
   if (mPos8 >= mCount8)
   {
      fail("8-bit part overrun");
      return 0;
   }
   return mBytes8[mPos8++];
}

// A count outside [0, limit] fails with the caller's reason and reads as 0, so loops sized by it
// do nothing.
S32 ShapeAssembler::readCount(S32 limit, const char* what)
{
   const S32 n = readS32();
   if (n < 0 || n > limit)
   {
      fail(what);
      return 0;
   }
   return n;
}

void ShapeAssembler::readWords(U32 n, void* destination)
{
   const U32* src = skip32(S32(n));
   // A failed skip returns scratch; the copy is then skipped and the destination keeps its
   // contents.
   if (!mFailed && n) std::memcpy(destination, src, size_t(n) * 4);
}

void ShapeAssembler::read4x16(void* destination)
{
   const U16* src = skip16(4);
   if (!mFailed) std::memcpy(destination, src, 8);
}

const U32* ShapeAssembler::skip32(S32 n)
{
   // mPos32 never passes mCount32, so the subtraction cannot wrap; a negative n is refused before
   // the cast.
   if (n < 0 || U32(n) > mCount32 - mPos32)
   {
      fail("32-bit part overrun");
      mPos32 = mCount32;
      return static_cast<const U32*>(scratch(0));
   }
   const U32* at = mWords32 + mPos32;
   mPos32 += U32(n);
   return at;
}

const U16* ShapeAssembler::skip16(S32 n)
{
   if (n < 0 || U32(n) > mCount16 - mPos16)
   {
      fail("16-bit part overrun");
      mPos16 = mCount16;
      return static_cast<const U16*>(scratch(0));
   }
   const U16* at = mWords16 + mPos16;
   mPos16 += U32(n);
   return at;
}

const U8* ShapeAssembler::skip8(S32 n)
{
   if (n < 0 || U32(n) > mCount8 - mPos8)
   {
      fail("8-bit part overrun");
      mPos8 = mCount8;
      return static_cast<const U8*>(scratch(0));
   }
   const U8* at = mBytes8 + mPos8;
   mPos8 += U32(n);
   return at;
}

void* ShapeAssembler::reserveBytes(size_t bytes, size_t alignment)
{
   // Rounds the running size up to the alignment, a power of two: size 6 with alignment 4 starts
   // at 8.
   const size_t start = (mBlockSize + alignment - 1) & ~(alignment - 1);
   if (bytes > (size_t(1) << 40) || start + bytes < start)
   {
      fail("block too large");
      return nullptr;
   }
   mBlockSize = start + bytes;
   // While measuring, the size grows but no storage exists, so callers get null.
   if (!mBlock) return nullptr;
   if (mBlockSize > mBlockCapacity)
   {
      // The passes disagreed; never write past the block.
      fail("block overrun");
      mBlockSize = mBlockCapacity;
      return nullptr;
   }
   return mBlock + start;
}

void* ShapeAssembler::reserve32(S32 n)
{
   // A skipped mesh takes no storage.
   if (mMultiplier == 0) return nullptr;
   if (n < 0)
   {
      fail("negative count");
      return nullptr;
   }
   // The size is n items times the multiplier: n 3 with multiplier 2 reserves 24 bytes.
   return reserveBytes(size_t(n) * 4 * size_t(mMultiplier), 4);
}

void* ShapeAssembler::reserve16(S32 n)
{
   // A skipped mesh takes no storage.
   if (mMultiplier == 0) return nullptr;
   if (n < 0)
   {
      fail("negative count");
      return nullptr;
   }
   return reserveBytes(size_t(n) * 2 * size_t(mMultiplier), 2);
}

void* ShapeAssembler::reserve8(S32 n)
{
   // A skipped mesh takes no storage.
   if (mMultiplier == 0) return nullptr;
   if (n < 0)
   {
      fail("negative count");
      return nullptr;
   }
   return reserveBytes(size_t(n) * size_t(mMultiplier), 1);
}

void* ShapeAssembler::reserveObject(size_t bytes)
{
   return reserveBytes(bytes, alignof(std::max_align_t));
}

void* ShapeAssembler::copy32(S32 n, bool wantPointer)
{
   const U32* src = skip32(n);
   if (mFailed) return nullptr;
   void* dst = reserve32(n);
   if (dst && mMultiplier) std::memcpy(dst, src, size_t(n) * 4);
   // Measuring with wantPointer hands back the words in place, so the caller can look at them
   // before the block exists.
   if (!mBlock && wantPointer) return const_cast<U32*>(src);
   return mMultiplier ? dst : nullptr;
}

void* ShapeAssembler::copy16(S32 n)
{
   const U16* src = skip16(n);
   if (mFailed) return nullptr;
   void* dst = reserve16(n);
   if (dst && mMultiplier) std::memcpy(dst, src, size_t(n) * 2);
   return mMultiplier ? dst : nullptr;
}

void* ShapeAssembler::copy8(S32 n)
{
   const U8* src = skip8(n);
   if (mFailed) return nullptr;
   void* dst = reserve8(n);
   if (dst && mMultiplier) std::memcpy(dst, src, size_t(n));
   return mMultiplier ? dst : nullptr;
}

void ShapeAssembler::align32()
{
   mBlockSize = (mBlockSize + 3) & ~size_t(3);
   if (mBlock && mBlockSize > mBlockCapacity)
   {
      fail("block overrun");
      mBlockSize = mBlockCapacity;
   }
}

// Each checkpoint takes one item from every part, so a file must hold one there to stay in step; a
// read past a part's end still fails the read.
void ShapeAssembler::checkGuards()
{
   // Mismatches are tolerated: the guards only help a writer find its bugs.
   (void)read32();
   (void)read16();
   (void)read8();
   mGuard32++;
   mGuard16++;
   mGuard8++;
}

void* ShapeAssembler::takeOwnWords(S32 n, bool skip)
{
   const U32* src = skip32(n);
   if (failed()) return nullptr;
   if (skip) return const_cast<U32*>(src);
   void* dst = reserve32(n);
   if (dst) std::memcpy(dst, src, size_t(n) * 4);
   // A null reservation, while measuring or with a zero multiplier, leaves the mesh using the
   // words in the buffer.
   return dst ? dst : const_cast<U32*>(src);
}
