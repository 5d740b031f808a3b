// System threads over POSIX threads.

#include "platform/platformThreadInternal.h"

#include <pthread.h>

namespace
{
   // Bundles routine and data, since pthread passes the new thread a single pointer.
   struct Start
   {
      ThreadSystem::Routine routine;
      void* data;
   };

   void* startRoutine(void* data)
   {
      Start* start = static_cast<Start*>(data);
      // Copied and freed before the routine runs, so the bundle is freed even if the routine never
      // returns.
      const Start copy = *start;
      delete start;
      copy.routine(copy.data);
      return nullptr;
   }
}

// Returns a heap thread handle that join frees. On failure both allocations are freed and null is
// returned.
void* ThreadSystem::start(Routine routine, void* data)
{
   pthread_t* handle = new pthread_t;
   Start* start = new Start{routine, data};
   if (pthread_create(handle, nullptr, startRoutine, start) != 0)
   {
      delete start;
      delete handle;
      return nullptr;
   }
   return handle;
}

// Join frees the handle, so each handle can be joined only once.
void ThreadSystem::join(void* handle)
{
   pthread_t* thread = static_cast<pthread_t*>(handle);
   if (!thread)
      return;
   pthread_join(*thread, nullptr);
   delete thread;
}
