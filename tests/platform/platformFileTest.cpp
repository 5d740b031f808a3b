// The platform file layer: File and the Platform file functions, over a temp
// folder built by each test.

#include <gtest/gtest.h>

#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Each test gets a fresh, randomly named folder under the system temp directory, so runs do not
// see each other's files; mRoot is that folder as a string and serves as the prefix for path.
class PlatformFileTest : public ::testing::Test
{
protected:
   fs::path mFolder;
   std::string mRoot;

   void SetUp() override
   {
      std::random_device random;
      mFolder = fs::temp_directory_path() /
                ("kgPlatformFileTest-" + std::to_string(random()) + std::to_string(random()));
      fs::create_directories(mFolder);
      mRoot = mFolder.string();
   }
   void TearDown() override
   {
      // The excluded list and the fill hook are process-wide Platform state; clearing them here
      // keeps one test's exclusions from reaching the next.
      Platform::clearExcludedDirectories();
      Platform::setExcludedDirectoryFill(nullptr);
      std::error_code ignored;
      // The error_code overload keeps a failed cleanup from throwing out of TearDown.
      fs::remove_all(mFolder, ignored);
   }

   // Joins with "/" on every platform: path("a/b.txt") is mRoot + "/a/b.txt".
   std::string path(const std::string& relative) const { return mRoot + "/" + relative; }

   void makeFile(const std::string& relative, size_t size = 3) const
   {
      // Creates missing parent folders first, so a nested name like "sub/deep/low.txt" needs one
      // call; the file holds size bytes of 'x'.
      fs::create_directories(fs::path(path(relative)).parent_path());
      std::ofstream out(path(relative), std::ios::binary);
      out << std::string(size, 'x');
   }
};

// Turns dumpPath results into names relative to root. With root "/tmp/r", pFullPath
// "/tmp/r/sub/deep" and pFileName "low.txt", the result is "sub/deep/low.txt"; when pFullPath
// equals root, the result is just the file name.
std::set<std::string> listed(const Vector<Platform::FileInfo>& files, const std::string& root)
{
   std::set<std::string> names;
   for (const Platform::FileInfo& file : files)
   {
      std::string directory = file.pFullPath;
      directory = directory.size() > root.size() ? directory.substr(root.size() + 1) + "/" : "";
      names.insert(directory + file.pFileName);
   }
   return names;
}

// Used directly and also as the fill hook given to setExcludedDirectoryFill; it adds ".svn" and
// "CVS" exactly as spelled.
void fillExcluded()
{
   Platform::addExcludedDirectory(".svn");
   Platform::addExcludedDirectory("CVS");
}
} // namespace

TEST_F(PlatformFileTest, FileOpenModes)
{
   File file;
   EXPECT_EQ(file.getStatus(), File::StatusClosed);
   // Opening a missing file for reading fails with StatusIoError and does not create it.
   EXPECT_EQ(file.open(path("missing.bin").c_str(), File::AccessRead), File::StatusIoError);

   // Read-write and append create a missing file; write truncates.
   EXPECT_EQ(file.open(path("rw.bin").c_str(), File::AccessReadWrite), File::StatusOk);
   EXPECT_TRUE(file.hasCapability(File::FileRead));
   EXPECT_TRUE(file.hasCapability(File::FileWrite));
   EXPECT_EQ(file.write(4, "abcd"), File::StatusOk);
   EXPECT_EQ(file.close(), File::StatusClosed);
   EXPECT_EQ(file.open(path("append.bin").c_str(), File::AccessAppend), File::StatusOk);
   EXPECT_FALSE(file.hasCapability(File::FileRead));
   file.close();
   EXPECT_TRUE(fs::exists(path("append.bin")));
   // ReadWrite reopens without truncating, so the four bytes written earlier are still there.
   EXPECT_EQ(file.open(path("rw.bin").c_str(), File::AccessReadWrite), File::StatusOk);
   EXPECT_EQ(file.getSize(), 4u);
   // open is called on a File that is still open; AccessWrite truncates rw.bin to zero bytes.
   EXPECT_EQ(file.open(path("rw.bin").c_str(), File::AccessWrite), File::StatusOk);
   EXPECT_EQ(file.getSize(), 0u);
   file.close();

   // A directory is not a file.
   EXPECT_EQ(file.open(mRoot.c_str(), File::AccessRead), File::StatusIoError);
   EXPECT_FALSE(file.isOpen());
}

TEST_F(PlatformFileTest, FileReadPastTheEnd)
{
   makeFile("ten.bin", 10);
   File file;
   ASSERT_EQ(file.open(path("ten.bin").c_str(), File::AccessRead), File::StatusOk);
   EXPECT_EQ(file.setPosition(5), File::StatusOk);
   char buffer[10];
   U32 got = 99;
   // From position 5 of a 10-byte file, a 10-byte read gets the remaining 5 and reports
   // StatusEndOfStream; the next read gets 0 with the same status, and got is overwritten from 99
   // each time.
   EXPECT_EQ(file.read(10, buffer, &got), File::StatusEndOfStream);
   EXPECT_EQ(got, 5u);
   EXPECT_EQ(file.read(1, buffer, &got), File::StatusEndOfStream);
   EXPECT_EQ(got, 0u);
   EXPECT_EQ(file.getPosition(), 10u);
   // Seeking to exactly the size reports end of stream, while position 0 is accepted; the write
   // after it fails because the file was opened read-only.
   EXPECT_EQ(file.setPosition(10), File::StatusEndOfStream);
   EXPECT_EQ(file.setPosition(0), File::StatusOk);
   EXPECT_EQ(file.write(1, "y"), File::StatusIoError); // opened for reading only
}

TEST_F(PlatformFileTest, ExistingFileOpensWhateverTheLetterCase)
{
   makeFile("Data/Shapes/Player.DTS", 7);
   File file;
   // A name that differs from the file on disk only in letter case, in any path component, is
   // resolved for reading: "Data/Shapes/Player.DTS" is found as "data/shapes/player.dts". isFile,
   // isDirectory and getFileSize match names the same way.
   EXPECT_EQ(file.open(path("data/shapes/player.dts").c_str(), File::AccessRead), File::StatusOk);
   EXPECT_EQ(file.getSize(), 7u);
   file.close();
   EXPECT_TRUE(Platform::isFile(path("DATA/SHAPES/player.dts").c_str()));
   EXPECT_TRUE(Platform::isDirectory(path("data/Shapes").c_str()));
   EXPECT_EQ(Platform::getFileSize(path("data/shapes/PLAYER.dts").c_str()), 7);
   EXPECT_EQ(file.open(path("data/shapes/other.dts").c_str(), File::AccessRead), File::StatusIoError);

   // Writing names the file exactly.
   EXPECT_EQ(file.open(path("Data/shapes2.txt").c_str(), File::AccessWrite), File::StatusOk);
   file.close();
   EXPECT_TRUE(fs::exists(path("Data/shapes2.txt")));
}

TEST_F(PlatformFileTest, AttributeQueries)
{
   makeFile("a/file.txt", 12);
   struct Case
   {
      const char* name;
      std::string path;
      bool isFile, isDirectory;
      S32 size;
   };
   // getFileSize returns -1 for anything that is not a regular file, including a directory and the
   // empty string.
   const Case cases[] = {
       {"file", path("a/file.txt"), true, false, 12},
       {"directory", path("a"), false, true, -1},
       {"missing", path("a/none"), false, false, -1},
       {"empty", "", false, false, -1},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Platform::isFile(c.path.c_str()), c.isFile);
      EXPECT_EQ(Platform::isDirectory(c.path.c_str()), c.isDirectory);
      EXPECT_EQ(Platform::getFileSize(c.path.c_str()), c.size);
   }
   EXPECT_FALSE(Platform::isFile(nullptr));
   EXPECT_FALSE(Platform::isDirectory(nullptr));
   EXPECT_EQ(Platform::getFileSize(nullptr), -1);
}

TEST_F(PlatformFileTest, FileTimes)
{
   makeFile("t.txt");
   Platform::FileTime created = 0, written = 0;
   // Both outputs are filled on success; a missing file gives false.
   ASSERT_TRUE(Platform::getFileTimes(path("t.txt").c_str(), &created, &written));
   // 100-ns units since 1601: any file written after 2020 is beyond this.
   const Platform::FileTime year2020 = (1577836800ull + 11644473600ull) * 10000000ull;
   EXPECT_GT(written, year2020);
   EXPECT_FALSE(Platform::getFileTimes(path("none.txt").c_str(), &created, &written));

   // compareFileTimes returns -1, 0 or 1, not a difference.
   EXPECT_EQ(Platform::compareFileTimes(written, written), 0);
   EXPECT_EQ(Platform::compareFileTimes(written + 1, written), 1);
   EXPECT_EQ(Platform::compareFileTimes(written, written + 1), -1);
   // High halves decide before low halves.
   EXPECT_EQ(Platform::compareFileTimes(0x100000000ull, 0xFFFFFFFFull), 1);
}

TEST_F(PlatformFileTest, CreatePathMakesAllButTheLastComponent)
{
   // The last component is treated as a file name, so only the folders before it are made:
   // "one/two/three.txt" gives the folders one and one/two and no file.
   EXPECT_TRUE(Platform::createPath(path("one/two/three.txt").c_str()));
   EXPECT_TRUE(fs::is_directory(path("one/two")));
   EXPECT_FALSE(fs::exists(path("one/two/three.txt")));
   // Existing folders are no failure; a trailing "/" creates the last folder.
   EXPECT_TRUE(Platform::createPath(path("one/two/four/").c_str()));
   EXPECT_TRUE(fs::is_directory(path("one/two/four")));
}

TEST_F(PlatformFileTest, FileDelete)
{
   makeFile("gone.txt");
   EXPECT_TRUE(Platform::fileDelete(path("gone.txt").c_str()));
   EXPECT_FALSE(fs::exists(path("gone.txt")));
   EXPECT_FALSE(Platform::fileDelete(path("gone.txt").c_str()));
   EXPECT_FALSE(Platform::fileDelete(nullptr));
   // Each failure returns false: an already deleted file, null and a 260-character name.
   EXPECT_FALSE(Platform::fileDelete(std::string(260, 'a').c_str()));
}

TEST_F(PlatformFileTest, DumpPathHonoursDepthAndExclusions)
{
   makeFile("top.txt", 5);
   makeFile("sub/mid.txt");
   makeFile("sub/deep/low.txt");
   makeFile(".svn/entries");
   makeFile("sub/CVS/Root");
   makeFile("cvs/kept.txt"); // exclusion compares case-sensitively
   // Exclusions are added after the files exist. dumpPath skips folders whose names match exactly,
   // so ".svn" and "sub/CVS" contribute nothing while lowercase "cvs" is still listed.
   fillExcluded();

   struct Case
   {
      S32 depth;
      std::set<std::string> files;
   };
   // Depth 0 lists only files in the root, 1 adds one level of subfolders, and -1 has no limit;
   // only at -1 does "sub/deep/low.txt" appear.
   const Case cases[] = {
       {0, {"top.txt"}},
       {1, {"top.txt", "sub/mid.txt", "cvs/kept.txt"}},
       {-1, {"top.txt", "sub/mid.txt", "sub/deep/low.txt", "cvs/kept.txt"}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.depth);
      Vector<Platform::FileInfo> files;
      ASSERT_TRUE(Platform::dumpPath(mRoot.c_str(), files, c.depth));
      EXPECT_EQ(listed(files, mRoot), c.files);
      for (const Platform::FileInfo& file : files)
         if (std::string(file.pFileName) == "top.txt")
         {
            EXPECT_EQ(file.fileSize, 5u);
            // EXPECT_EQ compares the two char pointers here, so pFullPath must be the same
            // string-table entry that inserting mRoot returns, with no trailing separator.
            EXPECT_EQ(file.pFullPath, gStringTable->insert(mRoot.c_str(), true));
         }
   }

   Vector<Platform::FileInfo> files;
   // A missing root gives false and leaves the vector empty.
   EXPECT_FALSE(Platform::dumpPath(path("missing").c_str(), files, -1));
   EXPECT_TRUE(files.empty());
}

TEST_F(PlatformFileTest, DumpPathSurvivesALinkBackUpTheTree)
{
   makeFile("a/file.txt");
   std::error_code error;
   // a/loop points back to the test folder itself; if the platform refuses to create the link, the
   // test is skipped.
   fs::create_directory_symlink(mFolder, path("a/loop"), error);
   if (error) GTEST_SKIP() << "no symbolic links here";
   Vector<Platform::FileInfo> files;
   // With unlimited depth the call still returns, and the listing holds only a/file.txt, with
   // nothing reached through a/loop.
   ASSERT_TRUE(Platform::dumpPath(mRoot.c_str(), files, -1));
   EXPECT_EQ(listed(files, mRoot), (std::set<std::string>{"a/file.txt"}));
}

TEST_F(PlatformFileTest, DirectoryListings)
{
   makeFile("plain.txt");
   makeFile("art/x.png");
   makeFile("art/inner/y.png");
   makeFile("scripts/z.cs");
   makeFile("CVS/Root");
   const std::string onlyExcluded = path("onlyExcluded");
   makeFile("onlyExcluded/.svn/entries");

   // Without a fill hook the list is used as the caller left it.
   fillExcluded();
   // The root is accepted with or without a trailing "/". Excluded folders do not count, so
   // onlyExcluded, which holds only .svn, gives false, as do a folder without subfolders and a
   // missing path.
   EXPECT_TRUE(Platform::hasSubDirectory(mRoot.c_str()));
   EXPECT_TRUE(Platform::hasSubDirectory((mRoot + "/").c_str()));
   EXPECT_FALSE(Platform::hasSubDirectory(onlyExcluded.c_str()));
   EXPECT_FALSE(Platform::hasSubDirectory(path("scripts").c_str()));
   EXPECT_FALSE(Platform::hasSubDirectory(path("missing").c_str()));

   Vector<const char*> directories;
   // This call lists only the top-level folders, relative to the given path. Without a trailing
   // slash on the path each name keeps a leading "/"; with one, as in the later call, it does not.
   // CVS is left out.
   ASSERT_TRUE(Platform::dumpDirectories(mRoot.c_str(), directories));
   std::set<std::string> names(directories.begin(), directories.end());
   EXPECT_EQ(names, (std::set<std::string>{"/art", "/scripts", "/onlyExcluded"}));
   EXPECT_TRUE(Platform::isExcludedDirectory("CVS"));

   // With a fill hook the listing refills the list and empties it afterwards.
   Platform::clearExcludedDirectories();
   // With the hook set, each listing refills the list before it runs and empties it afterwards:
   // results still omit .svn and CVS, yet isExcludedDirectory sees an empty list between calls.
   Platform::setExcludedDirectoryFill(&fillExcluded);
   EXPECT_FALSE(Platform::hasSubDirectory(onlyExcluded.c_str()));
   EXPECT_FALSE(Platform::isExcludedDirectory(".svn"));
   directories.clear();
   ASSERT_TRUE(Platform::dumpDirectories((mRoot + "/").c_str(), directories));
   names = std::set<std::string>(directories.begin(), directories.end());
   EXPECT_EQ(names, (std::set<std::string>{"art", "scripts", "onlyExcluded"}));
   EXPECT_FALSE(Platform::isExcludedDirectory("CVS"));
}

TEST_F(PlatformFileTest, ExcludedListComparesExactly)
{
   EXPECT_FALSE(Platform::isExcludedDirectory("CVS"));
   Platform::addExcludedDirectory("CVS");
   EXPECT_TRUE(Platform::isExcludedDirectory("CVS"));
   // Names are compared case-sensitively, and null is never excluded.
   EXPECT_FALSE(Platform::isExcludedDirectory("cvs"));
   EXPECT_FALSE(Platform::isExcludedDirectory(nullptr));
   Platform::clearExcludedDirectories();
   EXPECT_FALSE(Platform::isExcludedDirectory("CVS"));
}

TEST_F(PlatformFileTest, SeparatorConversion)
{
   // Converts in place, every separator including the trailing one.
   char text[] = "a\\b/c\\";
   Platform::backslashToSlash(text);
   EXPECT_STREQ(text, "a/b/c/");
   Platform::slashToBackslash(text);
   EXPECT_STREQ(text, "a\\b\\c\\");
}

TEST_F(PlatformFileTest, CurrentDirectory)
{
   const std::string saved = Platform::getCurrentDirectory();
   makeFile("Work/file.txt");
   // Setting the directory also matches letter case: "work" reaches the folder "Work", as the name
   // reported back shows.
   ASSERT_TRUE(Platform::setCurrentDirectory(path("work").c_str()));
   const std::string now = Platform::getCurrentDirectory();
   EXPECT_EQ(fs::path(now).filename(), "Work");
   EXPECT_TRUE(Platform::isFile("file.txt"));
   // The saved directory is restored before the failing call, and the final pointer comparison
   // against the interned saved string shows the failed call left it unchanged.
   ASSERT_TRUE(Platform::setCurrentDirectory(saved.c_str()));
   EXPECT_FALSE(Platform::setCurrentDirectory(path("missing").c_str()));
   EXPECT_EQ(Platform::getCurrentDirectory(), gStringTable->insert(saved.c_str(), true));
}

TEST_F(PlatformFileTest, UserDataDirectory)
{
   // The variables are put back however the test ends.
   struct SavedVariable
   {
      const char* name;
      bool set;
      std::string value;
      // getenv is called first to tell an unset variable from an empty one; the destructor then
      // restores or removes it.
      explicit SavedVariable(const char* n) : name(n), set(getenv(n) != nullptr), value(set ? getenv(n) : "")
      {
      }
      ~SavedVariable()
      {
         if (set)
            setenv(name, value.c_str(), 1);
         else
            unsetenv(name);
      }
   } savedDocuments("XDG_DOCUMENTS_DIR"), savedData("XDG_DATA_HOME"), savedHome("HOME");

   // The value mixes "\\" and "/" and ends with a separator. The result has backslashes turned
   // into "/" and the trailing separator dropped, and the folder is created.
   const std::string documents = path("home\\My Documents/");
   setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
   const std::string folder = Platform::getUserDataDirectory();
   EXPECT_EQ(folder, path("home/My Documents"));
   EXPECT_TRUE(fs::is_directory(folder));
   EXPECT_EQ(folder.find('\\'), std::string::npos);

   // Without a documents folder: the XDG data folder, never a folder under
   // the current one (a game's tree, which the resource manager scans).
   unsetenv("XDG_DOCUMENTS_DIR");
   setenv("XDG_DATA_HOME", path("data").c_str(), 1);
   EXPECT_EQ(std::string(Platform::getUserDataDirectory()), path("data"));
   // A relative XDG_DATA_HOME is ignored in favour of HOME + "/.local/share", which is also what
   // an unset XDG_DATA_HOME gives; that folder is created.
   setenv("XDG_DATA_HOME", "relative/data", 1);
   setenv("HOME", path("user").c_str(), 1);
   EXPECT_EQ(std::string(Platform::getUserDataDirectory()), path("user/.local/share"));
   unsetenv("XDG_DATA_HOME");
   EXPECT_EQ(std::string(Platform::getUserDataDirectory()), path("user/.local/share"));
   EXPECT_TRUE(fs::is_directory(path("user/.local/share")));
}
