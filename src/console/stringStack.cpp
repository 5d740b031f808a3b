/*
 * Keeps the interpreter's current string in one growable buffer and implements the string stack's
 * out-of-line parts: buffer growth, the text and number setters, popping saved starts,
 * case-insensitive comparison, and the side storage for large native results and argument pieces.
 * Every setter writes at mBuffer + mStart and bumps mChanges, so readers can tell the current
 * string may have changed. A replaced main or large buffer is never freed on growth; it joins the
 * retired list and is freed only by the destructor, so pointers handed out earlier stay readable.
 * Saved starts and frames live in separate arrays that double when full.
 */
#include "console/stringStack.h"

#include <cctype>
#include <cstring>

#include "core/numberText.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

StringStack& getStringStack()
{
   // Built on first use so that code running during static construction can
   // already print and call.
   static StringStack stack;
   return stack;
}

StringStack::StringStack()
   : mBuffer(nullptr), mBufferSize(0), mStart(0), mLength(0), mChanges(0), mStarts(nullptr), mStartCount(0),
     mStartCapacity(0), mFrames(nullptr), mFrameCount(0), mFrameCapacity(0), mLargeBuffer(nullptr),
     mLargeSize(0), mArgBlock(0), mArgBufferOffset(0)
{
   // Every argv slot starts as a valid empty string, never null.
   for (U32 i = 0; i < MaxArgv; i++)
      mArgv[i] = "";
   // mBufferSize is still 0, so growth gives 10240 + 2048 = 12288 bytes, which beats 0 * 2.
   validateBufferSize(InitialBufferSize);
   mBuffer[0] = 0;
   mLargeBuffer = static_cast<char*>(Platform::memoryAlloc(InitialLargeSize));
   AssertISV(mLargeBuffer, "StringStack - out of memory");
   mLargeSize = InitialLargeSize;
   mLargeBuffer[0] = 0;
}

StringStack::~StringStack()
{
   Platform::memoryFree(mBuffer);
   Platform::memoryFree(mLargeBuffer);
   Platform::memoryFree(mStarts);
   Platform::memoryFree(mFrames);
   for (char* block : mArgBlocks)
      Platform::memoryFree(block);
   // The retired buffers are freed only here; until then old argument pointers into them stay
   // readable.
   for (char* buffer : mRetired)
      Platform::memoryFree(buffer);
}

void StringStack::retire(char* buffer)
{
   if (buffer)
      mRetired.push_back(buffer);
}

void StringStack::validateBufferSize(U32 size)
{
   if (size <= mBufferSize)
      return;
   // Geometric growth keeps the retired buffers at most as large as the live one.
   U32 newSize = size + GrowSize;
   // Example: at 12288 bytes, a request for 12300 gives 12300 + 2048 = 14348, which is below
   // 24576, so the buffer doubles to 24576.
   if (newSize < mBufferSize * 2)
      newSize = mBufferSize * 2;
   char* newBuffer = static_cast<char*>(Platform::memoryAlloc(newSize));
   AssertISV(newBuffer, "StringStack - out of memory");
   // The whole old buffer is copied, so every saved start stays valid as an offset into the new
   // one.
   if (mBuffer)
      memcpy(newBuffer, mBuffer, mBufferSize);
   retire(mBuffer);
   mBuffer = newBuffer;
   mBufferSize = newSize;
}

void StringStack::setStringValue(const char* text)
{
   if (!text)
   {
      mLength = 0;
      mChanges++;
      validateBufferSize(mStart + 1);
      mBuffer[mStart] = 0;
      return;
   }
   const U32 length = U32(strlen(text));
   // Room is needed for the text, its terminator and one spare byte past it.
   if (mStart + length + 2 > mBufferSize)
   {
      // The text may lie inside the buffer (a result built in place);
      // measure its offset before the growth moves the buffer.
      const bool inside = text >= mBuffer && text < mBuffer + mBufferSize;
      const size_t offset = inside ? size_t(text - mBuffer) : 0;
      validateBufferSize(mStart + length + 2);
      if (inside)
         text = mBuffer + offset;
   }
   // memmove rather than memcpy, because text inside the buffer may overlap the destination.
   memmove(mBuffer + mStart, text, length + 1);
   mLength = length;
   mChanges++;
}

void StringStack::setIntValue(U32 value)
{
   // A digit, the usual result of a counter or a small sum.
   if (value >= 10 || mStart + NumberSize > mBufferSize)
   {
      setIntValueOther(value);
      return;
   }
   // Fast path for 0..9 when NumberSize bytes are already free. For example, 7 is written as "7"
   // with length 1.
   char* at = mBuffer + mStart;
   at[0] = char('0' + value);
   at[1] = 0;
   mLength = 1;
   mChanges++;
}

// Out of line: the digit's path runs without this one's frame.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void StringStack::setIntValueOther(U32 value)
{
   if (mStart + NumberSize > mBufferSize)
      validateBufferSize(mStart + NumberSize);
   mLength = NumberText::formatInt(mBuffer + mStart, S32(value));
   mChanges++;
}

void StringStack::setFloatValue(F64 value)
{
   if (mStart + NumberSize > mBufferSize)
      validateBufferSize(mStart + NumberSize);
   mLength = NumberText::formatFloat(mBuffer + mStart, value);
   mChanges++;
}

bool StringStack::setFloatValueWhole(F64 value, S32* whole)
{
   if (mStart + NumberSize > mBufferSize)
      validateBufferSize(mStart + NumberSize);
   mChanges++;
   // formatFloat's two cases, told apart.
   if (NumberText::formatsAsInt(value, whole))
   {
      mLength = NumberText::formatInt(mBuffer + mStart, *whole);
      return true;
   }
   // When the value is not a whole number, the slow float formatter writes it, and false tells the
   // caller that no integer form applies.
   mLength = NumberText::formatFloatSlow(mBuffer + mStart, value);
   return false;
}

void StringStack::growStarts()
{
   // Starts at 64 entries and doubles (64, 128, 256...). The old array is copied and then freed at
   // once; unlike the buffers, it is not retired.
   const U32 capacity = mStartCapacity ? mStartCapacity * 2 : 64;
   U32* starts = static_cast<U32*>(Platform::memoryAlloc(capacity * sizeof(U32)));
   AssertISV(starts, "StringStack - out of memory");
   if (mStartCount)
      memcpy(starts, mStarts, mStartCount * sizeof(U32));
   Platform::memoryFree(mStarts);
   mStarts = starts;
   mStartCapacity = capacity;
}

void StringStack::growFrames()
{
   // Frames start at 32 entries and double the same way.
   const U32 capacity = mFrameCapacity ? mFrameCapacity * 2 : 32;
   U32* frames = static_cast<U32*>(Platform::memoryAlloc(capacity * sizeof(U32)));
   AssertISV(frames, "StringStack - out of memory");
   if (mFrameCount)
      memcpy(frames, mFrames, mFrameCount * sizeof(U32));
   Platform::memoryFree(mFrames);
   mFrames = frames;
   mFrameCapacity = capacity;
}

void StringStack::noFrame()
{
   AssertFatal(false, "StringStack::getArgcArgv - no argument frame");
}

void StringStack::rewind()
{
   AssertFatal(mStartCount, "StringStack::rewind - start stack empty");
   // Checked again after the assert, so an empty start stack leaves all state untouched instead of
   // reading below mStarts.
   if (!mStartCount)
      return;
   mStart = mStarts[--mStartCount];
   // The popped string's length was not saved. After advance, the next string overwrote its
   // terminator, so strlen measures the joined text: "ab", advance, "cd" gives "abcd", length 4.
   mLength = U32(strlen(mBuffer + mStart));
   mChanges++;
}

void StringStack::rewindTerminate()
{
   // Cutting at the current start keeps the popped string to its own text: "ab", advance, "cd",
   // rewindTerminate gives "ab", length 2.
   mBuffer[mStart] = 0;
   rewind();
}

U32 StringStack::compare()
{
   AssertFatal(mStartCount, "StringStack::compare - start stack empty");
   if (!mStartCount)
      return 0;
   const U32 oldStart = mStart;
   mStart = mStarts[--mStartCount];
   // The popped start holds the first operand and oldStart the second.
   const U32 result = equalNoCase(mBuffer + mStart, mBuffer + oldStart) ? 1 : 0;
   // An empty string is left at the popped start, so the next value overwrites both operands.
   mLength = 0;
   mBuffer[mStart] = 0;
   mChanges++;
   return result;
}

bool StringStack::equalNoCase(const char* a, const char* b)
{
   // Equal bytes and ASCII letters are settled here (the programs keep the
   // C locale, whose case folding is ASCII's); from the first other
   // difference on, the platform compares.
   for (;; a++, b++)
   {
      const U8 ca = U8(*a);
      const U8 cb = U8(*b);
      if (ca == cb)
      {
         if (!ca)
            return true;
         continue;
      }
      // From the first differing byte with the high bit set, the platform compares the remaining
      // tails.
      if ((ca | cb) >= 0x80)
         return Platform::stringCompareNoCase(reinterpret_cast<const char*>(a),
                                             reinterpret_cast<const char*>(b)) == 0;
      // ASCII upper case folds by adding 32: 'A' (65) becomes 'a' (97). A string ending early
      // meets a nonzero byte here and compares unequal.
      const U8 la = (ca >= 'A' && ca <= 'Z') ? U8(ca + 32) : ca;
      const U8 lb = (cb >= 'A' && cb <= 'Z') ? U8(cb + 32) : cb;
      if (la != lb)
         return false;
   }
}

char* StringStack::getReturnBuffer(U32 size)
{
   // The caller may write the current string.
   mChanges++;
   // Results never grow the main buffer: that would move the arguments of
   // the native function asking for it.
   if (size > ReturnReserve || mStart + size > mBufferSize)
   {
      if (size > mLargeSize)
      {
         // The old large buffer's contents are not copied. The buffer is retired, so earlier
         // results written there stay readable.
         char* newBuffer = static_cast<char*>(Platform::memoryAlloc(size + GrowSize));
         AssertISV(newBuffer, "StringStack - out of memory");
         retire(mLargeBuffer);
         mLargeBuffer = newBuffer;
         mLargeSize = size + GrowSize;
      }
      return mLargeBuffer;
   }
   // After popArgs, mStart is the frame's saved start, ReturnReserve bytes before the arguments,
   // so a result up to 512 bytes fits without overwriting them.
   return mBuffer + mStart;
}

char* StringStack::getArgBuffer(U32 size)
{
   // A zero-size request still takes one byte, so each call returns a distinct piece.
   if (size == 0)
      size = 1;
   // Blocks too full for the piece are skipped; their unused tails wait for clearArgBuffer.
   while (mArgBlock < mArgBlocks.size() && mArgBufferOffset + size > mArgBlockSizes[mArgBlock])
   {
      mArgBlock++;
      mArgBufferOffset = 0;
   }
   if (mArgBlock == mArgBlocks.size())
   {
      // A new block is ArgBlockSize bytes, or exactly size for larger requests (5000 gives a
      // 5000-byte block). Blocks are kept and reused from the first after clearArgBuffer.
      const U32 blockSize = size > U32(ArgBlockSize) ? size : U32(ArgBlockSize);
      char* block = static_cast<char*>(Platform::memoryAlloc(blockSize));
      AssertISV(block, "StringStack - out of memory");
      mArgBlocks.push_back(block);
      mArgBlockSizes.push_back(blockSize);
      mArgBufferOffset = 0;
   }
   char* piece = mArgBlocks[mArgBlock] + mArgBufferOffset;
   mArgBufferOffset += size;
   return piece;
}
