// Program entry of the game on POSIX systems.

#include <unistd.h>

#include "core/tVector.h"
#include "platform/gameInterface.h"
#include "platform/idleWait.h"
#include "platform/platformString.h"
#include "platform/platformUtil.h"

namespace
{
   S32 runGame(S32 argc, const char** argv)
   {
      return gGame ? gGame->run(argc, argv) : 1;
   }
}

int main(int argc, char** argv)
{
   // Before anything starts, so that a signal during start-up also ends the
   // run through the orderly quit.
   Platform::installQuitSignals();

   // The program's own path as the system reports it, in a 256-byte buffer;
   // the name it was started under when the system cannot tell.
   char programPath[256];
   const ssize_t length = readlink("/proc/self/exe", programPath, sizeof(programPath) - 1);
   if (length > 0)
      programPath[length] = 0;
   else
      Platform::stringPrintf(programPath, sizeof(programPath), "%s", argc > 0 ? argv[0] : "");

   Vector<char*> arguments;
   Platform::buildArgumentVector(programPath, argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0),
                                 arguments);
   const S32 result =
      runGame(S32(arguments.size()), const_cast<const char**>(arguments.address()));
   Platform::freeArgumentVector(arguments);
   return int(result);
}
