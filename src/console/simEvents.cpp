/*
 * Queued script calls: the constructor copies the arguments into one allocation, and run hands a
 * copy of the pointers to the console as a function call or object method call. The thread-exec
 * variant stores the result in a reply and releases the reply's semaphore exactly once, either
 * after processing or, if the event is dropped unrun, in its destructor.
 */
#include "console/simEvents.h"

#include <cstring>

#include "console/console.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformSemaphore.h"
#include "platform/platformString.h"

SimConsoleEvent::SimConsoleEvent(S32 argc, const char** argv, bool onObject)
   : mArgc(argc < 0 ? 0 : argc), mArgv(nullptr), mOnObject(onObject)
{
   // For example, argc 2 with "a" and "bc" needs two pointers plus 2 + 3 bytes of text.
   size_t total = sizeof(char*) * size_t(mArgc);
   for (S32 i = 0; i < mArgc; i++)
      total += strlen(argv[i] ? argv[i] : "") + 1;
   // An allocation of at least one byte keeps argc 0 valid; null arguments are stored as "".
   char* block = static_cast<char*>(Platform::memoryAlloc(total ? total : 1));
   AssertISV(block, "SimConsoleEvent - out of memory");
   mArgv = reinterpret_cast<char**>(block);
   char* text = block + sizeof(char*) * size_t(mArgc);
   for (S32 i = 0; i < mArgc; i++)
   {
      const char* arg = argv[i] ? argv[i] : "";
      const size_t length = strlen(arg) + 1;
      memcpy(text, arg, length);
      mArgv[i] = text;
      text += length;
   }
}

SimConsoleEvent::~SimConsoleEvent()
{
   Platform::memoryFree(mArgv);
}

const char* SimConsoleEvent::run(SimObject* object)
{
   if (mArgc < 1)
      return "";
   // The call may rewrite argv[1] (the id slot), so it gets its own array.
   const char* argv[Con::MaxExecuteArgs + 2];
   // Arguments beyond MaxExecuteArgs + 2 are dropped.
   const S32 argc = mArgc < S32(Con::MaxExecuteArgs + 2) ? mArgc : S32(Con::MaxExecuteArgs + 2);
   for (S32 i = 0; i < argc; i++)
      argv[i] = mArgv[i];
   if (mOnObject)
      return Con::execute(object, argc, argv);
   return Con::executeFunction(argc, argv);
}

void SimConsoleEvent::process(SimObject* object)
{
   run(object);
}

SimConsoleThreadExecEvent::SimConsoleThreadExecEvent(S32 argc, const char** argv, bool onObject,
                                                     Sim::ThreadExecResult* reply)
   : SimConsoleEvent(argc, argv, onObject), mReply(reply)
{
}

SimConsoleThreadExecEvent::~SimConsoleThreadExecEvent()
{
   if (mReply && mReply->semaphore)
      Semaphore::release(mReply->semaphore);
}

void SimConsoleThreadExecEvent::process(SimObject* object)
{
   const char* result = run(object);
   if (mReply)
   {
      mReply->result = Platform::stringDuplicate(result ? result : "");
      if (mReply->semaphore)
         Semaphore::release(mReply->semaphore);
      // Cleared so that the destructor, which runs after processing, does not release the
      // semaphore a second time.
      mReply = nullptr;
   }
}
