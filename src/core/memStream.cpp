/*
 * Implements a stream over a fixed memory block. Reads and writes are cut to the bytes left
 * between the position and the block's end. The position moves forward by what was copied, and the
 * status tells a short transfer apart from a full one.
 */
#include "core/memStream.h"

#include <cstring>

MemStream::MemStream(U32 bufferSize, void* buffer, bool allowRead, bool allowWrite)
    : mBufferSize(bufferSize), mBuffer(buffer), mCapabilities(0), mPosition(0)
{
   if (allowRead) mCapabilities |= CanRead;
   if (allowWrite) mCapabilities |= CanWrite;
   setStatus(StatusOk);
}

MemStream::~MemStream()
{
   mBuffer = nullptr;
   mBufferSize = 0;
   mPosition = 0;
   setStatus(StatusClosed);
}

bool MemStream::hasCapability(U32 bits) const
{
   // A closed stream reports no capability at all. Otherwise CanPosition is always added to what
   // the constructor granted.
   if (getStatus() == StatusClosed) return false;
   return ((mCapabilities | CanPosition) & bits) != 0;
}

bool MemStream::_read(U32 size, void* buffer)
{
   if (size == 0) return true;
   if (!(mCapabilities & CanRead))
   {
      setStatus(StatusNotAllowed);
      return false;
   }
   // This cannot wrap, since the position never passes the size. With size 10, position 8 and a
   // 5-byte read, 2 bytes are copied, the position becomes 10, and false is returned.
   const U32 available = mBufferSize - mPosition;
   const U32 count = size < available ? size : available;
   if (count) memcpy(buffer, static_cast<const U8*>(mBuffer) + mPosition, count);
   mPosition += count;
   setStatus(count < size ? StatusEndOfStream : StatusOk);
   return count == size;
}

bool MemStream::_write(U32 size, const void* buffer)
{
   if (size == 0) return true;
   if (!(mCapabilities & CanWrite))
   {
      setStatus(StatusNotAllowed);
      return false;
   }
   const U32 available = mBufferSize - mPosition;
   const U32 count = size < available ? size : available;
   if (count) memcpy(static_cast<U8*>(mBuffer) + mPosition, buffer, count);
   mPosition += count;
   setStatus(mPosition == mBufferSize ? StatusEndOfStream : StatusOk);
   return count == size;
}

bool MemStream::setPosition(U32 position)
{
   if (position > mBufferSize)
   {
      setStatus(StatusUnknownError);
      return false;
   }
   mPosition = position;
   setStatus(position == mBufferSize ? StatusEndOfStream : StatusOk);
   return true;
}
