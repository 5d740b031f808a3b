#ifndef CONSOLE_STRINGSTACK_H
#define CONSOLE_STRINGSTACK_H

// The interpreter's string register and argument carrier. The current string
// lives at a movable start offset of one growable buffer; saved starts build
// concatenations and argument lists, argument frames mark where a call's
// arguments begin. Native functions get their arguments as pointers into the
// buffer and build results of up to ReturnReserve bytes in place.
// Main thread only.

#include <cstring>

#include "core/numberText.h"
#include "core/tVector.h"
#include "platform/types.h"

class StringStack
{
public:
   enum
   {
      InitialBufferSize = 10240,
      GrowSize = 2048,
      // Arguments of one call: the name and up to MaxArgs arguments.
      MaxArgs = 20,
      MaxArgv = MaxArgs + 1,
      // Bytes reserved in front of each argument frame for a native result.
      ReturnReserve = 512,
      NumberSize = 32,
      InitialLargeSize = 4096,
      ArgBlockSize = 4096,
   };

   StringStack();
   ~StringStack();
   StringStack(const StringStack&) = delete;
   StringStack& operator=(const StringStack&) = delete;

   // Null gives the empty string.
   void setStringValue(const char* text);
   void setIntValue(U32 value);
   void setFloatValue(F64 value);
   // setFloatValue; true, with *whole, where the text is "%d" of *whole.
   bool setFloatValueWhole(F64 value, S32* whole);
   // The same for a text of known length from outside the buffer.
   void setStringValue(const char* text, U32 length)
   {
      if (mStart + length + 2 > mBufferSize)
         validateBufferSize(mStart + length + 2);
      memcpy(mBuffer + mStart, text, size_t(length) + 1);
      mLength = length;
      mChanges++;
   }
   const char* getStringValue() { return mBuffer + mStart; }
   U32 getStringLength() const { return mLength; }
   // Takes the length of a text that a native result already built at the
   // current start.
   void setLength(U32 length)
   {
      mLength = length;
      mChanges++;
   }

   // Pushes the start and moves it behind the current string.
   void advance()
   {
      pushStart(mStart);
      mStart += mLength;
      mLength = 0;
      mChanges++;
   }
   // Like advance, then appends c (and a 0 byte) as a separator.
   void advanceChar(char c)
   {
      pushStart(mStart);
      mStart += mLength;
      if (mStart + 2 > mBufferSize)
         validateBufferSize(mStart + 2);
      mBuffer[mStart] = c;
      mBuffer[mStart + 1] = 0;
      mStart += 1;
      mLength = 0;
      mChanges++;
   }
   // Pops the start; the current string is the text there.
   void rewind();
   // Terminates the current string at the start, then rewinds.
   void rewindTerminate();
   // Compares the current string with the one at the popped start ignoring
   // ASCII case; leaves an empty string there. 1 when equal.
   U32 compare();
   // Platform::stringCompareNoCase(a, b) == 0.
   static bool equalNoCase(const char* a, const char* b);

   // Opens an argument frame behind ReturnReserve bytes of room.
   void pushFrame()
   {
      if (mFrameCount == mFrameCapacity)
         growFrames();
      mFrames[mFrameCount++] = mStartCount;
      pushStart(mStart);
      mStart += ReturnReserve;
      mLength = 0;
      mChanges++;
      if (mStart + 1 > mBufferSize)
         validateBufferSize(mStart + 1);
      mBuffer[mStart] = 0;
   }
   // Pops the newest frame. argv[0] = name, then at most MaxArgs arguments.
   void getArgcArgv(const char* name, S32* argc, const char*** argv) { popArgs(name, argc, argv); }
   // The same inline, for the interpreter's calls.
#if defined(__GNUC__)
   __attribute__((always_inline))
#endif
   void popArgs(const char* name, S32* argc, const char*** argv)
   {
      mArgv[0] = name;
      if (!mFrameCount)
      {
         noFrame();
         *argc = 1;
         *argv = mArgv;
         return;
      }
      const U32 frameDepth = mFrames[--mFrameCount];
      U32 count = mStartCount - (frameDepth + 1);
      if (count > MaxArgs)
         count = MaxArgs;
      // Few arguments: a plain loop beats a vectorised one.
      const U32* start = mStarts + frameDepth + 1;
      const char** out = mArgv + 1;
      for (const U32* end = start + count; start != end; start++, out++)
         *out = mBuffer + *start;
      *argc = S32(count + 1);
      *argv = mArgv;
      mStart = mStarts[frameDepth];
      // The storage stays for the next frame.
      mStartCount = frameDepth;
      mLength = 0;
      mChanges++;
   }

   // What pushFrame, setFloatValue(value), advanceChar(0) and popArgs(name)
   // leave for a frame holding only that number (the same bytes, the same
   // buffer), without opening the frame. Gives argv; argc is 2.
   const char** setLoneNumberArg(const char* name, F64 value)
   {
      const U32 at = mStart + ReturnReserve;
      if (at + 1 > mBufferSize)
         validateBufferSize(at + 1);
      if (at + NumberSize > mBufferSize)
         validateBufferSize(at + NumberSize);
      const U32 length = NumberText::formatFloat(mBuffer + at, value);
      // advanceChar's second 0 byte; NumberSize leaves room for it.
      mBuffer[at + length + 1] = 0;
      mLength = 0;
      mChanges++;
      mArgv[0] = name;
      mArgv[1] = mBuffer + at;
      return mArgv;
   }

   // setLoneNumberArg of a value that NumberText::formatsAsInt, whose text
   // is formatInt's, but the text is left unwritten: argv[1] points where
   // it goes, and writeLoneIntArg writes it there (the same bytes) for a
   // reader. Nothing may use the string stack in between.
   const char** setLoneIntArgRoom(const char* name)
   {
      const U32 at = mStart + ReturnReserve;
      if (at + NumberSize > mBufferSize)
         validateBufferSize(at + NumberSize);
      mLength = 0;
      mChanges++;
      mArgv[0] = name;
      mArgv[1] = mBuffer + at;
      return mArgv;
   }
   static void writeLoneIntArg(const char** argv, S32 value)
   {
      char* room = const_cast<char*>(argv[1]);
      const U32 length = NumberText::formatInt(room, value);
      room[length + 1] = 0;
   }

   // What popArgs(name) leaves for a frame holding only text, without
   // opening the frame: argv[1] is text itself (outside the buffer), which
   // must stay as it is until the callee has taken it. Gives argv; argc is 2.
   const char** setTextArg(const char* name, const char* text)
   {
      mLength = 0;
      mChanges++;
      mArgv[0] = name;
      mArgv[1] = text;
      return mArgv;
   }
   // The same for text and then a number, whose text the caller formats at
   // the returned room (NumberSize bytes, where the frame's arguments would
   // begin); getArgv then gives argv, argc is 3.
   char* setTextNumberArgs(const char* name, const char* text)
   {
      const U32 at = mStart + ReturnReserve;
      if (at + NumberSize > mBufferSize)
         validateBufferSize(at + NumberSize);
      mLength = 0;
      mChanges++;
      mArgv[0] = name;
      mArgv[1] = text;
      mArgv[2] = mBuffer + at;
      return mBuffer + at;
   }
   const char** getArgv() { return mArgv; }

   // Room for a native result of size bytes.
   char* getReturnBuffer(U32 size);
   // A piece of the argument buffer; pieces are valid until the offset is reset.
   char* getArgBuffer(U32 size);
   void clearArgBuffer()
   {
      mArgBlock = 0;
      mArgBufferOffset = 0;
   }

   U32 getStart() const { return mStart; }
   // Moves whenever the current string (its start, length or text) may
   // change; equal counts mean the string is as it was.
   U32 getChangeCount() const { return mChanges; }
   // Pops the start like rewind, leaving the text there (of the returned
   // length) for the caller to take before it sets the current string.
   U32 rewindKeepingText()
   {
      mStart = mStarts[--mStartCount];
      mLength = 0;
      mChanges++;
      return U32(strlen(mBuffer + mStart));
   }
   // Bytes that may be read from text, which lies in the buffer (an
   // argument of the last getArgcArgv, the current string), to the
   // buffer's end.
   size_t getReadableLength(const char* text) const { return size_t(mBuffer + mBufferSize - text); }
   U32 getStartStackDepth() const { return mStartCount; }
   U32 getFrameDepth() const { return mFrameCount; }

private:
   // Makes the buffer hold at least size bytes. A replaced buffer is kept
   // until destruction: argument pointers handed to a running native
   // function stay readable even when a nested call grows the buffer.
   void validateBufferSize(U32 size);
   // setIntValue past its one-digit case.
   void setIntValueOther(U32 value);
   void retire(char* buffer);
   void pushStart(U32 start)
   {
      if (mStartCount == mStartCapacity)
         growStarts();
      mStarts[mStartCount++] = start;
   }
   void growStarts();
   void growFrames();
   // getArgcArgv without an open frame (a fault in the caller's code).
   void noFrame();

   char* mBuffer;
   U32 mBufferSize;
   U32 mStart;
   U32 mLength;
   U32 mChanges;

   // Saved starts, and for each argument frame the start count at its
   // opening. Both grow as needed instead of overflowing and never shrink.
   U32* mStarts;
   U32 mStartCount;
   U32 mStartCapacity;
   U32* mFrames;
   U32 mFrameCount;
   U32 mFrameCapacity;

   const char* mArgv[MaxArgv];

   char* mLargeBuffer;
   U32 mLargeSize;

   // Argument pieces come from blocks that never move; the offset is into
   // the current block, reset by clearArgBuffer.
   Vector<char*> mArgBlocks;
   Vector<U32> mArgBlockSizes;
   U32 mArgBlock;
   U32 mArgBufferOffset;

   Vector<char*> mRetired;
};

// The program's one string stack; exists from static construction.
StringStack& getStringStack();

#endif
