/*
 * Tests ZipSubRStream and ZipSubWStream. The reader is attached to a MemStream set to deflated
 * data that has filler bytes on both sides, and it is given the uncompressed size. It is then
 * checked for one-byte reads, moving forward and backward, end-of-member status, damaged input and
 * being read-only. The writer deflates data in pieces into a memory stream, and zlib's raw inflate
 * checks its output; a target that is too small only shows up after detach, because data stay
 * buffered until then.
 */
#include <gtest/gtest.h>

#include "core/memStream.h"
#include "core/zipSubStream.h"
#include "zipTestArchive.h"

#include <cstring>

using namespace ZipTest;

namespace
{
// A volume-like stream: some bytes before the member's compressed data and
// some after it, as inside a real archive.
struct DeflatedMember
{
   Bytes original;
   Bytes file;
   U32 dataStart;

   explicit DeflatedMember(const Bytes& data) : original(data)
   {
      const Bytes packed = deflateBytes(data);
      // 17 filler bytes before and 40 after mean the reader must start at dataStart and stop at
      // the end of the deflated data rather than at the end of the volume.
      file.assign(17, 0xAB);
      dataStart = U32(file.size());
      file.insert(file.end(), packed.begin(), packed.end());
      file.insert(file.end(), 40, 0xCD);
   }
};

struct Reader
{
   MemStream volume;
   ZipSubRStream stream;

   Reader(DeflatedMember& member, U32 declaredSize)
       : volume(U32(member.file.size()), member.file.data(), true, false)
   {
      // The volume is set to the data start before attaching, which is where these tests expect
      // the reader to begin.
      volume.setPosition(member.dataStart);
      stream.attachStream(&volume);
      // The declared size becomes the stream size and caps every read, as the four-byte reader
      // below shows.
      stream.setUncompressedSize(declaredSize);
   }
};
} // namespace

TEST(ZipSubRStream, ByteReadsEqualOneWholeRead)
{
   DeflatedMember member(patternBytes(50000, 3));
   Reader whole(member, 50000);
   Bytes all(50000);
   ASSERT_TRUE(whole.stream.read(50000, all.data()));
   EXPECT_EQ(all, member.original);
   EXPECT_EQ(whole.stream.getPosition(), 50000u);

   Reader bytes(member, 50000);
   Bytes one(50000);
   // 50000 one-byte reads must produce the same bytes as one whole read.
   for (U32 i = 0; i < 50000; i++)
      ASSERT_TRUE(bytes.stream.read(1, &one[i])) << i;
   EXPECT_EQ(one, member.original);
}

TEST(ZipSubRStream, RepositionsByRestartingOrSkipping)
{
   DeflatedMember member(patternBytes(20000, 5));
   Reader r(member, 20000);
   U8 piece[100];
   ASSERT_TRUE(r.stream.read(100, piece));
   ASSERT_TRUE(r.stream.read(100, piece));

   // Going back to 0 after 200 bytes must give the first 100 bytes again.
   ASSERT_TRUE(r.stream.setPosition(0));
   EXPECT_EQ(r.stream.getPosition(), 0u);
   ASSERT_TRUE(r.stream.read(100, piece));
   EXPECT_EQ(memcmp(piece, member.original.data(), 100), 0);

   struct Case
   {
      U32 position;
      bool ok;
   } cases[] = {{15000, true}, {300, true}, {19999, true}, {20000, true}, {20001, false}};
   for (const Case& c : cases)
   {
      EXPECT_EQ(r.stream.setPosition(c.position), c.ok) << c.position;
      // Only positions before the end have a byte to compare.
      if (c.ok && c.position < 20000)
      {
         EXPECT_EQ(r.stream.getPosition(), c.position);
         ASSERT_TRUE(r.stream.read(1, piece));
         EXPECT_EQ(piece[0], member.original[c.position]) << c.position;
      }
   }
}

TEST(ZipSubRStream, EndOfMemberSucceedsShortThenReportsThenFails)
{
   DeflatedMember member(toBytes("0123456789"));
   Reader r(member, 10);
   U8 buffer[32];
   ASSERT_TRUE(r.stream.read(6, buffer));
   // Asking for 32 bytes when 4 remain still succeeds and stops at 10.
   EXPECT_TRUE(r.stream.read(32, buffer)); // the last 4 bytes
   EXPECT_EQ(r.stream.getPosition(), 10u);
   EXPECT_EQ(memcmp(buffer, "6789", 4), 0);
   // A read at the end still returns true but sets StatusEndOfStream; the read after that fails,
   // and the position stays 10.
   EXPECT_TRUE(r.stream.read(1, buffer));
   EXPECT_EQ(r.stream.getStatus(), Stream::StatusEndOfStream);
   EXPECT_FALSE(r.stream.read(1, buffer));
   EXPECT_EQ(r.stream.getPosition(), 10u);

   // A declared size below the real one is never read past.
   Reader small(member, 4);
   ASSERT_TRUE(small.stream.read(32, buffer));
   EXPECT_EQ(small.stream.getPosition(), 4u);
}

TEST(ZipSubRStream, DamagedOrTruncatedDataFailsInsteadOfLooping)
{
   const Bytes original = patternBytes(30000, 9);
   const Bytes packed = deflateBytes(original);

   struct Case
   {
      const char* name;
      Bytes data;
   } cases[] = {
       {"cut in half", Bytes(packed.begin(), packed.begin() + packed.size() / 2)},
       {"only one byte", Bytes(packed.begin(), packed.begin() + 1)},
       {"nothing at all", Bytes()},
       {"invalid block type", Bytes{0x07, 0x00, 0x00, 0x00}},
       {"garbage", patternBytes(5000, 11)},
   };
   for (Case& c : cases)
   {
      Bytes file = c.data;
      // The volume's size is c.data.size(), so this byte lies outside the stream; "nothing at all"
      // becomes a zero-size stream over a valid pointer.
      file.push_back(0); // keep the stream non-empty
      MemStream volume(U32(c.data.size()), file.data(), true, false);
      ZipSubRStream stream;
      stream.attachStream(&volume);
      stream.setUncompressedSize(30000);
      Bytes out(30000);
      // Passes if the read fails or ends short of 30000.
      EXPECT_FALSE(stream.read(30000, out.data()) && stream.getPosition() == 30000) << c.name;
      // The member can still be restarted after a failure.
      EXPECT_TRUE(stream.setPosition(0) || c.data.empty()) << c.name;
   }
}

TEST(ZipSubRStream, IsReadOnly)
{
   DeflatedMember member(toBytes("abc"));
   Reader r(member, 3);
   EXPECT_TRUE(r.stream.hasCapability(Stream::CanRead));
   EXPECT_TRUE(r.stream.hasCapability(Stream::CanPosition));
   EXPECT_FALSE(r.stream.hasCapability(Stream::CanWrite));
   EXPECT_FALSE(r.stream.write(U8(1)));
   // The stream size is the declared uncompressed size of 3.
   EXPECT_EQ(r.stream.getStreamSize(), 3u);
   r.stream.detachStream();
   // Detaching closes the stream, after which reads fail.
   EXPECT_EQ(r.stream.getStatus(), Stream::StatusClosed);
   U8 byte;
   EXPECT_FALSE(r.stream.read(1, &byte));
}

TEST(ZipSubWStream, DeflatesInPiecesAndIsWriteOnly)
{
   const Bytes original = patternBytes(70000, 13);
   // 100000 bytes gives room for 70000 pattern bytes once deflated.
   Bytes packed(100000);
   MemStream memory(U32(packed.size()), packed.data(), false, true);
   ZipSubWStream writer;
   ASSERT_TRUE(writer.attachStream(&memory));
   EXPECT_TRUE(writer.hasCapability(Stream::CanWrite));
   EXPECT_FALSE(writer.hasCapability(Stream::CanRead));
   // The writer cannot position, reports size 0, and a read attempt sets StatusNotAllowed.
   EXPECT_FALSE(writer.setPosition(0));
   EXPECT_EQ(writer.getStreamSize(), 0u);
   U8 byte;
   EXPECT_FALSE(writer.read(1, &byte));
   EXPECT_EQ(writer.getStatus(), Stream::StatusNotAllowed);

   // 999-byte pieces: 70 full pieces cover 69930 bytes, then one piece of 70.
   for (U32 at = 0; at < original.size(); at += 999)
      ASSERT_TRUE(writer.write(getMin<U32>(999, U32(original.size()) - at), &original[at]));
   // Detaching flushes the deflater; hasFailed being false means all the output fit.
   writer.detachStream();
   EXPECT_FALSE(writer.hasFailed());
   EXPECT_EQ(writer.getStatus(), Stream::StatusClosed);
   // The memory stream's position is the number of bytes written, so packed is trimmed to the
   // deflated data.
   packed.resize(memory.getPosition());

   // zlib's own raw inflate agrees.
   Bytes check(original.size());
   z_stream z;
   memset(&z, 0, sizeof(z));
   // Window bits of -15 select raw deflate with no zlib header, matching what the writer emits.
   ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
   z.next_in = packed.data();
   z.avail_in = uInt(packed.size());
   z.next_out = check.data();
   z.avail_out = uInt(check.size());
   // Z_STREAM_END confirms the writer finished the deflate stream.
   EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
   inflateEnd(&z);
   EXPECT_EQ(check, original);
}

TEST(ZipSubWStream, ReportsAFullInnerStream)
{
   Bytes tiny(8);
   MemStream memory(U32(tiny.size()), tiny.data(), false, true);
   ZipSubWStream writer;
   ASSERT_TRUE(writer.attachStream(&memory));
   const Bytes data = patternBytes(5000, 17);
   // 5000 bytes into an 8-byte target still succeeds here, and the overflow is reported when
   // detach flushes.
   EXPECT_TRUE(writer.write(U32(data.size()), data.data())); // still buffered
   writer.detachStream();
   EXPECT_TRUE(writer.hasFailed());
}
