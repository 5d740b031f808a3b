/*
 * Forwarding and windowed reads over an inner stream. FilterStream passes each call to getStream()
 * and copies the inner status after reads. ResizeFilterStream keeps its own position and size. On
 * every read it seeks the inner stream to start + position and afterwards restores the inner
 * stream's earlier position.
 */
#include "core/filterStream.h"

// ---- FilterStream ----

bool FilterStream::_read(U32 size, void* buffer)
{
   Stream* inner = getStream();
   if (!inner)
   {
      setStatus(StatusClosed);
      return false;
   }
   const bool ok = inner->read(size, buffer);
   // The status follows the inner stream, so callers see its end or error.
   setStatus(inner->getStatus());
   return ok;
}

bool FilterStream::_write(U32, const void*)
{
   // Writes are always refused, and the status is left as it was.
   return false;
}

bool FilterStream::hasCapability(U32 bits) const
{
   // getStream is not const, hence the cast.
   Stream* inner = const_cast<FilterStream*>(this)->getStream();
   return inner && inner->hasCapability(bits);
}

U32 FilterStream::getPosition() const
{
   Stream* inner = const_cast<FilterStream*>(this)->getStream();
   return inner ? inner->getPosition() : 0;
}

bool FilterStream::setPosition(U32 position)
{
   Stream* inner = getStream();
   return inner && inner->setPosition(position);
}

U32 FilterStream::getStreamSize()
{
   Stream* inner = getStream();
   return inner ? inner->getStreamSize() : 0;
}

// ---- ResizeFilterStream ----

ResizeFilterStream::ResizeFilterStream() : mStream(nullptr), mStartOffset(0), mStreamSize(0), mPosition(0) {}

ResizeFilterStream::~ResizeFilterStream()
{
   detachStream();
}

bool ResizeFilterStream::attachStream(Stream* stream)
{
   mStream = stream;
   mStartOffset = 0;
   // The window starts as the whole inner stream, measured at attach time.
   mStreamSize = stream ? stream->getStreamSize() : 0;
   mPosition = 0;
   setStatus(stream ? StatusEndOfStream : StatusClosed);
   return stream != nullptr;
}

void ResizeFilterStream::detachStream()
{
   mStream = nullptr;
   mStartOffset = 0;
   mStreamSize = 0;
   mPosition = 0;
   setStatus(StatusClosed);
}

bool ResizeFilterStream::setStreamOffset(U32 startOffset, U32 size)
{
   if (!mStream) return false;
   const U32 innerSize = mStream->getStreamSize();
   // 64-bit sum so a huge size cannot wrap past the check.
   if (startOffset >= innerSize || U64(startOffset) + size > innerSize) return false;
   mStartOffset = startOffset;
   mStreamSize = size;
   mPosition = 0;
   // An empty window starts at end of stream.
   setStatus(size == 0 ? StatusEndOfStream : StatusOk);
   return true;
}

bool ResizeFilterStream::hasCapability(U32 bits) const
{
   return mStream && mStream->hasCapability(bits);
}

U32 ResizeFilterStream::getPosition() const
{
   return mStream ? mPosition : 0;
}

bool ResizeFilterStream::setPosition(U32 position)
{
   if (!mStream) return false;
   if (position < mStreamSize)
   {
      mPosition = position;
      return true;
   }
   // A position equal to the size, the end itself, also fails here.
   mPosition = mStreamSize;
   return false;
}

bool ResizeFilterStream::_read(U32 size, void* buffer)
{
   if (size == 0) return true;
   if (getStatus() == StatusClosed || !mStream) return false;

   // Saved so that the read leaves the inner stream's own position unchanged, on failure as well
   // as on success.
   const U32 savedPosition = mStream->getPosition();
   if (!mStream->setPosition(mStartOffset + mPosition))
   {
      mStream->setPosition(savedPosition);
      return false;
   }

   // With size 100, position 90 and a request of 20, this reads 10 bytes and leaves end of stream.
   const U32 remaining = mStreamSize - mPosition;
   const U32 count = size < remaining ? size : remaining;
   if (count == 0)
   {
      mStream->setPosition(savedPosition);
      setStatus(StatusEndOfStream);
      // At the window's end a read fails rather than succeeding with nothing.
      return false;
   }

   const bool ok = mStream->read(count, buffer);
   mPosition += count;
   // A read cut short by the window reports the end like a file read does.
   setStatus(count < size ? StatusEndOfStream : mStream->getStatus());
   mStream->setPosition(savedPosition);
   return ok;
}
