// The game program stopped from outside: SIGTERM and SIGINT end any run
// through the orderly quit (onExit, shutdown, exit code 0), and a run
// without a window sleeps while nothing is due instead of spinning.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

// Processor time (user + system) of a running process in milliseconds; -1
// when it cannot be read.
long cpuMilliseconds(pid_t pid)
{
   const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
   const size_t close = stat.rfind(')');
   if (close == std::string::npos)
      return -1;
   std::istringstream fields(stat.substr(close + 2));
   std::string field;
   long user = -1, system = -1;
   // After the name: state is field 3, utime field 14, stime field 15.
   for (int index = 3; index <= 15 && fields >> field; ++index)
   {
      if (index == 14)
         user = std::atol(field.c_str());
      if (index == 15)
         system = std::atol(field.c_str());
   }
   if (user < 0 || system < 0)
      return -1;
   return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

// One run of the game program in a private folder.
class ProgramRun
{
public:
   // holdQuitSignals: started with SIGINT and SIGTERM blocked, as a starter
   // does that must not kill the program before its handler is in place.
   ProgramRun(const fs::path& folder, const std::string& script, bool holdQuitSignals = false)
      : mFolder(folder)
   {
      const std::string program = (fs::current_path().parent_path() / "KestrovaGames").string();
      const std::string directory = folder.string();
      std::ofstream(folder / "test.cs", std::ios::binary) << script;
      // No display; a relative runtime folder keeps the single-instance lock
      // private to this run and is what the window system's client library
      // calls invalid, should anything probe it.
      fs::create_directories(folder / "run");
      std::vector<std::string> environment;
      for (char** entry = environ; *entry; ++entry)
      {
         const std::string text = *entry;
         bool drop = false;
         for (const char* name : {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=",
                                  "XDG_RUNTIME_DIR="})
            drop = drop || text.rfind(name, 0) == 0;
         if (!drop)
            environment.push_back(text);
      }
      environment.push_back("XDG_RUNTIME_DIR=run");
      std::vector<char*> envp;
      for (std::string& text : environment)
         envp.push_back(text.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("test.cs"), nullptr};

      // Blocked from before the fork: a signal sent the moment fork returns
      // already finds the child holding it.
      sigset_t quitSignals, before;
      sigemptyset(&quitSignals);
      sigaddset(&quitSignals, SIGINT);
      sigaddset(&quitSignals, SIGTERM);
      sigprocmask(SIG_BLOCK, &quitSignals, &before);
      mPid = fork();
      if (mPid == 0)
      {
         if (chdir(directory.c_str()) != 0)
            _exit(126);
         const int log = ::open("run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
         if (log < 0)
            _exit(126);
         dup2(log, 1);
         dup2(log, 2);
         // As from a terminal, whatever the test runner ignores.
         signal(SIGINT, SIG_DFL);
         signal(SIGTERM, SIG_DFL);
         if (!holdQuitSignals)
            sigprocmask(SIG_UNBLOCK, &quitSignals, nullptr);
         execve(argv[0], argv, envp.data());
         _exit(127);
      }
      sigprocmask(SIG_SETMASK, &before, nullptr);
   }

   ~ProgramRun()
   {
      if (mPid > 0 && !mEnded)
      {
         kill(mPid, SIGKILL);
         waitpid(mPid, nullptr, 0);
      }
   }

   pid_t pid() const { return mPid; }
   std::string log() const { return readText(mFolder / "run.log"); }

   // Waits up to seconds for text in the program's output.
   bool waitForOutput(const std::string& text, int seconds)
   {
      for (int i = 0; i < seconds * 20; ++i)
      {
         if (log().find(text) != std::string::npos)
            return true;
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return false;
   }

   // Waits up to seconds for the program to end; false when it did not.
   bool waitForEnd(int seconds, int& status)
   {
      for (int i = 0; i < seconds * 20; ++i)
      {
         if (waitpid(mPid, &status, WNOHANG) == mPid)
         {
            mEnded = true;
            return true;
         }
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return false;
   }

private:
   fs::path mFolder;
   pid_t mPid = -1;
   bool mEnded = false;
};

class TempFolder
{
public:
   TempFolder()
   {
      const std::string name = "kgQuitSignal-" + std::to_string(getpid()) + "-" + std::to_string(sCount++);
      mPath = fs::temp_directory_path() / name;
      fs::remove_all(mPath);
      fs::create_directories(mPath);
   }
   ~TempFolder()
   {
      std::error_code ignored;
      fs::remove_all(mPath, ignored);
   }
   const fs::path& path() const { return mPath; }

private:
   static int sCount;
   fs::path mPath;
};
int TempFolder::sCount = 0;

bool haveProgram()
{
   return fs::exists(fs::current_path().parent_path() / "KestrovaGames");
}

const char* const OnExit = "function onExit() { echo(\"onExit ran.\"); }\n";
const char* const OnExitWithTicks = "function onExit() { echo(\"onExit ran after \", $ticks, \" ticks.\"); }\n";

// Opens an off-screen window (no display in the child's environment).
const char* const WithWindow = "$pref::Video::displayDevice = \"OpenGL\";\n"
                               "$pref::Video::allowOpenGL = true;\n"
                               "$pref::Video::resolution = \"640 480 32\";\n"
                               "$pref::Video::fullScreen = false;\n"
                               "if (createCanvas(\"Quit test\")) echo(\"Window open.\");\n";

struct QuitCase
{
   const char* name;
   std::string script;
   int signalNumber;
   // Printed once the program is past the start of main, where it takes the
   // quit signals; null: signalled at once, still being started.
   const char* readyText;
   bool expectOnExit;
   bool holdQuitSignals;
};
} // namespace

TEST(QuitSignalTest, SignalsEndEveryRunThroughTheOrderlyQuit)
{
   if (!haveProgram())
      GTEST_SKIP() << "needs the game program next to the tests";

   const QuitCase cases[] = {
      {"script without quit, SIGTERM", std::string(OnExit) + "echo(\"Idle.\");\n", SIGTERM, "Idle.", true, false},
      {"script without quit, SIGINT", std::string(OnExit) + "echo(\"Idle.\");\n", SIGINT, "Idle.", true, false},
      // Printed by the game's start-up just before the script runs.
      {"empty script", "", SIGTERM, "Initializing chunk mappings", false, false},
      {"start-up script with a syntax error", "function onExit() {\necho(\"never\"\n", SIGTERM, "Syntax error.",
       false, false},
      {"window open, SIGTERM", std::string(OnExit) + WithWindow, SIGTERM, "Window open.", true, false},
      {"window open, SIGINT", std::string(OnExit) + WithWindow, SIGINT, "Window open.", true, false},
      // Sent before the program runs at all: the starter holds it back, the
      // program takes it once its handler is in place.
      {"SIGTERM before start, held", std::string(OnExit) + "echo(\"Idle.\");\n", SIGTERM, nullptr, true, true},
   };
   for (const QuitCase& row : cases)
   {
      SCOPED_TRACE(row.name);
      TempFolder folder;
      ProgramRun run(folder.path(), row.script, row.holdQuitSignals);
      ASSERT_GT(run.pid(), 0);
      if (row.readyText)
      {
         ASSERT_TRUE(run.waitForOutput(row.readyText, 60)) << run.log();
      }

      ASSERT_EQ(kill(run.pid(), row.signalNumber), 0);
      int status = 0;
      ASSERT_TRUE(run.waitForEnd(60, status)) << "still running after the signal\n" << run.log();
      const std::string log = run.log();
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << log;
      EXPECT_EQ(WEXITSTATUS(status), 0) << log;
      if (row.expectOnExit)
      {
         EXPECT_NE(log.find("onExit ran."), std::string::npos) << log;
      }
      EXPECT_EQ(log.find("XDG_RUNTIME_DIR"), std::string::npos) << log;
   }
}

TEST(QuitSignalTest, IdleRunWithoutWindowSleeps)
{
   if (!haveProgram())
      GTEST_SKIP() << "needs the game program next to the tests";

   TempFolder folder;
   // A scheduled event every half second keeps the loop waking on timers
   // too; it must still sleep in between.
   ProgramRun run(folder.path(), std::string(OnExitWithTicks) +
                                    "function tick() { $ticks++; schedule(500, 0, tick); }\n"
                                    "tick();\necho(\"Idle.\");\n");
   ASSERT_GT(run.pid(), 0);
   ASSERT_TRUE(run.waitForOutput("Idle.", 60)) << run.log();
   std::this_thread::sleep_for(std::chrono::milliseconds(500));

   const long before = cpuMilliseconds(run.pid());
   const auto start = std::chrono::steady_clock::now();
   std::this_thread::sleep_for(std::chrono::seconds(2));
   const long after = cpuMilliseconds(run.pid());
   const long wall =
      long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
   ASSERT_GE(before, 0);
   ASSERT_GE(after, before);
   // A spinning loop uses most of a core; a sleeping one well under 1%. The
   // bound is generous so that a loaded machine cannot make it fail.
   EXPECT_LT(after - before, wall / 10) << "processor time " << (after - before) << " ms in " << wall
                                        << " ms";

   ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
   int status = 0;
   ASSERT_TRUE(run.waitForEnd(60, status)) << run.log();
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.log();
   // The timer kept firing while the loop slept (about 2.5 s at 2 a second).
   const std::string log = run.log();
   const size_t at = log.find("onExit ran after ");
   ASSERT_NE(at, std::string::npos) << log;
   EXPECT_GE(std::atoi(log.c_str() + at + 17), 4) << log;
}
