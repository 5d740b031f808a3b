#ifndef PLATFORMPOSIX_POSIXPROGRAMSTART_H
#define PLATFORMPOSIX_POSIXPROGRAMSTART_H

// The start both programs' main() share: quit signals, the program's path and
// the argument vector handed to the game object the program linked in.
// Header only: the entry files are the one place each program includes it.

#include <unistd.h>

#include "core/tVector.h"
#include "platform/gameInterface.h"
#include "platform/idleWait.h"
#include "platform/platformString.h"
#include "platform/platformUtil.h"

namespace PosixProgramStart
{
inline int run(int argc, char** argv)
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
      gGame ? gGame->run(S32(arguments.size()), const_cast<const char**>(arguments.address())) : 1;
   Platform::freeArgumentVector(arguments);
   return int(result);
}
} // namespace PosixProgramStart

#endif
