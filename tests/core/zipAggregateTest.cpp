/*
 * Tests ZipAggregate's central-directory reader against volumes that ArchiveBuilder builds in
 * memory or writes to disk. Entries are found by comparing interned directory and name pointers.
 * Each member is read back past its local header, through a ResizeFilterStream window when stored
 * or a ZipSubRStream when deflated. Other cases patch single fields of the end record, central
 * header or local header, and check that the volume is refused with the stream position unchanged.
 * A randomized loop flips bytes and then lists and reads whatever survives.
 */
#include <gtest/gtest.h>

#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "core/zipAggregate.h"
#include "core/zipHeaders.h"
#include "core/zipSubStream.h"
#include "zipTestArchive.h"

#include <cstring>

using namespace ZipTest;

namespace
{
// Entries are matched with ==, so both strings are interned first; a null dir matches top-level
// members, whose pPath is null. Lookups such as "TOP.TXT" and "DATA/sub" are expected to hit, so
// the tests rely on this insert giving the same pointer regardless of case.
const ZipAggregate::FileEntry* findEntry(const ZipAggregate& zip, const char* dir, const char* name)
{
   const char* internedDir = dir ? gStringTable->insert(dir) : nullptr;
   const char* internedName = gStringTable->insert(name);
   for (const ZipAggregate::FileEntry& e : zip.getEntries())
      if (e.pPath == internedDir && e.pFileName == internedName) return &e;
   return nullptr;
}

// Every byte of a member as the resource manager reads it: local header,
// then a window (stored) or the inflating stream (deflated).
bool readMember(Stream* volume, const ZipAggregate::FileEntry& entry, Bytes* out)
{
   out->clear();
   ZipLocalFileHeader header;
   // The local header has to be parsed to step over its name and extra field to the data; failing
   // to position or to parse fails the read.
   if (!volume->setPosition(entry.fileOffset) || !readZipLocalHeader(volume, &header)) return false;
   out->resize(entry.fileSize);
   // Members of size zero return after the header check without opening any stream.
   if (entry.fileSize == 0) return true;
   if (entry.flags & ZipAggregate::Compressed)
   {
      ZipSubRStream inflater;
      inflater.attachStream(volume);
      inflater.setUncompressedSize(entry.fileSize);
      // Success also requires the inflater to reach fileSize, so data that ends early counts as a
      // failure.
      return inflater.read(entry.fileSize, out->data()) && inflater.getPosition() == entry.fileSize;
   }
   ResizeFilterStream window;
   window.attachStream(volume);
   // The window starts at the data just after the header and spans exactly fileSize bytes.
   return window.setStreamOffset(volume->getPosition(), entry.fileSize) &&
          window.read(entry.fileSize, out->data());
}

// Covers each case the directory reader must handle: a folder entry, stored and deflated members
// at several depths, an unsupported method number, backslash separators and an empty member; the
// 100000 pattern bytes deflate across many input buffers.
ArchiveBuilder sampleArchive()
{
   ArchiveBuilder zip;
   zip.addFolder("data/");
   zip.addStored("data/Stored.txt", toBytes("stored bytes"));
   zip.addDeflated("data/sub/deflated.bin", patternBytes(100000));
   zip.addStored("top.txt", toBytes("at the top"));
   zip.addWithMethod("data/method12.bin", 12, toBytes("not readable"));
   zip.addDeflated("win\\style\\name.txt", toBytes("backslashes"));
   zip.addStored("data/empty.txt", Bytes());
   return zip;
}
} // namespace

TEST(ZipAggregate, ListsOnlyReadableFilesWithTheirFolders)
{
   const Bytes bytes = sampleArchive().build();
   MemStream volume(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
   ZipAggregate zip;
   ASSERT_TRUE(zip.readCentralDirectory(&volume));

   // Seven members go in and five come out.
   EXPECT_EQ(zip.getEntryCount(), 5u); // no folder entry, no method-12 member
   EXPECT_EQ(findEntry(zip, "data", "method12.bin"), nullptr);

   // A top-level member has a null path and no flags, and the upper-case lookup still finds it.
   const ZipAggregate::FileEntry* top = findEntry(zip, nullptr, "TOP.TXT");
   ASSERT_NE(top, nullptr);
   EXPECT_EQ(top->pPath, nullptr);
   EXPECT_EQ(top->flags, 0u);

   const ZipAggregate::FileEntry* deflated = findEntry(zip, "DATA/sub", "deflated.bin");
   ASSERT_NE(deflated, nullptr);
   EXPECT_EQ(deflated->flags, U32(ZipAggregate::Compressed));
   EXPECT_EQ(deflated->fileSize, 100000u);
   // A compressed size below 100000 shows the listed size is that of the deflated bytes.
   EXPECT_LT(deflated->compressedFileSize, 100000u);

   // The backslashes in the stored name are listed as forward slashes.
   EXPECT_NE(findEntry(zip, "win/style", "name.txt"), nullptr);

   // Every listed member reads back as it was stored.
   struct Expected
   {
      const char* dir;
      const char* name;
      Bytes bytes;
   } expected[] = {
       {"data", "stored.txt", toBytes("stored bytes")},
       {"data/sub", "deflated.bin", patternBytes(100000)},
       {nullptr, "top.txt", toBytes("at the top")},
       {"win/style", "name.txt", toBytes("backslashes")},
       {"data", "empty.txt", Bytes()},
   };
   for (const Expected& e : expected)
   {
      const ZipAggregate::FileEntry* entry = findEntry(zip, e.dir, e.name);
      ASSERT_NE(entry, nullptr) << e.name;
      Bytes contents;
      ASSERT_TRUE(readMember(&volume, *entry, &contents)) << e.name;
      EXPECT_EQ(contents, e.bytes) << e.name;
   }
}

TEST(ZipAggregate, OpensAVolumeFileAndClosesIt)
{
   TempFolder folder;
   const std::string path = folder.file("volume.zip");
   writeFile(path, sampleArchive().build());

   ZipAggregate zip;
   ASSERT_TRUE(zip.openAggregate(path.c_str()));
   // The path given to openAggregate becomes the aggregate's name; closeAggregate clears both the
   // name and the entries.
   EXPECT_STREQ(zip.getName(), path.c_str());
   EXPECT_EQ(zip.getEntryCount(), 5u);
   zip.closeAggregate();
   EXPECT_EQ(zip.getName(), nullptr);
   EXPECT_EQ(zip.getEntryCount(), 0u);

   // A failed open leaves the name null.
   EXPECT_FALSE(zip.openAggregate(folder.file("missing.zip").c_str()));
   EXPECT_EQ(zip.getName(), nullptr);
}

TEST(ZipAggregate, RefusesDamagedOrUnsupportedDirectories)
{
   ArchiveBuilder one;
   one.addStored("a.txt", toBytes("abc"));
   const Bytes good = one.build();
   // Built without a comment, the end record is the file's last EndOfCentralDirSize bytes; its
   // standard zip fields sit at +4 disk, +8 entries on disk, +10 total entries, +12 directory
   // size, +16 directory offset and +20 comment length.
   const U32 end = U32(good.size()) - Zip::EndOfCentralDirSize;

   auto patch16 = [](Bytes b, U32 at, U16 v)
   {
      memcpy(&b[at], &v, 2);
      return b;
   };
   auto patch32 = [](Bytes b, U32 at, U32 v)
   {
      memcpy(&b[at], &v, 4);
      return b;
   };
   // With one member named "a.txt", the directory is one fixed header plus 5 name bytes placed
   // just before the end record.
   const U32 dirStart = end - Zip::CentralHeaderSize - 5; // one header, name "a.txt"

   // Each case breaks one field of the good volume; +28 and +30 in a central header are the name
   // and extra-field lengths. Even a valid trailing comment is refused, so the reader expects the
   // end record to end the file.
   struct Case
   {
      const char* name;
      Bytes bytes;
   } cases[] = {
       {"trailing comment", one.build("a comment")},
       {"shorter than an end record", Bytes(good.begin(), good.begin() + 21)},
       {"end record signature", patch32(good, end, 0x06054B51)},
       {"comment length without comment", patch16(good, end + 20, 4)},
       {"second disk", patch16(good, end + 4, 1)},
       {"entries on disk differ", patch16(good, end + 8, 2)},
       {"directory offset past end", patch32(good, end + 16, 0xFFFFFF00)},
       {"directory size past end", patch32(good, end + 12, 0x7FFFFFFF)},
       {"more entries than fit", patch16(patch16(good, end + 8, 900), end + 10, 900)},
       {"central header signature", patch32(good, dirStart, 0x02014B51)},
       {"name runs past directory", patch16(good, dirStart + 28, 0xFFFF)},
       {"extra field runs past directory", patch16(good, dirStart + 30, 60)},
   };
   for (const Case& c : cases)
   {
      MemStream volume(U32(c.bytes.size()), const_cast<U8*>(c.bytes.data()), true, false);
      // Starting at offset 3 (0 for inputs of 3 bytes or fewer) checks that a refusal puts the
      // stream back where the caller left it, not at 0.
      volume.setPosition(3 < c.bytes.size() ? 3 : 0);
      const U32 before = volume.getPosition();
      ZipAggregate zip;
      EXPECT_FALSE(zip.readCentralDirectory(&volume)) << c.name;
      EXPECT_EQ(zip.getEntryCount(), 0u) << c.name;
      EXPECT_EQ(volume.getPosition(), before) << c.name;
   }

   // The unpatched volume must still list its one member.
   MemStream volume(U32(good.size()), const_cast<U8*>(good.data()), true, false);
   ZipAggregate zip;
   EXPECT_TRUE(zip.readCentralDirectory(&volume));
   EXPECT_EQ(zip.getEntryCount(), 1u);
}

TEST(ZipAggregate, DropsMembersWhoseDataLiesOutsideTheFile)
{
   ArchiveBuilder zip;
   zip.addStored("ok.txt", toBytes("fine"));
   zip.addStored("far.txt", toBytes("moved"));
   // The declared size of 400 differs from the 4 bytes stored, so this stored member should be
   // dropped.
   zip.addRaw("sizes.txt", Zip::MethodStored, toBytes("four"), 400); // stored sizes differ
   Bytes bytes = zip.build();
   // Point far.txt's local header offset beyond the central directory.
   const U32 end = U32(bytes.size()) - Zip::EndOfCentralDirSize;
   U32 dirStart;
   memcpy(&dirStart, &bytes[end + 16], 4);
   // The second central header follows the first, which is the fixed size plus 6 name bytes for
   // "ok.txt"; the local header offset lies at +42 in a central header.
   const U32 secondHeader = dirStart + Zip::CentralHeaderSize + 6;
   const U32 farOffset = 0xFFFFFFF0;
   memcpy(&bytes[secondHeader + 42], &farOffset, 4);

   MemStream volume(U32(bytes.size()), bytes.data(), true, false);
   ZipAggregate aggregate;
   ASSERT_TRUE(aggregate.readCentralDirectory(&volume));
   // Only ok.txt remains, because far.txt points past the file and sizes.txt has stored sizes that
   // disagree.
   ASSERT_EQ(aggregate.getEntryCount(), 1u);
   EXPECT_STREQ(aggregate.getEntries()[0].pFileName, "ok.txt");
}

TEST(ZipLocalHeader, ReadsToTheDataOrRestoresThePosition)
{
   ArchiveBuilder zip;
   zip.addStored("dir/name.txt", toBytes("payload"));
   Bytes bytes = zip.build();

   MemStream volume(U32(bytes.size()), bytes.data(), true, false);
   ZipLocalFileHeader header;
   ASSERT_TRUE(readZipLocalHeader(&volume, &header));
   EXPECT_STREQ(header.fileName, "dir/name.txt");
   EXPECT_EQ(header.compressedSize, 7u);
   // A good header is read through its name, which leaves the stream at the data: the fixed part
   // plus the 12-byte name.
   EXPECT_EQ(volume.getPosition(), Zip::LocalHeaderSize + 12);

   struct Case
   {
      const char* name;
      U32 at;
      U32 value;
      U32 width;
   } cases[] = {
       {"signature", 0, 0x04034B51, 4},
       {"name longer than the record", 26, Zip::MaxLocalNameLength + 1, 2},
       {"extra field past the end", 28, 0xFFFF, 2},
   };
   // Each case patches the signature, the name length at 26 or the extra length at 28, and the
   // reader must fail and go back to 0.
   for (const Case& c : cases)
   {
      Bytes damaged = bytes;
      memcpy(&damaged[c.at], &c.value, c.width);
      MemStream s(U32(damaged.size()), damaged.data(), true, false);
      EXPECT_FALSE(readZipLocalHeader(&s, &header)) << c.name;
      EXPECT_EQ(s.getPosition(), 0u) << c.name;
   }

   // A header cut short by the end of the stream.
   MemStream cut(20, bytes.data(), true, false);
   EXPECT_FALSE(readZipLocalHeader(&cut, &header));
   EXPECT_EQ(cut.getPosition(), 0u);
}

// Hostile volumes: flipped bytes anywhere must never crash or read outside
// the file, whether listing or reading the members.
TEST(ZipAggregate, SurvivesCorruptedVolumes)
{
   const Bytes good = sampleArchive().build();
   // Seed 7 makes every run flip the same bytes, so a failure can be reproduced.
   std::mt19937 random(7);
   for (int round = 0; round < 1500; round++)
   {
      Bytes bytes = good;
      const int flips = 1 + int(random() % 8);
      for (int i = 0; i < flips; i++)
      {
         // Half the flips land in the directory and headers, where they hurt most.
         const U32 at = (random() % 2) ? U32(random() % bytes.size())
                                       : U32(bytes.size() - 1 - random() % getMin<size_t>(bytes.size(), 600));
         // XOR with a value from 1 to 255 always changes the byte.
         bytes[at] ^= U8(1 + random() % 255);
      }
      MemStream volume(U32(bytes.size()), bytes.data(), true, false);
      ZipAggregate zip;
      // A refused volume is an acceptable outcome; only volumes that list are read.
      if (!zip.readCentralDirectory(&volume)) continue;
      for (const ZipAggregate::FileEntry& e : zip.getEntries())
      {
         Bytes contents;
         // Members that claim more than 1 MB are skipped to avoid huge buffers; the result is
         // ignored, since only the absence of a crash is checked.
         if (e.fileSize <= 1u << 20) readMember(&volume, e, &contents);
      }
   }
}
