/*
 * Starts a program through the shell and hands its process handle back as an opaque pointer. The
 * caller then waits on it, reads its exit code, and finally passes it to executeRelease. Until
 * that call the handle stays open, so the exit code can still be read after the process has ended.
 */
#include "platform/platformExecute.h"

#include "console/console.h"

#include <windows.h>
#include <shellapi.h>

namespace Platform
{
   void* executeStart(const char* fullPath, const char* args, const char* directory)
   {
      SHELLEXECUTEINFOA info;
      ZeroMemory(&info, sizeof(info));
      info.cbSize = sizeof(info);
      // Keep the process handle; a console program shares this program's
      // console, so what it prints shows beside this program's output.
      info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE;
      info.lpVerb = "open";
      info.lpFile = fullPath;
      info.lpParameters = args;
      info.lpDirectory = directory;
      info.nShow = SW_SHOWNORMAL;
      // A success that gives no process handle leaves nothing to wait on, so it is reported as a
      // failure too.
      if (!ShellExecuteExA(&info) || !info.hProcess)
      {
         Con::errorf("shellExecute - cannot open '%s' (error %lu).", fullPath, GetLastError());
         return nullptr;
      }
      return info.hProcess;
   }

   bool executeWait(void* process, U32 milliseconds)
   {
      return WaitForSingleObject(static_cast<HANDLE>(process), milliseconds) == WAIT_OBJECT_0;
   }

   S32 executeExitCode(void* process)
   {
      DWORD code = 0;
      // While the process runs, the code is STILL_ACTIVE, so -1 means either still running or
      // unknown.
      if (!GetExitCodeProcess(static_cast<HANDLE>(process), &code) || code == STILL_ACTIVE)
         return -1;
      return S32(code);
   }

   void executeRelease(void* process)
   {
      if (process)
         CloseHandle(static_cast<HANDLE>(process));
   }
}
