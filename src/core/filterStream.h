#ifndef CORE_FILTERSTREAM_H
#define CORE_FILTERSTREAM_H

// Streams layered over another stream, which they never own.

#include "core/stream.h"

// Forwards reading and positioning to getStream(). Read-only unless a
// subclass overrides _write.
class FilterStream : public Stream
{
protected:
   bool _read(U32 size, void* buffer) override;
   bool _write(U32 size, const void* buffer) override;

public:
   virtual bool attachStream(Stream* stream) = 0;
   virtual void detachStream() = 0;
   virtual Stream* getStream() = 0;

   bool hasCapability(U32 bits) const override;
   U32 getPosition() const override;
   bool setPosition(U32 position) override;
   U32 getStreamSize() override;
};

// A read-only window [start, start + size) of the inner stream. Each read
// seeks the inner stream and puts it back where it was. A read that runs past
// the window succeeds with the bytes inside it and leaves StatusEndOfStream.
class ResizeFilterStream : public FilterStream
{
   Stream* mStream;
   U32 mStartOffset;
   U32 mStreamSize;
   U32 mPosition; // relative to mStartOffset

protected:
   bool _read(U32 size, void* buffer) override;

public:
   ResizeFilterStream();
   ~ResizeFilterStream() override;

   // The window is the whole inner stream, status StatusEndOfStream until
   // setStreamOffset is called.
   bool attachStream(Stream* stream) override;
   void detachStream() override;
   Stream* getStream() override { return mStream; }

   // Fails when start is at or past the inner size (even for size 0) or the
   // window runs past the inner end.
   bool setStreamOffset(U32 startOffset, U32 size);

   bool hasCapability(U32 bits) const override;
   U32 getPosition() const override;
   // p < size moves there; anything else moves to the end and fails.
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return mStreamSize; }
};

#endif
