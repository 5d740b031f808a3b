/*
 * Computes a SHA-1 digest in pieces: update gathers bytes into a 64-byte block and runs
 * processBlock on each full one, final feeds the padding and bit length back through update, and
 * getHash writes the five state words out. The needed order is reset (the constructor does it),
 * any number of updates, final, then getHash; mLength counts bytes across every update.
 */
#include "learning/sha1.h"

#include <cstring>

namespace
{
   // bits must be 1 to 31; a shift by 32 is undefined in C++. The calls here use 1, 5 and 30.
   inline U32 rotateLeft(U32 value, U32 bits) { return (value << bits) | (value >> (32 - bits)); }
}

void Sha1::reset()
{
   mState[0] = 0x67452301;
   mState[1] = 0xEFCDAB89;
   mState[2] = 0x98BADCFE;
   mState[3] = 0x10325476;
   mState[4] = 0xC3D2E1F0;
   mLength = 0;
   mBlockUsed = 0;
}

void Sha1::processBlock(const U8* block)
{
   U32 w[80];
   // Message words are big-endian.
   for (U32 i = 0; i < 16; i++)
      w[i] = (U32(block[i * 4]) << 24) | (U32(block[i * 4 + 1]) << 16) | (U32(block[i * 4 + 2]) << 8) |
             U32(block[i * 4 + 3]);
   // Expands the 16 words to 80, each the XOR of four earlier words rotated left by one.
   for (U32 i = 16; i < 80; i++)
      w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

   U32 a = mState[0], b = mState[1], c = mState[2], d = mState[3], e = mState[4];
   // Eighty rounds in four groups of twenty, each group with its own mixing function and constant.
   for (U32 i = 0; i < 80; i++)
   {
      U32 f, k;
      if (i < 20)
      {
         f = (b & c) | (~b & d);
         k = 0x5A827999;
      }
      else if (i < 40)
      {
         f = b ^ c ^ d;
         k = 0x6ED9EBA1;
      }
      else if (i < 60)
      {
         f = (b & c) | (b & d) | (c & d);
         k = 0x8F1BBCDC;
      }
      else
      {
         f = b ^ c ^ d;
         k = 0xCA62C1D6;
      }
      const U32 next = rotateLeft(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotateLeft(b, 30);
      b = a;
      a = next;
   }
   mState[0] += a;
   mState[1] += b;
   mState[2] += c;
   mState[3] += d;
   mState[4] += e;
}

void Sha1::update(const void* data, U32 length)
{
   const U8* bytes = static_cast<const U8*>(data);
   mLength += length;
   while (length > 0)
   {
      // Takes only what fits in the block: with 60 bytes buffered and 10 arriving, 4 fill it and
      // the other 6 start the next block.
      const U32 take = getMin(length, U32(BlockSize) - mBlockUsed);
      memcpy(mBlock + mBlockUsed, bytes, take);
      mBlockUsed += take;
      bytes += take;
      length -= take;
      if (mBlockUsed == BlockSize)
      {
         processBlock(mBlock);
         mBlockUsed = 0;
      }
   }
}

void Sha1::final()
{
   // Taken before padding, since the padding's own update calls add to mLength too.
   const U64 bitLength = mLength * 8;
   // A 1 bit, zeros up to 56 bytes into a block, then the bit length
   // big-endian.
   const U8 one = 0x80;
   const U8 zero = 0;
   update(&one, 1);
   // With 55 bytes buffered, the 0x80 makes 56 and no zeros follow; with 60, the zeros run through
   // a full block and on to byte 56 of the next.
   while (mBlockUsed != BlockSize - 8)
      update(&zero, 1);
   U8 lengthBytes[8];
   for (U32 i = 0; i < 8; i++)
      lengthBytes[i] = U8(bitLength >> (56 - i * 8));
   update(lengthBytes, 8);
}

void Sha1::getHash(U8 digest[DigestSize]) const
{
   // Each state word gives four digest bytes, high byte first.
   for (U32 i = 0; i < 5; i++)
   {
      digest[i * 4] = U8(mState[i] >> 24);
      digest[i * 4 + 1] = U8(mState[i] >> 16);
      digest[i * 4 + 2] = U8(mState[i] >> 8);
      digest[i * 4 + 3] = U8(mState[i]);
   }
}
