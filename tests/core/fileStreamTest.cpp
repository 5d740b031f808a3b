// FileStream against an in-memory model, over temp files.

#include <gtest/gtest.h>

#include "core/fileStream.h"

#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Gives each test its own randomly named folder under the system temp directory, removed in
// TearDown with errors ignored. Files are written and read back through the standard library, so
// the checks do not depend on FileStream itself.
class FileStreamTest : public ::testing::Test
{
protected:
   fs::path mFolder;

   void SetUp() override
   {
      std::random_device random;
      mFolder = fs::temp_directory_path() /
                ("kgFileStreamTest-" + std::to_string(random()) + std::to_string(random()));
      fs::create_directories(mFolder);
   }
   void TearDown() override
   {
      std::error_code ignored;
      fs::remove_all(mFolder, ignored);
   }

   std::string path(const char* name) const { return (mFolder / name).string(); }

   void writeFile(const char* name, const std::vector<U8>& bytes) const
   {
      std::ofstream out(path(name), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
   }
   std::vector<U8> readFile(const char* name) const
   {
      std::ifstream in(path(name), std::ios::binary);
      return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   }
};

std::vector<U8> pattern(size_t size, U32 seed)
{
   std::vector<U8> bytes(size);
   for (size_t i = 0; i < size; i++)
      bytes[i] = U8((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
   return bytes;
}
} // namespace

// Every mode is expected to allow positioning and to set exactly its own read and write bits, and
// close drops both and sets StatusClosed.
TEST_F(FileStreamTest, OpenSetsCapabilitiesFromTheMode)
{
   writeFile("a.bin", pattern(10, 1));
   struct Case
   {
      FileStream::AccessMode mode;
      U32 capabilities;
   };
   const Case cases[] = {
       {FileStream::AccessRead, Stream::CanRead | Stream::CanPosition},
       {FileStream::AccessWrite, Stream::CanWrite | Stream::CanPosition},
       {FileStream::AccessReadWrite, Stream::CanRead | Stream::CanWrite | Stream::CanPosition},
       {FileStream::AccessAppend, Stream::CanWrite | Stream::CanPosition},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(int(c.mode));
      FileStream stream;
      ASSERT_TRUE(stream.open(path("a.bin").c_str(), c.mode));
      for (U32 bit : {Stream::CanRead, Stream::CanWrite, Stream::CanPosition})
         EXPECT_EQ(stream.hasCapability(bit), (c.capabilities & bit) != 0);
      stream.close();
      EXPECT_EQ(stream.getStatus(), Stream::StatusClosed);
      EXPECT_FALSE(stream.hasCapability(Stream::CanRead | Stream::CanWrite));
   }

   FileStream missing;
   // Opening a missing file for reading fails with StatusIoError, and a read on the unopened
   // stream then fails.
   EXPECT_FALSE(missing.open(path("missing.bin").c_str(), FileStream::AccessRead));
   EXPECT_EQ(missing.getStatus(), Stream::StatusIoError);
   U8 byte;
   EXPECT_FALSE(missing.read(&byte));
}

// The pieces end at 1, 8, 341, 8532, 8535, 17536 and 20000, so some stay inside an 8,192-byte
// block and others cross one or two boundaries. Ranges are then patched while a model vector is
// kept in step. Both the file on disk and a piecewise read back must equal the model.
TEST_F(FileStreamTest, OddSizedPositionedWritesAcrossBlocksReadBackIdentical)
{
   const U32 size = 20000;
   const std::vector<U8> first = pattern(size, 1);
   std::vector<U8> model = first;
   {
      FileStream stream;
      ASSERT_TRUE(stream.open(path("big.bin").c_str(), FileStream::AccessWrite));
      // Odd pieces, some inside a block, some crossing one or two boundaries.
      const U32 pieces[] = {1, 7, 333, 8191, 3, 9001, 2464};
      U32 at = 0;
      for (U32 piece : pieces)
      {
         ASSERT_TRUE(stream.write(piece, &first[at]));
         at += piece;
      }
      ASSERT_EQ(at, size);
      EXPECT_EQ(stream.getStreamSize(), size);

      // Overwrite ranges out of order.
      struct Patch
      {
         U32 position, length, seed;
      };
      // {0, 8193} crosses the first boundary by one byte and {8191, 1} rewrites the last byte of
      // the first block. Later patches overwrite parts of earlier ones, so the order matters to
      // the model.
      const Patch patches[] = {
          {8190, 5, 2}, {19999, 1, 3},   {0, 8193, 4},  {12345, 17, 5},
          {8191, 1, 6}, {4000, 9000, 7}, {16383, 2, 8},
      };
      for (const Patch& patch : patches)
      {
         const std::vector<U8> bytes = pattern(patch.length, patch.seed);
         ASSERT_TRUE(stream.setPosition(patch.position));
         ASSERT_TRUE(stream.write(patch.length, bytes.data()));
         EXPECT_EQ(stream.getPosition(), patch.position + patch.length);
         std::copy(bytes.begin(), bytes.end(), model.begin() + patch.position);
      }
   }
   // Checked after the scope has closed the stream, so everything buffered has reached the file.
   EXPECT_EQ(readFile("big.bin"), model);

   FileStream stream;
   ASSERT_TRUE(stream.open(path("big.bin").c_str(), FileStream::AccessRead));
   EXPECT_EQ(stream.getStreamSize(), size);
   std::vector<U8> back;
   const U32 reads[] = {3, 8190, 1, 5, 9999, 13, 8192};
   U32 index = 0;
   // Bounded: a stream that never reports its end must fail, not hang.
   while (stream.getStatus() == Stream::StatusOk && index < 100)
   {
      // The seven sizes sum to 26403, so the seventh read asks for 8192 bytes at 18211 and gets
      // only 1789.
      const U32 want = reads[index++ % (sizeof(reads) / sizeof(reads[0]))];
      std::vector<U8> chunk(want);
      const U32 before = stream.getPosition();
      // A short read at the end still returns true. Only the status, now StatusEndOfStream, ends
      // the loop, and the moved position gives the count delivered.
      ASSERT_TRUE(stream.read(want, chunk.data()));
      const U32 got = stream.getPosition() - before;
      ASSERT_LE(got, want);
      back.insert(back.end(), chunk.begin(), chunk.begin() + got);
   }
   EXPECT_EQ(stream.getStatus(), Stream::StatusEndOfStream);
   EXPECT_EQ(back, model);
}

// In the straddles case the file has 10 bytes, so two reads reach 8 and the third gets 2 bytes,
// returns true and sets StatusEndOfStream. The read after that returns false. A read starting
// exactly at the end gets nothing but still returns true.
TEST_F(FileStreamTest, FourByteReadsFollowTheEndOfFileRule)
{
   struct Case
   {
      const char* name;
      U32 size;      // bytes in the file
      U32 startAt;   // position of the first read
      U32 fullReads; // reads that deliver four bytes
      U32 lastBytes; // bytes of the read after them (0 = read exactly at the end)
   };
   const Case cases[] = {
       {"multiple of four", 8, 0, 2, 0},
       {"straddles", 10, 0, 2, 2},
       {"second block ends on a read", 8200, 8180, 5, 0},
       {"second block straddles", 8197, 8180, 4, 1},
       // 8190 + 4 crosses the block boundary, so these go straight to the file.
       {"direct read straddles", 8193, 8190, 0, 3},
       {"direct read ends exactly", 8194, 8190, 1, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      writeFile("eof.bin", pattern(c.size, 9));
      FileStream stream;
      ASSERT_TRUE(stream.open(path("eof.bin").c_str(), FileStream::AccessRead));
      ASSERT_TRUE(stream.setPosition(c.startAt));
      U32 value;
      for (U32 i = 0; i < c.fullReads; i++)
      {
         ASSERT_TRUE(stream.read(&value));
         ASSERT_EQ(stream.getStatus(), Stream::StatusOk);
      }
      const U32 before = stream.getPosition();
      EXPECT_TRUE(stream.read(&value));
      EXPECT_EQ(stream.getPosition() - before, c.lastBytes);
      EXPECT_EQ(stream.getStatus(), Stream::StatusEndOfStream);
      EXPECT_FALSE(stream.read(&value));
      EXPECT_EQ(stream.getPosition(), c.size);

      // A seek back inside the data lifts the end-of-stream status.
      ASSERT_TRUE(stream.setPosition(c.size - 1));
      U8 last;
      EXPECT_TRUE(stream.read(&last));
      EXPECT_EQ(last, pattern(c.size, 9).back());
   }
}

// CR LF is taken as one line end. A further readLine after the last line gives an empty string,
// with the status at StatusEndOfStream.
TEST_F(FileStreamTest, ReadLineOverAFile)
{
   const std::string text = "ab\r\ncd";
   writeFile("lines.txt", std::vector<U8>(text.begin(), text.end()));
   FileStream stream;
   ASSERT_TRUE(stream.open(path("lines.txt").c_str(), FileStream::AccessRead));
   char line[32];
   stream.readLine(line, sizeof(line));
   EXPECT_STREQ(line, "ab");
   stream.readLine(line, sizeof(line));
   EXPECT_STREQ(line, "cd");
   stream.readLine(line, sizeof(line));
   EXPECT_STREQ(line, "");
   EXPECT_EQ(stream.getStatus(), Stream::StatusEndOfStream);
}

// readString takes its length from a one-byte prefix and readLongString from a four-byte one. When
// the file is shorter than claimed, the buffer holds only the bytes present, terminated, with none
// of the 'X' fill left.
TEST_F(FileStreamTest, TruncatedStringsKeepNoGarbage)
{
   // Length bytes promise more than the file holds.
   writeFile("short.bin", std::vector<U8>{10, 'a', 'b'});
   FileStream stream;
   ASSERT_TRUE(stream.open(path("short.bin").c_str(), FileStream::AccessRead));
   char buffer[256];
   memset(buffer, 'X', sizeof(buffer));
   stream.readString(buffer);
   EXPECT_STREQ(buffer, "ab");

   writeFile("long.bin", std::vector<U8>{5, 0, 0, 0, 'c'});
   // The same object is reopened on a second file without an explicit close.
   ASSERT_TRUE(stream.open(path("long.bin").c_str(), FileStream::AccessRead));
   memset(buffer, 'X', sizeof(buffer));
   // 64 is the limit passed to readLongString; the claimed 5 is within it, but only one byte
   // follows.
   stream.readLongString(64, buffer);
   EXPECT_STREQ(buffer, "c");
}

// Append mode starts at the old end, position 2, and writeLine adds CR LF. The stream's destructor
// must write the line out before the file is read back.
TEST_F(FileStreamTest, AppendWritesAtTheEnd)
{
   writeFile("log.txt", std::vector<U8>{'a', 'b'});
   {
      FileStream stream;
      ASSERT_TRUE(stream.open(path("log.txt").c_str(), FileStream::AccessAppend));
      EXPECT_EQ(stream.getPosition(), 2u);
      stream.writeLine("cd");
   }
   EXPECT_EQ(readFile("log.txt"), (std::vector<U8>{'a', 'b', 'c', 'd', '\r', '\n'}));

   FileStream created;
   // Append on a missing path creates the file even when nothing is written.
   ASSERT_TRUE(created.open(path("new.txt").c_str(), FileStream::AccessAppend));
   created.close();
   EXPECT_TRUE(fs::exists(path("new.txt")));
}

// 400 random seeks, writes and reads are mirrored in a model vector. About a quarter of the
// lengths reach up to 12000 bytes, so some operations cross several blocks. Writes past the end
// grow both the file and the model.
TEST_F(FileStreamTest, ReadWriteMatchesAModel)
{
   std::vector<U8> model = pattern(12000, 11);
   writeFile("rw.bin", model);
   FileStream stream;
   ASSERT_TRUE(stream.open(path("rw.bin").c_str(), FileStream::AccessReadWrite));

   std::mt19937 random(1234);
   U32 position = 0;
   for (int step = 0; step < 400; step++)
   {
      SCOPED_TRACE(step);
      const U32 kind = random() % 3;
      const U32 length = (random() % 4 == 0) ? 1 + random() % 12000 : 1 + random() % 40;
      if (kind == 0)
      {
         // A seek may land exactly at model.size(), where a later read gets nothing.
         position = random() % U32(model.size() + 1);
         ASSERT_TRUE(stream.setPosition(position));
      }
      else if (kind == 1)
      {
         const std::vector<U8> bytes = pattern(length, step);
         ASSERT_TRUE(stream.write(length, bytes.data()));
         if (position + length > model.size()) model.resize(position + length);
         std::copy(bytes.begin(), bytes.end(), model.begin() + position);
         position += length;
      }
      else
      {
         std::vector<U8> bytes(length);
         const bool ok = stream.read(length, bytes.data());
         // A read near the end may be short: asking for 30 at 11990 of 12000 bytes expects 10.
         const U32 expected = U32(std::min<size_t>(length, model.size() - position));
         if (ok)
         {
            ASSERT_EQ(stream.getPosition(), position + expected);
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.begin() + expected, model.begin() + position));
            position += expected;
         }
         else
            ASSERT_EQ(stream.getStatus(), Stream::StatusEndOfStream);
         // Reads stop on end of stream until the next seek.
         ASSERT_TRUE(stream.setPosition(position));
      }
      ASSERT_EQ(stream.getPosition(), position);
      // The stream size must follow the model after writes that extend the file.
      ASSERT_EQ(stream.getStreamSize(), model.size());
   }
   stream.close();
   EXPECT_EQ(readFile("rw.bin"), model);
}

// Each direction that was not opened is refused with StatusNotAllowed, and the refused read still
// sets its target byte to 0.
TEST_F(FileStreamTest, RefusesDirectionsNotOpened)
{
   writeFile("ro.bin", pattern(4, 1));
   FileStream reader;
   ASSERT_TRUE(reader.open(path("ro.bin").c_str(), FileStream::AccessRead));
   EXPECT_FALSE(reader.write(U8(1)));
   EXPECT_EQ(reader.getStatus(), Stream::StatusNotAllowed);

   FileStream writer;
   ASSERT_TRUE(writer.open(path("wo.bin").c_str(), FileStream::AccessWrite));
   U8 byte = 5;
   EXPECT_FALSE(writer.read(&byte));
   EXPECT_EQ(writer.getStatus(), Stream::StatusNotAllowed);
   EXPECT_EQ(byte, 0);
}

// Opening a second file on the same object writes out the first file's buffered line first: "kept"
// plus CR LF, six bytes.
TEST_F(FileStreamTest, ReopeningWritesOutTheBuffer)
{
   FileStream stream;
   ASSERT_TRUE(stream.open(path("one.txt").c_str(), FileStream::AccessWrite));
   stream.writeLine("kept");
   ASSERT_TRUE(stream.open(path("two.txt").c_str(), FileStream::AccessWrite));
   stream.close();
   EXPECT_EQ(readFile("one.txt").size(), 6u);
}
