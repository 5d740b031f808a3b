// Single-instance guard under a given name: a lock file of that name in the
// user's runtime folder.

#include <unistd.h>

#include <cstdlib>

#include "platform/platformString.h"
#include "platform/platformWindow.h"

bool Platform::ensureSingleInstance(const char* name)
{
   // The name becomes a file name: no folders.
   if (!name || !*name || stringFindChar(name, '/')) return false;
   char path[1024];
   const char* runtime = std::getenv("XDG_RUNTIME_DIR");
   if (runtime && *runtime)
      stringPrintf(path, sizeof(path), "%s/%s", runtime, name);
   else
      stringPrintf(path, sizeof(path), "/tmp/%s-%u", name, unsigned(getuid()));
   return ensureSingleInstanceAt(path);
}
