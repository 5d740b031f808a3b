#ifndef CORE_ZIPSUBSTREAM_H
#define CORE_ZIPSUBSTREAM_H

// Raw-deflate (zip method 8) streams over another stream, which they never
// own: ZipSubRStream inflates a member read straight out of its volume,
// ZipSubWStream deflates what is written into the inner stream.

#include "core/filterStream.h"

struct z_stream_s;

// Compares a zip member's bytes, as they are read front to back, with the
// CRC-32 its zip records give (the common CRC-32, not the engine's stored
// form). Only a member read to its end can be judged; a read that skips
// ahead leaves it unjudged. A mismatch is remembered, so the member keeps
// failing after a rewind.
class ZipMemberCheck
{
public:
   ZipMemberCheck();
   ~ZipMemberCheck();
   ZipMemberCheck(const ZipMemberCheck&) = delete;
   ZipMemberCheck& operator=(const ZipMemberCheck&) = delete;

   // name is the member's path, for the message.
   void expect(U32 crc, const char* name);
   bool isExpecting() const { return mName != nullptr; }
   bool hasFailed() const { return mFailed; }

   // The bytes delivered at [position, position + count) of the member.
   void take(U32 position, U32 count, const void* bytes);
   // At the member's end (size bytes): false, with one console error, when
   // the bytes read do not match.
   bool finish(const char* operation, U32 size);
   // The member's data could not be decoded.
   void fail(const char* operation);

private:
   char* mName;
   U32 mExpected;
   U32 mRunning; // engine CRC form (no final inversion) of the bytes hashed
   U32 mHashed;  // bytes from the member's start hashed so far
   bool mBroken; // a gap in the hashed bytes: no judgement possible
   bool mFailed;
};

// A stored (method 0) member: a window of its volume whose bytes are checked
// against the member's CRC-32 once read to the end.
class ZipStoredRStream : public ResizeFilterStream
{
public:
   ZipMemberCheck& getCheck() { return mCheck; }

protected:
   // A member whose bytes do not match fails with StatusIoError.
   bool _read(U32 size, void* buffer) override;

private:
   ZipMemberCheck mCheck;
};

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
   // Set to check the member's bytes; survives a rewind.
   ZipMemberCheck& getCheck() { return mCheck; }

   bool hasCapability(U32 bits) const override;
   // Uncompressed bytes delivered so far.
   U32 getPosition() const override { return mPosition; }
   // 0 restarts the member; going backwards restarts and skips forward.
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return mUncompressedSize; }

protected:
   // A read that runs into the end of the member succeeds with fewer bytes;
   // the next read delivers nothing and reports StatusEndOfStream; the one
   // after fails. Damaged or truncated data, and a member whose bytes do not
   // match its CRC-32, fail with StatusIoError.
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
   ZipMemberCheck mCheck;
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
