#ifndef PLATFORM_PLATFORMMUTEX_H
#define PLATFORM_PLATFORMMUTEX_H

// Recursive mutex behind an opaque handle: the owning thread may lock it
// again and must unlock it as often as it locked it.

class Mutex
{
public:
   // Null when the system has no resources left.
   static void* create();
   static void destroy(void* mutex);
   // With block waits and answers true; without tries once and answers
   // whether the lock was taken.
   static bool lock(void* mutex, bool block = true);
   static void unlock(void* mutex);
};

#endif
