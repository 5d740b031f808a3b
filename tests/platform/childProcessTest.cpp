/*
 * Drives ChildProcess through real /bin/sh and /bin/sleep children on a POSIX system, using /proc
 * for descriptor and process-state checks. A child is started with start, startScript or the
 * detached variants. Its merged output is drained through read, and getExitCode is polled until it
 * is no longer StillActive. terminate and the destructor must reap the child and its descendants.
 * Refused starts must print a specific console message through the ConsoleTest fixture. Every wait
 * loop sleeps and is capped at a fixed number of passes, so a child that never finishes fails the
 * test instead of hanging it.
 */
#include "platform/childProcess.h"

#include "console/consoleTestFixture.h"
#include "platform/platformTime.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
         // ReadEnd ends the loop, ReadData appends got bytes, and any other result means nothing
         // is ready yet, so the loop sleeps and retries.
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
      // argv[0] is "sh", and the script is passed as one -c argument, so its text is not split.
      const char* argv[] = {"sh", "-c", script};
      return child.start("/bin/sh", 3, argv);
   }
};

// The child waits on its input, so the running state is seen for sure;
// output and error output arrive on the one pipe.
TEST_F(ChildProcessTest, OutputAndExitCodeComeThroughThePipes)
{
   ChildProcess child;
   // Before any start the exit code is -1, which is distinct from StillActive.
   EXPECT_EQ(child.getExitCode(), -1);
   ASSERT_TRUE(startShell(child, "echo out; echo err 1>&2; read line; exit 7"));
   EXPECT_EQ(child.getExitCode(), ChildProcess::StillActive);
   // Asked twice while running, to check that a query does not consume the running state.
   EXPECT_EQ(child.getExitCode(), ChildProcess::StillActive);
   // Closing the input ends the script's read line, which lets it exit with 7.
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
   // There is nothing left to end once the child has exited, so terminate reports false.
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
   // terminate(5) records the given code as the exit code.
   EXPECT_EQ(child.getExitCode(), 5);
   // Reaped: the id is gone, not a zombie.
   errno = 0;
   // kill with signal 0 only tests for existence. ESRCH means the id was reaped and is gone.
   EXPECT_EQ(::kill(pid, 0), -1);
   EXPECT_EQ(errno, ESRCH);
   EXPECT_FALSE(child.terminate());
   // Once terminated, the pipe is at its end and yields no text.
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
   // The shell lists every open descriptor from 0 to 64. Only 0, 1 and 2 may appear, even though
   // the leaked pipe is open here.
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
      // The id is kept so it can be checked after the object goes out of scope.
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
   // The marker is quoted so a temporary directory containing spaces still forms one path.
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
   // Detached starts also refuse a bare program name.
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
      // Every refusal leaves the object unstarted: exit code -1 and an immediately ended read.
      EXPECT_FALSE(child.start(c.path, c.argc, argv)) << c.name;
      EXPECT_TRUE(printed(c.message)) << c.name;
      EXPECT_EQ(child.getExitCode(), -1) << c.name;
      U32 got = 0;
      char buffer[4];
      EXPECT_EQ(child.read(buffer, sizeof(buffer), got), ChildProcess::ReadEnd) << c.name;
   }

   ChildProcess twice;
   ASSERT_TRUE(startShell(twice, "exit 0"));
   // One object runs at most one child. A second start is refused even after the first child has
   // exited.
   EXPECT_FALSE(startShell(twice, "exit 0"));
   EXPECT_TRUE(printed("ChildProcess::start - a child is already started."));
}
// Batch files run through sh with plain arguments; anything an interpreter
// would read again is refused before a process starts.
TEST_F(ChildProcessTest, ScriptsRunThroughTheInterpreter)
{
   const std::string folder = ::testing::TempDir();
   const std::string script = folder + "kgChildScript.bat";
   FILE* file = std::fopen(script.c_str(), "w");
   ASSERT_TRUE(file);
   std::fputs("echo \"$#:$1:$2:$3\"; pwd; exit 3\n", file);
   std::fclose(file);

   ChildProcess child;
   const char* args[] = {"127.0.0.2", "http", "8873"};
   // The working directory "/" is why pwd prints "/". The three arguments must arrive as $1 to $3
   // unchanged.
   ASSERT_TRUE(child.startScript(script.c_str(), 3, args, "/"));
   EXPECT_EQ(readAll(child), "3:127.0.0.2:http:8873\n/\n");
   S32 code = ChildProcess::StillActive;
   for (S32 pass = 0; pass < 10000 && code == ChildProcess::StillActive; ++pass)
   {
      Platform::sleep(1);
      code = child.getExitCode();
   }
   EXPECT_EQ(code, 3);

   struct Case
   {
      const char* argument;
      bool plain;
   } const cases[] = {
       {"127.0.0.2", true}, {"http", true},    {"8873", true},  {"a&b", false},       {"80&x", false},
       {"a b", false},      {"%PATH%", false}, {"a|b", false},  {"-c", false},        {"", false},
       {"x^y", false},      {"a\"b", false},   {"a\nb", false}, {"c:/x/y.bat", true},
   };
   for (const Case& c : cases)
   {
      // Plain arguments may use letters, digits, dots, colons and slashes. Spaces, shell or batch
      // metacharacters, quotes, newlines, a leading dash and the empty string are refused.
      EXPECT_EQ(ChildProcess::isPlainScriptArgument(c.argument), c.plain) << c.argument;
      if (c.plain) continue;
      ChildProcess refused;
      messages().clear();
      const char* one[] = {c.argument};
      EXPECT_FALSE(refused.startScript(script.c_str(), 1, one)) << c.argument;
      EXPECT_FALSE(ChildProcess::startScriptDetached(script.c_str(), 1, one)) << c.argument;
      // Both the attached and the detached start print this same startScript message.
      EXPECT_TRUE(printed("ChildProcess::startScript - argument 1 of '" + script + "' is not plain text."));
   }
   ChildProcess bare;
   EXPECT_FALSE(bare.startScript("writeCheck.bat", 0, nullptr));
   EXPECT_TRUE(printed("ChildProcess::startScript - 'writeCheck.bat' is not a full path."));
   std::remove(script.c_str());
}

// Ending a child also ends the processes it started (rsync forks).
TEST_F(ChildProcessTest, TerminateEndsTheChildsOwnChildren)
{
   ChildProcess child;
   // The shell backgrounds a sleep, prints its pid and waits, so the grandchild is still running
   // when terminate is called.
   ASSERT_TRUE(startShell(child, "sleep 30 & echo $!; wait"));
   std::string text;
   for (S32 pass = 0; pass < 10000 && text.find('\n') == std::string::npos; ++pass)
   {
      char buffer[32];
      U32 got = 0;
      if (child.read(buffer, sizeof(buffer), got) == ChildProcess::ReadData)
         text.append(buffer, got);
      else
         Platform::sleep(1);
   }
   // atoi stops at the newline, leaving just the pid.
   const pid_t grandchild = pid_t(std::atoi(text.c_str()));
   ASSERT_GT(grandchild, 0);
   EXPECT_TRUE(child.terminate());
   bool gone = false;
   for (S32 pass = 0; pass < 5000 && !gone; ++pass)
   {
      // Ended (a zombie until its new parent reaps it) or gone.
      char path[64];
      std::snprintf(path, sizeof(path), "/proc/%d/stat", S32(grandchild));
      FILE* stat = std::fopen(path, "r");
      char state = 'Z';
      if (stat)
      {
         // Skips the pid and the command name and reads the one-letter state. If the file cannot
         // be opened, the state stays 'Z', so a process that has disappeared also counts as gone.
         std::fscanf(stat, "%*d %*s %c", &state);
         std::fclose(stat);
      }
      gone = state == 'Z';
      if (!gone) Platform::sleep(1);
   }
   EXPECT_TRUE(gone);
}
} // namespace
