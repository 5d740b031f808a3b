// System threads through the C run-time's thread start, which sets up its
// per-thread state (CreateThread alone would not).

#include "platform/platformThreadInternal.h"

#include <windows.h>
#include <process.h>

namespace
{
   struct Start
   {
      ThreadSystem::Routine routine;
      void* data;
   };

   unsigned __stdcall startRoutine(void* data)
   {
      Start* start = static_cast<Start*>(data);
      const Start copy = *start;
      delete start;
      copy.routine(copy.data);
      return 0;
   }
}

void* ThreadSystem::start(Routine routine, void* data)
{
   Start* start = new Start{routine, data};
   const uintptr_t handle = _beginthreadex(nullptr, 0, startRoutine, start, 0, nullptr);
   if (!handle)
   {
      delete start;
      return nullptr;
   }
   return reinterpret_cast<void*>(handle);
}

void ThreadSystem::join(void* handle)
{
   if (!handle)
      return;
   WaitForSingleObject(static_cast<HANDLE>(handle), INFINITE);
   CloseHandle(static_cast<HANDLE>(handle));
}
