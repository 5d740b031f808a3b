// Script-level file writing: what a refused write says, and copyFile
// reading its input through the resource manager.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "simTestFixture.h"
#include "console/simObject.h"
#include "core/resManager.h"
#include "core/zipTestArchive.h"

using namespace ZipTest;

// Each test gets a resource manager on top of the running Sim. It is created after SimTest::SetUp
// and destroyed before SimTest::TearDown, so it exists only while the Sim does.
class FileWriteFunctionsTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      ResourceManager::create();
   }

   void TearDown() override
   {
      ResourceManager::destroy();
      SimTest::TearDown();
   }

   // The bytes are kept as read, so line ends such as "\r\n" stay visible in comparisons.
   static std::string readText(const std::string& path)
   {
      const Bytes bytes = readFile(path);
      return std::string(bytes.begin(), bytes.end());
   }
};

// Every write a script asks for that the write rules refuse prints one line
// naming the operation, the path and the rule that refused it, and writes
// nothing.
TEST_F(FileWriteFunctionsTest, RefusedWritesSayWhy)
{
   WorkingFolder folder;
   TempFolder outside;
   // The link "escape" sits inside the working folder but points outside it, so "escape/out.txt"
   // looks local by name yet leads out. The check that the outside folder stays empty proves
   // nothing went through it.
   std::filesystem::create_symlink(outside.path(), folder.file("escape"));
   // One object of each writing class is named so that the script lines below can reach it.
   Con::evaluate("new FileObject(WriteTestFile); new SimGroup(WriteTestGroup); new Terraformer(WriteTestTerraformer);");

   struct Case
   {
      const char* call; // PATH stands for the refused path
      const char* operation;
   } cases[] = {
       {"WriteTestFile.openForWrite(\"PATH\");", "FileObject::openForWrite"},
       {"WriteTestFile.openForAppend(\"PATH\");", "FileObject::openForAppend"},
       {"WriteTestGroup.save(\"PATH\");", "SimObject::save"},
       {"$exported = 1; export(\"$exported\", \"PATH\");", "export"},
       {"WriteTestTerraformer.saveGreyscale(0, \"PATH\");", "Terraformer::saveGreyscale"},
       {"WriteTestTerraformer.saveHeightField(0, \"PATH\");", "Terraformer::saveHeightField"},
   };
   struct Refused
   {
      const char* path;
      const char* rule;
   } refused[] = {
       {"../up.txt", "outside the game folder ('..' or a link leads out)"},
       {"escape/out.txt", "outside the game folder ('..' or a link leads out)"},
       {"/abs.txt", "an absolute path outside the user's data folder"},
       {"c:/drive.txt", "a drive letter or ':' in the name"},
       {"saves/", "a folder name, not a file name"},
       {"saves/../..", "outside the game folder ('..' or a link leads out)"},
       {"saves/..", "the game folder itself"},
       {"saves", "an existing folder"},
   };
   // "saves" must exist as a folder for the "saves" case to report an existing folder, and for
   // "saves/.." to resolve to the game folder itself.
   std::filesystem::create_directories(folder.file("saves"));
   // Every operation is paired with every refused path, 6 × 8 = 48 runs, and each run must print
   // its own message.
   for (const Case& c : cases)
      for (const Refused& r : refused)
      {
         std::string script = c.call;
         // The single "PATH" placeholder, four characters long, is replaced by the refused path.
         script.replace(script.find("PATH"), 4, r.path);
         messages().clear();
         Con::evaluate(script.c_str());
         EXPECT_TRUE(printed(std::string(c.operation) + " - cannot write '" + r.path +
                             "': not a writable path (" + r.rule + ")."))
             << script;
      }
   EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
   EXPECT_FALSE(std::filesystem::exists(folder.file("../up.txt")));

   // A missing file to read stays silent, as before.
   messages().clear();
   // Reading does not go through the write rules: a missing file gives "0" and prints nothing.
   EXPECT_STREQ(Con::evaluate("return WriteTestFile.openForRead(\"missing/file.txt\");"), "0");
   EXPECT_TRUE(messages().empty());
   Con::evaluate("WriteTestFile.delete(); WriteTestGroup.delete(); WriteTestTerraformer.delete();");
}

TEST_F(FileWriteFunctionsTest, FileObjectWriteReplacesTheFileAtClose)
{
   WorkingFolder folder;
   writeFile(folder.file("out/list.txt"), toBytes("old\r\n"));
   SimObject* file = static_cast<SimObject*>(ConsoleObject::create("FileObject"));
   ASSERT_TRUE(file->registerObject());
   EXPECT_STREQ(Con::executef(file, 2, "openForWrite", "out/list.txt"), "1");
   Con::executef(file, 2, "writeLine", "new");
   EXPECT_EQ(readText(folder.file("out/list.txt")), "old\r\n") << "not emptied at the open";
   // Only at close does the new content replace the old file, and writeLine ends the line with
   // "\r\n".
   Con::executef(file, 1, "close");
   EXPECT_EQ(readText(folder.file("out/list.txt")), "new\r\n");
   file->deleteObject();
}

TEST_F(FileWriteFunctionsTest, CopyFileCopiesMembersOfVolumes)
{
   WorkingFolder folder;
   const Bytes stored = toBytes("stored member\r\n");
   const Bytes deflated = patternBytes(20000, 7);
   ArchiveBuilder zip;
   zip.addStored("scripts/stored.txt", stored);
   zip.addDeflated("scripts/deflated.bin", deflated);
   zip.addStored("scripts/empty.txt", Bytes());
   writeFile(folder.file("pack/game.zip"), zip.build());
   // An existing destination must be overwritten by the copy, not appended to.
   writeFile(folder.file("out/deflated.bin"), toBytes("an older copy"));
   // Once the folder holding the archive is added, the members are reached by their paths inside
   // the archive.
   gResourceManager->addPath("pack");

   EXPECT_STREQ(call({"copyFile", "scripts/stored.txt", "out/stored.txt"}), "1");
   EXPECT_EQ(readFile(folder.file("out/stored.txt")), stored);
   EXPECT_STREQ(call({"copyFile", "scripts/deflated.bin", "out/deflated.bin"}), "1");
   EXPECT_EQ(readFile(folder.file("out/deflated.bin")), deflated);
   EXPECT_STREQ(call({"copyFile", "scripts/empty.txt", "out/empty.txt"}), "1");
   EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("out/empty.txt")));
   // An empty member still yields a file, zero bytes long.
   EXPECT_EQ(std::filesystem::file_size(folder.file("out/empty.txt")), 0u);

   // Loose files copy too, and failures name the file that failed.
   writeFile(folder.file("loose/a.txt"), toBytes("loose"));
   EXPECT_STREQ(call({"copyFile", "loose/a.txt", "out/a.txt"}), "1");
   EXPECT_EQ(readText(folder.file("out/a.txt")), "loose");
   // A missing source is reported by the source's name, and a refused destination by the
   // destination's name.
   EXPECT_STREQ(call({"copyFile", "scripts/missing.txt", "out/m.txt"}), "0");
   EXPECT_TRUE(printed("Unable to open scripts/missing.txt!"));
   EXPECT_STREQ(call({"copyFile", "scripts/stored.txt", "../outside.txt"}), "0");
   EXPECT_TRUE(printed("Unable to open ../outside.txt!"));
}

// Every writer takes the paths isWriteableFileName accepts, a name in the
// start folder among them, and refuses the others.
TEST_F(FileWriteFunctionsTest, WritersFollowIsWriteableFileName)
{
   WorkingFolder folder;
   SimObject* file = static_cast<SimObject*>(ConsoleObject::create("FileObject"));
   ASSERT_TRUE(file->registerObject());
   struct Case
   {
      const char* path;
      const char* writable;
      const char* rule; // why a refused one is refused
   } cases[] = {
       {"top.txt", "1", ""},
       {"sub/deeper/x.txt", "1", ""},
       {"../up.txt", "0", "outside the game folder ('..' or a link leads out)"},
       {"a:b.txt", "0", "a drive letter or ':' in the name"},
       {"saves/../inside.txt", "1", ""},
       {"saves/deeper/../../top2.txt", "1", ""},
       {"saves/../../up.txt", "0", "outside the game folder ('..' or a link leads out)"},
       {"saves/", "0", "a folder name, not a file name"},
       {"sub", "0", "an existing folder"}, // a folder by now
   };
   Con::evaluate("new SimObject(SavedByWriters);");
   // The cases share one folder and run in order, so earlier writes shape later cases.
   // "sub/deeper/x.txt" creates "sub", and "top.txt" is reused after the loop.
   for (const Case& c : cases)
   {
      // isWriteableFileName and openForWrite must give the same answer for each path.
      EXPECT_STREQ(Con::executeFunctionf(2, "isWriteableFileName", c.path), c.writable) << c.path;
      EXPECT_STREQ(Con::executef(file, 2, "openForWrite", c.path), c.writable) << c.path;
      // writeLine and close run even after a refused open, and the file's content is checked only
      // for writable paths.
      Con::executef(file, 2, "writeLine", "line");
      Con::executef(file, 1, "close");
      if (c.writable[0] == '1')
      {
         EXPECT_EQ(readText(folder.file(c.path)), "line\r\n") << c.path;
      }

      // export writes to the same path, replacing the line written above; finding the variable's
      // name proves the file was rewritten.
      const std::string script = std::string("$exported = 1; export(\"$exported\", \"") + c.path + "\");";
      Con::evaluate(script.c_str());
      if (c.writable[0] == '1')
      {
         EXPECT_NE(readText(folder.file(c.path)).find("$exported"), std::string::npos) << c.path;
      }

      // A save answers the same, and a refused one says why.
      messages().clear();
      EXPECT_STREQ(Con::evaluatef("return SavedByWriters.save(\"%s\");", c.path), c.writable) << c.path;
      if (c.writable[0] == '1')
         EXPECT_NE(readText(folder.file(c.path)).find("SavedByWriters"), std::string::npos) << c.path;
      else
         EXPECT_TRUE(printed(std::string("SimObject::save - cannot write '") + c.path +
                             "': not a writable path (" + c.rule + ")."))
             << c.path;
   }
   // Allowed by the rule, but a file stands where a folder is needed.
   messages().clear();
   // "top.txt" is a file by now, so this path passes the rule but cannot be opened. That gives the
   // "cannot open" message instead of a rule.
   EXPECT_STREQ(Con::evaluate("return SavedByWriters.save(\"top.txt/x.txt\");"), "0");
   EXPECT_TRUE(printed("SimObject::save - cannot open 'top.txt/x.txt' for write."));
   Con::evaluate("SavedByWriters.delete();");
   file->deleteObject();
}
