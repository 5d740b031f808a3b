// The exact bytes each write sequence leaves in the buffer. These are wire and
// chunk-file formats: any change to how bits are packed shows up here, down to
// the bytes a write must keep or clear around what it writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/crc.h"
#include "math/mMatrix.h"

namespace
{

// Builds the expected-byte strings: each byte becomes two lowercase hex digits, in buffer order,
// so a failed comparison shows exactly which byte moved. The pair array holds two digits plus the
// terminator.
std::string toHex(const U8* bytes, size_t count)
{
   std::string text;
   char pair[3];
   for (size_t i = 0; i < count; i++)
   {
      std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
      text += pair;
   }
   return text;
}

// A 32-bit pattern that differs in every width, so dropped or shifted bits show.
S32 pattern(U32 i)
{
   // Multiplication binds tighter than ^, so this is (0x9E3779B9u * (i + 1)) ^ (i << 7), computed
   // in U32 where wraparound is defined and then cast. The i + 1 keeps i = 0 from giving zero;
   // pattern(0) is 0x9E3779B9 reinterpreted as S32.
   return S32(0x9E3779B9u * (i + 1) ^ (i << 7));
}

// One table row: a buffer prefilled with fill, a BitStream over its first size bytes, a write
// sequence, and the position, validity and full 80 bytes expected afterwards.
struct WireCase
{
   const char* name;
   U8 fill;          // the buffer's bytes before writing
   S32 size;         // buffer size given to setBuffer
   S32 maxWriteSize; // -1: the whole buffer
   std::function<void(BitStream&)> write;
   // The getCurPos value expected after write runs.
   S32 endBit;
   // Expected isValid result; false once any write has passed a limit.
   bool valid;
   const char* bytes; // the whole 80-byte buffer afterwards
};

} // namespace

// Every case checks all 80 bytes, including those past size, so a write that touches bytes it
// should not shows up as a changed fill byte.
TEST(BitStreamWire, WriteSequencesKeepTheirBytes)
{
   const WireCase cases[] = {
       {"every width from 1 to 32", 0x00, 80, -1,
        [](BitStream& s)
        {
           // Widths 1 through 32 sum to 528 bits, exactly 66 bytes, so the expected hex has 66
           // written bytes and the zero fill after them.
           for (U32 w = 1; w <= 32; w++)
              s.writeInt(pattern(w), S32(w));
        },
        528, true,
        "66db0719a87b7e9694a1a7bb362138491d82877603a45f6c8b3d9bfd914ff21d"
        "5b6c16f1aea604257a703b7bdeae08d71f23b14b13a03a93bd454171de8dd9a0"
        "26650000000000000000000000000000"},
       {"mixed widths over a dirty buffer", 0xFF, 80, -1,
        [](BitStream& s)
        {
           // Widths sum to 1+3+13+1+32+6+9+1+2 = 68 bits. The 0xFF fill shows zero bits are really
           // written. Byte 8 holds bits 64 to 71; its expected 0x0f keeps the four written bits
           // and clears the four above them, while bytes 9 onward keep 0xFF.
           s.writeInt(0, 1);
           s.writeInt(5, 3);
           s.writeInt(0x1FFF, 13);
           s.writeFlag(false);
           s.writeInt(0, 32);
           s.writeInt(0x2A, 6);
           s.writeInt(0x155, 9);
           s.writeFlag(true);
           s.writeInt(0x3, 2);
        },
        68, true,
        "faff01000000a8550fffffffffffffffffffffffffffffffffffffffffffffff"
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
        "ffffffffffffffffffffffffffffffff"},
       {"floats, flags, signed and byte values", 0x5A, 80, -1,
        [](BitStream& s)
        {
           // Sizes add up to 291: F32 values take 32 bits, the double 64, U16/U32/U8 16/32/8, and
           // the other calls their given widths. Bit 291 is 3 bits into byte 36, expected 0x07:
           // the bits above are cleared and byte 37 onward stays 0x5A.
           s.writeFlag(true);
           s.write(3.14159f);
           s.writeUnitFloat(0.3f, 7);
           s.writeSignedUnitFloat(-0.6f, 11);
           s.writeSignedInt(-1234, 14);
           s.writeSignedInt(77, 9);
           s.writeFlag(false);
           s.write(-0.5f);
           s.writeInt(-1, 32);
           s.write(U16(0xBEEF));
           s.write(U32(0xDEADBEEF));
           s.write(U8(0x7E));
           s.write(1.0 / 3.0);
           s.writeUnitFloat(1.0f, 32); // all 32 bits set, though F32 rounds 2^32 - 1 up
        },
        291, true,
        "a11f92804c99294d34010000f8fdffffff7ff77df76df5f6abaaaaaaaaaaaafe"
        "f9ffffff075a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"
        "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"},
       {"raw bit runs", 0xC3, 80, -1,
        [](BitStream& s)
        {
           const U8 three[3] = {0x12, 0x34, 0x56};
           const U8 eight[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
           const U8 one = 1;
           const U8 two[2] = {0xFF, 0xFF};
           // Runs add up to 2+20+64+1+13+0+7 = 107 bits. The zero-length writeBits adds nothing,
           // and the last run takes 7 bits from the byte at eight + 7.
           s.writeInt(3, 2);
           s.writeBits(20, three);
           s.writeBits(64, eight);
           s.writeBits(1, &one);
           s.writeBits(13, two);
           s.writeBits(0, eight);
           s.writeBits(7, eight + 7);
        },
        107, true,
        "4bd058c048d159e26af3fbffff06c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3"
        "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3"
        "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3"},
       {"strings, vectors, points and a transform", 0x00, 80, -1,
        [](BitStream& s)
        {
           // The compression point is set before either compressed point is written, so the bytes
           // of both depend on it; the normal is normalized before it is packed into 9 bits.
           s.writeString("the");
           s.writeString("\x80\x81\xfe\xff");
           s.writeString(nullptr);
           Point3F normal(0.3f, -0.5f, 0.8f);
           normal.normalize();
           s.writeNormalVector(normal, 9);
           s.setCompressionPoint(Point3F(100, 100, 100));
           s.writeCompressedPoint(Point3F(130, 70, 101), 1.0f);
           s.writeCompressedPoint(Point3F(40100, 100, 99), 1.0f);
           MatrixF xf;
           xf.set(Point3F(0.4f, -1.2f, 2.0f), Point3F(5, -6, 7));
           s.writeTransform(xf);
        },
        391, true,
        "07607e048081feff004ec70c0f400f8000408038010030000000002810000030"
        "3000003810de78c34fb23889efc7aec70f000000000000000000000000000000"
        "00000000000000000000000000000000"},
       {"rewind and overwrite", 0xA5, 80, -1,
        [](BitStream& s)
        {
           // 44 bits are written, then bits 13 to 18 are rewritten. Byte 1 becomes 0x76: the low
           // five bits of 0x56 kept, bits 13 and 14 set, bit 15 cleared. The 5-bit write clears
           // the rest of byte 2, and the flag then sets only bit 18, giving 0x04. Byte 3 keeps
           // 0x12. The last write at bit 37 ends at 44 and turns byte 5 into 0x0F.
           s.writeInt(0x12345678, 32);
           s.writeInt(0xABC, 12);
           s.setCurPos(13);
           s.writeInt(0x3, 5);
           s.writeFlag(true);
           s.setCurPos(37);
           s.writeInt(0x7F, 7);
        },
        44, true,
        "78760412fc0fa5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5"
        "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5"
        "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5"},
       {"writes that pass the write limit fail alone", 0xCC, 80, 5,
        [](BitStream& s)
        {
           // The limit is 40 bits. After 24 + 15 = 39 bits, the 2-bit write would reach 41 and
           // fails. The first flag fits and sets bit 39, making byte 4 0x92. The second flag and
           // the 32-bit write fail, so the position stays at 40 and isValid is false.
           s.writeInt(0xABCDEF, 24);
           s.writeInt(0x1234, 15);
           s.writeInt(0x3, 2);
           s.writeFlag(true);
           s.writeFlag(true);
           s.writeInt(-1, 32);
        },
        40, false,
        "efcdab3492cccccccccccccccccccccccccccccccccccccccccccccccccccccc"
        "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"
        "cccccccccccccccccccccccccccccccc"},
       {"coded texts with long codes, and one past the write limit", 0xA5, 40, -1,
        [](BitStream& s)
        {
           // The 40-byte buffer holds 320 bits. The case expects the stream to stop at bit 319
           // with isValid false, and the 0xA5 bytes from byte 40 on untouched.
           s.writeFlag(true);
           s.writeString("text 123456");
           s.writeString("aaaaaaaaaaaaaaaaaaaa\xff\x80"
                         "e t");
           s.writeString("Hello, world! 0123456789");
           s.writeString("Hello, world! 0123456789");
        },
        319, false,
        "2fc03b8113f71ddd59dd8119999999999999999999990e3277e11fc470fa6368"
        "b4af501ba1ca0962a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5"
        "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5"},
       {"write limit beyond the read size", 0x00, 4, 12,
        [](BitStream& s)
        {
           // The BitStream is given 4 bytes but a 12-byte write limit, and writes go on to bit 96.
           // Widths i % 8 + 1 sum to 46 bits, then 23 + 27 more reach exactly 96, so isValid stays
           // true.
           for (U32 i = 0; i < 12; i++)
              s.writeInt(pattern(i), S32(i % 8 + 1));
           s.writeInt(pattern(40), 23);
           s.writeInt(pattern(41), 27);
        },
        96, true,
        "1d75eb81d471a89a589b3da30000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000"},
   };

   // Each case gets a freshly filled buffer and its own stream, so cases cannot leak bytes into
   // one another.
   for (const WireCase& c : cases)
   {
      U8 buffer[80];
      std::memset(buffer, c.fill, sizeof(buffer));
      BitStream s(buffer, c.size, c.maxWriteSize);
      c.write(s);
      EXPECT_EQ(s.getCurPos(), c.endBit) << c.name;
      EXPECT_EQ(s.isValid(), c.valid) << c.name;
      EXPECT_EQ(toHex(buffer, sizeof(buffer)), c.bytes) << c.name;
   }
}

TEST(BitStreamWire, GrowingStreamKeepsItsBytesAndSizes)
{
   // The chunk-file CRC covers the whole buffer of a growing stream, so its
   // size after each write is part of the format too.
   InfiniteBitStream s;
   // Records each distinct stream size in the order it appears, so the CRC of this list pins every
   // growth step, not just the final size.
   std::vector<U32> sizes;
   for (U32 i = 0; i < 6000; i++)
   {
      switch (i % 5)
      {
      case 0:
         // Cases 0 to 4 rotate, so writeInt widths cycle through 1..32 in steps of 5 as i
         // advances.
         s.writeInt(pattern(i), S32(i % 32 + 1));
         break;
      case 1:
         s.writeFlag((i & 2) != 0);
         break;
      case 2:
         s.write(F32(i) * 0.25f);
         break;
      case 3:
         // The arithmetic shift keeps the sign and leaves values in -2048..2047, whose magnitudes
         // fit the 12 bits left after the sign in a 13-bit signed write.
         s.writeSignedInt(pattern(i) >> 20, 13);
         break;
      default:
         // i % 97 / 97 stays in [0, 96/97], inside the unit range.
         s.writeUnitFloat(F32(i % 97) / 97.0f, 10);
         break;
      }
      if (sizes.empty() || sizes.back() != s.getStreamSize()) sizes.push_back(s.getStreamSize());
   }
   EXPECT_TRUE(s.isValid());
   EXPECT_EQ(s.getCurPos(), 86968);
   EXPECT_EQ(s.getStreamSize(), 12372u);
   EXPECT_EQ(sizes.size(), 4429u);
   EXPECT_EQ(calculateCRC(0xFFFFFFFFu, U32(sizes.size() * sizeof(U32)), sizes.data()), 2830601329u);
   EXPECT_EQ(calculateCRC(0xFFFFFFFFu, s.getStreamSize(), s.getBuffer()), 2604129147u);

   // Reused from the start, as the chunk writer does: new bits over old ones.
   s.reset();
   for (U32 i = 0; i < 300; i++)
      s.writeInt(pattern(i + 7), S32(i % 29 + 1));
   EXPECT_EQ(s.getCurPos(), 4405);
   EXPECT_EQ(s.getStreamSize(), 12372u);
   EXPECT_EQ(calculateCRC(0xFFFFFFFFu, s.getStreamSize(), s.getBuffer()), 2097305431u);
}

namespace
{
// The written form of writeBits, one bit at a time: bits below the position
// in its byte stay, the rest of the last byte written becomes 0, later
// bytes keep their values; a write past the limit changes nothing. Flags
// change one bit.
struct BitModel
{
   // Starts as a copy of the stream's buffer, so kept and cleared bits can be compared.
   std::vector<U8> bytes;
   // The current write position in bits.
   S64 bit = 0;
   // The write limit in bits.
   S64 limit = 0;
   // Sticky: once set, it stays set, mirroring !isValid().
   bool error = false;

   // Writes value's bits low bit first, starting at bit, clearing or setting each. For example,
   // bit = 5 and count = 6 fill bits 5 to 10. bit then becomes 11, and the tail mask (1 << 3) - 1
   // = 0x07 clears bits 11 to 15 of byte 1.
   void write(U64 value, S32 count)
   {
      // A zero or negative count changes nothing and does not set error.
      if (count <= 0) return;
      // A write that would pass the limit is dropped whole: position and bytes stay as they were.
      if (bit + count > limit)
      {
         error = true;
         return;
      }
      for (S32 i = 0; i < count; i++, bit++)
      {
         const U8 mask = U8(1u << (bit & 7));
         if ((value >> i) & 1)
            bytes[size_t(bit >> 3)] |= mask;
         else
            bytes[size_t(bit >> 3)] &= U8(~mask);
      }
      // When bit lands on a byte boundary, nothing is cleared, so the next byte keeps its value.
      if (bit & 7) bytes[size_t(bit >> 3)] &= U8((1u << (bit & 7)) - 1);
   }

   // A flag changes its own bit and nothing else.
   void flag(bool value)
   {
      // A flag past the limit only sets error, like an oversized write.
      if (bit + 1 > limit)
      {
         error = true;
         return;
      }
      const U8 mask = U8(1u << (bit & 7));
      bytes[size_t(bit >> 3)] =
          value ? U8(bytes[size_t(bit >> 3)] | mask) : U8(bytes[size_t(bit >> 3)] & ~mask);
      bit++;
   }
};
} // namespace

TEST(BitStreamWire, RandomWritesMatchABitByBitModel)
{
   // Every write path against the model: integers of any width at any bit
   // offset, near the end of the buffer and of the write limit, after
   // rewinding over written bits.
   U32 seed = 12345;
   // A fixed-seed linear congruential generator, so every run replays the same operations. It
   // returns the top 24 bits of the state.
   const auto next = [&seed]()
   {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
   };
   for (U32 round = 0; round < 300; round++)
   {
      // Buffer sizes run from 1 to 40 bytes. Every third round, the write limit is a random
      // 1..size bytes instead of the whole buffer.
      const S32 size = S32(next() % 40 + 1);
      const S32 writeSize = round % 3 == 0 ? S32(next() % U32(size) + 1) : size;
      std::vector<U8> buffer(static_cast<size_t>(size));
      // Random contents make kept, set and cleared bits all distinguishable from a zero fill.
      for (U8& b : buffer)
         b = U8(next());
      BitModel model;
      model.bytes = buffer;
      model.limit = S64(writeSize) * 8;
      BitStream s(buffer.data(), size, writeSize);

      for (U32 op = 0; op < 40; op++)
      {
         // next() gives only 24 bits, so a second value shifted by 16 is XORed in to cover all 32.
         const U32 value = next() ^ (next() << 16);
         const U32 kind = next() % 6;
         switch (kind)
         {
         case 0:
         {
            // Widths 0 to 34. The model caps widths above 32 at 32, so writeInt is expected to
            // write at most 32 bits and nothing for width 0.
            const S32 width = S32(next() % 35);
            s.writeInt(S32(value), width);
            model.write(value, width > 32 ? 32 : width);
            break;
         }
         case 1:
            s.writeFlag(value & 1);
            model.flag(value & 1);
            break;
         case 2:
         {
            const S32 width = S32(next() % 31 + 2);
            // Shifting by a random amount spreads magnitudes from full 32-bit values down to 0 and
            // -1.
            const S32 signedValue = S32(value) >> (next() % 32);
            s.writeSignedInt(signedValue, width);
            // Negating in unsigned arithmetic stays defined even for the most negative S32.
            const U32 magnitude = signedValue < 0 ? 0u - U32(signedValue) : U32(signedValue);
            // When the whole write fits, the sign goes in bit 0 and the magnitude above it as one
            // write. For example, -5 in 4 bits is (5 << 1) | 1 = 0b1011.
            if (model.bit + width <= model.limit)
               model.write((U64(magnitude) << 1) | (signedValue < 0 ? 1 : 0), width);
            else
            {
               // The flag and the magnitude are two writes; either may fail.
               model.flag(signedValue < 0);
               model.write(magnitude, width - 1);
            }
            break;
         }
         case 3:
         {
            const U32 byteCount = next() % 4 + 1;
            const U8 bytes[4] = {U8(value), U8(value >> 8), U8(value >> 16), U8(value >> 24)};
            // A byte write is modelled as a byteCount × 8-bit write of value's low bytes, in the
            // order of the bytes array.
            s.write(byteCount, bytes);
            model.write(value, S32(byteCount * 8));
            break;
         }
         case 4:
         {
            // Up to 79 bits from a 10-byte source. The limit is checked once for the whole run, so
            // a failing run writes nothing. Otherwise each source byte supplies up to 8 bits, the
            // last one count - i.
            const S32 count = S32(next() % 80);
            U8 bytes[10];
            for (U8& b : bytes)
               b = U8(next());
            s.writeBits(count, bytes);
            if (model.bit + count > model.limit)
               model.error = true;
            else
               for (S32 i = 0; i < count; i += 8)
                  model.write(bytes[i / 8], count - i < 8 ? count - i : 8);
            break;
         }
         default:
         {
            // Positions 0..bit only, so rewinds always land on bits already in play.
            const U32 to = next() % U32(model.bit + 1);
            s.setCurPos(to);
            model.bit = to;
            break;
         }
         }
         // Checked after every operation; ASSERT stops the test at the first operation that
         // diverges.
         ASSERT_EQ(s.getCurPos(), model.bit) << "round " << round << " op " << op << " kind " << kind;
         ASSERT_EQ(!s.isValid(), model.error) << "round " << round << " op " << op << " kind " << kind;
         ASSERT_EQ(toHex(buffer.data(), buffer.size()), toHex(model.bytes.data(), model.bytes.size()))
             << "round " << round << " op " << op << " kind " << kind;
      }

      // Reads of any width at any offset give the bits the model holds.
      BitStream r(buffer.data(), size);
      for (U32 read = 0; read < 40; read++)
      {
         // Reads start anywhere in the buffer with widths 0 to 32, so some run past the end.
         const U32 from = next() % U32(size * 8);
         const S32 width = S32(next() % 33);
         r.setCurPos(from);
         const S32 got = r.readInt(width);
         // A read past the end must invalidate the reader. setBuffer sets the reader up again
         // before the next read.
         if (S64(from) + width > S64(size) * 8)
         {
            EXPECT_FALSE(r.isValid());
            r.setBuffer(buffer.data(), size);
            continue;
         }
         // Rebuilds the expected value low bit first, straight from the model's bytes.
         U32 expected = 0;
         for (S32 i = 0; i < width; i++)
            expected |= U32((model.bytes[(from + i) >> 3] >> ((from + i) & 7)) & 1) << i;
         ASSERT_EQ(U32(got), expected) << "round " << round << " read from " << from << " width " << width;
         ASSERT_EQ(r.getCurPos(), S32(from) + width);
      }
   }
}
