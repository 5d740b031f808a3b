// Thread over the system's threads (ThreadSystem); the start record's
// semaphore marks a running thread.

#include "platform/platformThread.h"

#include "platform/platformSemaphore.h"
#include "platform/platformThreadInternal.h"

// Allocated on the heap by the constructor and passed to the system thread as its data, so it must
// outlive that thread. The destructor's join ensures this.
struct Thread::StartRecord
{
   ThreadRunFunction function;
   S32 argument;
   Thread* thread;
   void* semaphore;
   void* handle;
   bool alive;
};

namespace
{
   // Calls the virtual run, so a subclass override takes the place of the stored function. It then
   // releases the semaphore that start acquired, which is how join and isRunning learn that the
   // run has returned.
   void threadRoutine(void* data)
   {
      Thread::StartRecord* record = static_cast<Thread::StartRecord*>(data);
      record->thread->run(record->argument);
      Semaphore::release(record->semaphore);
   }
}

Thread::Thread(ThreadRunFunction function, S32 argument, bool startNow)
{
   mData = new StartRecord;
   mData->function = function;
   mData->argument = argument;
   mData->thread = this;
   mData->semaphore = Semaphore::create(1);
   mData->handle = nullptr;
   mData->alive = false;
   if (startNow)
      start();
}

Thread::~Thread()
{
   // Joins first because the system thread still reads record->thread and record->semaphore until
   // threadRoutine returns.
   join();
   if (mData->semaphore)
      Semaphore::destroy(mData->semaphore);
   delete mData;
}

void Thread::run(S32 argument)
{
   if (mData->function)
      mData->function(argument);
}

void Thread::start()
{
   // A second start while alive does nothing, and so does a start after the semaphore could not be
   // created.
   if (mData->alive || !mData->semaphore)
      return;
   // Taken before the thread exists, so the semaphore is held for the whole run. If the start
   // fails, it is released again at once.
   Semaphore::acquire(mData->semaphore, true);
   mData->handle = ThreadSystem::start(threadRoutine, mData);
   if (!mData->handle)
   {
      Semaphore::release(mData->semaphore);
      return;
   }
   mData->alive = true;
}

void Thread::join()
{
   if (!mData->alive)
      return;
   // Blocks until threadRoutine releases, then releases again at once so a later start can take
   // the semaphore.
   Semaphore::acquire(mData->semaphore, true);
   Semaphore::release(mData->semaphore);
   ThreadSystem::join(mData->handle);
   mData->handle = nullptr;
   mData->alive = false;
}

bool Thread::isRunning()
{
   if (!mData->semaphore)
      return false;
   // A non-blocking acquire that succeeds means no run holds the semaphore. It is released at once
   // to leave it as it was.
   if (Semaphore::acquire(mData->semaphore, false))
   {
      Semaphore::release(mData->semaphore);
      return false;
   }
   return true;
}
