#ifndef PLATFORM_SHELLEXECUTE_H
#define PLATFORM_SHELLEXECUTE_H

// shellExecute: a started program is watched on a thread of its own, which
// hands its end to the main thread; the scripts hear it through
// onExecuteDone("1", exitCode) (ended while watched) or ("0"). The exit
// code (-1 when the system keeps none) lets a script that starts another
// program see how it ended; scripts that take one argument ignore it.

#include "platform/types.h"

namespace Platform
{
   // The executable is made full against the working directory. False, and
   // no callback, when nothing could be started.
   bool shellExecute(const char* executable, const char* args, const char* directory);
}

#endif
