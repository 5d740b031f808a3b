#include "platform/childProcess.h"

#include "console/consoleTestFixture.h"
#include "platform/platformTime.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
class ChildProcessTest : public ConsoleTest
{
protected:
   // Everything the child writes until its pipe ends (bounded: 10 s).
   static std::string readAll(ChildProcess& child)
   {
      std::string text;
      char buffer[64];
      for (S32 pass = 0; pass < 10000; ++pass)
      {
         U32 got = 0;
         const ChildProcess::ReadResult result = child.read(buffer, sizeof(buffer), got);
         if (result == ChildProcess::ReadEnd) break;
         if (result == ChildProcess::ReadData)
            text.append(buffer, got);
         else
            Platform::sleep(1);
      }
      return text;
   }

   static bool startShell(ChildProcess& child, const char* script)
   {
      const char* argv[] = {"sh", "-c", script};
      return child.start("/bin/sh", 3, argv);
   }
};

// The child waits on its input, so the running state is seen for sure;
// output and error output arrive on the one pipe.
TEST_F(ChildProcessTest, OutputAndExitCodeComeThroughThePipes)
{
   ChildProcess child;
   EXPECT_EQ(child.getExitCode(), -1);
   ASSERT_TRUE(startShell(child, "echo out; echo err 1>&2; read line; exit 7"));
   EXPECT_EQ(child.getExitCode(), ChildProcess::StillActive);
   EXPECT_EQ(child.getExitCode(), ChildProcess::StillActive);
   child.closeInput();
   EXPECT_EQ(readAll(child), "out\nerr\n");
   S32 code = ChildProcess::StillActive;
   for (S32 pass = 0; pass < 10000 && code == ChildProcess::StillActive; ++pass)
   {
      Platform::sleep(1);
      code = child.getExitCode();
   }
   EXPECT_EQ(code, 7);
   EXPECT_EQ(child.getExitCode(), 7); // reaped once, remembered
   EXPECT_FALSE(child.terminate());
}

TEST_F(ChildProcessTest, TerminateEndsTheChildWithoutZombie)
{
   ChildProcess child;
   const char* argv[] = {"sleep", "30"};
   ASSERT_TRUE(child.start("/bin/sleep", 2, argv));
   const pid_t pid = pid_t(child.getProcessId());
   ASSERT_GT(pid, 0);
   EXPECT_EQ(child.getExitCode(), ChildProcess::StillActive);
   EXPECT_TRUE(child.terminate(5));
   EXPECT_EQ(child.getExitCode(), 5);
   // Reaped: the id is gone, not a zombie.
   errno = 0;
   EXPECT_EQ(::kill(pid, 0), -1);
   EXPECT_EQ(errno, ESRCH);
   EXPECT_FALSE(child.terminate());
   EXPECT_EQ(readAll(child), "");
}

// A descriptor this process left open without close-on-exec stays here.
TEST_F(ChildProcessTest, ChildSeesOnlyItsStandardDescriptors)
{
   int leaked[2];
   ASSERT_EQ(::pipe(leaked), 0);
   ChildProcess child;
   ASSERT_TRUE(startShell(child,
                          "n=0; while [ $n -le 64 ]; do [ -e /proc/self/fd/$n ] && echo $n; n=$((n+1)); "
                          "done; exit 0"));
   EXPECT_EQ(readAll(child), "0\n1\n2\n");
   ::close(leaked[0]);
   ::close(leaked[1]);
}

// A child left running is ended with its object.
TEST_F(ChildProcessTest, DestructorEndsARunningChild)
{
   pid_t pid = 0;
   {
      ChildProcess child;
      const char* argv[] = {"sleep", "30"};
      ASSERT_TRUE(child.start("/bin/sleep", 2, argv));
      pid = pid_t(child.getProcessId());
   }
   errno = 0;
   EXPECT_EQ(::kill(pid, 0), -1);
   EXPECT_EQ(errno, ESRCH);
}

// A detached child runs on its own; it is reaped by a later detached start.
TEST_F(ChildProcessTest, DetachedStartRunsOnItsOwn)
{
   const std::string marker = std::string(::testing::TempDir()) + "kgDetachedChild.txt";
   std::remove(marker.c_str());
   const std::string script = "echo done > '" + marker + "'";
   const char* argv[] = {"sh", "-c", script.c_str()};
   ASSERT_TRUE(ChildProcess::startDetached("/bin/sh", 3, argv));
   bool seen = false;
   for (S32 pass = 0; pass < 10000 && !seen; ++pass)
   {
      seen = ::access(marker.c_str(), F_OK) == 0;
      if (!seen) Platform::sleep(1);
   }
   EXPECT_TRUE(seen);
   std::remove(marker.c_str());

   const char* missing[] = {"x"};
   EXPECT_FALSE(ChildProcess::startDetached("/nonexistent/kgChildProgram", 1, missing));
   EXPECT_TRUE(
       printed("ChildProcess::startDetached - cannot start '/nonexistent/kgChildProgram': No such file or "
               "directory."));
   EXPECT_FALSE(ChildProcess::startDetached("sh", 1, missing));
}

TEST_F(ChildProcessTest, StartRefusals)
{
   const char* argv[] = {"x", nullptr};
   struct Case
   {
      const char* name;
      const char* path;
      S32 argc;
      const char* message;
   } const cases[] = {
       {"missing program", "/nonexistent/kgChildProgram", 1,
        "ChildProcess::start - cannot start '/nonexistent/kgChildProgram': No such file or directory."},
       {"bare name", "sh", 1, "ChildProcess::start - 'sh' is not a full path."},
       {"no arguments", "/bin/sh", 0, "ChildProcess::start - no argument vector for '/bin/sh'."},
       {"null argument", "/bin/sh", 2, "ChildProcess::start - argument 1 of '/bin/sh' is null."},
   };
   for (const Case& c : cases)
   {
      ChildProcess child;
      messages().clear();
      EXPECT_FALSE(child.start(c.path, c.argc, argv)) << c.name;
      EXPECT_TRUE(printed(c.message)) << c.name;
      EXPECT_EQ(child.getExitCode(), -1) << c.name;
      U32 got = 0;
      char buffer[4];
      EXPECT_EQ(child.read(buffer, sizeof(buffer), got), ChildProcess::ReadEnd) << c.name;
   }

   ChildProcess twice;
   ASSERT_TRUE(startShell(twice, "exit 0"));
   EXPECT_FALSE(startShell(twice, "exit 0"));
   EXPECT_TRUE(printed("ChildProcess::start - a child is already started."));
}
} // namespace
