// The main loop's idle wait on Windows: an event that quit signals and other
// threads set, the console's input handle, and the sockets through WSAPoll.
// Sockets and handles have no common wait call, so with sockets open the
// wait polls both in short slices.

#include "platform/idleWait.h"

#include "systemSockets.h"
#include <windows.h>

#include <vector>

#include "platformWin32/winConsoleInput.h"

namespace
{
   // Created once and never closed: another thread may set it at any moment
   // until the process ends.
   HANDLE gWakeEvent = nullptr;
   volatile LONG gQuitSignals = 0;
   volatile LONG gQuitPending = 0;

   // Longest slice of a wait that watches sockets and handles.
   const DWORD kSliceMs = 10;

   void createWakeEvent()
   {
      if (!gWakeEvent)
         gWakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
   }

   // Called on the system's own thread for Ctrl+C, Ctrl+Break and the closing
   // of the console window.
   BOOL WINAPI onConsoleControl(DWORD type)
   {
      if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
         return FALSE;
      // The first signal asks for an orderly quit; a second one (a script
      // stuck in a loop never reaches the quit) ends the process at once.
      if (InterlockedIncrement(&gQuitSignals) > 1)
         ExitProcess(1);
      InterlockedExchange(&gQuitPending, 1);
      if (gWakeEvent)
         SetEvent(gWakeEvent);
      return TRUE;
   }
}

void Platform::installQuitSignals()
{
   createWakeEvent();
   SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool Platform::takeQuitSignal()
{
   return InterlockedExchange(&gQuitPending, 0) != 0;
}

void Platform::wakeUp()
{
   if (gWakeEvent)
      SetEvent(gWakeEvent);
}

void Platform::waitForEvents(U32 milliseconds, bool watchConsoleInput)
{
   createWakeEvent();
   if (gQuitPending)
      return;
   std::vector<HANDLE> handles;
   if (gWakeEvent)
      handles.push_back(gWakeEvent);
   if (watchConsoleInput)
   {
      if (HANDLE input = WinConsoleInput::waitHandle())
         handles.push_back(input);
      else if (WinConsoleInput::hasInput())
         return;
   }
   std::vector<SystemSockets::PollEntry> sockets;
   SocketWait::addNetSockets(sockets);

   if (sockets.empty())
   {
      if (!handles.empty())
         WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, DWORD(milliseconds));
      else
         Sleep(DWORD(milliseconds));
      return;
   }

   const DWORD start = GetTickCount();
   for (;;)
   {
      const DWORD elapsed = GetTickCount() - start;
      const DWORD remaining = elapsed >= milliseconds ? 0 : DWORD(milliseconds) - elapsed;
      const DWORD slice = remaining < kSliceMs ? remaining : kSliceMs;
      if (SystemSockets::poll(sockets.data(), sockets.size(), int(slice)) > 0)
      {
         SocketWait::forgetInvalidSockets(sockets);
         return;
      }
      if (!handles.empty() &&
          WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, 0) != WAIT_TIMEOUT)
         return;
      if (remaining == 0)
         return;
   }
}
