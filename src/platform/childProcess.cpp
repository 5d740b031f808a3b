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
   if (!checkStart("ChildProcess::start", path, argc, argv)) return false;
   if (!spawn(path, argc, argv, workingDirectory))
   {
      closeHandles();
      return false;
   }
   mStarted = true;
   return true;
}
