#ifndef PLATFORM_PLATFORMTHREADINTERNAL_H
#define PLATFORM_PLATFORMTHREADINTERNAL_H

// The system half of Thread (platformThread.cpp): starting and joining one
// system thread. Implemented per system.

namespace ThreadSystem
{
   typedef void (*Routine)(void* data);
   // The new thread's handle, or null when it could not be started.
   void* start(Routine routine, void* data);
   // Waits for the thread's end and releases the handle.
   void join(void* handle);
}

#endif
