/*
 * Implements FileStream's buffering over File. Reads and writes that stay inside one 8 KB block go
 * through mBuffer, while transfers that cross a block drop the buffer and go straight to mFile. A
 * dirty buffer is written back by flush, which first seeks the file to the buffer's head. The
 * buffer is flushed before any seek outside it, any direct transfer and close. After each file
 * call the status is copied from the file, and mEndOfFile records that the file reported its end,
 * so later reads stop without calling the file.
 */
#include "core/fileStream.h"

#include <cstring>

namespace
{
// Last file position of the block that holds position; for 10000 it is 10000 | 8191 = 16383, the
// block being 8192..16383.
U32 blockEnd(U32 position)
{
   return position | FileStream::BlockMask;
}

// Whether count bytes from position run past the end of position's block.
bool crossesBlock(U32 position, U32 count)
{
   // The sum is taken in 64 bits so a count near the U32 limit cannot wrap. For position 8190,
   // count 3 gives 8192 > 8191 and crosses; count 2 gives 8191 and does not.
   return U64(position) + count - 1 > U64(blockEnd(position));
}
} // namespace

FileStream::FileStream()
    : mCapabilities(0), mBufferValid(false), mBufferHead(0), mBufferPosition(0), mBufferTail(0),
      mDirty(false), mEndOfFile(false)
{
   setStatus(StatusClosed);
}

FileStream::~FileStream()
{
   close();
}

void FileStream::clearBuffer()
{
   mBufferValid = false;
   mBufferHead = 0;
   mBufferPosition = 0;
   mBufferTail = 0;
   mDirty = false;
}

void FileStream::copyFileStatus()
{
   setStatus(Status(mFile.getStatus()));
}

bool FileStream::open(const char* path, AccessMode mode)
{
   // Reopening closes first, which writes any dirty buffer out to the previous file.
   if (getStatus() != StatusClosed) close();

   clearBuffer();
   mEndOfFile = false;

   if (!path || mode < AccessRead || mode > AccessAppend)
   {
      setStatus(StatusIoError);
      return false;
   }
   if (mFile.open(path, File::AccessMode(mode)) != File::StatusOk)
   {
      copyFileStatus();
      return false;
   }
   copyFileStatus();

   switch (mode)
   {
   case AccessRead:
      mCapabilities = CanRead | CanPosition;
      break;
   case AccessWrite:
      mCapabilities = CanWrite | CanPosition;
      break;
   case AccessReadWrite:
      mCapabilities = CanRead | CanWrite | CanPosition;
      break;
   case AccessAppend:
      mCapabilities = CanWrite | CanPosition;
      break;
   }

   // Append starts at the file's end through setPosition; CanPosition is still granted, so the
   // position can be moved back afterwards.
   if (mode == AccessAppend) setPosition(mFile.getSize());
   return true;
}

bool FileStream::openTemporary(const char* targetPath, char* tempPath, U32 tempPathSize)
{
   if (getStatus() != StatusClosed) close();
   clearBuffer();
   mEndOfFile = false;
   if (mFile.openTemporary(targetPath, tempPath, tempPathSize) != File::StatusOk)
   {
      copyFileStatus();
      return false;
   }
   copyFileStatus();
   mCapabilities = CanWrite | CanPosition;
   return true;
}

bool FileStream::flushToDisk()
{
   // The stream's own buffer goes to the file first; an end-of-stream result from the file's flush
   // counts as success.
   if (getStatus() == StatusClosed) return false;
   if (!flush()) return false;
   const File::Status status = mFile.flushToDisk();
   if (status != File::StatusOk && status != File::StatusEndOfStream)
   {
      copyFileStatus();
      return false;
   }
   return true;
}

void FileStream::close()
{
   if (getStatus() == StatusClosed) return;
   if (mDirty) flush();
   mFile.close();
   mCapabilities = 0;
   setStatus(StatusClosed);
   clearBuffer();
   mEndOfFile = false;
}

bool FileStream::flush()
{
   if (!mDirty) return true;

   // The file may stand elsewhere, for example at tail + 1 when a read filled the buffer, or at
   // head when a write started it, so it seeks only when needed.
   if (mFile.getPosition() != mBufferHead)
   {
      const File::Status seek = mFile.setPosition(mBufferHead);
      if (seek != File::StatusOk && seek != File::StatusEndOfStream)
      {
         copyFileStatus();
         return false;
      }
   }
   // Writes head..tail inclusive, starting at head's slot; head 10000 and tail 10099 write 100
   // bytes from index 1808.
   mFile.write(mBufferTail - mBufferHead + 1, mBuffer + (mBufferHead & BlockMask));
   copyFileStatus();
   if (getStatus() == StatusEndOfStream)
      mEndOfFile = true;
   else if (getStatus() != StatusOk)
      return false;
   mDirty = false;
   return true;
}

bool FileStream::hasCapability(U32 bits) const
{
   return (mCapabilities & bits) != 0;
}

U32 FileStream::getPosition() const
{
   return mBufferValid ? mBufferPosition : mFile.getPosition();
}

bool FileStream::setPosition(U32 position)
{
   if (getStatus() == StatusClosed) return false;
   // Positions from head to tail are served without the file; tail + 1 is not included, so seeking
   // just past the data goes through the file.
   if (mBufferValid && position >= mBufferHead && position <= mBufferTail)
   {
      mBufferPosition = position;
      // Reads are sticky on a non-OK status; moving back inside the data
      // lifts an end-of-stream status.
      if (getStatus() == StatusEndOfStream) setStatus(StatusOk);
      return true;
   }

   if (mDirty) flush();
   clearBuffer();
   mFile.setPosition(position);
   copyFileStatus();
   // Cleared as well as set: a stale flag would end reads in mid-file.
   mEndOfFile = getStatus() == StatusEndOfStream;
   return getStatus() == StatusOk || getStatus() == StatusEndOfStream;
}

U32 FileStream::getStreamSize()
{
   U32 size = mFile.getSize();
   // Bytes written into the buffer past the file's end count toward the size before they are
   // flushed.
   if (mDirty && mBufferTail + 1 > size) size = mBufferTail + 1;
   return size;
}

bool FileStream::_read(U32 size, void* buffer)
{
   if (!(mCapabilities & CanRead))
   {
      setStatus(StatusNotAllowed);
      return false;
   }
   // After an end-of-stream or error status, reads fail until a seek resets it.
   if (getStatus() != StatusOk) return false;
   if (size == 0) return true;

   U8* out = static_cast<U8*>(buffer);
   U32 remaining = size;

   if (mBufferValid)
   {
      const U32 available = mBufferPosition <= mBufferTail ? mBufferTail - mBufferPosition + 1 : 0;
      const U32 count = remaining < available ? remaining : available;
      memcpy(out, mBuffer + (mBufferPosition & BlockMask), count);
      out += count;
      remaining -= count;
      mBufferPosition += count;
      if (remaining && mBufferPosition > mBufferTail)
      {
         // The file stands at tail + 1 once a dirty buffer is written out.
         if (mDirty && !flush()) return false;
         clearBuffer();
      }
   }

   // A read that runs into the end of the file succeeds with what exists and
   // leaves StatusEndOfStream, so the next read fails.
   if (remaining == 0) return true;
   // The file already reported its end, so no file call is made; the read succeeds with the bytes
   // copied so far.
   if (mEndOfFile)
   {
      setStatus(StatusEndOfStream);
      return true;
   }

   if (mDirty && !flush()) return false;
   const U32 filePosition = mFile.getPosition();

   if (crossesBlock(filePosition, remaining))
   {
      clearBuffer();
      U32 got = 0;
      const File::Status status = mFile.read(remaining, out, &got);
      if (status != File::StatusOk && status != File::StatusEndOfStream)
      {
         copyFileStatus();
         return false;
      }
      if (got < remaining)
      {
         mEndOfFile = true;
         setStatus(StatusEndOfStream);
      }
      else
         setStatus(StatusOk);
      return true;
   }

   // Fill from the position to the end of its block.
   const U32 fillCount = blockEnd(filePosition) - filePosition + 1;
   U32 got = 0;
   // The fill lands at filePosition's block offset: position 10000 reads up to 6384 bytes into
   // index 1808 onward.
   const File::Status status = mFile.read(fillCount, mBuffer + (filePosition & BlockMask), &got);
   if (status != File::StatusOk && status != File::StatusEndOfStream)
   {
      copyFileStatus();
      clearBuffer();
      return false;
   }
   if (status == File::StatusEndOfStream) mEndOfFile = true;
   if (got == 0)
   {
      clearBuffer();
      setStatus(StatusEndOfStream);
      return true;
   }

   mBufferValid = true;
   mBufferHead = filePosition;
   mBufferPosition = filePosition;
   mBufferTail = filePosition + got - 1;
   mDirty = false;

   const U32 count = remaining < got ? remaining : got;
   memcpy(out, mBuffer + (filePosition & BlockMask), count);
   mBufferPosition += count;
   remaining -= count;
   // The request fits inside the block, so a shortfall here means the file had fewer bytes, and
   // the status becomes end of stream.
   setStatus(remaining ? StatusEndOfStream : StatusOk);
   return true;
}

bool FileStream::_write(U32 size, const void* buffer)
{
   if (!(mCapabilities & CanWrite))
   {
      setStatus(StatusNotAllowed);
      return false;
   }
   // Writing is still allowed after a read has reached the end of the stream.
   if (getStatus() != StatusOk && getStatus() != StatusEndOfStream) return false;
   if (size == 0) return true;

   const U8* in = static_cast<const U8*>(buffer);
   U32 remaining = size;

   if (mBufferValid)
   {
      const U32 room = blockEnd(mBufferHead) - mBufferPosition + 1;
      const U32 count = remaining < room ? remaining : room;
      if (count)
      {
         memcpy(mBuffer + (mBufferPosition & BlockMask), in, count);
         in += count;
         remaining -= count;
         mBufferPosition += count;
         // Writing past the tail extends the valid data; writing inside it only overwrites.
         if (mBufferPosition - 1 > mBufferTail) mBufferTail = mBufferPosition - 1;
         mDirty = true;
      }
   }

   if (remaining == 0) return true;

   // The remaining bytes start at the next block, and the file stands there once the buffer has
   // been written out.
   if (mDirty && !flush()) return false;
   const U32 filePosition = mFile.getPosition();

   if (crossesBlock(filePosition, remaining))
   {
      clearBuffer();
      const File::Status status = mFile.write(remaining, in);
      copyFileStatus();
      return status == File::StatusOk || status == File::StatusEndOfStream;
   }

   // A write that fits in one block starts a new dirty buffer; the file is untouched until flush.
   memcpy(mBuffer + (filePosition & BlockMask), in, remaining);
   mBufferValid = true;
   mBufferHead = filePosition;
   mBufferPosition = filePosition + remaining;
   mBufferTail = mBufferPosition - 1;
   mDirty = true;
   return true;
}
