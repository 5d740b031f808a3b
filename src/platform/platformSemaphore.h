#ifndef PLATFORM_PLATFORMSEMAPHORE_H
#define PLATFORM_PLATFORMSEMAPHORE_H

#include "platform/types.h"

// Counting semaphore behind an opaque handle (maximum count 2,147,483,647).
class Semaphore
{
public:
   // Null when the system has no resources left.
   static void* create(U32 initialCount = 1);
   static void destroy(void* semaphore);
   // With block waits without time limit and answers true; without answers
   // whether a unit was taken at once.
   static bool acquire(void* semaphore, bool block = true);
   // Adds one unit.
   static void release(void* semaphore);
};

#endif
