/*
 * Exercises FileObject's line reading and writing through the resource manager, over files written
 * into a working folder and over members of a zip volume. SetUp creates the global resource
 * manager and TearDown destroys it, so gResourceManager is only valid inside a test body. readAll
 * calls readLine until isEOF. The expected vectors therefore show which line endings split lines,
 * and that a final line end adds no empty line. Every written line ends in CR LF.
 */
#include <gtest/gtest.h>

#include "core/fileObject.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "zipTestArchive.h"

#include <string>
#include <vector>

using namespace ZipTest;

namespace
{
class FileObjectTest : public ::testing::Test
{
protected:
   WorkingFolder folder;

   void SetUp() override { ResourceManager::create(); }
   void TearDown() override { ResourceManager::destroy(); }

   std::vector<std::string> readAll(FileObject& file)
   {
      std::vector<std::string> lines;
      while (!file.isEOF())
         lines.push_back(file.readLine());
      return lines;
   }
};
} // namespace

TEST_F(FileObjectTest, ReadsLinesEndedByCrLfCrOrLf)
{
   struct Case
   {
      const char* name;
      std::string bytes;
      std::vector<std::string> lines;
   } cases[] = {
       {"mixed ends", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
       {"final line end", "one\ntwo\r\n", {"one", "two"}},
       {"empty lines", "\n\r\n\rx", {"", "", "", "x"}},
       {"lone cr at the end", "last\r", {"last"}},
       {"empty file", "", {}},
   };
   for (const Case& c : cases)
   {
      writeFile(folder.file("in/text.txt"), toBytes(c.bytes));
      FileObject file;
      ASSERT_TRUE(file.openForRead("in/text.txt")) << c.name;
      EXPECT_EQ(readAll(file), c.lines) << c.name;
      EXPECT_TRUE(file.isEOF()) << c.name;
      // Reading past the end keeps giving an empty string instead of failing.
      EXPECT_STREQ(file.readLine(), "") << c.name;
      // Purged between cases because every case rewrites the same path.
      gResourceManager->purge();
   }
}

TEST_F(FileObjectTest, ReadsMembersOfVolumes)
{
   ArchiveBuilder zip;
   zip.addDeflated("scripts/list.txt", toBytes("first\r\nsecond"));
   writeFile(folder.file("pack/s.zip"), zip.build());
   // Adding the folder that holds the zip makes its members openable by their inner path alone.
   gResourceManager->addPath("pack");

   FileObject file;
   ASSERT_TRUE(file.openForRead("scripts/list.txt"));
   EXPECT_EQ(readAll(file), (std::vector<std::string>{"first", "second"}));
}

TEST_F(FileObjectTest, FreshAndFailedObjectsAreAtTheirEnd)
{
   FileObject file;
   EXPECT_TRUE(file.isEOF());
   EXPECT_STREQ(file.readLine(), "");
   EXPECT_FALSE(file.openForRead("missing.txt"));
   EXPECT_TRUE(file.isEOF());
   // A failed open leaves the object at its end, and paths climbing out of the working folder,
   // absolute paths and null are all refused.
   EXPECT_FALSE(file.openForWrite("../escape/out.txt"));
   EXPECT_FALSE(file.openForWrite("/abs/out.txt"));
   EXPECT_FALSE(file.openForRead(nullptr));
}

TEST_F(FileObjectTest, WriteReplacesAndAppendAdds)
{
   FileObject file;
   ASSERT_TRUE(file.openForWrite("out/log.txt"));
   file.writeLine("one");
   file.writeLine("two");
   file.close();
   EXPECT_EQ(readFile(folder.file("out/log.txt")), toBytes("one\r\ntwo\r\n"));

   ASSERT_TRUE(file.openForAppend("out/log.txt"));
   file.writeLine("three");
   file.close();
   EXPECT_EQ(readFile(folder.file("out/log.txt")), toBytes("one\r\ntwo\r\nthree\r\n"));

   // Opening for write again replaces the earlier three lines instead of adding to them.
   ASSERT_TRUE(file.openForWrite("out/log.txt"));
   file.writeLine("fresh");
   // Opening for reading closes the writer first, so the text is complete.
   ASSERT_TRUE(file.openForRead("out/log.txt"));
   EXPECT_EQ(readAll(file), (std::vector<std::string>{"fresh"}));

   // Writing is refused while reading.
   file.writeLine("ignored");
   file.close();
   // The refused line left no trace, so the file holds only what was written before the switch to
   // reading.
   EXPECT_EQ(readFile(folder.file("out/log.txt")), toBytes("fresh\r\n"));
}

TEST_F(FileObjectTest, AppendCreatesAMissingFile)
{
   FileObject file;
   // Append on a path that does not exist yet creates the file.
   ASSERT_TRUE(file.openForAppend("new/made.txt"));
   file.writeLine("made");
   file.close();
   EXPECT_EQ(readFile(folder.file("new/made.txt")), toBytes("made\r\n"));
}
