/*
 * Checks zip members against their CRC-32 and streams them through zlib's raw deflate.
 * ZipMemberCheck hashes only bytes that arrive in order from the member's start; both readers pass
 * each delivered range to take and call finish when the member's end is reached, and a failure,
 * once latched, blocks further reads. ZipSubRStream refills a 4096-byte input buffer from the
 * inner stream as inflate consumes it. It seeks backwards by reattaching at the recorded start of
 * the compressed data and inflating forward again. ZipSubWStream gathers deflate output in a 2 MiB
 * buffer, writes it out each time the buffer fills, and finishes the compressed data on detach.
 */
#include "core/zipSubStream.h"

#include "console/console.h"
#include "core/crc.h"

#include <zlib.h>

#include <cstring>

namespace
{
// Raw deflate data: negative window bits mean no zlib header or trailer.
const int kRawWindowBits = -15;
// zlib's highest memLevel: more memory for deflate's internal state, for speed and ratio.
const int kDeflateMemLevel = 9;
// Size of the stack buffer skip() inflates into and throws away.
const U32 kSkipPieceSize = 2048;
} // namespace

// ---- ZipMemberCheck ----

ZipMemberCheck::ZipMemberCheck()
    : mName(nullptr), mExpected(0), mRunning(InitialCRC), mHashed(0), mBroken(false), mFailed(false)
{
}

ZipMemberCheck::~ZipMemberCheck()
{
   delete[] mName;
}

// The name is copied, so the caller's string need not outlive the check; a null name becomes an
// empty one and still arms the check. All progress and any earlier failure are reset.
void ZipMemberCheck::expect(U32 crc, const char* name)
{
   delete[] mName;
   const size_t length = std::strlen(name ? name : "");
   mName = new char[length + 1];
   std::memcpy(mName, name ? name : "", length + 1);
   mExpected = crc;
   mRunning = InitialCRC;
   mHashed = 0;
   mBroken = false;
   mFailed = false;
}

// Ranges must start at or before the hashed prefix. For example, with 100 bytes hashed, a range at
// 60 with count 100 skips 40 and hashes 60, so mHashed becomes 160; a range at 120 leaves a gap
// and marks the check broken.
void ZipMemberCheck::take(U32 position, U32 count, const void* bytes)
{
   if (!mName || mBroken || mFailed) return;
   if (position > mHashed)
   {
      mBroken = true;
      return;
   }
   // A rewound member delivers bytes already hashed again.
   const U32 end = position + count;
   if (end <= mHashed) return;
   const U32 skip = mHashed - position;
   mRunning = calculateCRC(mRunning, end - mHashed, static_cast<const U8*>(bytes) + skip);
   mHashed = end;
}

// An unarmed check passes; a failed one keeps returning false without a second message. A broken
// or incompletely hashed member is not judged and passes.
bool ZipMemberCheck::finish(const char* operation, U32 size)
{
   if (!mName || mFailed) return !mFailed;
   if (mBroken || mHashed != size) return true;
   // The engine's CRC form is the complement of the one zip files store.
   if ((mRunning ^ 0xFFFFFFFFu) == mExpected) return true;
   mFailed = true;
   Con::errorf("%s - '%s' does not match its CRC-32; the member is damaged.", operation, mName);
   return false;
}

// Logs at most once per member, because mFailed is latched.
void ZipMemberCheck::fail(const char* operation)
{
   if (!mName || mFailed) return;
   mFailed = true;
   Con::errorf("%s - '%s' cannot be decompressed; the member is damaged.", operation, mName);
}

// ---- ZipStoredRStream ----

bool ZipStoredRStream::_read(U32 size, void* buffer)
{
   // A latched mismatch refuses every later read, including ones after a rewind.
   if (mCheck.hasFailed())
   {
      setStatus(StatusIoError);
      return false;
   }
   const U32 start = getPosition();
   // A failed read may still move the position; the gap it leaves makes the
   // next read unjudgeable (take sees it).
   if (!ResizeFilterStream::_read(size, buffer)) return false;
   // The position delta, not size, gives the bytes that really arrived.
   const U32 end = getPosition();
   if (end > start) mCheck.take(start, end - start, buffer);
   // Reaching the window's size ends the member, so the full length is handed to finish.
   if (end == getStreamSize() && !mCheck.finish("ZipStoredRStream::read", end))
   {
      setStatus(StatusIoError);
      return false;
   }
   return true;
}

// ---- ZipSubRStream ----

ZipSubRStream::ZipSubRStream()
    : mStream(nullptr), mUncompressedSize(0), mPosition(0), mEndOfMember(false), mZStream(nullptr),
      mInputBuffer(nullptr), mStartPosition(0)
{
}

ZipSubRStream::~ZipSubRStream()
{
   detachStream();
}

// attachStream clears the size, so setUncompressedSize must follow it; with size 0, every read
// meets the end. mCheck is left untouched, which lets it outlive a restart.
bool ZipSubRStream::attachStream(Stream* stream)
{
   detachStream();
   if (!stream) return false;

   mStream = stream;
   mStartPosition = stream->getPosition();
   mUncompressedSize = 0;
   mPosition = 0;
   mEndOfMember = false;

   mZStream = new z_stream;
   memset(mZStream, 0, sizeof(z_stream));
   mInputBuffer = new U8[InputBufferSize];
   // The input is filled before inflateInit2, while the inner stream is still at the member's
   // start.
   fillInputBuffer();
   if (inflateInit2(mZStream, kRawWindowBits) != Z_OK)
   {
      delete mZStream;
      mZStream = nullptr;
      delete[] mInputBuffer;
      mInputBuffer = nullptr;
      mStream = nullptr;
      setStatus(StatusClosed);
      return false;
   }
   setStatus(StatusOk);
   return true;
}

void ZipSubRStream::detachStream()
{
   if (mZStream)
   {
      inflateEnd(mZStream);
      delete mZStream;
      mZStream = nullptr;
   }
   delete[] mInputBuffer;
   mInputBuffer = nullptr;
   mStream = nullptr;
   mUncompressedSize = 0;
   mPosition = 0;
   mEndOfMember = false;
   mStartPosition = 0;
   setStatus(StatusClosed);
}

// avail_in is zeroed first, so a failed or empty read gives inflate no input, which _read treats
// as a stall. For example, an inner stream of 10000 bytes at position 8000 gets 2000 bytes.
void ZipSubRStream::fillInputBuffer()
{
   mZStream->next_in = mInputBuffer;
   mZStream->avail_in = 0;

   const U32 innerPosition = mStream->getPosition();
   const U32 innerSize = mStream->getStreamSize();
   if (innerPosition >= innerSize) return;
   const U32 count = getMin(InputBufferSize, innerSize - innerPosition);
   if (!mStream->read(count, mInputBuffer)) return;
   // Trust what the position says arrived, not the request.
   const U32 arrived = mStream->getPosition() - innerPosition;
   mZStream->avail_in = getMin(arrived, count);
}

// True when any requested bit is CanRead or CanPosition.
bool ZipSubRStream::hasCapability(U32 bits) const
{
   return (bits & (CanRead | CanPosition)) != 0;
}

bool ZipSubRStream::_read(U32 size, void* buffer)
{
   if (size == 0) return true;
   if (mCheck.hasFailed())
   {
      setStatus(StatusIoError);
      return false;
   }
   // After StatusEndOfStream is set, the status is no longer Ok, so the read after the empty one
   // fails.
   if (getStatus() != StatusOk || !mZStream) return false;

   // For example, size 100, position 90 and a request of 20 give wanted 10. Those 10 bytes end the
   // member and set mEndOfMember, so the next read returns true empty with StatusEndOfStream.
   const U32 remaining = mPosition < mUncompressedSize ? mUncompressedSize - mPosition : 0;
   const U32 wanted = getMin(size, remaining);
   if (mEndOfMember || wanted == 0)
   {
      mEndOfMember = true;
      setStatus(StatusEndOfStream);
      return true;
   }

   mZStream->next_out = static_cast<Bytef*>(buffer);
   mZStream->avail_out = wanted;
   bool failed = false;
   bool dataEnded = false;
   while (mZStream->avail_out > 0)
   {
      if (mZStream->avail_in == 0) fillInputBuffer();

      const uInt inBefore = mZStream->avail_in;
      const uInt outBefore = mZStream->avail_out;
      // Z_SYNC_FLUSH makes inflate hand over all output it can produce now.
      const int result = inflate(mZStream, Z_SYNC_FLUSH);
      if (result == Z_STREAM_END)
      {
         dataEnded = true;
         break;
      }
      // Damaged data, or a step that neither consumed nor produced anything
      // (input exhausted before the end of the member): give up rather than
      // spin.
      if ((result != Z_OK && result != Z_BUF_ERROR) ||
          (mZStream->avail_in == inBefore && mZStream->avail_out == outBefore))
      {
         failed = true;
         break;
      }
   }

   // Bytes produced before a failure still advance the position.
   const U32 delivered = wanted - mZStream->avail_out;
   mZStream->next_out = nullptr;
   mZStream->avail_out = 0;
   const U32 start = mPosition;
   mPosition += delivered;
   if (failed)
   {
      mCheck.fail("ZipSubRStream::read");
      setStatus(StatusIoError);
      return false;
   }
   mCheck.take(start, delivered, buffer);
   // The member ends at its stated size or where its compressed data ends.
   if ((dataEnded || mPosition == mUncompressedSize) && !mCheck.finish("ZipSubRStream::read", mPosition))
   {
      setStatus(StatusIoError);
      return false;
   }
   // A short delivery marks the end, so the next call reports StatusEndOfStream instead of
   // inflating again.
   if (delivered < size) mEndOfMember = true;
   setStatus(StatusOk);
   return true;
}

bool ZipSubRStream::_write(U32, const void*)
{
   setStatus(StatusNotAllowed);
   return false;
}

// Skipping inflates and discards in 2048-byte steps. A step that delivers less than asked means
// the member ended early, and the skip fails.
bool ZipSubRStream::skip(U32 count)
{
   U8 piece[kSkipPieceSize];
   while (count > 0)
   {
      const U32 step = getMin(count, kSkipPieceSize);
      const U32 before = mPosition;
      if (!read(step, piece) || mPosition - before != step) return false;
      count -= step;
   }
   return true;
}

bool ZipSubRStream::setPosition(U32 position)
{
   if (!mStream) return false;
   if (position > mUncompressedSize) return false;

   // Inflate cannot run backwards. detachStream clears the size and start, so both are saved, the
   // inner stream is rewound, and the member is inflated forward again. For example, going from
   // 5000 to 3000 restarts and discards 3000 bytes.
   if (position == 0 || position < mPosition)
   {
      Stream* inner = mStream;
      const U32 size = mUncompressedSize;
      const U32 start = mStartPosition;
      detachStream();
      if (!inner->setPosition(start) || !attachStream(inner)) return false;
      mUncompressedSize = size;
      return skip(position);
   }
   return skip(position - mPosition);
}

// ---- ZipSubWStream ----

ZipSubWStream::ZipSubWStream()
    : mStream(nullptr), mZStream(nullptr), mBytesIn(0), mOutputBuffer(nullptr), mFailed(false)
{
}

ZipSubWStream::~ZipSubWStream()
{
   detachStream();
}

bool ZipSubWStream::attachStream(Stream* stream)
{
   detachStream();
   if (!stream) return false;

   mZStream = new z_stream;
   memset(mZStream, 0, sizeof(z_stream));
   mOutputBuffer = new U8[OutputBufferSize];
   mZStream->next_out = mOutputBuffer;
   mZStream->avail_out = OutputBufferSize;
   if (deflateInit2(mZStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kDeflateMemLevel,
                    Z_DEFAULT_STRATEGY) != Z_OK)
   {
      delete mZStream;
      mZStream = nullptr;
      delete[] mOutputBuffer;
      mOutputBuffer = nullptr;
      setStatus(StatusClosed);
      return false;
   }
   // mStream is set only once deflateInit2 succeeds, so a failed attach leaves no inner stream.
   mStream = stream;
   mBytesIn = 0;
   mFailed = false;
   setStatus(StatusOk);
   return true;
}

// The buffer is reset before writing, so deflate can go on filling it. A failed write latches
// mFailed for every later write and for detach.
bool ZipSubWStream::flushOutput()
{
   const U32 count = OutputBufferSize - mZStream->avail_out;
   mZStream->next_out = mOutputBuffer;
   mZStream->avail_out = OutputBufferSize;
   if (count && !mStream->write(count, mOutputBuffer))
   {
      mFailed = true;
      return false;
   }
   return true;
}

void ZipSubWStream::detachStream()
{
   if (mZStream)
   {
      if (!mFailed)
      {
         // Each Z_OK or Z_BUF_ERROR from Z_FINISH means more output waits behind a full buffer, so
         // it is flushed and deflate is called again. Z_STREAM_END leaves the last partial buffer
         // for the flush below.
         for (;;)
         {
            const int result = deflate(mZStream, Z_FINISH);
            if (result == Z_STREAM_END) break;
            if ((result != Z_OK && result != Z_BUF_ERROR) || !flushOutput())
            {
               mFailed = true;
               break;
            }
         }
         if (!mFailed) flushOutput();
      }
      // After an earlier failure the compressed data is left unfinished and only the state is
      // released.
      deflateEnd(mZStream);
      delete mZStream;
      mZStream = nullptr;
   }
   delete[] mOutputBuffer;
   mOutputBuffer = nullptr;
   mStream = nullptr;
   setStatus(StatusClosed);
}

bool ZipSubWStream::hasCapability(U32 bits) const
{
   return (bits & CanWrite) != 0;
}

// Always false: the output cannot be repositioned.
bool ZipSubWStream::setPosition(U32)
{
   return false;
}

bool ZipSubWStream::_read(U32, void*)
{
   setStatus(StatusNotAllowed);
   return false;
}

bool ZipSubWStream::_write(U32 size, const void* buffer)
{
   if (size == 0) return true;
   if (!mZStream || getStatus() == StatusClosed) return false;
   if (mFailed)
   {
      setStatus(StatusIoError);
      return false;
   }

   mZStream->next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
   mZStream->avail_in = size;
   // Input is fed until deflate takes it all, and the output buffer is emptied whenever it fills.
   // Any deflate result other than Z_OK latches failure.
   while (mZStream->avail_in > 0)
   {
      if (deflate(mZStream, Z_NO_FLUSH) != Z_OK)
      {
         mFailed = true;
         break;
      }
      if (mZStream->avail_out == 0 && !flushOutput()) break;
   }
   mZStream->next_in = nullptr;
   mZStream->avail_in = 0;
   if (mFailed)
   {
      setStatus(StatusIoError);
      return false;
   }
   // The position counts uncompressed bytes accepted, not compressed bytes written.
   mBytesIn += size;
   setStatus(StatusOk);
   return true;
}
