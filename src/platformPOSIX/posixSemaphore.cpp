// Counting semaphore over an unnamed POSIX semaphore.

#include "platform/platformSemaphore.h"

#include <cerrno>
#include <semaphore.h>

#include "platform/platformAssert.h"

// Returns a heap semaphore starting at initialCount, or null on failure. It is shared only among
// threads of this process.
void* Semaphore::create(U32 initialCount)
{
   sem_t* semaphore = new sem_t;
   if (sem_init(semaphore, 0, initialCount) != 0)
   {
      delete semaphore;
      return nullptr;
   }
   return semaphore;
}

void Semaphore::destroy(void* semaphore)
{
   AssertFatal(semaphore, "Semaphore::destroy - null semaphore");
   if (!semaphore)
      return;
   sem_t* handle = static_cast<sem_t*>(semaphore);
   sem_destroy(handle);
   delete handle;
}

bool Semaphore::acquire(void* semaphore, bool block)
{
   AssertFatal(semaphore, "Semaphore::acquire - null semaphore");
   if (!semaphore)
      return false;
   sem_t* handle = static_cast<sem_t*>(semaphore);
   // A non-blocking acquire fails when the count is zero.
   if (!block)
      return sem_trywait(handle) == 0;
   // A signal may interrupt the wait; waiting has no time limit.
   while (sem_wait(handle) != 0)
   {
      // Any error other than an interrupted wait ends the acquire with failure.
      if (errno != EINTR)
         return false;
   }
   return true;
}

void Semaphore::release(void* semaphore)
{
   AssertFatal(semaphore, "Semaphore::release - null semaphore");
   // Raises the count by one, letting one waiting thread through.
   if (semaphore)
      sem_post(static_cast<sem_t*>(semaphore));
}
