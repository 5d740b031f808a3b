// Zip members are checked against their CRC-32 once read to the end: a
// damaged member is a read error that names it, whether stored or deflated.

#include <gtest/gtest.h>

#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "zipTestArchive.h"

#include <string>
#include <vector>

using namespace ZipTest;

namespace
{
// Holds the console lines of the current test; SetUp and each read pass clear it.
std::vector<std::string> gErrors;
void collectErrors(S32 level, const char* text)
{
   // Only level-2 lines are kept as errors.
   if (level == 2) gErrors.push_back(text);
}

class ZipMemberCheckTest : public ::testing::Test
{
protected:
   // Constructed before SetUp runs, so the resource manager is created with the temporary folder
   // already the current directory.
   WorkingFolder folder;

   void SetUp() override
   {
      ResourceManager::create();
      gErrors.clear();
      Con::addConsumer(collectErrors);
   }

   void TearDown() override
   {
      Con::removeConsumer(collectErrors);
      ResourceManager::destroy();
   }

   // Mounts a volume holding the one member the builder was given, after
   // flipping the bits of the member's data byte at flipAt (none when past
   // the data).
   void mount(const std::string& volume, const ArchiveBuilder& zip, size_t flipAt)
   {
      Bytes bytes = zip.build();
      const ArchiveBuilder::Member& member = zip.members[0];
      // The builder writes no extra field, so the data starts right after the fixed header and the
      // name; for a deflated member these are the compressed bytes.
      const size_t dataStart = Zip::LocalHeaderSize + member.name.size();
      // XOR with 0xFF damages the byte; a flipAt past the data leaves the member intact.
      if (flipAt < member.data.size()) bytes[dataStart + flipAt] ^= 0xFF;
      writeFile(folder.file("v/" + volume), bytes);
      // Volumes live under "v", and adding that path makes their members openable by name.
      gResourceManager->addPath("v");
   }

   // Reads the member whole; false when any read fails.
   static bool readWhole(const char* path, U32 piece, Bytes* out)
   {
      Stream* stream = gResourceManager->openStream(path);
      if (!stream) return false;
      const U32 size = stream->getStreamSize();
      out->assign(size, 0);
      bool ok = true;
      // Stops at the first failed read, and the last piece may be short: 20000 in 4096-byte pieces
      // is four full reads and then 3616 bytes.
      for (U32 at = 0; ok && at < size; at += piece)
         ok = stream->read(std::min(piece, size - at), out->data() + at);
      // The stream is closed whether or not a read failed.
      gResourceManager->closeStream(stream);
      return ok;
   }

   static bool errorNames(const std::string& member)
   {
      for (const std::string& line : gErrors)
         if (line.find("'" + member + "'") != std::string::npos) return true;
      return false;
   }
};
} // namespace

TEST_F(ZipMemberCheckTest, FlippedByteIsAReadErrorNamingTheMember)
{
   const Bytes data = patternBytes(20000, 5);
   const Bytes deflated = deflateBytes(data);
   struct Case
   {
      const char* label;
      bool stored;
      bool descriptor;
      size_t flipAt;
   };
   const Case cases[] = {
       {"stored, first byte", true, false, 0},
       {"stored, middle", true, false, 10000},
       {"stored, last byte", true, false, 19999},
       {"stored, CRC after the data", true, true, 777},
       {"deflated, first byte", false, false, 0},
       {"deflated, middle", false, false, deflated.size() / 2},
       {"deflated, near the end", false, false, deflated.size() - 8},
       {"deflated, CRC after the data", false, true, deflated.size() / 3},
   };
   int n = 0;
   for (const Case& c : cases)
   {
      // Each case gets its own directory and volume, so its member name is unique among all the
      // mounted volumes.
      const std::string member = "d" + std::to_string(n) + "/data.bin";
      ArchiveBuilder zip;
      if (c.stored)
         zip.addStored(member, data);
      else
         zip.addDeflated(member, data);
      // A data descriptor moves the CRC and sizes after the data and leaves zeros in the local
      // header, so the check must not rely on the header.
      zip.members[0].descriptor = c.descriptor;
      mount("v" + std::to_string(n++) + ".zip", zip, c.flipAt);

      // Whole, 4096-byte and one-byte pieces check that the damage is found whichever read reaches
      // the end.
      for (U32 piece : {20000u, 4096u, 1u})
      {
         gErrors.clear();
         Bytes read;
         EXPECT_FALSE(readWhole(member.c_str(), piece, &read)) << c.label << ", pieces of " << piece;
         EXPECT_TRUE(errorNames(member)) << c.label << ", pieces of " << piece;
      }
   }
}

TEST_F(ZipMemberCheckTest, GoodMembersReadInAnyPiecesAndAfterARewind)
{
   const Bytes data = patternBytes(9000, 8);
   ArchiveBuilder zip;
   zip.addStored("g/stored.bin", data);
   zip.addDeflated("g/deflated.bin", data);
   zip.addDeflated("g/later.bin", data);
   // later.bin is the only member here written with a data descriptor.
   zip.members[2].descriptor = true;
   zip.addStored("g/empty.bin", Bytes());
   writeFile(folder.file("v/good.zip"), zip.build());
   gResourceManager->addPath("v");

   for (const char* path : {"g/stored.bin", "g/deflated.bin", "g/later.bin"})
   {
      for (U32 piece : {9000u, 1000u, 7u})
      {
         Bytes read;
         EXPECT_TRUE(readWhole(path, piece, &read)) << path << ", pieces of " << piece;
         EXPECT_EQ(read, data) << path;
      }
      // Half, back to the start, then all of it: the re-read bytes count once.
      Stream* stream = gResourceManager->openStream(path);
      ASSERT_NE(stream, nullptr);
      Bytes read(9000);
      EXPECT_TRUE(stream->read(4500, read.data()));
      EXPECT_TRUE(stream->setPosition(0));
      EXPECT_TRUE(stream->read(9000, read.data())) << path;
      EXPECT_EQ(read, data);
      gResourceManager->closeStream(stream);
   }
   Bytes empty;
   EXPECT_TRUE(readWhole("g/empty.bin", 16, &empty));
   EXPECT_TRUE(gErrors.empty()) << gErrors.front();
}

TEST_F(ZipMemberCheckTest, DamageFoundStaysFoundAfterARewind)
{
   const Bytes data = patternBytes(3000, 9);
   ArchiveBuilder zip;
   zip.addStored("r/rewound.bin", data);
   // The flip at 2999 damages the last of the 3000 stored bytes, so the error only appears once
   // the read reaches the end.
   mount("rewind.zip", zip, 2999);

   Stream* stream = gResourceManager->openStream("r/rewound.bin");
   ASSERT_NE(stream, nullptr);
   Bytes read(3000);
   EXPECT_FALSE(stream->read(3000, read.data()));
   EXPECT_EQ(stream->getStatus(), Stream::StatusIoError);
   stream->setPosition(0);
   // After the rewind, even a 10-byte read at the start fails, so the damage stays recorded on the
   // stream.
   EXPECT_FALSE(stream->read(10, read.data())) << "the member is known to be damaged";
   gResourceManager->closeStream(stream);
   EXPECT_EQ(gErrors.size(), 1u) << "reported once";
}
