#ifndef CORE_BITSTREAM_H
#define CORE_BITSTREAM_H

// Bit-granular packing into a caller's buffer: integers of any width, flags,
// quantised floats, unit vectors, compressed points, transforms, class ids and
// Huffman-coded strings. Every encoding is a wire format shared by both ends
// of a connection and by stored chunk files.
//
// Bit b of the stream is bit (b & 7) of byte (b >> 3); an n-bit value goes
// least significant bit first. An operation that would pass the read or write
// limit sets the error flag and transfers nothing; later operations are still
// tried one by one. The byte reads and writes inherited from Stream return
// true even then: readers test isValid() after unpacking.

#include "core/stream.h"
#include "math/mPoint.h"

class MatrixF;

struct NetAddress;

class BitStream : public Stream
{
protected:
   U8* mDataPtr;
   S32 mBitNum;
   S32 mBufSize;
   U8 mError;
   S32 mMaxReadBitNum;
   S32 mMaxWriteBitNum;
   char* mStringBuffer; // 256 characters for prefix sharing, or null
   U8 mCompressPointValid;
   Point3F mCompressPoint;

   bool _read(U32 size, void* buffer) override;
   bool _write(U32 size, const void* buffer) override;

   BitStream();

public:
   // maxWriteSize < 0 lets writes use the whole buffer.
   BitStream(void* buffer, S32 size, S32 maxWriteSize = -1);

   // Position 0, limits from the sizes, error flag and compression point cleared.
   void setBuffer(void* buffer, S32 size, S32 maxWriteSize = -1);
   U8* getBuffer() { return mDataPtr; }
   const U8* getBuffer() const { return mDataPtr; }
   // Byte at the current position.
   U8* getBytePtr() { return mDataPtr + getPosition(); }

   bool isValid() const { return mError == 0; }
   // Bits, not bytes.
   S32 getCurPos() const { return mBitNum; }
   void setCurPos(U32 bit);
   // Whole bytes left to read.
   U32 getReadByteSize() const { return U32(mMaxReadBitNum >> 3) - getPosition(); }
   S32 getMaxWriteBitNum() const { return mMaxWriteBitNum; }

   // Whole bytes touched: (bit position + 7) / 8.
   U32 getPosition() const override { return U32((mBitNum + 7) >> 3); }
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return U32(mBufSize); }
   bool hasCapability(U32) const override { return true; }

   virtual void writeBits(S32 bitCount, const void* bitPtr);
   virtual void readBits(S32 bitCount, void* bitPtr);
   // Returns the flag written (false when the write limit was reached).
   virtual bool writeFlag(bool value);
   virtual bool readFlag();

   void writeInt(S32 value, S32 bitCount);
   S32 readInt(S32 bitCount);
   // A sign flag, then the magnitude in bitCount - 1 bits.
   void writeSignedInt(S32 value, S32 bitCount);
   S32 readSignedInt(S32 bitCount);

   // f in 0..1 as trunc(f x (2^n - 1)).
   void writeUnitFloat(F32 f, S32 bitCount);
   F32 readUnitFloat(S32 bitCount);
   // f in -1..1 as trunc((f + 1) / 2 x (2^n - 1)).
   void writeSignedUnitFloat(F32 f, S32 bitCount);
   F32 readSignedUnitFloat(S32 bitCount);

   // Two angles: the heading in bitCount + 1 bits, the elevation in bitCount.
   void writeNormalVector(const Point3F& vec, S32 bitCount);
   void readNormalVector(Point3F* vec, S32 bitCount);

   // Points near the compression point are sent relative to it in 16, 18 or
   // 20 bits per component; others as three F32.
   void setCompressionPoint(const Point3F& p);
   void clearCompressionPoint();
   void writeCompressedPoint(const Point3F& p, F32 scale = 0.01f);
   void readCompressedPoint(Point3F* p, F32 scale = 0.01f);

   // Position as three F32, then the rotation's quaternion x, y, z and the sign of w.
   void writeTransform(const MatrixF& matrix);
   void readTransform(MatrixF* matrix);

   // The id in the class registry's bit width for the group and type.
   void writeClassId(U32 classId, U32 classType, U32 classGroup);
   // -1 when the id is not below the number of registered classes.
   S32 readClassId(U32 classType, U32 classGroup);

   // Huffman-coded strings (maxLength at most 255), with prefix sharing
   // against the string buffer when one is set.
   void readString(char buffer[256]) override;
   void writeString(const char* text, S32 maxLength = 255) override;
   void setStringBuffer(char buffer[256]) { mStringBuffer = buffer; }

   // The global packet stream over the global 1,500-byte packet buffer;
   // size 0 means 1,500 (larger sizes are held to the buffer).
   static BitStream* getPacketStream(U32 writeSize = 0);
   // Sends the packet stream's first getPosition() bytes as one datagram;
   // the network layer's error code, 0 on success.
   static S32 sendPacketStream(const NetAddress* address);

private:
   void readHuffBuffer(char* out, U32 maxLength);
   void writeHuffBuffer(const char* text, U32 maxLength);
};

// Owns a heap buffer of 3,000 bytes that validate() grows so that at least
// the minimum free space (1,500 bytes) stays writable.
class ResizeBitStream : public BitStream
{
protected:
   U32 mMinSpace;

   // Reallocates to newSize bytes (new bytes zeroed); both limits follow.
   void resizeBuffer(U32 newSize);

public:
   ResizeBitStream(U32 minSpace = 1500, U32 initialSize = 0);
   ~ResizeBitStream() override;
   void validate();
};

// Grows on every write so it never runs out of room.
class InfiniteBitStream : public ResizeBitStream
{
   void validate(U32 upcomingBytes);

public:
   InfiniteBitStream() {}
   ~InfiniteBitStream() override {}
   void reset() { mBitNum = 0; }
   // Fresh buffer of byte position + 2 x minimum free space bytes.
   void compact();
   void writeBits(S32 bitCount, const void* bitPtr) override;
   bool writeFlag(bool value) override;
};

#endif
