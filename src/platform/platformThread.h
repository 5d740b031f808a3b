#ifndef PLATFORM_PLATFORMTHREAD_H
#define PLATFORM_PLATFORMTHREAD_H

#include "platform/types.h"

typedef void (*ThreadRunFunction)(S32 argument);

// Runs one function on its own system thread. The thread holds a semaphore
// while it runs; joining waits for that semaphore. A thread cannot be stopped
// from outside: its run function must return.
class Thread
{
public:
   // Starts the thread at once when start is set.
   Thread(ThreadRunFunction function = nullptr, S32 argument = 0, bool startNow = true);
   // Waits for the thread's end.
   virtual ~Thread();

   // Calls the run function with the argument when one is set.
   virtual void run(S32 argument = 0);

   // Starts the thread unless it is alive.
   void start();
   // Waits until the run function has returned; nothing when not alive.
   void join();
   bool isRunning();

   struct StartRecord;

private:
   Thread(const Thread&) = delete;
   Thread& operator=(const Thread&) = delete;

   StartRecord* mData;
};

#endif
