/*
 * Checks that makeFullPathName joins a path onto a working directory under Windows or Posix rules
 * into a caller buffer and refuses results that would not fit, and that isFullPath decides by
 * mode.
 */
#include "platform/platformPath.h"

#include "console/consoleTestFixture.h"

#include <string>

namespace
{
using Platform::PathMode;

class PlatformPathTest : public ConsoleTest
{
};

TEST_F(PlatformPathTest, MakeFullPathNameCases)
{
   // Each row is one call: the working directory and path go in under the given mode, and this
   // full string must come back.
   struct Case
   {
      PathMode mode;
      const char* cwd;
      const char* path;
      const char* full;
   } const cases[] = {
       {PathMode::Windows, "d:/a/b", "/tools/run.exe", "c:/tools/run.exe"},
       {PathMode::Windows, "d:/a/b", "\\tools\\run.exe", "c:/tools/run.exe"},
       {PathMode::Windows, "d:/a/b", "e:\\x\\y.exe", "e:/x/y.exe"},
       {PathMode::Windows, "d:/a/b", "../c/x.exe", "d:/a/c/x.exe"},
       {PathMode::Windows, "d:/a/b", "./x.exe", "d:/a/b/x.exe"},
       {PathMode::Windows, "d:/a/b", "x/..", "d:/a/b/x/.."},
       {PathMode::Windows, "d:/a/b", "x/.", "d:/a/b/x/."},
       {PathMode::Windows, "d:/a/b", "../../x", "d:/x"},
       {PathMode::Windows, "d:/a/b/", "../x", "d:/a/x"},
       {PathMode::Windows, "d:\\a\\b", "sub\\x.exe", "d:/a/b/sub/x.exe"},
       {PathMode::Windows, "d:/a/b", "x//y", "d:/a/b/x/y"},
       {PathMode::Posix, "/home/u", "/tools/run", "/tools/run"},
       {PathMode::Posix, "/home/u", "../../../x", "/x"},
       {PathMode::Posix, "/", "x", "/x"},
       {PathMode::Posix, "/home/u", "c:/x", "/home/u/c:/x"},
       {PathMode::Posix, "/home/u", "a\\b", "/home/u/a\\b"},
   };
   for (const Case& c : cases)
   {
      // A fresh buffer of the size the platform header gives; the call's return value is what gets
      // compared.
      char out[Platform::FullPathSize];
      EXPECT_STREQ(Platform::makeFullPathName(c.path, c.cwd, c.mode, out), c.full)
          << c.cwd << " + " << c.path;
   }
}

// A result past 1,023 characters would name another file when cut.
TEST_F(PlatformPathTest, TooLongIsRefusedNotCut)
{
   char out[Platform::FullPathSize];
   const std::string longName(1020, 'n');
   // "/abc" plus a separator plus 1020 characters is 1025 characters, past the limit, so the
   // result is the empty string and a message is printed.
   EXPECT_STREQ(Platform::makeFullPathName(longName.c_str(), "/abc", PathMode::Posix, out), "");
   EXPECT_TRUE(printed("Platform::makeFullPathName - path too long."));
   // 4 + 1 + 1018 is 1023 characters, the longest result this test expects to come back whole.
   const std::string fits(1018, 'n');
   EXPECT_EQ(std::string(Platform::makeFullPathName(fits.c_str(), "/abc", PathMode::Posix, out)),
             "/abc/" + fits);
}

TEST_F(PlatformPathTest, IsFullPathByMode)
{
   // In Windows mode a drive letter and colon count as full even without a slash, and so does a
   // leading slash.
   EXPECT_TRUE(Platform::isFullPath("c:x", PathMode::Windows));
   EXPECT_TRUE(Platform::isFullPath("/x", PathMode::Windows));
   EXPECT_FALSE(Platform::isFullPath("x/y", PathMode::Windows));
   EXPECT_FALSE(Platform::isFullPath("c:x", PathMode::Posix));
   EXPECT_TRUE(Platform::isFullPath("/x", PathMode::Posix));
   // Empty and null both answer false.
   EXPECT_FALSE(Platform::isFullPath("", PathMode::Windows));
   EXPECT_FALSE(Platform::isFullPath(nullptr, PathMode::Posix));
}
} // namespace
