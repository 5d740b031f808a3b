// The child-process layer on Windows: cmd.exe as the child. Built for
// Windows only.

#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/childProcess.h"
#include "platform/platformTime.h"
#include "platformWin32/winText.h"

namespace
{
// Returns an empty path when the system folder lookup fails or does not fit in MAX_PATH. start
// then receives "".
std::string commandInterpreter()
{
   wchar_t folder[MAX_PATH];
   const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
   if (length == 0 || length >= MAX_PATH) return "";
   return WinText::fromWidePath(folder) + "/cmd.exe";
}

bool startCommand(ChildProcess& child, const char* command)
{
   const std::string cmd = commandInterpreter();
   // "/c" makes the interpreter run the one command and then exit.
   const char* argv[] = {"cmd.exe", "/c", command};
   return child.start(cmd.c_str(), 3, argv);
}

// Reads until the end is reported, sleeping 1 ms after each pass that brings no data. The
// 10000-pass bound stops a stuck child from holding the test forever.
std::string readAll(ChildProcess& child)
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

// Polls the exit code up to 10000 times, 1 ms apart. If the child is still running, StillActive is
// returned.
S32 waitForExit(ChildProcess& child)
{
   S32 code = child.getExitCode();
   for (S32 pass = 0; pass < 10000 && code == ChildProcess::StillActive; ++pass)
   {
      Platform::sleep(1);
      code = child.getExitCode();
   }
   return code;
}
} // namespace

TEST(WinChildProcess, OutputAndExitCodeComeThroughThePipes)
{
   ChildProcess child;
   // The child writes to standard output and standard error, waits for one input line, then exits
   // with 7. It is still running until closeInput ends its input.
   ASSERT_TRUE(startCommand(child, "echo out& echo err 1>&2& set /p line=& exit 7"));
   EXPECT_EQ(child.getExitCode(), ChildProcess::StillActive);
   child.closeInput();
   const std::string text = readAll(child);
   // Text written to both streams shows up in the same read.
   EXPECT_NE(text.find("out"), std::string::npos) << text;
   EXPECT_NE(text.find("err"), std::string::npos) << text;
   EXPECT_EQ(waitForExit(child), 7);
   // terminate on a child that has already exited returns false.
   EXPECT_FALSE(child.terminate());
}

// The write end of an inheritable pipe this process closes reads as ended
// only when the child did not receive a copy of it.
TEST(WinChildProcess, ChildGetsOnlyItsStandardHandlesAndEndsThroughTheKeptHandle)
{
   SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
   HANDLE readEnd = nullptr, writeEnd = nullptr;
   ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));

   ChildProcess child;
   ASSERT_TRUE(startCommand(child, "set /p line="));
   CloseHandle(writeEnd);
   DWORD available = 0;
   // PeekNamedPipe fails with ERROR_BROKEN_PIPE once the only write end is closed.
   EXPECT_FALSE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr));
   EXPECT_EQ(GetLastError(), DWORD(ERROR_BROKEN_PIPE));
   CloseHandle(readEnd);

   EXPECT_EQ(child.getExitCode(), ChildProcess::StillActive);
   // The child is still waiting at "set /p". terminate(5) ends it and 5 becomes its exit code. A
   // second terminate then returns false.
   EXPECT_TRUE(child.terminate(5));
   EXPECT_EQ(child.getExitCode(), 5);
   EXPECT_FALSE(child.terminate());
}

TEST(WinChildProcess, BatchFileRunsThroughTheCommandInterpreter)
{
   const std::string batch = std::string(::testing::TempDir()) + "kgWriteCheck.bat";
   FILE* file = std::fopen(batch.c_str(), "wb");
   ASSERT_NE(file, nullptr);
   // The file is opened in "wb" mode, so the "\r\n" is written as is.
   std::fputs("@echo Access is denied\r\n", file);
   std::fclose(file);

   ChildProcess child;
   ASSERT_TRUE(startCommand(child, batch.c_str()));
   EXPECT_NE(readAll(child).find("Access is denied"), std::string::npos);
   EXPECT_EQ(waitForExit(child), 0);
   std::remove(batch.c_str());
}

TEST(WinChildProcess, MissingProgramIsRefused)
{
   ChildProcess child;
   const char* argv[] = {"x"};
   // A program that does not exist is refused, and the exit code reads -1 rather than StillActive.
   EXPECT_FALSE(child.start("c:/nonexistent/kgChildProgram.exe", 1, argv));
   EXPECT_EQ(child.getExitCode(), -1);
}

#endif
