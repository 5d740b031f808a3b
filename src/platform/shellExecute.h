#ifndef PLATFORM_SHELLEXECUTE_H
#define PLATFORM_SHELLEXECUTE_H

// shellExecute: a started program is watched on a thread of its own, which
// hands its end to the main thread; the scripts hear it through
// onExecuteDone("1") (ended while watched) or ("0").

#include "platform/types.h"

namespace Platform
{
   // The executable is made full against the working directory. False, and
   // no callback, when nothing could be started.
   bool shellExecute(const char* executable, const char* args, const char* directory);
}

#endif
