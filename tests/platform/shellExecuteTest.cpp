#include "platform/shellExecute.h"

#include "console/consoleTestFixture.h"
#include "console/simBase.h"
#include "platform/platformTime.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
namespace
{
struct ExecuteRecord
{
   std::vector<std::string> results;
   std::vector<std::string> exitCodes;
   std::vector<std::thread::id> threads;
};
ExecuteRecord gExecuted;
}

// The script callback, recorded with the thread that ran it.
ConsoleFunction(onExecuteDone, void, 2, 3, "(success, [exitCode])")
{
   gExecuted.results.push_back(argv[1]);
   gExecuted.exitCodes.push_back(argc > 2 ? argv[2] : "none");
   gExecuted.threads.push_back(std::this_thread::get_id());
}

namespace
{
class ShellExecuteTest : public ConsoleTest
{
protected:
   void SetUp() override
   {
      ConsoleTest::SetUp();
      Sim::init();
      gExecuted = ExecuteRecord();
   }
   void TearDown() override
   {
      Sim::shutdown();
      ConsoleTest::TearDown();
   }

   // A shell script in the working directory, as the scripts would name it.
   void writeProgram(const char* name, const char* body)
   {
      std::ofstream(name) << "#!/bin/sh\n" << body << "\n";
      std::filesystem::permissions(name, std::filesystem::perms::owner_all);
      mFiles.push_back(name);
   }

   // Runs the event queue the way the main loop does, for at most ms.
   void pumpEvents(U32 milliseconds, bool untilCallback)
   {
      for (U32 waited = 0; waited < milliseconds; waited += 10)
      {
         Sim::advanceTime(10);
         if (untilCallback && !gExecuted.results.empty())
            return;
         Platform::sleep(10);
      }
   }

   ~ShellExecuteTest() override
   {
      for (const std::string& name : mFiles)
         std::filesystem::remove(name);
   }

   std::vector<std::string> mFiles;
};

TEST_F(ShellExecuteTest, ProgramInTheWorkingDirectoryReportsItsEnd)
{
   writeProgram("kgShellExecDone.sh", "sleep 0.3");
   const std::thread::id mainThread = std::this_thread::get_id();
   EXPECT_STREQ(Con::evaluate("return shellExecute(\"kgShellExecDone.sh\");"), "1");
   EXPECT_TRUE(gExecuted.results.empty()); // not before the program has ended
   pumpEvents(10000, true);
   ASSERT_EQ(gExecuted.results, std::vector<std::string>{"1"});
   EXPECT_EQ(gExecuted.exitCodes, std::vector<std::string>{"0"});
   EXPECT_EQ(gExecuted.threads[0], mainThread);
}

// How the program ended reaches the script: its own code, or 128 + the
// signal that ended it (a crash, a sanitizer's abort).
TEST_F(ShellExecuteTest, CallbackGivesTheExitCode)
{
   const std::pair<const char*, const char*> cases[] = {{"exit 3", "3"}, {"kill -ABRT $$", "134"}};
   for (const auto& [body, code] : cases)
   {
      gExecuted = ExecuteRecord();
      writeProgram("kgShellExecCode.sh", body);
      EXPECT_TRUE(Platform::shellExecute("kgShellExecCode.sh", nullptr, nullptr));
      pumpEvents(10000, true);
      EXPECT_EQ(gExecuted.results, std::vector<std::string>{"1"}) << body;
      EXPECT_EQ(gExecuted.exitCodes, std::vector<std::string>{code}) << body;
   }
}

TEST_F(ShellExecuteTest, MissingProgramGivesFalseAndNoCallback)
{
   EXPECT_STREQ(Con::evaluate("return shellExecute(\"kgNoSuchProgram52\");"), "0");
   pumpEvents(300, false);
   EXPECT_TRUE(gExecuted.results.empty());
   EXPECT_TRUE(printed("shellExecute - cannot find '" + std::filesystem::current_path().generic_string() +
                       "/kgNoSuchProgram52'."));
}

// What the program prints shows in this program's output, as when a shell
// starts it.
TEST_F(ShellExecuteTest, ProgramOutputGoesToThisProgramsOutput)
{
   writeProgram("kgShellExecTalk.sh", "echo first line from the child; echo second line from the child >&2");
   testing::internal::CaptureStdout();
   const bool started = Platform::shellExecute("kgShellExecTalk.sh", nullptr, nullptr);
   pumpEvents(10000, true);
   const std::string output = testing::internal::GetCapturedStdout();
   ASSERT_TRUE(started);
   ASSERT_EQ(gExecuted.results, std::vector<std::string>{"1"});
   EXPECT_NE(output.find("first line from the child\n"), std::string::npos) << output;
   EXPECT_NE(output.find("second line from the child\n"), std::string::npos) << output;
}

// The arguments reach the program as words: no shell reads them.
TEST_F(ShellExecuteTest, ArgumentsAreWordsNotShellText)
{
   writeProgram("kgShellExecArgs.sh", "printf '%s|' \"$@\" > kgShellExecArgs.txt");
   mFiles.push_back("kgShellExecArgs.txt");
   EXPECT_TRUE(Platform::shellExecute("kgShellExecArgs.sh", "a \"b c\" ;touch kgShellExecHack $HOME", nullptr));
   pumpEvents(10000, true);
   ASSERT_EQ(gExecuted.results, std::vector<std::string>{"1"});
   std::stringstream text;
   text << std::ifstream("kgShellExecArgs.txt").rdbuf();
   EXPECT_EQ(text.str(), "a|b c|;touch|kgShellExecHack|$HOME|");
   EXPECT_FALSE(std::filesystem::exists("kgShellExecHack"));
}
}
#endif
