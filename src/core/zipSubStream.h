#ifndef CORE_ZIPSUBSTREAM_H
#define CORE_ZIPSUBSTREAM_H

// Raw-deflate (zip method 8) streams over another stream, which they never
// own: ZipSubRStream inflates a member read straight out of its volume,
// ZipSubWStream deflates what is written into the inner stream.

#include "core/filterStream.h"

struct z_stream_s;

class ZipSubRStream : public FilterStream
{
public:
   static const U32 InputBufferSize = 4096;

   ZipSubRStream();
   ~ZipSubRStream() override;

   // The stream must be positioned at the member's compressed data.
   bool attachStream(Stream* stream) override;
   void detachStream() override;
   Stream* getStream() override { return mStream; }

   // The member's uncompressed size; reads never deliver past it.
   void setUncompressedSize(U32 size) { mUncompressedSize = size; }

   bool hasCapability(U32 bits) const override;
   // Uncompressed bytes delivered so far.
   U32 getPosition() const override { return mPosition; }
   // 0 restarts the member; going backwards restarts and skips forward.
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return mUncompressedSize; }

protected:
   // A read that runs into the end of the member succeeds with fewer bytes;
   // the next read delivers nothing and reports StatusEndOfStream; the one
   // after fails. Damaged or truncated data fails with StatusIoError.
   bool _read(U32 size, void* buffer) override;
   bool _write(U32 size, const void* buffer) override;

private:
   void fillInputBuffer();
   bool skip(U32 count);

   Stream* mStream;
   U32 mUncompressedSize;
   U32 mPosition;
   bool mEndOfMember;
   z_stream_s* mZStream;
   U8* mInputBuffer;
   U32 mStartPosition; // of the compressed data in the inner stream
};

class ZipSubWStream : public FilterStream
{
public:
   // Compressed output is handed to the inner stream in blocks of this size.
   static const U32 OutputBufferSize = 0x200000;

   ZipSubWStream();
   ~ZipSubWStream() override;

   bool attachStream(Stream* stream) override;
   // Finishes the compressed data and writes the rest of it.
   void detachStream() override;
   Stream* getStream() override { return mStream; }

   bool hasCapability(U32 bits) const override;
   U32 getPosition() const override { return mBytesIn; }
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return 0; }

   // Whether everything written so far (and the finish) reached the inner stream.
   bool hasFailed() const { return mFailed; }

protected:
   bool _read(U32 size, void* buffer) override;
   bool _write(U32 size, const void* buffer) override;

private:
   bool flushOutput();

   Stream* mStream;
   z_stream_s* mZStream;
   U32 mBytesIn;
   U8* mOutputBuffer;
   bool mFailed;
};

#endif
