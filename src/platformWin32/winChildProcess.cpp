/*
 * Starts child processes through the Windows process API and talks to them over anonymous pipes.
 * spawn and spawnScript each build a wide command line, one argument at a time or as a cmd /d /c
 * line for batch files, and pass it to spawnWithPipes. spawnWithPipes puts the child's output and
 * error output on one pipe, feeds its input through another, and places the child in a job that
 * ends it along with this process. The pipe ends and the process handle live in ChildProcess
 * fields as S64 values, where -1 means closed, and closeKept releases them. read polls the output
 * pipe without blocking; terminate relies on getExitCode, which caches the code and drops the
 * process handle once the child has ended.
 */
#include "platform/childProcess.h"

#include "console/console.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platformWin32/winText.h"

namespace
{
// Handles travel in S64 fields; going through intptr_t keeps the handle's bits intact on both
// 32-bit and 64-bit builds.
HANDLE asHandle(S64 value)
{
   return reinterpret_cast<HANDLE>(intptr_t(value));
}

S64 fromHandle(HANDLE handle)
{
   return S64(reinterpret_cast<intptr_t>(handle));
}

// Both -1 and 0 count as no handle, so a field that was never set or is already closed is skipped;
// resetting it to -1 makes a repeated call do nothing.
void closeKept(S64& value)
{
   if (value != -1 && value != 0) CloseHandle(asHandle(value));
   value = -1;
}

// The job every piped child joins. Its handle is never closed here: the
// system closes it when this process ends, however it ends, and the job
// then ends every child and whatever they started.
HANDLE childJob()
{
   // The static lambda runs once, on the first call; if creation fails, nullptr stays cached and
   // is never retried.
   static HANDLE job = []() -> HANDLE
   {
      HANDLE created = CreateJobObjectW(nullptr, nullptr);
      if (!created) return nullptr;
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
      ZeroMemory(&limits, sizeof(limits));
      // With this limit set, closing the job's last handle terminates every process in the job.
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
      {
         CloseHandle(created);
         return nullptr;
      }
      return created;
   }();
   return job;
}

// One argument as the C runtime splits a command line again: quoted when
// it holds blanks or quotes, backslashes doubled only before a quote.
void appendArgument(std::wstring& line, const std::wstring& argument)
{
   if (!line.empty()) line += L' ';
   // An empty argument falls through to the quoted path and becomes "", so it still counts as one
   // argument.
   if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
   {
      line += argument;
      return;
   }
   line += L'"';
   size_t backslashes = 0;
   for (wchar_t c : argument)
   {
      if (c == L'\\')
      {
         ++backslashes;
         continue;
      }
      // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
      // "a\\\"b", which splits back to a\"b.
      if (c == L'"')
         line.append(backslashes * 2 + 1, L'\\');
      else
         line.append(backslashes, L'\\');
      backslashes = 0;
      line += c;
   }
   line.append(backslashes * 2, L'\\');
   line += L'"';
}

// The interpreter of batch files: %ComSpec%, else cmd.exe in the system
// folder.
std::wstring commandInterpreter()
{
   wchar_t buffer[MAX_PATH];
   const DWORD length = GetEnvironmentVariableW(L"ComSpec", buffer, MAX_PATH);
   // A length of 0 means the variable is unset, and one of MAX_PATH or more means the buffer was
   // too small, so both fall back to the system folder.
   if (length > 0 && length < MAX_PATH) return buffer;
   const UINT folder = GetSystemDirectoryW(buffer, MAX_PATH);
   if (folder == 0 || folder >= MAX_PATH) return L"C:\\Windows\\System32\\cmd.exe";
   return std::wstring(buffer) + L"\\cmd.exe";
}

// cmd /d /c ""<batch file>" a b": the outer quotes are cmd's own; the
// arguments are plain (checked by the caller), so nothing else is quoted.
std::wstring scriptCommandLine(const std::wstring& interpreter, const char* path, S32 argc,
                               const char* const* args)
{
   // With path x.bat and args a b this gives "<interpreter>" /d /c ""x.bat" a b", and cmd strips
   // the outer pair of quotes.
   std::wstring line = L"\"" + interpreter + L"\" /d /c \"\"" + WinText::toWidePath(path) + L"\"";
   for (S32 i = 0; i < argc; ++i)
      line += L" " + WinText::toWide(args[i]);
   line += L"\"";
   return line;
}

std::wstring commandLineOf(S32 argc, const char* const* argv)
{
   std::wstring commandLine;
   for (S32 i = 0; i < argc; ++i)
      appendArgument(commandLine, WinText::toWide(argv[i]));
   return commandLine;
}

// commandLine is taken by value because CreateProcessW may write into the buffer it is given.
bool startDetachedLine(const char* operation, const char* path, const std::wstring& application,
                       std::wstring commandLine, const char* workingDirectory)
{
   const std::wstring directory =
       workingDirectory && workingDirectory[0] ? WinText::toWidePath(workingDirectory) : L"";
   STARTUPINFOW startup;
   ZeroMemory(&startup, sizeof(startup));
   startup.cb = sizeof(startup);
   PROCESS_INFORMATION info;
   ZeroMemory(&info, sizeof(info));
   // No handle inheritance at all; both handles are closed at once.
   if (!CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                       CREATE_UNICODE_ENVIRONMENT, nullptr, directory.empty() ? nullptr : directory.c_str(),
                       &startup, &info))
   {
      Con::errorf("%s - cannot start '%s' (%lu).", operation, path, GetLastError());
      return false;
   }
   // Nothing is kept, so the detached process is never waited on and its exit code is never read.
   CloseHandle(info.hThread);
   CloseHandle(info.hProcess);
   return true;
}

// The child's output and error output on one pipe, its input on another;
// this side's ends and the process go into the out-parameters.
bool spawnWithPipes(const char* path, const std::wstring& application, std::wstring commandLine,
                    const char* workingDirectory, S64& outputReadEnd, S64& inputWriteEnd, S64& process,
                    U32& processId)
{
   // Every handle starts non-inheritable; only the child's two ends are
   // made inheritable, and the handle list passes nothing else.
   HANDLE outputRead = nullptr, outputWrite = nullptr, inputRead = nullptr, inputWrite = nullptr;
   if (!CreatePipe(&outputRead, &outputWrite, nullptr, 0))
   {
      Con::errorf("ChildProcess::start - CreatePipe failed (%lu).", GetLastError());
      return false;
   }
   // If the second pipe fails, the first pipe's ends are closed here; the out-parameters have not
   // been written yet.
   if (!CreatePipe(&inputRead, &inputWrite, nullptr, 0))
   {
      Con::errorf("ChildProcess::start - CreatePipe failed (%lu).", GetLastError());
      CloseHandle(outputRead);
      CloseHandle(outputWrite);
      return false;
   }
   // From here on the read and write ends sit in the caller's fields, so a later failure leaves
   // them to be released through those fields.
   outputReadEnd = fromHandle(outputRead);
   inputWriteEnd = fromHandle(inputWrite);
   SetHandleInformation(outputWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
   SetHandleInformation(inputRead, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

   SIZE_T attributeSize = 0;
   // The call with no list only reports the size the list needs.
   InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
   std::vector<unsigned char> attributeBuffer(attributeSize);
   LPPROC_THREAD_ATTRIBUTE_LIST attributes =
       reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
   HANDLE inherited[2] = {inputRead, outputWrite};
   const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) &&
                       UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                 sizeof(inherited), nullptr, nullptr);

   STARTUPINFOEXW startup;
   ZeroMemory(&startup, sizeof(startup));
   startup.StartupInfo.cb = sizeof(startup);
   // STARTF_USESTDHANDLES makes the child use the three handles below; output and error share one
   // write end, so both arrive in order on a single pipe.
   startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
   startup.StartupInfo.wShowWindow = SW_HIDE;
   startup.StartupInfo.hStdInput = inputRead;
   startup.StartupInfo.hStdOutput = outputWrite;
   startup.StartupInfo.hStdError = outputWrite;
   // If the handle list could not be built, the plain startup info is used and
   // EXTENDED_STARTUPINFO_PRESENT is left out of the flags.
   startup.lpAttributeList = listed ? attributes : nullptr;

   const std::wstring directory =
       workingDirectory && workingDirectory[0] ? WinText::toWidePath(workingDirectory) : L"";

   PROCESS_INFORMATION info;
   ZeroMemory(&info, sizeof(info));
   // Suspended until it is in the job: nothing it starts can escape.
   const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                       (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
   const BOOL created =
       CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info);
   // The error is captured at once because the cleanup calls below may overwrite the last-error
   // value.
   const DWORD error = GetLastError();
   if (listed) DeleteProcThreadAttributeList(attributes);
   // Closing this side's copies of the child's ends means that, once the child exits, no writer
   // remains and read sees ERROR_BROKEN_PIPE.
   CloseHandle(inputRead);
   CloseHandle(outputWrite);
   if (!created)
   {
      Con::errorf("ChildProcess::start - cannot start '%s' (%lu).", path, error);
      return false;
   }
   HANDLE job = childJob();
   // A failed job assignment is only warned about; the child is still resumed and the start counts
   // as a success.
   if (!job || !AssignProcessToJobObject(job, info.hProcess))
      Con::warnf("ChildProcess::start - '%s' may outlive this program (job object: %lu).", path,
                 GetLastError());
   ResumeThread(info.hThread);
   CloseHandle(info.hThread);
   process = fromHandle(info.hProcess);
   processId = U32(info.dwProcessId);
   return true;
}

} // namespace

// Passing the path as the application name means CreateProcessW does not search for the program;
// argv supplies the whole command line, including its first word.
bool ChildProcess::spawn(const char* path, S32 argc, const char* const* argv, const char* workingDirectory)
{
   return spawnWithPipes(path, WinText::toWidePath(path), commandLineOf(argc, argv), workingDirectory,
                         mOutputRead, mInputWrite, mProcess, mProcessId);
}

bool ChildProcess::spawnScript(const char* path, S32 argc, const char* const* args,
                               const char* workingDirectory)
{
   const std::wstring interpreter = commandInterpreter();
   return spawnWithPipes(path, interpreter, scriptCommandLine(interpreter, path, argc, args),
                         workingDirectory, mOutputRead, mInputWrite, mProcess, mProcessId);
}

bool ChildProcess::spawnScriptDetached(const char* path, S32 argc, const char* const* args,
                                       const char* workingDirectory)
{
   const std::wstring interpreter = commandInterpreter();
   return startDetachedLine("ChildProcess::startScriptDetached", path, interpreter,
                            scriptCommandLine(interpreter, path, argc, args), workingDirectory);
}

void ChildProcess::closeHandles()
{
   closeKept(mOutputRead);
   closeKept(mInputWrite);
   closeKept(mProcess);
}

void ChildProcess::closeInput()
{
   closeKept(mInputWrite);
}

ChildProcess::ReadResult ChildProcess::read(void* buffer, U32 size, U32& bytesRead)
{
   bytesRead = 0;
   // A closed read end reports ReadEnd without touching the system.
   if (mOutputRead == -1) return ReadEnd;
   const HANDLE pipe = asHandle(mOutputRead);
   DWORD available = 0;
   // Peeking first learns how many bytes are waiting, so ReadFile never blocks; a broken pipe
   // means the child closed its end, which is a normal end and is not logged.
   if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
   {
      const DWORD error = GetLastError();
      if (error != ERROR_BROKEN_PIPE) Con::errorf("ChildProcess::read - PeekNamedPipe failed (%lu).", error);
      return ReadEnd;
   }
   if (available == 0 || size == 0) return ReadPending;
   DWORD got = 0;
   // The read is capped at the smaller of the two counts: with 300 bytes waiting and size 256, 256
   // are read now and 44 wait for the next call.
   if (!ReadFile(pipe, buffer, available < size ? available : size, &got, nullptr))
   {
      const DWORD error = GetLastError();
      if (error != ERROR_BROKEN_PIPE) Con::errorf("ChildProcess::read - ReadFile failed (%lu).", error);
      return ReadEnd;
   }
   bytesRead = U32(got);
   return got > 0 ? ReadData : ReadPending;
}

S32 ChildProcess::getExitCode()
{
   // Before a start there is no process to ask, so -1 is returned.
   if (!mStarted) return -1;
   if (mEnded) return mExitCode;
   DWORD code = 0;
   if (!GetExitCodeProcess(asHandle(mProcess), &code))
   {
      Con::errorf("ChildProcess::getExitCode - GetExitCodeProcess failed (%lu).", GetLastError());
      return -1;
   }
   if (code == STILL_ACTIVE) return StillActive;
   mEnded = true;
   mExitCode = S32(code);
   closeKept(mProcess); // no longer needed once the code is known
   return mExitCode;
}

bool ChildProcess::terminate(S32 exitCode)
{
   // getExitCode may close mProcess once the child has ended, which is why it is asked before the
   // handle is read here.
   if (!mStarted || getExitCode() != StillActive) return false;
   const HANDLE process = asHandle(mProcess);
   if (!TerminateProcess(process, UINT(exitCode)))
   {
      Con::errorf("ChildProcess::terminate - TerminateProcess failed (%lu).", GetLastError());
      return false;
   }
   // Termination is asynchronous: the code reads right once it has ended.
   WaitForSingleObject(process, 5000);
   // The requested code is the preset, so it is the one recorded if GetExitCodeProcess fails.
   DWORD code = DWORD(exitCode);
   GetExitCodeProcess(process, &code);
   mEnded = true;
   mExitCode = S32(code);
   closeKept(mProcess);
   return true;
}

bool ChildProcess::startDetached(const char* path, S32 argc, const char* const* argv,
                                 const char* workingDirectory)
{
   // When checkStart rejects the request, nothing is started and no console error comes from this
   // function.
   if (!checkStart("ChildProcess::startDetached", path, argc, argv)) return false;
   return startDetachedLine("ChildProcess::startDetached", path, WinText::toWidePath(path),
                            commandLineOf(argc, argv), workingDirectory);
}
