// Counting semaphore over a system semaphore object.

#include "platform/platformSemaphore.h"

#include <windows.h>

#include "platform/platformAssert.h"

void* Semaphore::create(U32 initialCount)
{
   // Counts above the largest LONG are clamped to it, because the system semaphore takes a signed
   // count; the maximum count is set to that same value, so the initial count can never exceed it.
   const LONG initial = initialCount > 0x7FFFFFFFu ? 0x7FFFFFFF : LONG(initialCount);
   return CreateSemaphoreW(nullptr, initial, 0x7FFFFFFF, nullptr);
}

void Semaphore::destroy(void* semaphore)
{
   AssertFatal(semaphore, "Semaphore::destroy - null semaphore");
   if (semaphore)
      CloseHandle(static_cast<HANDLE>(semaphore));
}

bool Semaphore::acquire(void* semaphore, bool block)
{
   AssertFatal(semaphore, "Semaphore::acquire - null semaphore");
   if (!semaphore)
      return false;
   // A non-blocking acquire waits zero milliseconds, so it returns false at once when the count is
   // zero; any result other than WAIT_OBJECT_0, including a timeout or a failed wait, gives false.
   return WaitForSingleObject(static_cast<HANDLE>(semaphore), block ? INFINITE : 0) == WAIT_OBJECT_0;
}

void Semaphore::release(void* semaphore)
{
   AssertFatal(semaphore, "Semaphore::release - null semaphore");
   if (semaphore)
      ReleaseSemaphore(static_cast<HANDLE>(semaphore), 1, nullptr);
}
