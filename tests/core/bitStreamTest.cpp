/*
 * Checks BitStream's bit-level format: bits fill each byte from its least significant bit, read
 * and write limits set an error flag, and each integer, float, vector, point, transform, string
 * and class-id encoding has a fixed size. Most tests write through one BitStream over a buffer and
 * read the same bytes back through a second, then compare values, bit positions and isValid. Other
 * tests cover non-finite raw floats, Huffman-coded strings and their prefix sharing, bytes changed
 * through getBuffer between writes, packet and growing streams, and class ids sized by the class
 * registry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/consoleObject.h"
#include "console/consoleTestFixture.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "math/mMath.h"

namespace
{

// 256 bytes set to fill, so every test starts from known contents. A 0xFF fill shows which bits a
// write clears.
struct Buffer
{
   U8 bytes[256];
   explicit Buffer(U8 fill = 0) { std::memset(bytes, fill, sizeof(bytes)); }
};

} // namespace

TEST(BitStream, BitOrderAndLimits)
{
   Buffer buf;
   BitStream s(buf.bytes, sizeof(buf.bytes));
   // 5 (binary 101) takes bits 0-2 and the flag takes bit 3, giving 0x0D. getPosition rounds 4
   // bits up to 1 byte.
   s.writeInt(5, 3);
   EXPECT_TRUE(s.writeFlag(true));
   EXPECT_EQ(buf.bytes[0], 0x0D);
   EXPECT_EQ(s.getCurPos(), 4);
   EXPECT_EQ(s.getPosition(), 1u);

   // Bits below the position stay; bits above the last written one become 0.
   Buffer ones(0xFF);
   // From bit 2, writing three zero bits keeps bits 0-1 and leaves bits 2-7 clear: 0xFF becomes
   // 0x03, and byte 1 is untouched.
   BitStream partial(ones.bytes, 4);
   partial.setCurPos(2);
   partial.writeInt(0, 3);
   EXPECT_EQ(ones.bytes[0], 0x03);
   EXPECT_EQ(ones.bytes[1], 0xFF);

   // Reading at the limit sets the error flag and transfers nothing.
   U8 one = 0xA5;
   // At bit 8 a one-byte stream has no bits left to read.
   BitStream tiny(&one, 1);
   tiny.setCurPos(8);
   EXPECT_FALSE(tiny.readFlag());
   EXPECT_FALSE(tiny.isValid());
   tiny.setBuffer(&one, 1);
   EXPECT_TRUE(tiny.isValid()) << "setBuffer clears the error";
   // From bit 6 only 2 bits remain, so a 3-bit read fails and returns 0.
   tiny.setCurPos(6);
   EXPECT_EQ(tiny.readInt(3), 0);
   EXPECT_FALSE(tiny.isValid());
   EXPECT_EQ(tiny.getCurPos(), 6) << "a failed read does not advance";

   // Writes past the write limit fail alone; later writes are still tried.
   U8 two[2] = {0, 0};
   // The third argument limits writes to 1 byte. Bits 0-6 and the flag at bit 7 fit; bit 8 does
   // not.
   BitStream limited(two, 2, 1);
   limited.writeInt(0x7F, 7);
   EXPECT_TRUE(limited.writeFlag(true));
   EXPECT_FALSE(limited.writeFlag(true)) << "bit 9 is past the 8-bit write limit";
   EXPECT_FALSE(limited.isValid());
   EXPECT_EQ(two[1], 0);
   // The inherited byte write reports success even when it overran.
   EXPECT_TRUE(limited.write(U8(1)));
   EXPECT_EQ(two[1], 0);
}

TEST(BitStream, ReadsStayInsideTheBuffer)
{
   // Heap blocks of exact size, so AddressSanitizer sees any byte read past them.
   std::unique_ptr<U8[]> block(new U8[1]);
   // Bits 5, 6 and 7 are 1, 0 and 1, so readInt(3) from bit 5 gives 1 + 4 = 5.
   block[0] = 0xB4; // 1011 0100
   BitStream s(block.get(), 1);
   s.setCurPos(5);
   EXPECT_EQ(s.readInt(3), 5);
   EXPECT_TRUE(s.isValid());

   std::unique_ptr<U8[]> three(new U8[3]);
   three[0] = 0xFF;
   three[1] = 0x01;
   three[2] = 0x80;
   BitStream r(three.get(), 3);
   r.setCurPos(4);
   U8 out[3] = {0, 0, 0};
   // Bits 4-23: out[0] is byte 0's high nibble 0xF plus byte 1's low nibble 0x1 shifted up, giving
   // 0x1F. out[1] is 0, and out[2] is byte 2's high nibble, 0x8.
   r.readBits(20, out);
   EXPECT_EQ(out[0], 0x1F);
   EXPECT_EQ(out[1], 0x00);
   EXPECT_EQ(out[2], 0x08);
}

TEST(BitStream, IntegersAndFloats)
{
   Buffer buf;
   BitStream s(buf.bytes, sizeof(buf.bytes));
   // The sign flag sits in bit 0 and the magnitude above it: 1 + 5 * 2 = 0x0B.
   s.writeSignedInt(-5, 8);
   EXPECT_EQ(buf.bytes[0], 0x0B) << "flag 1, then 5 in 7 bits";
   // 1.0 is stored as 255. 0.999 * 255 = 254.745, stored as 254, which readUnitFloat turns back
   // into 254/255.
   s.writeUnitFloat(1.0f, 8);
   s.writeUnitFloat(0.999f, 8);
   s.writeSignedUnitFloat(-1.0f, 6);
   s.writeSignedUnitFloat(0.5f, 10);
   // All 32 bits are written, so -1 reads back as -1.
   s.writeInt(-1, 32);
   s.writeInt(0x12345, 17);

   BitStream r(buf.bytes, sizeof(buf.bytes));
   EXPECT_EQ(r.readSignedInt(8), -5);
   r.setCurPos(8);
   EXPECT_EQ(r.readInt(8), 255);
   EXPECT_EQ(r.readInt(8), 254) << "truncation, not rounding";
   r.setCurPos(8);
   EXPECT_EQ(r.readUnitFloat(8), 1.0f);
   EXPECT_NEAR(r.readUnitFloat(8), 254.0f / 255.0f, 1e-6f);
   EXPECT_EQ(r.readSignedUnitFloat(6), -1.0f);
   EXPECT_NEAR(r.readSignedUnitFloat(10), 0.5f, 2.0f / 1023.0f);
   EXPECT_EQ(r.readInt(32), -1);
   EXPECT_EQ(r.readInt(17), 0x12345);
   EXPECT_TRUE(r.isValid());
}

TEST(BitStream, VectorsPointsAndTransforms)
{
   Buffer buf;
   BitStream s(buf.bytes, sizeof(buf.bytes));
   Point3F normal(0.3f, -0.5f, 0.8f);
   normal.normalize();
   s.writeNormalVector(normal, 10);
   EXPECT_EQ(s.getCurPos(), 21);

   // 40,000 units away at scale 1: class 1, 18-bit components.
   s.setCompressionPoint(Point3F(100, 100, 100));
   const S32 start = s.getCurPos();
   s.writeCompressedPoint(Point3F(40100, 100, 99), 1.0f);
   EXPECT_EQ(s.getCurPos() - start, 2 + 3 * 18);
   s.clearCompressionPoint();
   const S32 start3 = s.getCurPos();
   s.writeCompressedPoint(Point3F(1, 2, 3), 1.0f);
   EXPECT_EQ(s.getCurPos() - start3, 2 + 3 * 32);

   MatrixF xf;
   xf.set(Point3F(0.4f, -1.2f, 2.0f), Point3F(5, -6, 7));
   s.writeTransform(xf);

   BitStream r(buf.bytes, sizeof(buf.bytes));
   Point3F n;
   r.readNormalVector(&n, 10);
   EXPECT_NEAR(n.x, normal.x, 5e-3f);
   EXPECT_NEAR(n.y, normal.y, 5e-3f);
   EXPECT_NEAR(n.z, normal.z, 5e-3f);

   r.setCompressionPoint(Point3F(100, 100, 100));
   // The first two bits of the point hold its class. The position then goes back to the start to
   // read the whole point.
   EXPECT_EQ(r.readInt(2), 1);
   r.setCurPos(U32(start));
   Point3F p;
   r.readCompressedPoint(&p, 1.0f);
   // Whole-unit offsets at scale 1 come back exactly.
   EXPECT_EQ(p, Point3F(40100, 100, 99));
   r.clearCompressionPoint();
   r.readCompressedPoint(&p, 1.0f);
   EXPECT_EQ(p, Point3F(1, 2, 3)) << "class 3 is absolute";

   MatrixF back;
   r.readTransform(&back);
   // Each of the 16 matrix entries must match within 1e-5.
   for (U32 i = 0; i < 16; i++)
      EXPECT_NEAR(back[i], xf[i], 1e-5f) << i;
   EXPECT_TRUE(r.isValid());
}

// A packet's NaN or infinity would reach physics or drawing: every reader of
// raw floats refuses it (0, and the stream is no longer valid); finite
// values read as written.
TEST(BitStream, RawFloatsThatAreNotFiniteMakeTheStreamInvalid)
{
   const F32 nan = std::nanf("");
   const F32 inf = INFINITY;
   struct Case
   {
      const char* name;
      F32 value;
      bool valid;
   };
   // Only 1.5 is finite; the three other values must make every reader invalid.
   const Case values[] = {{"finite", 1.5f, true}, {"nan", nan, false}, {"inf", inf, false}, {"-inf", -inf, false}};
   struct Reader
   {
      const char* name;
      // Writes the raw form with value in its last float; returns that float read back.
      void (*write)(BitStream&, F32);
      F32 (*read)(BitStream&);
   };
   const Reader readers[] = {
      {"F32", [](BitStream& s, F32 v) { s.write(v); },
       [](BitStream& s)
       {
          F32 v = 7;
          s.read(&v);
          return v;
       }},
      {"F64", [](BitStream& s, F32 v) { s.write(F64(v)); },
       [](BitStream& s)
       {
          F64 v = 7;
          s.read(&v);
          return F32(v);
       }},
      {"Point3F", [](BitStream& s, F32 v) { s.writePoint3F(Point3F(1, 2, v)); },
       [](BitStream& s)
       {
          Point3F p;
          s.readPoint3F(&p);
          return p.z;
       }},
      {"compressed point", // class 3: three raw floats
       [](BitStream& s, F32 v)
       {
          // Class tag 3 is followed by three raw floats, as writeCompressedPoint writes without a
          // compression point.
          s.writeInt(3, 2);
          s.write(1.0f);
          s.write(2.0f);
          s.write(v);
       },
       [](BitStream& s)
       {
          Point3F p;
          s.readCompressedPoint(&p);
          return p.z;
       }},
      {"transform", // the position's three floats, then the rotation
       [](BitStream& s, F32 v)
       {
          s.write(v);
          s.write(0.0f);
          s.write(0.0f);
          s.write(0.0f);
          s.write(0.0f);
          s.write(0.0f);
          s.writeFlag(false);
       },
       [](BitStream& s)
       {
          MatrixF m;
          s.readTransform(&m);
          // m[3] is where the first written float, the one under test, lands.
          return m[3];
       }},
   };
   for (const Reader& reader : readers)
      for (const Case& c : values)
      {
         Buffer buf;
         BitStream w(buf.bytes, sizeof(buf.bytes));
         // Each reader gets each value through a fresh stream pair. The stream's validity must
         // match the case, and the returned float must be finite even when the stream becomes
         // invalid.
         reader.write(w, c.value);
         BitStream r(buf.bytes, sizeof(buf.bytes));
         const F32 back = reader.read(r);
         EXPECT_EQ(r.isValid(), c.valid) << reader.name << " " << c.name;
         EXPECT_TRUE(std::isfinite(back)) << reader.name << " " << c.name;
         if (c.valid)
         {
            EXPECT_EQ(back, c.value) << reader.name;
         }
      }
}

TEST(BitStream, HuffmanStrings)
{
   Buffer buf;
   BitStream s(buf.bytes, sizeof(buf.bytes));
   // The first bit (1 here) marks Huffman coding. An 8-bit length follows, then the codes: 1 + 8 +
   // 4 + 6 + 4 = 23 bits.
   s.writeString("the");
   EXPECT_EQ(s.getCurPos(), 1 + 8 + 14) << "codes of 4, 6 and 4 bits";
   EXPECT_EQ(buf.bytes[0] & 1, 1);

   struct Case
   {
      const char* text;
      S32 bits;
   };
   const Case singles[] = {{"t", 4}, {"h", 6}, {"e", 4}, {" ", 4}};
   for (const Case& c : singles)
   {
      Buffer b;
      BitStream one(b.bytes, sizeof(b.bytes));
      one.writeString(c.text);
      // Each single character costs the 9 header bits plus its code.
      EXPECT_EQ(one.getCurPos(), 9 + c.bits) << "'" << c.text << "'";
   }

   // High characters have 15-bit codes: sent as plain bytes.
   std::string high;
   for (U32 c = 128; c < 256; c++)
      high.push_back(char(c));
   Buffer hb;
   BitStream h(hb.bytes, sizeof(hb.bytes));
   h.writeString(high.c_str());
   // The 128 high characters go as plain bytes: 9 header bits plus 128 * 8, with the coding bit 0.
   EXPECT_EQ(h.getCurPos(), 9 + 128 * 8);
   EXPECT_EQ(hb.bytes[0] & 1, 0);
   EXPECT_EQ(U8(hb.bytes[1] >> 1 | hb.bytes[2] << 7), 128) << "the length byte";

   const char* texts[] = {"Hello, world! 0123456789", "", "the", high.c_str()};
   for (const char* t : texts)
   {
      Buffer b;
      BitStream w(b.bytes, sizeof(b.bytes));
      w.writeFlag(true); // odd alignment
      w.writeString(t);
      // A null string reads back as "", and the reader ends on the writer's last bit, so nothing
      // extra was written.
      w.writeString(nullptr);
      BitStream r(b.bytes, sizeof(b.bytes));
      EXPECT_TRUE(r.readFlag());
      char out[256];
      r.readString(out);
      EXPECT_STREQ(out, t);
      r.readString(out);
      EXPECT_STREQ(out, "");
      EXPECT_EQ(r.getCurPos(), w.getCurPos());
   }

   // maxLength cuts the text.
   Buffer cut;
   BitStream w(cut.bytes, sizeof(cut.bytes));
   // maxLength 4 keeps only "abcd".
   w.writeString("abcdef", 4);
   BitStream r(cut.bytes, sizeof(cut.bytes));
   char out[256];
   r.readString(out);
   EXPECT_STREQ(out, "abcd");

   // readInternedString goes through the Huffman format.
   Buffer ib;
   BitStream iw(ib.bytes, sizeof(ib.bytes));
   iw.writeString("Interned");
   BitStream ir(ib.bytes, sizeof(ib.bytes));
   // The result equals the entry for lowercase "interned", so this string table lookup ignores
   // case.
   EXPECT_EQ(ir.readInternedString(), gStringTable->insert("interned"));
}

// Coded texts decode the same wherever they sit: at every bit alignment,
// with their last codes read up to the buffer's end, and with codes longer
// than a byte-sized table step (the high characters take 15 bits).
TEST(BitStream, HuffmanStringsAtEveryAlignmentAndBufferEnd)
{
   const std::string texts[] = {
       "text 123456",
       std::string(20, 'a') + "\xff\x80" + "e t",
       "Hello, world! 0123456789",
   };
   for (const std::string& text : texts)
      for (S32 offset = 0; offset < 16; offset++)
      {
         Buffer wide;
         BitStream w(wide.bytes, sizeof(wide.bytes));
         // Offsets 0-15 shift the text's start across every bit alignment of two bytes.
         for (S32 i = 0; i < offset; i++)
            w.writeFlag(i & 1);
         w.writeString(text.c_str());
         ASSERT_TRUE(w.isValid());
         // The bit where the text starts is its coding flag. It is 1 for all three texts, even the
         // one holding \xff\x80, so each is Huffman-coded.
         EXPECT_EQ(wide.bytes[offset >> 3] >> (offset & 7) & 1, 1) << "coded: " << text;
         const S32 endBit = w.getCurPos();
         // endBit rounded up to whole bytes: for example, 45 bits need 6 bytes.
         const S32 size = (endBit + 7) >> 3;

         // The same bytes written into a buffer that ends with the text.
         Buffer exact;
         BitStream e(exact.bytes, size);
         for (S32 i = 0; i < offset; i++)
            e.writeFlag(i & 1);
         e.writeString(text.c_str());
         EXPECT_TRUE(e.isValid());
         EXPECT_EQ(std::memcmp(exact.bytes, wide.bytes, size_t(size)), 0) << text << " at " << offset;

         BitStream r(exact.bytes, size);
         for (S32 i = 0; i < offset; i++)
            EXPECT_EQ(r.readFlag(), bool(i & 1));
         char out[256];
         r.readString(out);
         EXPECT_TRUE(r.isValid()) << text << " at " << offset;
         EXPECT_EQ(std::string(out), text) << "at " << offset;
         EXPECT_EQ(r.getCurPos(), endBit);

         // One byte short: the read runs out, whatever it leaves.
         BitStream shortRead(exact.bytes, size - 1);
         for (S32 i = 0; i < offset; i++)
            shortRead.readFlag();
         shortRead.readString(out);
         EXPECT_FALSE(shortRead.isValid()) << text << " at " << offset;

         // A write limit inside the text fails it.
         Buffer tight;
         // A buffer one byte short makes the text's write fail.
         BitStream t(tight.bytes, size - 1);
         for (S32 i = 0; i < offset; i++)
            t.writeFlag(i & 1);
         t.writeString(text.c_str());
         EXPECT_FALSE(t.isValid()) << text << " at " << offset;
      }
}

TEST(BitStream, PrefixSharing)
{
   char writerHistory[256] = "abcdef1";
   Buffer buf;
   BitStream w(buf.bytes, sizeof(buf.bytes));
   w.setStringBuffer(writerHistory);
   // 6 characters are shared with the history "abcdef1". The writer sends a 1 bit and the count 6,
   // then stores the whole new string as its history.
   w.writeString("abcdefXYZ");
   EXPECT_STREQ(writerHistory, "abcdefXYZ");
   w.writeString("abQ"); // 2 shared characters: not used

   BitStream peek(buf.bytes, sizeof(buf.bytes));
   EXPECT_TRUE(peek.readFlag());
   EXPECT_EQ(peek.readInt(8), 6);

   char readerHistory[256] = "abcdef1";
   BitStream r(buf.bytes, sizeof(buf.bytes));
   // The reader starts from the same history the writer had, so shared prefixes rebuild the same
   // text.
   r.setStringBuffer(readerHistory);
   char out[256];
   r.readString(out);
   EXPECT_STREQ(out, "abcdefXYZ");
   const S32 second = r.getCurPos();
   r.readString(out);
   EXPECT_STREQ(out, "abQ");
   // The second string replaces the reader's history as well.
   EXPECT_STREQ(readerHistory, "abQ");
   EXPECT_TRUE(r.isValid());

   BitStream flag(buf.bytes, sizeof(buf.bytes));
   flag.setCurPos(U32(second));
   // The second string starts with a 0 bit: no prefix is shared.
   EXPECT_FALSE(flag.readFlag());
}

TEST(BitStream, PrefixOffsetPastTheBufferIsRefused)
{
   // A peer claims 250 shared characters followed by 10 more.
   Buffer buf;
   // Hand-built: the prefix flag, offset 250, a 0 bit for plain bytes, length 10, then 10 raw
   // bytes. 260 characters do not fit the 256-byte history with its terminator.
   BitStream w(buf.bytes, sizeof(buf.bytes));
   w.writeFlag(true);
   w.writeInt(250, 8);
   w.writeFlag(false);
   w.writeInt(10, 8);
   w.write(10, "0123456789");

   char history[256];
   std::memset(history, 'h', sizeof(history));
   history[255] = 0;
   BitStream r(buf.bytes, sizeof(buf.bytes));
   r.setStringBuffer(history);
   char out[256] = "stale";
   r.readString(out);
   EXPECT_FALSE(r.isValid());
   EXPECT_STREQ(out, "");
   EXPECT_EQ(history[250], 'h') << "nothing transferred";
   EXPECT_EQ(history[255], 0);

   // 245 + 10 still fits.
   Buffer ok;
   // 245 + 10 = 255 characters plus the terminator fill the 256 bytes exactly.
   BitStream w2(ok.bytes, sizeof(ok.bytes));
   w2.writeFlag(true);
   w2.writeInt(245, 8);
   w2.writeFlag(false);
   w2.writeInt(10, 8);
   w2.write(10, "0123456789");
   BitStream r2(ok.bytes, sizeof(ok.bytes));
   r2.setStringBuffer(history);
   r2.readString(out);
   EXPECT_TRUE(r2.isValid());
   EXPECT_EQ(std::strlen(out), 255u);
   EXPECT_STREQ(out + 245, "0123456789");
}

TEST(BitStream, PinnedMixedSequence)
{
   Buffer buf;
   BitStream s(buf.bytes, sizeof(buf.bytes));
   s.writeInt(5, 3);
   s.writeFlag(true);
   s.writeSignedInt(-5, 8);
   s.writeUnitFloat(1.0f, 8);
   s.writeInt(0x1234, 16);
   s.writeFlag(false);
   s.writeFlag(true);
   s.write(U16(0xBEEF));
   // Byte 0 is 5 in bits 0-2, the flag in bit 3, the sign flag in bit 4 and the low 3 bits of
   // magnitude 5 in bits 5-7: 0xBD. In total 3+1+8+8+16+1+1+16 = 54 bits, which is 7 bytes.
   const U8 expected[] = {0xBD, 0xF0, 0x4F, 0x23, 0xE1, 0xBB, 0x2F};
   ASSERT_EQ(s.getPosition(), sizeof(expected));
   EXPECT_EQ(std::vector<U8>(buf.bytes, buf.bytes + sizeof(expected)),
             std::vector<U8>(expected, expected + sizeof(expected)));

   BitStream r(buf.bytes, sizeof(buf.bytes));
   EXPECT_EQ(r.readInt(3), 5);
   EXPECT_TRUE(r.readFlag());
   EXPECT_EQ(r.readSignedInt(8), -5);
   EXPECT_EQ(r.readInt(8), 255);
   EXPECT_EQ(r.readInt(16), 0x1234);
   EXPECT_FALSE(r.readFlag());
   EXPECT_TRUE(r.readFlag());
   U16 word = 0;
   r.read(&word);
   EXPECT_EQ(word, 0xBEEF);
}

TEST(BitStream, BytesChangedThroughGetBufferBetweenWritesStay)
{
   // Writes store whole words built from what they know lies below the
   // position; a change made through getBuffer() or getBytePtr() after a
   // write must survive the writes that follow.
   Buffer buf;
   BitStream s(buf.bytes, sizeof(buf.bytes));
   for (S32 i = 0; i < 10; i++)
      s.writeInt(0, 10); // 100 bits: byte 12 is half written
   s.getBuffer()[10] = 0xAB;
   s.getBytePtr()[-1] |= 0x80; // an unwritten bit of byte 12
   s.writeFlag(true);          // bit 100: keeps bit 103 of byte 12
   s.writeInt(0x7, 3);
   s.writeInt(0x5, 4);
   EXPECT_EQ(s.getCurPos(), 108);
   EXPECT_EQ(buf.bytes[10], 0xAB);
   // Bits 100-103 are the flag and 0x7, giving 0xF0. 0x5 goes into the low nibble of byte 13.
   EXPECT_EQ(buf.bytes[12], 0xF0);
   EXPECT_EQ(buf.bytes[13], 0x05);

   // The same after moving the position back over written bytes.
   s.setCurPos(80);
   buf.bytes[9] = 0x3C;
   // Bit 80 starts byte 10. Nine ones fill byte 10 and bit 0 of byte 11, and byte 9 below the
   // position keeps 0x3C.
   s.writeInt(0x1FF, 9);
   EXPECT_EQ(buf.bytes[9], 0x3C);
   EXPECT_EQ(buf.bytes[10], 0xFF);
   EXPECT_EQ(buf.bytes[11], 0x01);
}

TEST(BitStream, PacketAndGrowingStreams)
{
   // A request of 0 gives the full 1500 bytes. Larger requests are held to 1500, and smaller ones
   // get their own size while the write limit stays at 1500 * 8 bits.
   BitStream* packet = BitStream::getPacketStream(0);
   EXPECT_EQ(packet->getStreamSize(), 1500u);
   packet = BitStream::getPacketStream(5000);
   EXPECT_EQ(packet->getStreamSize(), 1500u) << "held to the packet buffer";
   packet = BitStream::getPacketStream(100);
   EXPECT_EQ(packet->getStreamSize(), 100u);
   EXPECT_EQ(packet->getMaxWriteBitNum(), 1500 * 8);

   // Starts at 3000 bytes and grows during 10,001 bytes of writes without error. reset then
   // compact returns it to 3000.
   InfiniteBitStream grow;
   EXPECT_EQ(grow.getStreamSize(), 3000u);
   for (U32 i = 0; i < 10000; i++)
      grow.writeInt(S32(i & 0xFF), 8);
   grow.writeFlag(true);
   EXPECT_TRUE(grow.isValid());
   EXPECT_GE(grow.getStreamSize(), 10001u + 1500u);
   grow.setCurPos(0);
   for (U32 i = 0; i < 10000; i++)
      ASSERT_EQ(grow.readInt(8), S32(i & 0xFF));
   grow.reset();
   grow.compact();
   EXPECT_EQ(grow.getStreamSize(), 3000u);

   ResizeBitStream resize;
   // Moving to byte 2000 and then calling validate grows the stream to 5000 bytes.
   resize.setPosition(2000);
   resize.validate();
   EXPECT_EQ(resize.getStreamSize(), 5000u);
   resize.writeInt(7, 8);
   EXPECT_TRUE(resize.isValid());
}

using BitStreamConsoleTest = ConsoleTest;

TEST_F(BitStreamConsoleTest, BitStreamClassIdsUseTheRegistryWidths)
{
   const U32 group = AbstractClassRep::NetClassGroupGame;
   for (U32 type = 0; type < AbstractClassRep::NetClassTypesCount; type++)
   {
      const U32 count = AbstractClassRep::getNetClassCount(group, type);
      const S32 bits = S32(AbstractClassRep::getNetClassBitSize(group, type));
      // Skips types with no classes, and types whose width cannot hold the id equal to the count,
      // since that out-of-range id could not then be written.
      if (count == 0 || (1u << bits) <= count)
         continue;
      Buffer buf;
      BitStream w(buf.bytes, sizeof(buf.bytes));
      // The last valid id takes exactly the registry's bit width. The id equal to the count then
      // reads back as -1.
      w.writeClassId(count - 1, type, group);
      EXPECT_EQ(w.getCurPos(), bits);
      w.writeClassId(count, type, group);
      BitStream r(buf.bytes, sizeof(buf.bytes));
      EXPECT_EQ(r.readClassId(type, group), S32(count - 1));
      EXPECT_EQ(r.readClassId(type, group), -1) << "at or above the registered count";
   }
}
