// Recursive mutex over a POSIX mutex.

#include "platform/platformMutex.h"

#include <pthread.h>

#include "platform/platformAssert.h"

// Returns a heap mutex, or null if initialisation fails. It is recursive: the owning thread may
// lock it again, and must unlock it as many times as it locked it.
void* Mutex::create()
{
   pthread_mutex_t* mutex = new pthread_mutex_t;
   pthread_mutexattr_t attributes;
   pthread_mutexattr_init(&attributes);
   pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
   const int result = pthread_mutex_init(mutex, &attributes);
   pthread_mutexattr_destroy(&attributes);
   if (result != 0)
   {
      delete mutex;
      return nullptr;
   }
   return mutex;
}

void Mutex::destroy(void* mutex)
{
   AssertFatal(mutex, "Mutex::destroy - null mutex");
   // If the assert returns, a null handle is still never dereferenced.
   if (!mutex)
      return;
   pthread_mutex_t* handle = static_cast<pthread_mutex_t*>(mutex);
   pthread_mutex_destroy(handle);
   delete handle;
}

bool Mutex::lock(void* mutex, bool block)
{
   AssertFatal(mutex, "Mutex::lock - null mutex");
   if (!mutex)
      return false;
   pthread_mutex_t* handle = static_cast<pthread_mutex_t*>(mutex);
   // A non-blocking lock fails while another thread holds the mutex, but succeeds for the thread
   // that already owns it.
   if (block)
      return pthread_mutex_lock(handle) == 0;
   return pthread_mutex_trylock(handle) == 0;
}

void Mutex::unlock(void* mutex)
{
   AssertFatal(mutex, "Mutex::unlock - null mutex");
   if (mutex)
      pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}
