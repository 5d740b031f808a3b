// Debugger break and forced exit.

#include "platform/platformAssert.h"

#include <windows.h>

#include <cstdio>

void Platform::debugBreak()
{
   // Without a debugger the break would end the process.
   if (IsDebuggerPresent())
      DebugBreak();
}

void Platform::forceShutdown()
{
   std::fflush(nullptr);
   ExitProcess(1);
}
