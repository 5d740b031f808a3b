// Stream's typed operations, MemStream and ResizeFilterStream, all over
// memory blocks built in the test.

#include <gtest/gtest.h>

#include "core/color.h"
#include "core/filterStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

#include <cstring>
#include <string>

namespace
{
// The lines readLine returns until the stream gives only empty lines.
std::string readAllLines(Stream& stream, U32 size)
{
   std::string out;
   char line[64];
   // At most 16 calls, so a stream that keeps reporting StatusOk with empty lines cannot loop
   // forever; every case below ends within that count.
   for (int i = 0; i < 16; i++)
   {
      // Filling with 'X' first means a readLine that stored no terminator would show stray X text,
      // not a leftover earlier line.
      memset(line, 'X', sizeof(line));
      stream.readLine(line, size);
      // Stops only when the line is empty and the status is not StatusOk; an empty line read with
      // StatusOk is a blank line and is still recorded, e.g. "\n\r\nx" gives "||x|".
      if (!line[0] && stream.getStatus() != Stream::StatusOk) break;
      out += line;
      out += '|';
   }
   return out;
}
} // namespace

TEST(Stream, TypedValuesRoundTripAsLittleEndianBytes)
{
   U8 block[64] = {};
   MemStream stream(sizeof(block), block);
   EXPECT_TRUE(stream.write(U8(0xA1)));
   EXPECT_TRUE(stream.write(S8(-2)));
   EXPECT_TRUE(stream.write(U16(0xBEEF)));
   EXPECT_TRUE(stream.write(S16(-300)));
   EXPECT_TRUE(stream.write(U32(0x01020304)));
   EXPECT_TRUE(stream.write(S32(-70000)));
   EXPECT_TRUE(stream.write(F32(1.5f)));
   EXPECT_TRUE(stream.write(F64(-2.25)));
   EXPECT_TRUE(stream.write(true));
   // The sizes add up to 27 bytes, and the bool takes one byte like U8.
   EXPECT_EQ(stream.getPosition(), 1u + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 1);

   // U16 0xBEEF then S16 -300 (0xFED4), then U32 0x01020304, all low byte first.
   const U8 expected[] = {0xA1, 0xFE, 0xEF, 0xBE, 0xD4, 0xFE, 0x04, 0x03, 0x02, 0x01};
   // Only the first ten bytes are compared; the 17 bytes after them hold the S32, F32, F64 and
   // bool, which the read-back below covers.
   EXPECT_EQ(memcmp(block, expected, sizeof(expected)), 0);

   // The stream stores raw bytes with no type tags, so the reads must use the same types in the
   // same order as the writes.
   ASSERT_TRUE(stream.setPosition(0));
   U8 u8;
   S8 s8;
   U16 u16;
   S16 s16;
   U32 u32;
   S32 s32;
   F32 f32;
   F64 f64;
   bool flag;
   EXPECT_TRUE(stream.read(&u8));
   EXPECT_TRUE(stream.read(&s8));
   EXPECT_TRUE(stream.read(&u16));
   EXPECT_TRUE(stream.read(&s16));
   EXPECT_TRUE(stream.read(&u32));
   EXPECT_TRUE(stream.read(&s32));
   EXPECT_TRUE(stream.read(&f32));
   EXPECT_TRUE(stream.read(&f64));
   EXPECT_TRUE(stream.read(&flag));
   EXPECT_EQ(u8, 0xA1);
   EXPECT_EQ(s8, -2);
   EXPECT_EQ(u16, 0xBEEF);
   EXPECT_EQ(s16, -300);
   EXPECT_EQ(u32, 0x01020304u);
   EXPECT_EQ(s32, -70000);
   EXPECT_EQ(f32, 1.5f);
   EXPECT_EQ(f64, -2.25);
   EXPECT_TRUE(flag);
}

TEST(Stream, FailedTypedReadsLeaveZeroNotGarbage)
{
   U8 block[3] = {0x11, 0x22, 0x33};
   MemStream stream(sizeof(block), block);
   // A non-zero starting pattern shows whether the failed read zeroed the value or left it
   // untouched.
   U32 value = 0xDEADBEEF;
   EXPECT_FALSE(stream.read(&value));
   EXPECT_EQ(stream.getStatus(), Stream::StatusEndOfStream);
   // The three bytes that existed were copied over the zeroed value.
   EXPECT_EQ(value, 0x332211u);

   // The stream is now at its end with no bytes left, so nothing is copied and the F64 is left at
   // 0.0, not 99.0.
   F64 real = 99.0;
   EXPECT_FALSE(stream.read(&real));
   EXPECT_EQ(real, 0.0);
}

TEST(Stream, ColorsNeedAllFourChannels)
{
   U8 one[1] = {200};
   // A read-only stream over one byte: the read fills red from it and zeroes the other channels,
   // not keeping their earlier values 2, 3 and 4.
   MemStream shortStream(sizeof(one), one, true, false);
   ColorI color(1, 2, 3, 4);
   EXPECT_FALSE(shortStream.readColorI(&color));
   EXPECT_EQ(color, ColorI(200, 0, 0, 0));

   // Eight bytes hold exactly two four-channel colours, so a third write finds no room.
   U8 block[8] = {};
   MemStream stream(sizeof(block), block);
   EXPECT_TRUE(stream.writeColorI(ColorI(10, 20, 30, 40)));
   // A ColorF is stored as four bytes, each channel scaled to 0..255, so red 1.0 becomes 255 at
   // block[4].
   EXPECT_TRUE(stream.writeColorF(ColorF(1.0f, 0.5f, 0.0f, 1.0f)));
   EXPECT_EQ(block[4], 255);
   EXPECT_EQ(block[5], 128); // 0.5 * 255 + 0.5 truncated
   // The position is already at 8 of 8, so this write is refused.
   EXPECT_FALSE(stream.writeColorI(ColorI(1, 1, 1, 1)));

   stream.setPosition(0);
   EXPECT_TRUE(stream.readColorI(&color));
   EXPECT_EQ(color, ColorI(10, 20, 30, 40));
   ColorF colorF;
   EXPECT_TRUE(stream.readColorF(&colorF));
   // The stored byte is 128, so green comes back as 128/255 rather than the 0.5 that was written;
   // the byte scaling loses precision.
   EXPECT_FLOAT_EQ(colorF.green, 128.0f / 255.0f);
   // At the end of the stream the failed read zeroes all four channels, alpha included.
   EXPECT_FALSE(stream.readColorF(&colorF));
   EXPECT_EQ(colorF, ColorF(0, 0, 0, 0));
}

TEST(Stream, PointsNeedEveryComponent)
{
   // One Point3F is three F32 values, 12 bytes, so a 20-byte block leaves 8 bytes after the first
   // point.
   U8 block[20] = {};
   MemStream stream(sizeof(block), block);
   EXPECT_TRUE(stream.writePoint3F(Point3F(1.0f, -2.0f, 3.5f)));
   EXPECT_FALSE(stream.writePoint3F(Point3F(4.0f, 5.0f, 6.0f))); // only 8 bytes fit
   stream.setPosition(0);
   Point3F point;
   EXPECT_TRUE(stream.readPoint3F(&point));
   EXPECT_EQ(point.x, 1.0f);
   EXPECT_EQ(point.y, -2.0f);
   EXPECT_EQ(point.z, 3.5f);
   EXPECT_FALSE(stream.readPoint3F(&point));
   // Only z lies past the 20-byte end, so z alone must read as zero.
   EXPECT_EQ(point.z, 0.0f);
}

TEST(Stream, MatricesAreSixteenFloatsInIndexOrder)
{
   // Room for one 64-byte matrix plus 8 bytes, which is two more floats.
   U8 block[16 * 4 + 8] = {};
   MemStream stream(sizeof(block), block);
   MatrixF matrix;
   for (U32 i = 0; i < 16; i++)
      matrix.m[i] = F32(i) - 7.5f;
   EXPECT_TRUE(stream.writeMatrixF(matrix));
   F32 third;
   // Reading the raw block checks the index order: element 2 starts at byte offset 8.
   memcpy(&third, block + 2 * 4, 4);
   EXPECT_EQ(third, -5.5f);
   EXPECT_FALSE(stream.writeMatrixF(matrix)); // only two elements fit
   stream.setPosition(0);
   MatrixF back;
   EXPECT_TRUE(stream.readMatrixF(&back));
   for (U32 i = 0; i < 16; i++)
      EXPECT_EQ(back.m[i], matrix.m[i]);
   EXPECT_FALSE(stream.readMatrixF(&back));
   // The failed read still fills m[0] and m[1] from the two floats the failed write left in bytes
   // 64..71.
   EXPECT_EQ(back.m[0], -7.5f);
   EXPECT_EQ(back.m[15], 0.0f); // elements past the end read as zero
}

TEST(Stream, ShortStringsAreTruncatedToMaxLength)
{
   // 600 bytes hold the 256-byte capped string and the three short ones after it.
   U8 block[600] = {};
   MemStream stream(sizeof(block), block);
   const std::string longText(300, 'q');
   // A short string is one length byte followed by its characters with no terminator; 300
   // characters are cut to 255, so this write ends at 1 + 255 = 256.
   stream.writeString(longText.c_str());
   EXPECT_EQ(block[0], 255);
   EXPECT_EQ(stream.getPosition(), 256u);
   // The second argument caps the stored length, so only "hel" is written, taking 1 + 3 bytes.
   stream.writeString("hello", 3);
   // A null pointer is written as a zero-length string, one byte, the same as "".
   stream.writeString(nullptr);
   stream.writeString("");

   stream.setPosition(0);
   // 256 bytes hold the longest short string, 255 characters, plus its terminator.
   char buffer[256];
   stream.readString(buffer);
   EXPECT_EQ(std::string(buffer), std::string(255, 'q'));
   stream.readString(buffer);
   EXPECT_STREQ(buffer, "hel");
   stream.readString(buffer);
   EXPECT_STREQ(buffer, "");
   stream.readString(buffer);
   EXPECT_STREQ(buffer, "");
   EXPECT_EQ(stream.getPosition(), 256u + 4 + 1 + 1);
}

TEST(Stream, ShortStringWithMissingBytesReadsEmpty)
{
   // The length byte claims 10 characters, but only two follow it.
   U8 block[] = {10, 'a', 'b'};
   MemStream stream(sizeof(block), block);
   char buffer[256];
   memset(buffer, 'X', sizeof(buffer));
   // Unlike the typed reads, which keep the bytes that exist, a short string with missing bytes
   // comes back empty.
   stream.readString(buffer);
   EXPECT_STREQ(buffer, "");
}

TEST(Stream, LongStringsHonourTheCallersLimit)
{
   U8 block[64] = {};
   MemStream stream(sizeof(block), block);
   // The first argument is the most characters the writer stores; the 16-character text fits under
   // 100.
   stream.writeLongString(100, "long string text");
   stream.writeLongString(4, "truncated");
   // The length is a four-byte little-endian count, so block[0] holds 16 and the text starts at
   // offset 4.
   EXPECT_EQ(block[0], 16);

   stream.setPosition(0);
   char buffer[32];
   // The limit counts characters only: 31 characters plus the terminator fill the 32-byte buffer,
   // and a limit of 4 gives "trun".
   stream.readLongString(31, buffer);
   EXPECT_STREQ(buffer, "long string text");
   stream.readLongString(4, buffer);
   EXPECT_STREQ(buffer, "trun");

   // A length above the limit reads nothing more.
   stream.setPosition(0);
   memset(buffer, 'X', sizeof(buffer));
   // The stored length 16 exceeds the limit 8, so the read stops after the four length bytes, sets
   // StatusIoError and leaves an empty buffer.
   stream.readLongString(8, buffer);
   EXPECT_EQ(stream.getStatus(), Stream::StatusIoError);
   EXPECT_STREQ(buffer, "");
   EXPECT_EQ(stream.getPosition(), 4u);
}

TEST(Stream, ReadLineSplitsOnLineFeedAndDropsCarriageReturns)
{
   struct Case
   {
      const char* name;
      const char* text;
      U32 size;
      const char* lines;
   };
   // Expected lines are joined by '|'. size is readLine's buffer size, so 4 holds three characters
   // plus the terminator and longer lines come back in pieces.
   const Case cases[] = {
       {"crlf", "ab\r\ncd", 64, "ab|cd|"},     {"lone cr dropped", "a\rb\n", 64, "ab|"},
       {"empty lines", "\n\r\nx", 64, "||x|"}, {"longer than buffer", "abcdefg\nh", 4, "abc|def|g|h|"},
       {"empty stream", "", 64, ""},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::string text = c.text;
      // text.size() excludes the terminator, so the stream ends right after the last character.
      MemStream stream(U32(text.size()), &text[0], true, false);
      EXPECT_EQ(readAllLines(stream, c.size), c.lines);
   }
}

TEST(Stream, WriteLineEndsWithCrLf)
{
   char block[16] = {};
   MemStream stream(sizeof(block), block);
   stream.writeLine("hi");
   stream.writeLine("");
   EXPECT_EQ(stream.getPosition(), 6u);
   EXPECT_EQ(memcmp(block, "hi\r\n\r\n", 6), 0);
}

TEST(Stream, ReadInternedStringUsesTheStringTable)
{
   U8 block[32] = {};
   MemStream stream(sizeof(block), block);
   stream.writeString("StreamTestName");
   stream.writeString("streamtestname");
   stream.setPosition(0);
   // true asks for a case-sensitive insert, so the exact spelling gets its own entry. The call
   // below uses the default and matches that entry by case.
   const char* first = stream.readInternedString(true);
   EXPECT_EQ(first, gStringTable->insert("StreamTestName", true));
   const char* second = stream.readInternedString();
   EXPECT_EQ(second, first); // case-insensitive match of the entry above
}

TEST(MemStream, ExactFillThenRefusesMore)
{
   U8 block[4] = {};
   MemStream stream(sizeof(block), block);
   // Filling the block exactly still succeeds, but the status becomes StatusEndOfStream at once,
   // so the status alone cannot tell a full write from a failed one.
   EXPECT_TRUE(stream.write(U32(0x04030201)));
   EXPECT_EQ(stream.getStatus(), Stream::StatusEndOfStream);
   // At the end even one byte is refused, and the position stays at 4.
   EXPECT_FALSE(stream.write(U8(9)));
   EXPECT_EQ(stream.getPosition(), 4u);

   stream.setPosition(2);
   // Overwriting inside a full block is allowed, and reaching the end again sets
   // StatusEndOfStream.
   EXPECT_TRUE(stream.write(U16(0xAAAA)));
   EXPECT_EQ(block[2], 0xAA);
   EXPECT_EQ(stream.getStatus(), Stream::StatusEndOfStream);
   stream.setPosition(3);
   EXPECT_FALSE(stream.write(U16(0x5555))); // one byte fits
   // The failed write still stored the low byte 0x55 that fitted and moved the position to the
   // end.
   EXPECT_EQ(block[3], 0x55);
   EXPECT_EQ(stream.getPosition(), 4u);
}

TEST(MemStream, RefusedSetPositionKeepsAccessInsideTheBuffer)
{
   // Guard bytes around the block catch any access outside it.
   U8 memory[12];
   memset(memory, 0xEE, sizeof(memory));
   U8* block = memory + 4;
   // The stream covers only memory[4..7]; bytes 0..3 and 8..11 stay 0xEE unless something writes
   // outside the block.
   MemStream stream(4, block);
   stream.setPosition(1);
   // The refused call keeps position 1, so the U32 write below starts there with only 3 bytes
   // free.
   EXPECT_FALSE(stream.setPosition(5));
   EXPECT_EQ(stream.getStatus(), Stream::StatusUnknownError);
   EXPECT_EQ(stream.getPosition(), 1u);

   // From position 1 the U32 needs bytes 1..4 of a 4-byte block, so it fails.
   EXPECT_FALSE(stream.write(U32(0x11111111)));
   EXPECT_FALSE(stream.setPosition(0xFFFFFFFF));
   U32 value;
   // A position equal to the size is accepted and leaves the stream at end of stream; 5 and
   // 0xFFFFFFFF above were refused.
   EXPECT_TRUE(stream.setPosition(4));
   EXPECT_EQ(stream.getStatus(), Stream::StatusEndOfStream);
   EXPECT_FALSE(stream.read(&value));
   // value was never set before; the failed read zeroes it.
   EXPECT_EQ(value, 0u);
   // Unchanged guard bytes show that neither the partial write from position 1 nor the refused
   // positions reached outside the block.
   for (int i = 0; i < 4; i++)
   {
      EXPECT_EQ(memory[i], 0xEE);
      EXPECT_EQ(memory[8 + i], 0xEE);
   }
}

TEST(MemStream, CapabilitiesFollowTheAllowedDirections)
{
   U8 block[4] = {1, 2, 3, 4};
   // The flags after the buffer allow reading and then writing; positioning stays available with
   // reading turned off.
   MemStream writeOnly(sizeof(block), block, false, true);
   EXPECT_TRUE(writeOnly.hasCapability(Stream::CanWrite));
   EXPECT_TRUE(writeOnly.hasCapability(Stream::CanPosition));
   EXPECT_FALSE(writeOnly.hasCapability(Stream::CanRead));
   U8 byte = 7;
   // A refused read reports StatusNotAllowed and still zeroes the output byte.
   EXPECT_FALSE(writeOnly.read(&byte));
   EXPECT_EQ(writeOnly.getStatus(), Stream::StatusNotAllowed);
   EXPECT_EQ(byte, 0);

   MemStream readOnly(sizeof(block), block, true, false);
   EXPECT_FALSE(readOnly.write(U8(9)));
   EXPECT_EQ(readOnly.getStatus(), Stream::StatusNotAllowed);
   EXPECT_EQ(block[0], 1);
   // On the readable stream a zero-length read succeeds even with a null buffer.
   EXPECT_TRUE(readOnly.read(0, nullptr));
}

TEST(ResizeFilterStream, SetStreamOffsetChecksTheWindow)
{
   U8 block[10] = {};
   MemStream inner(sizeof(block), block);
   ResizeFilterStream filter;
   EXPECT_FALSE(filter.setStreamOffset(0, 1)); // nothing attached

   ASSERT_TRUE(filter.attachStream(&inner));
   EXPECT_EQ(filter.getStatus(), Stream::StatusEndOfStream);
   EXPECT_EQ(filter.getStreamSize(), 10u);

   struct Case
   {
      U32 start, size;
      bool ok;
   };
   // A window passes when start < 10 and start + size <= 10: {10, 0} fails though its end is 10,
   // {3, 0} passes, and {1, 0xFFFFFFFF} fails although its 32-bit sum wraps to 0.
   const Case cases[] = {
       {0, 10, true},  {9, 1, true}, {9, 2, false},          {10, 0, false},
       {11, 0, false}, {3, 0, true}, {1, 0xFFFFFFFF, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.start << "+" << c.size);
      EXPECT_EQ(filter.setStreamOffset(c.start, c.size), c.ok);
   }
   EXPECT_EQ(filter.getStatus(), Stream::StatusEndOfStream); // last good one had size 0

   filter.detachStream();
   EXPECT_EQ(filter.getStatus(), Stream::StatusClosed);
   U8 byte;
   EXPECT_FALSE(filter.read(&byte));
   EXPECT_FALSE(filter.setPosition(0));
}

TEST(ResizeFilterStream, ReadsTheWindowAndRestoresTheInnerPosition)
{
   U8 block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
   // The inner stream is read-only and parked at 7, outside the window, so the test can show the
   // filter puts it back.
   MemStream inner(sizeof(block), block, true, false);
   inner.setPosition(7);
   ResizeFilterStream filter;
   filter.attachStream(&inner);
   ASSERT_TRUE(filter.setStreamOffset(3, 4)); // bytes 3..6
   // The filter has no write capability because the inner stream has none.
   EXPECT_FALSE(filter.hasCapability(Stream::CanWrite));
   EXPECT_FALSE(filter.write(U8(1)));

   U16 pair;
   // Filter positions count from the window start, so the U16 is inner bytes 3 and 4, low byte
   // first, giving 0x0403; the inner stream is back at 7 afterwards.
   EXPECT_TRUE(filter.read(&pair));
   EXPECT_EQ(pair, 0x0403);
   EXPECT_EQ(inner.getPosition(), 7u);
   EXPECT_EQ(filter.getPosition(), 2u);

   // Clamped to the window: succeeds with the two bytes that remain.
   U8 rest[4] = {};
   EXPECT_TRUE(filter.read(4, rest));
   EXPECT_EQ(rest[0], 5);
   EXPECT_EQ(rest[1], 6);
   // rest[2] keeps its initial zero, as nothing past the window end is copied.
   EXPECT_EQ(rest[2], 0);
   EXPECT_EQ(filter.getPosition(), 4u);
   EXPECT_EQ(filter.getStatus(), Stream::StatusEndOfStream);

   U8 byte;
   EXPECT_FALSE(filter.read(&byte));
   EXPECT_EQ(filter.getStatus(), Stream::StatusEndOfStream);

   // Position 1 in the window is inner byte 4.
   EXPECT_TRUE(filter.setPosition(1));
   EXPECT_TRUE(filter.read(&byte));
   EXPECT_EQ(byte, 4);
   EXPECT_FALSE(filter.setPosition(4));
   EXPECT_EQ(filter.getPosition(), 4u);
}
