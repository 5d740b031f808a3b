#include "platform/shellExecute.h"

#include "console/console.h"
#include "console/consoleDoc.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "platform/platformExecute.h"
#include "platform/platformPath.h"
#include "platform/platformString.h"
#include "platform/platformThread.h"

#include <atomic>
#include <thread>

namespace
{
   // Watches one started process; deleted by its cleanup event.
   class ExecuteThread : public Thread
   {
   public:
      explicit ExecuteThread(void* process)
         : Thread(nullptr, 0, false), mProcess(process), mStop(false), mReleased(false)
      {
      }
      ~ExecuteThread() override
      {
         mStop = true;
         join();
         Platform::executeRelease(mProcess);
      }

      void run(S32) override;
      // Lets run go on once the starter has checked the thread is alive: a
      // thread that ended before that check would look like one that never
      // started.
      void release() { mReleased = true; }

   private:
      void* mProcess;
      std::atomic<bool> mStop;
      std::atomic<bool> mReleased;
   };

   class ExecuteCleanupEvent : public SimEvent
   {
   public:
      ExecuteCleanupEvent(bool success, S32 exitCode, ExecuteThread* thread)
         : mSuccess(success), mExitCode(exitCode), mThread(thread)
      {
      }

      // Only here, on the main thread: an event the queue drops (it was shut
      // down) may be deleted on the waiting thread itself, which cannot join
      // itself.
      void process(SimObject*) override
      {
         char exitCode[16];
         dSprintf(exitCode, sizeof(exitCode), "%d", mExitCode);
         Con::executeFunctionf(3, "onExecuteDone", mSuccess ? "1" : "0", exitCode);
         delete mThread;
      }

   private:
      bool mSuccess;
      S32 mExitCode;
      ExecuteThread* mThread;
   };

   void ExecuteThread::run(S32)
   {
      while (!mReleased && !mStop)
         std::this_thread::yield();
      if (!mProcess)
         return;
      bool ended = false;
      while (!mStop && !ended)
         ended = Platform::executeWait(mProcess, 200);
      if (mStop)
         return; // being deleted: nobody waits for the event
      Sim::postEvent(new ExecuteCleanupEvent(ended, Platform::executeExitCode(mProcess), this),
                     Sim::getCurrentTime(), Sim::getRootGroup());
   }
}

namespace Platform
{
   bool shellExecute(const char* executable, const char* args, const char* directory)
   {
      char fullPath[FullPathSize];
      makeFullPathName(executable, fullPath);
      if (!fullPath[0])
         return false;
      void* process = executeStart(fullPath, args && args[0] ? args : nullptr,
                                   directory && directory[0] ? directory : nullptr);
      if (!process)
         return false;
      ExecuteThread* thread = new ExecuteThread(process);
      thread->start();
      if (!thread->isRunning())
      {
         Con::errorf("shellExecute - cannot start the waiting thread.");
         delete thread;
         return false;
      }
      thread->release();
      return true;
   }
}

ConsoleFunction(shellExecute, bool, 2, 4,
                "(executable, [args], [directory]) Executes a process"
                "@param executable The program to execute\n"
                "@param args Arguments to pass to the executable\n"
                "@param directory The directory in which the program is located\n"
                "@return Returns true on success, false otherwise")
{
   return Platform::shellExecute(argv[1], argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr);
}

// Script callbacks made here, for the scripting reference.
ConsoleFunctionCallbackDoc(onExecuteDone, "%success, %exitCode",
                           "When a program started by shellExecute has ended; %success is 1 when it ran.");
