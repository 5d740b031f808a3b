// Replacing files as the system does it: permissions as a plain open sees
// them for an ordinary user, files that killed writers left, and the folder
// synced after the rename.

#include <gtest/gtest.h>

#include "core/fileObject.h"
#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "zipTestArchive.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace ZipTest;
namespace fs = std::filesystem;

namespace
{
std::vector<std::string> gSynced; // paths fsync was called on while watched
bool gWatchSyncs = false;

std::string readText(const std::string& path)
{
   const Bytes bytes = readFile(path);
   return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> listFolder(const std::string& path)
{
   std::vector<std::string> names;
   for (const fs::directory_entry& entry : fs::directory_iterator(path))
      names.push_back(entry.path().filename().string());
   std::sort(names.begin(), names.end());
   return names;
}

// Runs body in a child process, as the ordinary user "nobody" when this one
// is root; the child's exit code (body's result) or -1 when it died.
int runAsOrdinaryUser(int (*body)())
{
   const pid_t child = fork();
   if (child == 0)
   {
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
      _exit(body());
   }
   int status = 0;
   if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
   return WEXITSTATUS(status);
}
} // namespace

// Every fsync of the program passes here, so a test can see what was synced.
extern "C" int fsync(int fd)
{
   using Real = int (*)(int);
   static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
   if (gWatchSyncs)
   {
      char link[64];
      char path[PATH_MAX];
      std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
      const ssize_t length = readlink(link, path, sizeof(path) - 1);
      if (length > 0) gSynced.push_back(std::string(path, size_t(length)));
   }
   return real(fd);
}

TEST(ReplaceFile, ReadOnlyTargetsAreRefusedForAnOrdinaryUser)
{
   WorkingFolder folder;
   // The folder lets everyone in and write, as a shared save folder might;
   // only the files' own modes differ.
   fs::permissions(folder.path(), fs::perms::all);
   fs::create_directories(folder.file("sub"));
   fs::permissions(folder.file("sub"), fs::perms::all);
   writeFile(folder.file("sub/ro.txt"), toBytes("kept"));
   fs::permissions(folder.file("sub/ro.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
   writeFile(folder.file("sub/rw.txt"), toBytes("old"));
   fs::permissions(folder.file("sub/rw.txt"), fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                  ~fs::perms::others_exec);

   // Exit code bits: 1 the read-only open succeeded, 2 a plain open of it
   // did, 4 the writable one failed, 8 its commit failed, 16 the script
   // object's close reported a failure.
   const int result = runAsOrdinaryUser(
      []()
      {
         int code = 0;
         ResourceManager::create();
         FileObject readOnly;
         if (readOnly.openForWrite("sub/ro.txt"))
         {
            code |= 1;
            readOnly.writeLine("replaced");
            readOnly.close();
         }
         const int plain = open("sub/ro.txt", O_WRONLY);
         if (plain >= 0)
         {
            code |= 2;
            close(plain);
         }
         FileObject writable;
         if (!writable.openForWrite("sub/rw.txt"))
            code |= 4;
         else
         {
            writable.writeLine("new");
            if (!writable.close()) code |= 16;
         }
         SafeFileStream stream;
         if (gResourceManager->openFileForReplace(stream, "sub/ro.txt")) code |= 1;
         if (!gResourceManager->openFileForReplace(stream, "sub/rw.txt"))
            code |= 4;
         else
         {
            stream.writeLine("newer");
            if (!stream.commit()) code |= 8;
         }
         ResourceManager::destroy();
         return code;
      });
   EXPECT_EQ(result, 0) << "1: read-only file opened, 2: plain open allowed, 4/8/16: writable file refused";
   EXPECT_EQ(readText(folder.file("sub/ro.txt")), "kept");
   EXPECT_EQ(readText(folder.file("sub/rw.txt")), "newer\r\n");
   EXPECT_EQ(listFolder(folder.file("sub")), (std::vector<std::string>{"ro.txt", "rw.txt"}));
}

TEST(ReplaceFile, TheNextWriteRemovesWhatAKilledWriterLeft)
{
   WorkingFolder folder;
   writeFile(folder.file("data/save.cs"), toBytes("old"));

   // A writer killed half way leaves its new file beside the target.
   const pid_t writer = fork();
   if (writer == 0)
   {
      ResourceManager::create();
      SafeFileStream stream;
      if (!gResourceManager->openFileForReplace(stream, "data/save.cs")) _exit(1);
      stream.writeLine("half of the");
      stream.flush();
      raise(SIGKILL);
      _exit(2);
   }
   int status = 0;
   ASSERT_EQ(waitpid(writer, &status, 0), writer);
   ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
   std::vector<std::string> names = listFolder(folder.file("data"));
   ASSERT_EQ(names.size(), 2u);
   const std::string left = names[0];
   EXPECT_EQ(left.rfind(".save.cs." + std::to_string(writer) + "-", 0), 0u) << left;
   EXPECT_EQ(readText(folder.file("data/save.cs")), "old");

   // Files that are not the left-over of an ended writer of this target stay:
   // another target's, one of a running process, names that only look alike.
   const std::vector<std::string> others = {
      ".other.cs." + std::to_string(writer) + "-1.tmp", ".save.cs.1-1.tmp", ".save.cs.x-1.tmp",
      ".save.cs." + std::to_string(writer) + "-1.tmp.bak", "save.cs." + std::to_string(writer) + "-1.tmp"};
   for (const std::string& name : others)
      writeFile(folder.file("data/" + name), toBytes("x"));

   ResourceManager::create();
   FileObject file;
   ASSERT_TRUE(file.openForWrite("data/save.cs"));
   file.writeLine("whole");
   ASSERT_TRUE(file.close());
   ResourceManager::destroy();
   EXPECT_EQ(readText(folder.file("data/save.cs")), "whole\r\n");
   names = listFolder(folder.file("data"));
   EXPECT_EQ(std::count(names.begin(), names.end(), left), 0) << "the killed writer's file is gone";
   for (const std::string& name : others)
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
   EXPECT_EQ(names.size(), others.size() + 1);
}

TEST(ReplaceFile, TheFolderIsSyncedAfterTheRename)
{
   WorkingFolder folder;
   fs::create_directories(folder.file("data"));
   ResourceManager::create();
   SafeFileStream stream;
   ASSERT_TRUE(gResourceManager->openFileForReplace(stream, "data/prefs.cs"));
   stream.writeLine("new");
   gSynced.clear();
   gWatchSyncs = true;
   const bool committed = stream.commit();
   gWatchSyncs = false;
   ResourceManager::destroy();
   ASSERT_TRUE(committed);

   // First the new file's contents, then the folder that now names it.
   const std::string data = fs::canonical(folder.file("data")).string();
   ASSERT_EQ(gSynced.size(), 2u);
   EXPECT_EQ(gSynced[0].rfind(data + "/.prefs.cs.", 0), 0u) << gSynced[0];
   EXPECT_EQ(gSynced[1], data);
}
