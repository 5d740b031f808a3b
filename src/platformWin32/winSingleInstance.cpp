// Single-instance guard under a given name: a named mutex.

#include "platform/platformWindow.h"

bool Platform::ensureSingleInstance(const char* name)
{
   if (!name || !*name) return false;
   return ensureSingleInstanceAt(name);
}
