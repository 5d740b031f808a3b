// Recursive mutex over a critical section (recursive by nature).

#include "platform/platformMutex.h"

#include <windows.h>

#include "platform/platformAssert.h"

void* Mutex::create()
{
   // The caller owns the returned section and must pass it to Mutex::destroy.
   CRITICAL_SECTION* section = new CRITICAL_SECTION;
   InitializeCriticalSection(section);
   return section;
}

void Mutex::destroy(void* mutex)
{
   AssertFatal(mutex, "Mutex::destroy - null mutex");
   // A null handle returns here even if the assert lets execution go on.
   if (!mutex)
      return;
   CRITICAL_SECTION* section = static_cast<CRITICAL_SECTION*>(mutex);
   DeleteCriticalSection(section);
   delete section;
}

bool Mutex::lock(void* mutex, bool block)
{
   AssertFatal(mutex, "Mutex::lock - null mutex");
   if (!mutex)
      return false;
   CRITICAL_SECTION* section = static_cast<CRITICAL_SECTION*>(mutex);
   // The same thread may lock again; each successful lock needs its own unlock.
   if (block)
   {
      EnterCriticalSection(section);
      return true;
   }
   // When not blocking, false means another thread holds the section.
   return TryEnterCriticalSection(section) != 0;
}

void Mutex::unlock(void* mutex)
{
   AssertFatal(mutex, "Mutex::unlock - null mutex");
   if (mutex)
      LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(mutex));
}
