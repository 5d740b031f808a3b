/*
 * Starts and owns at most one child program per object. start and startScript check their
 * arguments first and then hand over to the system-specific spawn functions. The object is marked
 * started only when spawning succeeds; otherwise the handles a failed spawn left are closed.
 * Script starts are checked more strictly because a command interpreter reads their path and
 * arguments again. The detached script start is static and keeps no state.
 */
#include "platform/childProcess.h"

#include "console/console.h"
#include "platform/platformPath.h"

ChildProcess::ChildProcess()
    : mStarted(false), mEnded(false), mExitCode(-1), mProcess(0), mOutputRead(-1), mInputWrite(-1),
      mTerminateCode(0), mTerminated(false), mProcessId(0)
{
}

ChildProcess::~ChildProcess()
{
   // The exit code is asked for only when the child was started and not yet collected; a child
   // still running is ended with code 0 so that it does not outlive the object.
   if (mStarted && !mEnded && getExitCode() == StillActive) terminate(0);
   closeHandles();
}

bool ChildProcess::checkStart(const char* operation, const char* path, S32 argc, const char* const* argv)
{
   // Only a full path: a bare name would be looked up where outside input
   // could place a program of its own.
   if (!path || !Platform::isFullPath(path))
   {
      Con::errorf("%s - '%s' is not a full path.", operation, path ? path : "");
      return false;
   }
   // argv must hold at least the program's own name.
   if (argc < 1 || !argv)
   {
      Con::errorf("%s - no argument vector for '%s'.", operation, path);
      return false;
   }
   for (S32 i = 0; i < argc; ++i)
      if (!argv[i])
      {
         Con::errorf("%s - argument %d of '%s' is null.", operation, i, path);
         return false;
      }
   return true;
}

bool ChildProcess::start(const char* path, S32 argc, const char* const* argv, const char* workingDirectory)
{
   if (mStarted)
   {
      Con::errorf("ChildProcess::start - a child is already started.");
      return false;
   }
   // mStarted stays false when the checks or the spawn fail, so the same object can try again.
   if (!checkStart("ChildProcess::start", path, argc, argv)) return false;
   if (!spawn(path, argc, argv, workingDirectory))
   {
      closeHandles();
      return false;
   }
   mStarted = true;
   return true;
}

bool ChildProcess::isPlainScriptArgument(const char* text)
{
   // A leading '-' is refused so the argument cannot be taken as an option; inside the text it is
   // allowed, so "a-b" passes and "-x" does not.
   if (!text || *text == '\0' || *text == '-') return false;
   for (; *text; ++text)
   {
      const char c = *text;
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '_' || c == '-' || c == ':' || c == '/';
      if (!plain) return false;
   }
   return true;
}

bool ChildProcess::checkScript(const char* operation, const char* path, S32 argc, const char* const* args)
{
   if (!path || !Platform::isFullPath(path))
   {
      Con::errorf("%s - '%s' is not a full path.", operation, path ? path : "");
      return false;
   }
   // The interpreter re-reads the path too: quotes and "%" would break out.
   for (const char* p = path; *p; ++p)
      if (*p == '"' || *p == '%' || *p == '^' || *p == '&' || *p == '|' || *p == '<' || *p == '>' ||
          static_cast<unsigned char>(*p) < ' ')
      {
         Con::errorf("%s - the path '%s' holds characters the command interpreter reads.", operation, path);
         return false;
      }
   // A script may take no arguments, so argc 0 with a null args is accepted.
   if (argc < 0 || (argc > 0 && !args))
   {
      Con::errorf("%s - no argument vector for '%s'.", operation, path);
      return false;
   }
   for (S32 i = 0; i < argc; ++i)
      if (!isPlainScriptArgument(args[i]))
      {
         // Not printed: the argument may be anything outside input sent.
         Con::errorf("%s - argument %d of '%s' is not plain text.", operation, i + 1, path);
         return false;
      }
   return true;
}

bool ChildProcess::startScript(const char* path, S32 argc, const char* const* args,
                               const char* workingDirectory)
{
   if (mStarted)
   {
      Con::errorf("ChildProcess::startScript - a child is already started.");
      return false;
   }
   if (!checkScript("ChildProcess::startScript", path, argc, args)) return false;
   if (!spawnScript(path, argc, args, workingDirectory))
   {
      closeHandles();
      return false;
   }
   mStarted = true;
   return true;
}

bool ChildProcess::startScriptDetached(const char* path, S32 argc, const char* const* args,
                                       const char* workingDirectory)
{
   // Static, so there is no mStarted check: each call starts a new detached script.
   if (!checkScript("ChildProcess::startScriptDetached", path, argc, args)) return false;
   return spawnScriptDetached(path, argc, args, workingDirectory);
}
