/*
 * Tests SafeFileStream's replacing writes in scratch folders. openReplacing sends writes to a
 * temporary file beside the target, commit puts it in the target's place, and discard or
 * destruction removes it and leaves the old file. folderEntries lists a folder in sorted order, so
 * a leftover temporary file shows as an extra name. The tests also cover appending opens, targets
 * reached through a link, refused targets, and ResourceManager::openFileForReplace.
 */
#include <gtest/gtest.h>

#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "zipTestArchive.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ZipTest;
namespace fs = std::filesystem;

namespace
{
// Names in a folder, so leftovers of a replacement show.
std::vector<std::string> folderEntries(const std::string& path)
{
   std::vector<std::string> names;
   for (const fs::directory_entry& entry : fs::directory_iterator(path))
      names.push_back(entry.path().filename().string());
   // Sorted so that comparisons do not depend on the order the directory lists its entries in.
   std::sort(names.begin(), names.end());
   return names;
}

std::string fileText(const std::string& path)
{
   const Bytes bytes = readFile(path);
   return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST(SafeFileStream, TargetChangesOnlyAtCommit)
{
   WorkingFolder folder;
   writeFile(folder.file("data/prefs.cs"), toBytes("old text"));

   SafeFileStream stream;
   ASSERT_TRUE(stream.openReplacing("data/prefs.cs"));
   EXPECT_TRUE(stream.isReplacing());
   stream.writeLine("new text");
   // Even after a flush the target still holds the old text. The second entry in the folder is the
   // temporary file.
   ASSERT_TRUE(stream.flush());
   EXPECT_EQ(fileText(folder.file("data/prefs.cs")), "old text");
   EXPECT_EQ(folderEntries(folder.file("data")).size(), 2u) << "the new text waits in a file beside it";

   EXPECT_TRUE(stream.commit());
   EXPECT_FALSE(stream.isReplacing());
   EXPECT_EQ(fileText(folder.file("data/prefs.cs")), "new text\r\n");
   EXPECT_EQ(folderEntries(folder.file("data")), std::vector<std::string>{"prefs.cs"});
   EXPECT_TRUE(stream.commit()) << "nothing open";

   // A file that did not exist appears only at the commit.
   ASSERT_TRUE(stream.openReplacing("data/fresh.cs"));
   EXPECT_FALSE(fs::exists(folder.file("data/fresh.cs")));
   EXPECT_TRUE(stream.commit());
   EXPECT_EQ(fileText(folder.file("data/fresh.cs")), "");
}

TEST(SafeFileStream, UnfinishedReplacementsLeaveTheOldFile)
{
   struct Case
   {
      const char* name;
      std::function<bool(SafeFileStream*, const std::string&)> finish; // commit's result
   } cases[] = {
       {"discarded",
        [](SafeFileStream* s, const std::string&)
        {
           s->discard();
           return false;
        }},
       {"destroyed",
        [](SafeFileStream* s, const std::string&)
        {
           delete s;
           return false;
        }},
       {"target became a folder",
        [](SafeFileStream* s, const std::string& target)
        {
           fs::remove(target);
           fs::create_directories(target + "/inside");
           return s->commit();
        }},
   };
   // Each case gets its own folder and a stream on the heap, so the destroyed case can delete it.
   for (const Case& c : cases)
   {
      WorkingFolder folder;
      const std::string target = folder.file("data/map.cs");
      writeFile(target, toBytes("old"));
      SafeFileStream* stream = new SafeFileStream;
      ASSERT_TRUE(stream->openReplacing("data/map.cs")) << c.name;
      stream->writeLine("half of the new");
      EXPECT_FALSE(c.finish(stream, target)) << c.name;
      // In the folder case the target is no longer a regular file, so only the leftover check
      // applies.
      if (fs::is_regular_file(target))
      {
         EXPECT_EQ(fileText(target), "old") << c.name;
      }
      EXPECT_EQ(folderEntries(folder.file("data")), std::vector<std::string>{"map.cs"})
          << c.name << ": no temporary file is left";
      // The destroyed case already freed the stream inside finish.
      if (std::string(c.name) != "destroyed") delete stream;
   }
}

TEST(SafeFileStream, KeepsPermissionsAndWritesThroughLinks)
{
   WorkingFolder folder;
   writeFile(folder.file("data/real.cs"), toBytes("old"));
   fs::permissions(folder.file("data/real.cs"),
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
   fs::create_directories(folder.file("links"));
   fs::create_symlink("../data/real.cs", folder.file("links/named.cs"));

   SafeFileStream stream;
   // Opening through the link replaces the file it points to. The link stays a link, and the
   // replacement carries the target's permission bits.
   ASSERT_TRUE(stream.openReplacing("links/named.cs"));
   stream.writeLine("through the link");
   ASSERT_TRUE(stream.commit());

   EXPECT_TRUE(fs::is_symlink(folder.file("links/named.cs"))) << "the link stays a link";
   EXPECT_EQ(fileText(folder.file("data/real.cs")), "through the link\r\n");
   EXPECT_EQ(fs::status(folder.file("data/real.cs")).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
   EXPECT_EQ(folderEntries(folder.file("data")), std::vector<std::string>{"real.cs"});
}

TEST(SafeFileStream, OrdinaryOpensAndRefusedTargets)
{
   WorkingFolder folder;
   writeFile(folder.file("data/log.txt"), toBytes("a\r\n"));

   // Appending goes on in place; commit only closes.
   SafeFileStream stream;
   ASSERT_TRUE(stream.open(folder.file("data/log.txt").c_str(), FileStream::AccessAppend));
   EXPECT_FALSE(stream.isReplacing());
   stream.writeLine("b");
   EXPECT_TRUE(stream.commit());
   EXPECT_EQ(fileText(folder.file("data/log.txt")), "a\r\nb\r\n");

   fs::create_directories(folder.file("data/folder"));
   EXPECT_FALSE(stream.openReplacing("data/folder")) << "a folder is not replaced by a file";
   EXPECT_FALSE(stream.openReplacing("missing/x.txt")) << "folders are not made here";
   EXPECT_FALSE(stream.openReplacing(""));
   EXPECT_FALSE(stream.openReplacing("data/"));
   EXPECT_TRUE(fs::is_directory(folder.file("data/folder")));
}

// openFileForReplace refuses a name that climbs out of the folder and creates missing folders.
// After commit the new file can be found through the manager.
TEST(SafeFileStream, ResourceManagerChecksReplacements)
{
   WorkingFolder folder;
   ResourceManager::create();
   SafeFileStream stream;
   EXPECT_FALSE(gResourceManager->openFileForReplace(stream, "../outside.txt"));
   // A name without a folder is written in the start folder.
   ASSERT_TRUE(gResourceManager->openFileForReplace(stream, "top.txt"));
   stream.writeLine("top");
   EXPECT_TRUE(stream.commit());
   EXPECT_EQ(fileText(folder.file("top.txt")), "top\r\n");
   ASSERT_TRUE(gResourceManager->openFileForReplace(stream, "made/on/demand.txt"));
   stream.writeLine("x");
   EXPECT_TRUE(stream.commit());
   EXPECT_EQ(fileText(folder.file("made/on/demand.txt")), "x\r\n");
   EXPECT_NE(gResourceManager->find("made/on/demand.txt"), nullptr);
   ResourceManager::destroy();
}
