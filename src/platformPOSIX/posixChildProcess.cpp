#include "platform/childProcess.h"

#include "console/console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>
#include <mutex>
#include <vector>

extern char** environ;

namespace
{
void closeDescriptor(S64& fd)
{
   if (fd >= 0) ::close(int(fd));
   fd = -1;
}

// input and output become the child's standard descriptors (-1: this
// process's own); every other descriptor stays here. With ownGroup the child
// leads a process group of its own, so that ending it also ends what it
// started.
bool spawnProgram(const char* operation, const char* path, S32 argc, const char* const* argv,
                  const char* workingDirectory, int input, int output, pid_t& pid, bool ownGroup = false)
{
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   // dup2 clears close-on-exec on the standard descriptors only.
   if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
   if (output >= 0)
   {
      posix_spawn_file_actions_adddup2(&actions, output, 1);
      posix_spawn_file_actions_adddup2(&actions, output, 2);
   }
   // Descriptors others opened without close-on-exec stay here too.
   posix_spawn_file_actions_addclosefrom_np(&actions, 3);
   if (workingDirectory && workingDirectory[0])
      posix_spawn_file_actions_addchdir_np(&actions, workingDirectory);

   std::vector<char*> arguments;
   for (S32 i = 0; i < argc; ++i)
      arguments.push_back(const_cast<char*>(argv[i]));
   arguments.push_back(nullptr);

   posix_spawnattr_t attributes;
   posix_spawnattr_init(&attributes);
   if (ownGroup)
   {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
   }
   const int error = posix_spawn(&pid, path, &actions, &attributes, arguments.data(), environ);
   posix_spawnattr_destroy(&attributes);
   posix_spawn_file_actions_destroy(&actions);
   if (error != 0)
   {
      Con::errorf("%s - cannot start '%s': %s.", operation, path, std::strerror(error));
      return false;
   }
   return true;
}

#ifdef __linux__
// In the guard: its parent is gone, so the whole group goes.
void endGuardedGroup(int)
{
   kill(0, SIGKILL);
}
#endif

// The piped child's start: as spawnProgram with a process group of its own,
// and the group ends with the thread that started it, so a killed program
// leaves no tool working behind it (the tool's own children included: rsync
// forks its receiver). On Linux the child is a small guard, the group's
// leader: it asks for a signal when its parent ends (which posix_spawn
// cannot ask for), starts the program in the group, passes on its exit code,
// and on that signal kills the group. Between fork and exec only
// async-signal-safe calls run.
bool spawnTiedToParent(const char* operation, const char* path, S32 argc, const char* const* argv,
                       const char* workingDirectory, int input, int output, pid_t& pid)
{
#ifdef __linux__
   std::vector<char*> arguments;
   for (S32 i = 0; i < argc; ++i)
      arguments.push_back(const_cast<char*>(argv[i]));
   arguments.push_back(nullptr);
   const char* directory = workingDirectory && workingDirectory[0] ? workingDirectory : nullptr;

   // A failed start reports its errno on this pipe; a successful exec closes
   // it empty.
   int report[2] = {-1, -1};
   if (pipe2(report, O_CLOEXEC) != 0)
   {
      Con::errorf("%s - cannot start '%s': %s.", operation, path, std::strerror(errno));
      return false;
   }
   const pid_t parent = getpid();
   pid = fork();
   if (pid < 0)
   {
      const int error = errno;
      ::close(report[0]);
      ::close(report[1]);
      Con::errorf("%s - cannot start '%s': %s.", operation, path, std::strerror(error));
      return false;
   }
   if (pid == 0)
   {
      // The guard, named so in process lists.
      prctl(PR_SET_NAME, "kgChildGuard");
      setpgid(0, 0);
      struct sigaction action = {};
      action.sa_handler = endGuardedGroup;
      sigemptyset(&action.sa_mask);
      sigaction(SIGTERM, &action, nullptr);
      // The starting thread may block signals; the guard and the program
      // block none.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // The parent may have ended before the signal was asked for.
      if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
      if (input >= 0) dup2(input, 0);
      if (output >= 0)
      {
         dup2(output, 1);
         dup2(output, 2);
      }
      // Descriptors others opened without close-on-exec stay here, all
      // but the report pipe, which closes on exec.
      if (report[1] > 3) syscall(SYS_close_range, 3u, unsigned(report[1] - 1), 0u);
      syscall(SYS_close_range, unsigned(report[1] + 1), ~0u, 0u);
      int error = 0;
      if (directory && chdir(directory) != 0)
      {
         error = errno;
         ssize_t ignored = write(report[1], &error, sizeof(error));
         (void)ignored;
         _exit(127);
      }
      const pid_t program = fork();
      if (program == 0)
      {
         action.sa_handler = SIG_DFL;
         sigaction(SIGTERM, &action, nullptr);
         execve(path, arguments.data(), environ);
         error = errno;
         ssize_t ignored = write(report[1], &error, sizeof(error));
         (void)ignored;
         _exit(127);
      }
      if (program < 0)
      {
         error = errno;
         ssize_t ignored = write(report[1], &error, sizeof(error));
         (void)ignored;
         _exit(127);
      }
      // Only the program holds the pipes: their ends come with its own.
      ::close(report[1]);
      ::close(0);
      ::close(1);
      ::close(2);
      int status = 0;
      while (waitpid(program, &status, 0) < 0)
         if (errno != EINTR) _exit(127);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 127);
   }
   // Also here: a kill of the group must not come before the guard's own call.
   setpgid(pid, pid);
   ::close(report[1]);
   int error = 0;
   ssize_t got;
   do
      got = ::read(report[0], &error, sizeof(error));
   while (got < 0 && errno == EINTR);
   ::close(report[0]);
   if (got == ssize_t(sizeof(error)))
   {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
      {
      }
      Con::errorf("%s - cannot start '%s': %s.", operation, path, std::strerror(error));
      return false;
   }
   return true;
#else
   return spawnProgram(operation, path, argc, argv, workingDirectory, input, output, pid, true);
#endif
}

// Children started without waiting, reaped by later detached starts.
std::mutex gDetachedMutex;
std::vector<pid_t> gDetached;

void reapDetached()
{
   for (size_t i = 0; i < gDetached.size();)
   {
      int status = 0;
      if (waitpid(gDetached[i], &status, WNOHANG) != 0)
      {
         gDetached[i] = gDetached.back();
         gDetached.pop_back();
      }
      else
         ++i;
   }
}
} // namespace

bool ChildProcess::spawn(const char* path, S32 argc, const char* const* argv, const char* workingDirectory)
{
   // Close-on-exec from the start: another thread's spawn in between must
   // not inherit them.
   int output[2] = {-1, -1};
   int input[2] = {-1, -1};
   if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0)
   {
      Con::errorf("ChildProcess::start - pipe2 failed: %s.", std::strerror(errno));
      for (int fd : {output[0], output[1], input[0], input[1]})
         if (fd >= 0) ::close(fd);
      return false;
   }
   mOutputRead = output[0];
   mInputWrite = input[1];

   pid_t pid = 0;
   const bool started =
       spawnTiedToParent("ChildProcess::start", path, argc, argv, workingDirectory, input[0], output[1], pid);
   ::close(input[0]);
   ::close(output[1]);
   if (!started) return false;
   fcntl(int(mOutputRead), F_SETFL, fcntl(int(mOutputRead), F_GETFL) | O_NONBLOCK);
   mProcess = pid;
   mProcessId = U32(pid);
   return true;
}

void ChildProcess::closeHandles()
{
   closeDescriptor(mOutputRead);
   closeDescriptor(mInputWrite);
}

void ChildProcess::closeInput()
{
   closeDescriptor(mInputWrite);
}

ChildProcess::ReadResult ChildProcess::read(void* buffer, U32 size, U32& bytesRead)
{
   bytesRead = 0;
   if (mOutputRead < 0) return ReadEnd;
   for (;;)
   {
      const ssize_t got = ::read(int(mOutputRead), buffer, size);
      if (got > 0)
      {
         bytesRead = U32(got);
         return ReadData;
      }
      if (got == 0) return ReadEnd;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadPending;
      Con::errorf("ChildProcess::read - %s.", std::strerror(errno));
      return ReadEnd;
   }
}

namespace
{
S32 exitCodeOf(int status, bool terminated, S32 terminateCode)
{
   if (WIFEXITED(status)) return WEXITSTATUS(status);
   if (terminated) return terminateCode;
   return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
} // namespace

S32 ChildProcess::getExitCode()
{
   if (!mStarted) return -1;
   if (mEnded) return mExitCode;
   int status = 0;
   pid_t done;
   do
      done = waitpid(pid_t(mProcess), &status, WNOHANG);
   while (done < 0 && errno == EINTR);
   if (done == 0) return StillActive;
   // Reaped once: the id may belong to another process from now on.
   mEnded = true;
   mExitCode = done > 0 ? exitCodeOf(status, mTerminated, mTerminateCode) : -1;
   return mExitCode;
}

bool ChildProcess::terminate(S32 exitCode)
{
   // Only a child not yet reaped may be signalled.
   if (!mStarted || getExitCode() != StillActive) return false;
   // The group first: a child's own children (rsync forks its receiver)
   // go with it.
   ::kill(-pid_t(mProcess), SIGKILL);
   if (::kill(pid_t(mProcess), SIGKILL) != 0)
   {
      Con::errorf("ChildProcess::terminate - %s.", std::strerror(errno));
      return false;
   }
   mTerminated = true;
   mTerminateCode = exitCode;
   int status = 0;
   pid_t done;
   do
      done = waitpid(pid_t(mProcess), &status, 0);
   while (done < 0 && errno == EINTR);
   mEnded = true;
   mExitCode = done > 0 ? exitCodeOf(status, true, exitCode) : -1;
   return true;
}

namespace
{
bool spawnDetached(const char* operation, const char* path, S32 argc, const char* const* argv,
                   const char* workingDirectory)
{
   std::lock_guard<std::mutex> lock(gDetachedMutex);
   reapDetached();
   pid_t pid = 0;
   if (!spawnProgram(operation, path, argc, argv, workingDirectory, -1, -1, pid)) return false;
   gDetached.push_back(pid);
   return true;
}

// "sh", the batch file, then its arguments: the shell reads the file, never
// a command line.
const char* const ShellPath = "/bin/sh";

std::vector<const char*> shellArguments(const char* path, S32 argc, const char* const* args)
{
   std::vector<const char*> vector = {"sh", path};
   for (S32 i = 0; i < argc; ++i)
      vector.push_back(args[i]);
   return vector;
}
} // namespace

bool ChildProcess::startDetached(const char* path, S32 argc, const char* const* argv,
                                 const char* workingDirectory)
{
   if (!checkStart("ChildProcess::startDetached", path, argc, argv)) return false;
   return spawnDetached("ChildProcess::startDetached", path, argc, argv, workingDirectory);
}

bool ChildProcess::spawnScript(const char* path, S32 argc, const char* const* args,
                               const char* workingDirectory)
{
   const std::vector<const char*> vector = shellArguments(path, argc, args);
   return spawn(ShellPath, S32(vector.size()), vector.data(), workingDirectory);
}

bool ChildProcess::spawnScriptDetached(const char* path, S32 argc, const char* const* args,
                                       const char* workingDirectory)
{
   const std::vector<const char*> vector = shellArguments(path, argc, args);
   return spawnDetached("ChildProcess::startScriptDetached", ShellPath, S32(vector.size()), vector.data(),
                        workingDirectory);
}
