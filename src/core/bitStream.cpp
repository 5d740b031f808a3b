/*
 * Packs values into a byte buffer bit by bit, lowest bit first within each byte: integers, flags,
 * scaled floats, normal vectors, points relative to a compression point, transforms, class ids and
 * Huffman-coded strings. One Huffman tree, built once from a fixed frequency table, gives codes
 * for writing and a 12-bit lookup table for reading. On little-endian targets reads and writes use
 * 64-bit word loads and stores when 8 bytes are available, with byte-wise code near the end;
 * updateWordWriteEnd recomputes that limit whenever the buffer changes. Overruns set mError
 * instead of touching bytes past the limit, and ResizeBitStream and InfiniteBitStream grow
 * zero-filled buffers ahead of writes.
 */
#include "core/bitStream.h"

#include <cmath>
#include <cstring>

#include "console/consoleObject.h"
#include "math/mMath.h"
#include "platform/platformMemory.h"
#include "platform/platformNet.h"

namespace
{

// ---- Huffman tables ---------------------------------------------------------

// Character counts of typical game text; leaf weights are these plus 1.
const U32 kCharFrequencies[256] = {
   0,    0,    0,    0,    0,    0,    0,    0,    0,    329,  21,   0,    0,    0,    0,    0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   2809, 68,   0,    27,   0,    58,   3,    62,   4,    7,    0,    0,    15,   65,   554,  3,
   394,  404,  189,  117,  30,   51,   27,   15,   34,   32,   80,   1,    142,  3,    142,  39,
   0,    144,  125,  44,   122,  275,  70,   135,  61,   127,  8,    12,   113,  246,  122,  36,
   185,  1,    149,  309,  335,  12,   11,   14,   54,   151,  0,    0,    2,    0,    0,    211,
   0,    2090, 344,  736,  993,  2872, 701,  605,  646,  1552, 328,  305,  1240, 735,  1533, 1713,
   562,  3,    1775, 1149, 1469, 979,  407,  553,  59,   279,  31,   0,    0,    0,    68,   0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
};

// The code holds the path bits in write order, so writing numBits low bits lowest first emits the
// branch nearest the root first.
struct HuffLeaf
{
   U32 pop;
   U8 numBits;
   U8 symbol;
   U32 code; // first bit on the path from the root is bit 0
};

// A ref of 0 always means the root, since leaves are negative; bit 0 takes index0, bit 1 index1.
struct HuffNode
{
   U32 pop;
   S16 index0; // >= 0: node index; < 0: leaf -index - 1
   S16 index1;
};

struct HuffTables
{
   HuffLeaf leaves[256];
   HuffNode nodes[256]; // node 0 is a copy of the root; 255 inner nodes follow
   U32 maxBits = 0;     // the longest code

   // The walk from the root over the next DecodeBits stream bits: a leaf
   // (ref < 0) and the bits its code takes, or the node reached after all
   // of them.
   enum
   {
      DecodeBits = 12
   };
   struct DecodeEntry
   {
      S16 ref;
      U8 bits;
      U8 symbol; // the leaf's, when ref < 0
   };
   // Indexed by the next 12 stream bits, the first in bit 0. For codes up to 12 bits an entry
   // gives the leaf and its length; longer codes give the node reached after all 12 bits, from
   // which decoding continues bit by bit.
   DecodeEntry decode[1 << DecodeBits];

   HuffTables()
   {
      struct Entry
      {
         S16 ref;
         U32 pop;
      };
      Entry list[256];
      for (U32 i = 0; i < 256; i++)
      {
         // The added 1 gives every one of the 256 byte values a nonzero weight, so each has a leaf
         // and a finite code.
         leaves[i].pop = kCharFrequencies[i] + 1;
         leaves[i].numBits = 0;
         leaves[i].symbol = U8(i);
         leaves[i].code = 0;
         // Leaf i is stored as -i-1, so leaf 0 is -1 and never mistaken for node 0.
         list[i].ref = S16(-S32(i) - 1);
         list[i].pop = leaves[i].pop;
      }

      U32 numNodes = 1; // node 0 reserved for the root
      U32 listSize = 256;
      // Each pass merges the two lightest entries into a new node; 256 entries take 255 merges,
      // filling nodes 1 to 255.
      while (listSize > 1)
      {
         // Strict comparisons: on equal weights the earlier entry wins.
         U32 min1 = U32_MAX, min2 = U32_MAX;
         U32 idx1 = 0, idx2 = 0;
         for (U32 i = 0; i < listSize; i++)
         {
            // idx1 ends as the lightest entry and idx2 as the second. The tree, and so every code,
            // depends on these ties, so writer and reader must build it the same way.
            if (list[i].pop < min1)
            {
               min2 = min1;
               idx2 = idx1;
               min1 = list[i].pop;
               idx1 = i;
            }
            else if (list[i].pop < min2)
            {
               min2 = list[i].pop;
               idx2 = i;
            }
         }
         HuffNode& node = nodes[numNodes];
         node.pop = list[idx1].pop + list[idx2].pop;
         node.index0 = list[idx1].ref;
         node.index1 = list[idx2].ref;

         // The merged node takes the lower slot and the last entry fills the higher, shrinking the
         // list by one.
         const U32 lo = idx1 < idx2 ? idx1 : idx2;
         const U32 hi = idx1 < idx2 ? idx2 : idx1;
         list[lo].ref = S16(numNodes);
         list[lo].pop = node.pop;
         list[hi] = list[listSize - 1];
         listSize--;
         numNodes++;
      }
      // The last node made is the root; copying it to slot 0 lets every walk start at ref 0.
      nodes[0] = nodes[numNodes - 1];
      generateCodes(0, 0, 0);

      for (U32 pattern = 0; pattern < (1u << DecodeBits); pattern++)
      {
         S16 ref = 0;
         U16 bits = 0;
         // bits is incremented after the shift, so the walk uses pattern bit 0 first. Example: if
         // the root's index0 is a leaf, all 2048 patterns with bit 0 clear map to that leaf with
         // bits 1.
         do
            ref = (pattern >> bits++) & 1 ? nodes[ref].index1 : nodes[ref].index0;
         while (ref >= 0 && bits < DecodeBits);
         decode[pattern].ref = ref;
         decode[pattern].bits = U8(bits);
         decode[pattern].symbol = ref < 0 ? leaves[-ref - 1].symbol : 0;
      }
   }

   // Bit depth of the code records the branch taken at that depth, 1 for index1. maxBits keeps the
   // longest code so readers and writers can check their word limits of 32 and 56 bits.
   void generateCodes(S16 ref, U32 code, U32 depth)
   {
      if (ref < 0)
      {
         HuffLeaf& leaf = leaves[-ref - 1];
         leaf.code = code;
         leaf.numBits = U8(depth);
         if (depth > maxBits) maxBits = depth;
         return;
      }
      const HuffNode& node = nodes[ref];
      generateCodes(node.index0, code, depth + 1);
      generateCodes(node.index1, code | (1u << depth), depth + 1);
   }
};

const HuffTables& huffTables()
{
   // Built on first use and shared by all streams afterwards.
   static const HuffTables tables;
   return tables;
}

// ---- shared streams -----------------------------------------------------------

const U32 kPacketBufferSize = 1500;
U8 gPacketBuffer[kPacketBufferSize];

// One static stream over one buffer: getPacketStream resets it, so only one packet can be built at
// a time.
BitStream& packetStream()
{
   static BitStream stream(gPacketBuffer, kPacketBufferSize);
   return stream;
}

// Packing through a 64-bit word needs the stream's bit order to be the
// word's: bit b of byte i is bit 8i + b of a little-endian load.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const bool kWordPacking = true;
#else
// Other byte orders use byte-wise code throughout, because mWordWriteEnd stays 0.
const bool kWordPacking = false;
#endif

// Puts the n low bits of value (n <= 32, no higher bits set) at bit shift
// of p, in one load and one store of the 8 bytes at p, which must all lie
// in the buffer. Bits below shift in the first byte are kept, the rest of the
// last byte written becomes 0, the bytes after it keep their values.
inline void packWordAt(U8* p, U32 shift, U64 value, U32 n)
{
   // shift is at most 7 and n at most 32, so every shift below stays under 64. Example: shift 3, n
   // 10 gives touchedBits 16 and clears bits 3 to 15.
   const U32 touchedBits = (shift + n + 7) & ~7u; // at most 40
   const U64 clear = ((U64(1) << touchedBits) - 1) & ~((U64(1) << shift) - 1);
   U64 word;
   std::memcpy(&word, p, 8);
   // value has no bits above n, so after clearing, an OR places it exactly.
   word = (word & ~clear) | (value << shift);
   std::memcpy(p, &word, 8);
}

// The same a byte at a time, touching only the bytes written.
inline void packBytes(U8* p, U32 shift, U64 value, U32 n)
{
   // Keeps the low shift bits of the first byte; at most 39 bits result, so touched is at most 5,
   // e.g. shift 5 and n 32 give 37 bits over 5 bytes.
   const U64 bits = (p[0] & ((1u << shift) - 1)) | (value << shift);
   const U32 touched = (shift + n + 7) >> 3;
   for (U32 i = 0; i < touched; i++)
      p[i] = U8(bits >> (8 * i));
}

} // namespace

// ---- BitStream ------------------------------------------------------------------

const U64 BitStream::sLowBits[65] = {
   0x0ull, 0x1ull, 0x3ull, 0x7ull,
   0xfull, 0x1full, 0x3full, 0x7full,
   0xffull, 0x1ffull, 0x3ffull, 0x7ffull,
   0xfffull, 0x1fffull, 0x3fffull, 0x7fffull,
   0xffffull, 0x1ffffull, 0x3ffffull, 0x7ffffull,
   0xfffffull, 0x1fffffull, 0x3fffffull, 0x7fffffull,
   0xffffffull, 0x1ffffffull, 0x3ffffffull, 0x7ffffffull,
   0xfffffffull, 0x1fffffffull, 0x3fffffffull, 0x7fffffffull,
   0xffffffffull, 0x1ffffffffull, 0x3ffffffffull, 0x7ffffffffull,
   0xfffffffffull, 0x1fffffffffull, 0x3fffffffffull, 0x7fffffffffull,
   0xffffffffffull, 0x1ffffffffffull, 0x3ffffffffffull, 0x7ffffffffffull,
   0xfffffffffffull, 0x1fffffffffffull, 0x3fffffffffffull, 0x7fffffffffffull,
   0xffffffffffffull, 0x1ffffffffffffull, 0x3ffffffffffffull, 0x7ffffffffffffull,
   0xfffffffffffffull, 0x1fffffffffffffull, 0x3fffffffffffffull, 0x7fffffffffffffull,
   0xffffffffffffffull, 0x1ffffffffffffffull, 0x3ffffffffffffffull, 0x7ffffffffffffffull,
   0xfffffffffffffffull, 0x1fffffffffffffffull, 0x3fffffffffffffffull, 0x7fffffffffffffffull,
   0xffffffffffffffffull,
};

BitStream::BitStream()
{
   // A null mStringBuffer turns off prefix sharing in writeString and readString.
   mGrowMinSpace = 0;
   setBuffer(nullptr, 0, 0);
   mStringBuffer = nullptr;
}

BitStream::BitStream(void* buffer, S32 size, S32 maxWriteSize)
{
   mGrowMinSpace = 0;
   setBuffer(buffer, size, maxWriteSize);
   mStringBuffer = nullptr;
}

void BitStream::updateWordWriteEnd()
{
   // The byte count the write limit allows, before the growth margin below.
   S64 end = mMaxWriteBitNum >> 3;
   // InfiniteBitStream grows before a write of n bits when the byte position
   // + the free space + n / 8 + 1 pass the size. For n <= 32 that sum is at
   // most the position's byte + 6 + the free space, and the word path puts
   // that byte at most 9 below this end.
   if (mGrowMinSpace) end = getMin<S64>(end, S64(mBufSize) - S64(mGrowMinSpace) + 3);
   // 0 turns the word path off when there is no buffer or the byte order does not match.
   mWordWriteEnd = kWordPacking && mDataPtr ? S32(getMax<S64>(end, 0)) : 0;
   // -1 when fewer than 16 bytes allow word writes; otherwise the bit 16 bytes before that end,
   // e.g. an end of 1500 gives 11872.
   mPackLimitBit = mWordWriteEnd >= 16 ? (mWordWriteEnd - 16) * 8 : -1;
}

void BitStream::setBuffer(void* buffer, S32 size, S32 maxWriteSize)
{
   // A negative size is taken as empty; a negative maxWriteSize makes the write limit the buffer
   // size.
   if (size < 0)
      size = 0;
   mDataPtr = static_cast<U8*>(buffer);
   mBitNum = 0;
   mBufSize = size;
   mError = 0;
   // Limits are kept in bits and capped at S32_MAX so large sizes cannot overflow an S32.
   mMaxReadBitNum = S32(getMin<S64>(S64(size) * 8, S32_MAX));
   mMaxWriteBitNum = S32(getMin<S64>(S64(maxWriteSize < 0 ? size : maxWriteSize) * 8, S32_MAX));
   mCompressPointValid = 0;
   mCompressPoint.set(0.0f, 0.0f, 0.0f);
   mTail = 0;
   dropTail();
   updateWordWriteEnd();
}

void BitStream::setCurPos(U32 bit)
{
   dropTail();
   mBitNum = S32(getMin<U32>(bit, U32(S32_MAX)));
}

bool BitStream::setPosition(U32 position)
{
   // Bytes become bits, capped at the largest multiple of 8 an S32 holds.
   setCurPos(U32(getMin<U64>(U64(position) * 8, U64(S32_MAX) & ~7ull)));
   return true;
}

bool BitStream::_read(U32 size, void* buffer)
{
   // The size check is done in 64 bits; an oversized request is reported through mError, not the
   // return value, which is always true.
   if (U64(size) * 8 > U64(S32_MAX))
      mError = 1;
   else
      readBits(S32(size * 8), buffer);
   return true;
}

bool BitStream::writeBytesChecked(U32 size, const void* buffer)
{
   if (U64(size) * 8 > U64(S32_MAX))
      mError = 1;
   else
      writeBits(S32(size * 8), buffer);
   return true;
}

void BitStream::writeBits(S32 bitCount, const void* bitPtr)
{
   dropTail();
   if (bitCount <= 0)
      return;
   // An overrun sets the error and writes nothing at all, not even a partial value.
   if (S64(mBitNum) + bitCount > mMaxWriteBitNum)
   {
      mError = 1;
      return;
   }

   // 32 bits at a time; each piece keeps the bits below it and clears the
   // rest of its last byte, so the pieces leave what one write would.
   const U8* src = static_cast<const U8*>(bitPtr);
   const S64 wordEnd = kWordPacking ? S64(mMaxWriteBitNum >> 3) : 0;
   S32 remaining = bitCount;
   while (remaining > 0)
   {
      const U32 n = remaining < 32 ? U32(remaining) : 32u;
      const U32 bytes = (n + 7) >> 3;
      U32 value = 0;
      // Source bytes are assembled lowest first, so the result is the same on any host byte order;
      // the mask drops bits of the last source byte beyond n, e.g. n 10 keeps 0x3FF.
      for (U32 i = 0; i < bytes; i++)
         value |= U32(src[i]) << (8 * i);
      if (n < 32)
         value &= (1u << n) - 1;

      const S32 byteIndex = mBitNum >> 3;
      U8* dst = mDataPtr + byteIndex;
      // The word path needs all 8 bytes from the current byte below the write limit.
      if (S64(byteIndex) + 8 <= wordEnd)
         packWordAt(dst, U32(mBitNum & 7), value, n);
      else
         packBytes(dst, U32(mBitNum & 7), value, n);
      mBitNum += S32(n);
      src += bytes;
      remaining -= S32(n);
   }
}

void BitStream::readBits(S32 bitCount, void* bitPtr)
{
   if (bitCount <= 0)
      return;
   if (S64(mBitNum) + bitCount > mMaxReadBitNum)
   {
      mError = 1;
      return;
   }

   U8* dst = static_cast<U8*>(bitPtr);
   const S32 byteIndex = mBitNum >> 3;
   // Each destination byte joins two source bytes, e.g. shift 3 gives (b0 >> 3) | (b1 << 5).
   const U32 shift = U32(mBitNum & 7);
   const S32 dstBytes = (bitCount + 7) >> 3;
   // The spare bits of the last byte come from the following stream bits,
   // taken as 0 past the end of the buffer.
   auto byteAt = [this](S32 index) -> U32 { return index < mBufSize ? mDataPtr[index] : 0; };
   for (S32 i = 0; i < dstBytes; i++)
   {
      const U32 lo = byteAt(byteIndex + i);
      const U32 hi = shift ? byteAt(byteIndex + i + 1) : 0;
      dst[i] = U8((lo >> shift) | (hi << (8 - shift)));
   }
   mBitNum += bitCount;
}

bool BitStream::writeFlagChecked(bool value)
{
   dropTail();
   if (mBitNum + 1 > mMaxWriteBitNum)
   {
      mError = 1;
      return false;
   }
   if (canPackWord(1))
   {
      // One aligned word load and store, whatever the bit: a later word
      // load over it is then forwarded from one store, not from a byte.
      U8* p = mDataPtr + wordIndex();
      const U64 bit = U64(1) << (mBitNum & 63);
      U64 word;
      std::memcpy(&word, p, 8);
      word = value ? word | bit : word & ~bit;
      std::memcpy(p, &word, 8);
      mBitNum++;
      return value;
   }
   // Byte path when a word access is not possible, changing only the one bit.
   U8& byte = mDataPtr[mBitNum >> 3];
   const U8 mask = U8(1u << (mBitNum & 7));
   if (value)
      byte |= mask;
   else
      byte &= U8(~mask);
   mBitNum++;
   return value;
}

bool BitStream::readFlag()
{
   if (mBitNum + 1 > mMaxReadBitNum)
   {
      mError = 1;
      return false;
   }
   // Only the limit check above guards the buffer access here.
   const bool value = (mDataPtr[mBitNum >> 3] >> (mBitNum & 7)) & 1;
   mBitNum++;
   return value;
}

void BitStream::writeIntChecked(S32 value, S32 bitCount)
{
   const U32 v = U32(value);
   // The value is laid out lowest byte first, so its low bitCount bits are what writeBits takes;
   // more than 32 bits are capped at 32.
   const U8 bytes[4] = {U8(v), U8(v >> 8), U8(v >> 16), U8(v >> 24)};
   writeBits(getMin<S32>(bitCount, 32), bytes);
}

S32 BitStream::readInt(S32 bitCount)
{
   const S32 byteIndex = mBitNum >> 3;
   // Fast path for 1 to 32 bits inside the read limit with 8 bytes readable; masking in 64 bits
   // lets a 32-bit read work.
   if (kWordPacking && bitCount > 0 && bitCount <= 32 && S64(mBitNum) + bitCount <= mMaxReadBitNum &&
       S64(byteIndex) + 8 <= mBufSize)
   {
      U64 word;
      std::memcpy(&word, mDataPtr + byteIndex, 8);
      const U32 shift = U32(mBitNum & 7);
      mBitNum += bitCount;
      return S32(U32((word >> shift) & ((U64(1) << bitCount) - 1)));
   }
   U8 bytes[4] = {0, 0, 0, 0};
   readBits(getMin<S32>(bitCount, 32), bytes);
   U32 v = U32(bytes[0]) | (U32(bytes[1]) << 8) | (U32(bytes[2]) << 16) | (U32(bytes[3]) << 24);
   // A bitCount of 0 or less gives a zero mask and so 0.
   if (bitCount < 32)
      v &= (1u << getMax<S32>(bitCount, 0)) - 1;
   return S32(v);
}

void BitStream::writeSignedIntChecked(S32 value, S32 bitCount)
{
   // Sign flag, then the magnitude in bitCount - 1 bits; 0u - U32 keeps the negation defined even
   // for the most negative value. Example: -5 in 8 bits writes 1, then 5 in 7 bits.
   if (writeFlag(value < 0))
      writeInt(S32(0u - U32(value)), bitCount - 1);
   else
      writeInt(value, bitCount - 1);
}

S32 BitStream::readSignedInt(S32 bitCount)
{
   // A negative sign with magnitude 0 reads back as 0.
   if (readFlag())
      return S32(0u - U32(readInt(bitCount - 1)));
   return readInt(bitCount - 1);
}

F32 BitStream::readUnitFloat(S32 bitCount)
{
   // The raw integer divided by unitMax(bitCount).
   return F32(U32(readInt(bitCount))) / F32(unitMax(bitCount));
}

F32 BitStream::readSignedUnitFloat(S32 bitCount)
{
   // Maps raw 0 to -1 and raw unitMax(bitCount) to 1.
   return F32(U32(readInt(bitCount))) * 2.0f / F32(unitMax(bitCount)) - 1.0f;
}

void BitStream::writeNormalVector(const Point3F& vec, S32 bitCount)
{
   // phi is the angle around z divided by pi and theta the elevation divided by pi/2, both in
   // -1..1; phi gets one more bit because it spans twice the angle.
   const F32 phi = std::atan2(vec.x, vec.y) / M_PI_F;
   const F32 theta = std::atan2(vec.z, std::sqrt(vec.x * vec.x + vec.y * vec.y)) / (M_PI_F / 2.0f);
   writeSignedUnitFloat(phi, bitCount + 1);
   writeSignedUnitFloat(theta, bitCount);
}

void BitStream::readNormalVector(Point3F* vec, S32 bitCount)
{
   const F32 phi = readSignedUnitFloat(bitCount + 1) * M_PI_F;
   const F32 theta = readSignedUnitFloat(bitCount) * (M_PI_F / 2.0f);
   // The inverse of the angles above; y uses cos(phi) because phi came from atan2(x, y).
   vec->set(std::sin(phi) * std::cos(theta), std::cos(phi) * std::cos(theta), std::sin(theta));
}

void BitStream::setCompressionPoint(const Point3F& p)
{
   mCompressPointValid = 1;
   mCompressPoint = p;
}

void BitStream::clearCompressionPoint()
{
   mCompressPointValid = 0;
}

namespace
{
const S32 kCompressedBits[3] = {16, 18, 20};
}

// A 2-bit class picks 16, 18 or 20-bit signed offsets from the compression point in units of
// scale, or class 3 with three full floats. Example: scale 0.01 and length 100 give dist 10000,
// class 0; no component exceeds the length, so each fits 15 magnitude bits. Components are
// truncated toward zero.
void BitStream::writeCompressedPoint(const Point3F& p, F32 scale)
{
   Point3F d(0.0f, 0.0f, 0.0f);
   U32 sizeClass = 3;
   if (mCompressPointValid)
   {
      d = p - mCompressPoint;
      const F32 dist = d.len() / scale;
      if (dist < 32768.0f)
         sizeClass = 0;
      else if (dist < 131072.0f)
         sizeClass = 1;
      else if (dist < 524288.0f)
         sizeClass = 2;
   }
   writeInt(S32(sizeClass), 2);
   if (sizeClass == 3)
   {
      write(p.x);
      write(p.y);
      write(p.z);
      return;
   }
   const S32 bits = kCompressedBits[sizeClass];
   writeSignedInt(S32(d.x / scale), bits);
   writeSignedInt(S32(d.y / scale), bits);
   writeSignedInt(S32(d.z / scale), bits);
}

void BitStream::readCompressedPoint(Point3F* p, F32 scale)
{
   // The reader must use the same compression point and scale as the writer.
   const S32 sizeClass = readInt(2);
   if (sizeClass == 3)
   {
      read(&p->x);
      read(&p->y);
      read(&p->z);
      return;
   }
   const S32 bits = kCompressedBits[sizeClass];
   p->x = F32(readSignedInt(bits)) * scale;
   p->y = F32(readSignedInt(bits)) * scale;
   p->z = F32(readSignedInt(bits)) * scale;
   *p += mCompressPoint;
}

// Only x, y, z and the sign of w are sent; normalizing first lets the reader rebuild w from unit
// length.
void BitStream::writeTransform(const MatrixF& matrix)
{
   writePoint3F(matrix.getPosition());
   QuatF q(matrix);
   q.normalize();
   write(q.x);
   write(q.y);
   write(q.z);
   writeFlag(q.w < 0.0f);
}

void BitStream::readTransform(MatrixF* matrix)
{
   Point3F pos;
   readPoint3F(&pos);
   QuatF q;
   read(&q.x);
   read(&q.y);
   read(&q.z);
   // The getMin keeps rounding from putting a negative number under the root.
   q.w = std::sqrt(1.0f - getMin(1.0f, q.x * q.x + q.y * q.y + q.z * q.z));
   if (readFlag())
      q.w = -q.w;
   q.setMatrix(matrix);
   matrix->setPosition(pos);
}

void BitStream::writeClassId(U32 classId, U32 classType, U32 classGroup)
{
   // The bit width comes from the class registry for the group and type, so both ends need the
   // same set of classes.
   writeInt(S32(classId), S32(AbstractClassRep::getNetClassBitSize(classGroup, classType)));
}

S32 BitStream::readClassId(U32 classType, U32 classGroup)
{
   const S32 id = readInt(S32(AbstractClassRep::getNetClassBitSize(classGroup, classType)));
   // An id beyond the class count reads as -1.
   if (U32(id) >= AbstractClassRep::getNetClassCount(classGroup, classType))
      return -1;
   return id;
}

// ---- strings ------------------------------------------------------------------

void BitStream::writeHuffBuffer(const char* text, U32 maxLength)
{
   // Gives the same bits as an empty string: flag 0, length 0 and no data.
   if (!text)
   {
      writeFlag(false);
      writeInt(0, 8);
      return;
   }
   // Length goes in 8 bits, so at most 255 characters are sent.
   const U32 len = getMin<U32>(U32(std::strlen(text)), getMin<U32>(maxLength, 255));
   const HuffTables& tables = huffTables();
   U32 numBits = 0;
   for (U32 i = 0; i < len; i++)
      numBits += tables.leaves[U8(text[i])].numBits;

   // Huffman only when strictly shorter than raw bytes; equal sizes go raw.
   if (numBits < len * 8)
   {
      writeFlag(true);
      writeInt(S32(len), 8);
      // When every code fits under the limit, codes gathered into words give
      // the same bits as one write per code; otherwise the writes that pass
      // the limit must fail one by one.
      if (tables.maxBits <= 32 && S64(mBitNum) + numBits <= mMaxWriteBitNum)
      {
         // Codes collect in a 64-bit word and flush 32 bits at a time; fewer than 32 pending bits
         // plus a code of at most 32 always fit.
         U64 pending = 0;
         U32 pendingBits = 0;
         for (U32 i = 0; i < len; i++)
         {
            const HuffLeaf& leaf = tables.leaves[U8(text[i])];
            pending |= U64(leaf.code) << pendingBits;
            pendingBits += leaf.numBits;
            if (pendingBits >= 32)
            {
               writeInt(S32(U32(pending)), 32);
               pending >>= 32;
               pendingBits -= 32;
            }
         }
         if (pendingBits) writeInt(S32(U32(pending)), S32(pendingBits));
         return;
      }
      // One write per code, so once the limit is reached each later write fails and sets mError.
      for (U32 i = 0; i < len; i++)
      {
         const HuffLeaf& leaf = tables.leaves[U8(text[i])];
         const U8 code[4] = {U8(leaf.code), U8(leaf.code >> 8), U8(leaf.code >> 16), U8(leaf.code >> 24)};
         writeBits(leaf.numBits, code);
      }
   }
   else
   {
      writeFlag(false);
      writeInt(S32(len), 8);
      writeBits(S32(len * 8), text);
   }
}

// out must hold maxLength + 1 bytes for the terminator.
void BitStream::readHuffBuffer(char* out, U32 maxLength)
{
   const bool coded = readFlag();
   const U32 len = U32(readInt(8));
   if (len > maxLength)
   {
      // The stored text does not fit behind the shared prefix.
      mError = 1;
      return;
   }
   if (coded)
   {
      const HuffTables& tables = huffTables();
      // Locals: the stores to out may alias the members. While the longest
      // code lies inside the read limit and 8 bytes inside the buffer, each
      // code is found in one loaded word (a table step, then the tree), as
      // readFlag would walk it bit by bit.
      const U8* data = mDataPtr;
      S32 pos = mBitNum;
      // Up to 7 bits of the word are shifted away, leaving 57 usable bits, so codes longer than 56
      // bits cannot use it.
      const bool wordReads = kWordPacking && tables.maxBits <= 56;
      // Word reads are used only while the longest code ends inside the read limit and 8 bytes lie
      // inside the buffer, so they need no overrun check.
      const S64 lastWordBit = S64(mMaxReadBitNum) - tables.maxBits;
      const S64 lastWordByte = S64(mBufSize) - 8;
      for (U32 i = 0; i < len; i++)
      {
         if (wordReads && pos <= lastWordBit && (pos >> 3) <= lastWordByte)
         {
            U64 word;
            std::memcpy(&word, data + (pos >> 3), 8);
            word >>= (pos & 7);
            // The table covers the first 12 bits; a longer code continues from its node in the
            // same word.
            const HuffTables::DecodeEntry& entry = tables.decode[word & ((1u << HuffTables::DecodeBits) - 1)];
            S16 ref = entry.ref;
            U32 used = entry.bits;
            if (ref < 0)
            {
               out[i] = char(entry.symbol);
               pos += S32(used);
               continue;
            }
            do
            {
               ref = (word >> used) & 1 ? tables.nodes[ref].index1 : tables.nodes[ref].index0;
               used++;
            } while (ref >= 0);
            pos += S32(used);
            out[i] = char(tables.leaves[-ref - 1].symbol);
            continue;
         }
         // Bit-by-bit path near the end: readFlag reports an overrun through mError and returns 0,
         // so the walk still ends at a leaf.
         mBitNum = pos;
         S16 ref = 0;
         do
            ref = readFlag() ? tables.nodes[ref].index1 : tables.nodes[ref].index0;
         while (ref >= 0);
         out[i] = char(tables.leaves[-ref - 1].symbol);
         pos = mBitNum;
      }
      mBitNum = pos;
      // The terminator goes at len, within the maxLength + 1 bytes.
      out[len] = 0;
   }
   else
   {
      // Remembers whether the stream was already in error, so only a failure in this read empties
      // the text.
      const U8 wasValid = !mError;
      readBits(S32(len * 8), out);
      // An overrun leaves the bytes unread: give the caller an empty text.
      out[wasValid && !mError ? len : 0] = 0;
   }
}

void BitStream::writeString(const char* text, S32 maxLength)
{
   // The length is kept in 0..255.
   const U32 maxLen = U32(getMax<S32>(0, getMin<S32>(maxLength, 255)));
   if (mStringBuffer)
   {
      const char* s = text ? text : "";
      U32 shared = 0;
      // Counts the characters shared with the previous string. Example: "player_one" then
      // "player_two" share 7, so the flag, 7 and "two" are written.
      while (shared < maxLen && s[shared] && mStringBuffer[shared] == s[shared])
         shared++;
      // mStringBuffer must hold maxLen + 1 bytes; strncpy pads the rest with zeros.
      std::strncpy(mStringBuffer, s, maxLen);
      mStringBuffer[maxLen] = 0;
      if (writeFlag(shared > 2))
      {
         writeInt(S32(shared), 8);
         writeHuffBuffer(text + shared, maxLen - shared);
         return;
      }
   }
   writeHuffBuffer(text, maxLen);
}

void BitStream::readString(char buffer[256])
{
   buffer[0] = 0;
   if (mStringBuffer)
   {
      if (readFlag())
      {
         // At most 255 from 8 bits, so 255 - offset cannot go below 0.
         const U32 offset = U32(readInt(8));
         // offset + length must stay within the 256-byte buffer (255 + terminator).
         char tail[256];
         readHuffBuffer(tail, 255 - offset);
         if (!mError)
         {
            // The tail is pasted after the first offset characters of the previous string, so
            // reader and writer must have seen the same string sequence.
            std::memcpy(mStringBuffer + offset, tail, std::strlen(tail) + 1);
            std::memcpy(buffer, mStringBuffer, std::strlen(mStringBuffer) + 1);
         }
         return;
      }
      readHuffBuffer(buffer, 255);
      // Without a shared prefix the whole string becomes the base for the next one.
      std::memcpy(mStringBuffer, buffer, std::strlen(buffer) + 1);
      return;
   }
   readHuffBuffer(buffer, 255);
}

// ---- packet stream --------------------------------------------------------------

BitStream* BitStream::getPacketStream(U32 writeSize)
{
   // 0 or more than 1500 selects the whole buffer.
   if (writeSize == 0 || writeSize > kPacketBufferSize)
      writeSize = kPacketBufferSize;
   BitStream& stream = packetStream();
   // Reads are limited to writeSize bytes, writes to the whole 1500 bytes.
   stream.setBuffer(gPacketBuffer, S32(writeSize), S32(kPacketBufferSize));
   return &stream;
}

S32 BitStream::sendPacketStream(const NetAddress* address)
{
   BitStream& stream = packetStream();
   // Sends the bytes written so far, as getPosition reports them.
   return S32(Net::sendto(*address, gPacketBuffer, S32(stream.getPosition())));
}

// ---- ResizeBitStream ------------------------------------------------------------

ResizeBitStream::ResizeBitStream(U32 minSpace, U32 initialSize) : mMinSpace(minSpace)
{
   if (initialSize == 0)
      initialSize = minSpace * 2;
   void* buffer = Platform::memoryAlloc(initialSize);
   // Zero filling means bits never written read as 0.
   std::memset(buffer, 0, initialSize);
   setBuffer(buffer, S32(initialSize));
}

ResizeBitStream::~ResizeBitStream()
{
   Platform::memoryFree(mDataPtr);
}

void ResizeBitStream::resizeBuffer(U32 newSize)
{
   // New bytes are zeroed; the limits grow to the whole buffer in both directions and the word end
   // is recomputed for the new pointer and size.
   mDataPtr = static_cast<U8*>(Platform::memoryRealloc(mDataPtr, newSize));
   if (newSize > U32(mBufSize))
      std::memset(mDataPtr + mBufSize, 0, newSize - U32(mBufSize));
   mBufSize = S32(newSize);
   mMaxReadBitNum = mMaxWriteBitNum = S32(newSize * 8);
   dropTail();
   updateWordWriteEnd();
}

void ResizeBitStream::validate()
{
   // Grows to position plus twice minSpace once less than minSpace is left. Example: size 100,
   // position 90, minSpace 20 gives 110 > 100, so 130 bytes.
   if (getPosition() + mMinSpace > U32(mBufSize))
      resizeBuffer(getPosition() + mMinSpace * 2);
}

// ---- InfiniteBitStream ----------------------------------------------------------

void InfiniteBitStream::validate(U32 upcomingBytes)
{
   const U64 needed = U64(getPosition()) + mMinSpace + upcomingBytes;
   // Grows exactly to the need; past S32_MAX bits it stays as is and the write then fails with
   // mError.
   if (needed > U64(mBufSize) && needed * 8 <= U64(S32_MAX))
      resizeBuffer(U32(needed));
}

void InfiniteBitStream::compact()
{
   // Can shrink the buffer; bytes beyond the new size are dropped and new bytes zeroed.
   const U32 newSize = getPosition() + mMinSpace * 2;
   U8* fresh = static_cast<U8*>(Platform::memoryAlloc(newSize));
   const U32 keep = getMin<U32>(newSize, U32(mBufSize));
   std::memcpy(fresh, mDataPtr, keep);
   if (newSize > keep)
      std::memset(fresh + keep, 0, newSize - keep);
   Platform::memoryFree(mDataPtr);
   mDataPtr = fresh;
   mBufSize = S32(newSize);
   mMaxReadBitNum = mMaxWriteBitNum = S32(newSize * 8);
   dropTail();
   updateWordWriteEnd();
}

void InfiniteBitStream::writeBits(S32 bitCount, const void* bitPtr)
{
   if (bitCount > 0)
      validate(U32(bitCount / 8 + 1));
   BitStream::writeBits(bitCount, bitPtr);
}

bool InfiniteBitStream::writeFlag(bool value)
{
   // A flag touches at most one byte.
   validate(1);
   return BitStream::writeFlag(value);
}
