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

#include <cmath>
#include <cstring>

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
   // Free space a growing stream keeps before each write (0: it never grows
   // by itself).
   U32 mGrowMinSpace;
   // Writes of up to 32 bits take the word path (packWord) while the two
   // 8-byte words it touches end at or below this byte: they are then inside
   // the write limit, and a growing stream would not grow for the write.
   // 0 turns the word path off.
   S32 mWordWriteEnd;
   // The last bit position where the word path may start: 16 bytes below
   // mWordWriteEnd, so one compare covers both words it may touch.
   S32 mPackLimitBit;
   // The 64 stream bits below mTailBit, the last at bit 63, as the buffer
   // holds them; when mTailBit is inside a byte, the rest of that byte is 0.
   // Lets a write store the 8 bytes ending at its last byte without loading
   // them first. Valid only while mTailBit == mBitNum; anything that writes
   // the buffer another way, moves the position or hands out a writable
   // pointer sets mTailBit to -1. So a caller that changes written bytes
   // directly must take the pointer from getBuffer() after its last write.
   U64 mTail;
   S32 mTailBit;

   void dropTail() { mTailBit = -1; }

   // After any change of the buffer, its size, the limits or mGrowMinSpace.
   void updateWordWriteEnd();

   // sLowBits[n]: the n low bits set, for n from 0 to 64.
   static const U64 sLowBits[65];
   // Index of the first of the two words a write at the position touches;
   // words are 8-byte steps from the buffer's start, so consecutive writes
   // load exactly the words the previous one stored.
   S32 wordIndex() const { return (mBitNum >> 3) & ~7; }
   bool canPackWord(S32 bitCount) const
   {
      return bitCount > 0 && bitCount <= 32 && mBitNum <= mPackLimitBit;
   }
   // The low bitCount bits of value at the position, with the same result as
   // writeBits: bits below the position in its byte stay, the rest of the
   // last byte written becomes 0, later bytes keep their values. Inline, as
   // every field of every packet comes through here; only when canPackWord.
   void packWord(U32 value, S32 bitCount)
   {
      const S32 pos = mBitNum;
      U64 tail;
      if (mTailBit == pos)
         tail = mTail;
      else if (pos >= 64)
         tail = loadTail(pos);
      else
      {
         packWordInPlace(value, bitCount);
         return;
      }
      // Shifting to the top drops the value's bits above bitCount.
      tail = (tail >> bitCount) | (U64(value) << (64 - bitCount));
      const S32 end = pos + bitCount;
      // The 8 bytes ending with the last byte written: the bits above end
      // come out 0, the bytes before the write get back what they hold.
      const U64 window = tail >> (U32(-end) & 7);
      std::memcpy(mDataPtr + ((end + 7) >> 3) - 8, &window, 8);
      // Members after the buffer store, so inlined writes in a row keep them
      // in registers instead of reloading what the store might have changed.
      mTail = tail;
      mTailBit = end;
      mBitNum = end;
   }
   // The bits below pos (at least 64) as the buffer holds them.
   U64 loadTail(S32 pos) const
   {
      const S32 byteIndex = pos >> 3;
      const U32 shift = U32(pos & 7);
      U64 lo;
      std::memcpy(&lo, mDataPtr + byteIndex - 8, 8);
      if (!shift) return lo;
      return (lo >> shift) | (U64(mDataPtr[byteIndex] & sLowBits[shift]) << (64 - shift));
   }
   // packWord by loading and storing the words it touches, for the first
   // 8 bytes of the buffer where no 8 bytes end below the write.
   void packWordInPlace(U32 value, S32 bitCount)
   {
      U8* p = mDataPtr + wordIndex();
      const U32 shift = U32(mBitNum & 63);
      const U32 touchedEnd = (shift + U32(bitCount) + 7) & ~7u; // at most 96
      const U64 bits = U64(value) & sLowBits[bitCount];
      U64 lo;
      std::memcpy(&lo, p, 8);
      if (touchedEnd <= 64)
      {
         // Keep the bits below shift and from touchedEnd on.
         lo = (lo & (sLowBits[shift] | ~sLowBits[touchedEnd])) | (bits << shift);
         std::memcpy(p, &lo, 8);
      }
      else
      {
         // shift > 32 here: the value runs into the next word.
         U64 hi;
         std::memcpy(&hi, p + 8, 8);
         lo = (lo & sLowBits[shift]) | (bits << shift);
         hi = (hi & ~sLowBits[touchedEnd - 64]) | (bits >> (64 - shift));
         std::memcpy(p, &lo, 8);
         std::memcpy(p + 8, &hi, 8);
      }
      mBitNum += bitCount;
   }
   // writeInt past the word path.
   void writeIntChecked(S32 value, S32 bitCount);
   bool writeFlagChecked(bool value);
   void writeSignedIntChecked(S32 value, S32 bitCount);

   bool _read(U32 size, void* buffer) override;
   bool _write(U32 size, const void* buffer) override
   {
      // Byte values of up to four bytes (Stream's typed writes) take the word
      // path; any stream, growing ones too, then writes them exactly as
      // writeBits would.
      if (size && size <= 4 && canPackWord(S32(size * 8)))
      {
         U32 value = 0;
         std::memcpy(&value, buffer, size);
         packWord(littleEndian(value), S32(size * 8));
         return true;
      }
      return writeBytesChecked(size, buffer);
   }
   bool writeBytesChecked(U32 size, const void* buffer);
   // A packet's NaN or infinity would reach physics or drawing on the
   // reader's side: it reads as 0 and the stream is no longer valid, so
   // the packet is refused as any malformed one.
   bool acceptFloat(F32* value) override
   {
      if (std::isfinite(*value)) return true;
      *value = 0;
      mError = 1;
      return false;
   }
   bool acceptFloat(F64* value) override
   {
      if (std::isfinite(*value)) return true;
      *value = 0;
      mError = 1;
      return false;
   }
   // The first byte of a U32 in memory as its low byte (word packing only
   // runs where this is the identity).
   static U32 littleEndian(U32 v)
   {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return __builtin_bswap32(v);
#else
      return v;
#endif
   }

   BitStream();

   // 2^n - 1, all bits for 32 and more.
   static U32 unitMax(S32 bitCount) { return bitCount >= 32 ? U32_MAX : U32((1ull << bitCount) - 1); }
   // A scaled unit float as its bits, truncated. Products outside 0..max
   // saturate: in F32, 2^32 - 1 rounds up to 2^32, which a U32 cannot hold.
   static U32 unitBits(F32 scaled, S32 bitCount)
   {
      const U32 max = unitMax(bitCount);
      if (!(scaled > 0.0f))
         return 0;
      return scaled >= F32(max) ? max : U32(scaled);
   }

public:
   // maxWriteSize < 0 lets writes use the whole buffer.
   BitStream(void* buffer, S32 size, S32 maxWriteSize = -1);

   // Position 0, limits from the sizes, error flag and compression point cleared.
   void setBuffer(void* buffer, S32 size, S32 maxWriteSize = -1);
   // The caller may change bytes through the pointer until the next write,
   // which reloads what lies below the position.
   U8* getBuffer()
   {
      dropTail();
      return mDataPtr;
   }
   const U8* getBuffer() const { return mDataPtr; }
   // Byte at the current position.
   U8* getBytePtr()
   {
      dropTail();
      return mDataPtr + getPosition();
   }

   bool isValid() const { return mError == 0; }
   // Bits, not bytes.
   S32 getCurPos() const { return mBitNum; }
   void setCurPos(U32 bit);
   // Whole bytes left to read.
   U32 getReadByteSize() const { return U32(mMaxReadBitNum >> 3) - getPosition(); }
   // Bits left to read; counts read from a packet are checked against it.
   S32 getReadBitsLeft() const { return mMaxReadBitNum > mBitNum ? mMaxReadBitNum - mBitNum : 0; }
   S32 getMaxWriteBitNum() const { return mMaxWriteBitNum; }

   // Whole bytes touched: (bit position + 7) / 8.
   U32 getPosition() const override { return U32((mBitNum + 7) >> 3); }
   bool setPosition(U32 position) override;
   U32 getStreamSize() override { return U32(mBufSize); }
   bool hasCapability(U32) const override { return true; }

   virtual void writeBits(S32 bitCount, const void* bitPtr);
   virtual void readBits(S32 bitCount, void* bitPtr);
   // Returns the flag written (false when the write limit was reached).
   virtual bool writeFlag(bool value)
   {
      // Inside a byte the tail says the rest of it is 0, so storing the
      // window changes only this bit, as a flag must; a byte not yet
      // touched keeps its other bits the slow way.
      if (mTailBit == mBitNum && (mBitNum & 7) && canPackWord(1))
      {
         packWord(value, 1);
         return value;
      }
      return writeFlagChecked(value);
   }
   virtual bool readFlag();

   void writeInt(S32 value, S32 bitCount)
   {
      if (canPackWord(bitCount))
         packWord(U32(value), bitCount);
      else
         writeIntChecked(value, bitCount);
   }
   S32 readInt(S32 bitCount);
   // A sign flag, then the magnitude in bitCount - 1 bits.
   void writeSignedInt(S32 value, S32 bitCount)
   {
      // The flag and the magnitude as one value: the same bits, in one write.
      if (bitCount >= 2 && canPackWord(bitCount))
      {
         const U32 magnitude = value < 0 ? 0u - U32(value) : U32(value);
         packWord((magnitude << 1) | (value < 0 ? 1u : 0u), bitCount);
         return;
      }
      writeSignedIntChecked(value, bitCount);
   }
   S32 readSignedInt(S32 bitCount);

   // f in 0..1 as trunc(f x (2^n - 1)).
   void writeUnitFloat(F32 f, S32 bitCount)
   {
      writeInt(S32(unitBits(f * F32(unitMax(bitCount)), bitCount)), bitCount);
   }
   F32 readUnitFloat(S32 bitCount);
   // f in -1..1 as trunc((f + 1) / 2 x (2^n - 1)).
   void writeSignedUnitFloat(F32 f, S32 bitCount)
   {
      writeInt(S32(unitBits((f + 1.0f) * 0.5f * F32(unitMax(bitCount)), bitCount)), bitCount);
   }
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
   InfiniteBitStream()
   {
      mGrowMinSpace = mMinSpace;
      updateWordWriteEnd();
   }
   ~InfiniteBitStream() override {}
   void reset()
   {
      mBitNum = 0;
      dropTail();
   }
   // Fresh buffer of byte position + 2 x minimum free space bytes.
   void compact();
   void writeBits(S32 bitCount, const void* bitPtr) override;
   bool writeFlag(bool value) override;
};

#endif
