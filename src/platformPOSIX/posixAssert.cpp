// Debugger break and forced exit on POSIX systems.

#include "platform/platformAssert.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
   // A tracer (debugger) shows as a non-zero TracerPid in the process status.
   bool debuggerAttached()
   {
      FILE* status = std::fopen("/proc/self/status", "r");
      if (!status)
         return false;
      char line[256];
      bool attached = false;
      while (std::fgets(line, sizeof(line), status))
      {
         if (std::strncmp(line, "TracerPid:", 10) == 0)
         {
            attached = std::atoi(line + 10) != 0;
            break;
         }
      }
      std::fclose(status);
      return attached;
   }
}

void Platform::debugBreak()
{
   // Without a debugger SIGTRAP would end the process.
   if (debuggerAttached())
      std::raise(SIGTRAP);
}

void Platform::forceShutdown()
{
   std::fflush(nullptr);
   _exit(1);
}
