#ifndef CORE_MEMSTREAM_H
#define CORE_MEMSTREAM_H

// A stream over a caller-owned memory block of fixed size. The block is never
// freed or grown by the stream. Positioning is always allowed.

#include "core/stream.h"

class MemStream : public Stream
{
   U32 mBufferSize;
   void* mBuffer;
   U32 mCapabilities;
   U32 mPosition; // always <= mBufferSize

protected:
   // A read past the end copies what remains and returns false
   // (StatusEndOfStream). A write copies what fits, returns true only when all
   // of it fitted, and leaves StatusEndOfStream when the position reaches the
   // end.
   bool _read(U32 size, void* buffer) override;
   bool _write(U32 size, const void* buffer) override;

public:
   MemStream(U32 bufferSize, void* buffer, bool allowRead = true, bool allowWrite = true);
   ~MemStream() override;

   bool hasCapability(U32 bits) const override;
   U32 getPosition() const override { return mPosition; }
   // A position beyond the size is refused (StatusUnknownError) and the
   // position stays where it was.
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return mBufferSize; }

   void* getBuffer() const { return mBuffer; }
};

#endif
