#ifndef PLATFORM_PLATFORMEXECUTE_H
#define PLATFORM_PLATFORMEXECUTE_H

// The system's part of shellExecute: start a program or open a document and
// wait for the started process. No shell reads the arguments.

#include "platform/types.h"

namespace Platform
{
   // Starts the program at fullPath, or opens the document there with the
   // desktop's opener. args: arguments separated by blanks, "..." groups
   // (null: none); directory: the process's working directory (null: this
   // one's). An opaque process, or null with one console line.
   void* executeStart(const char* fullPath, const char* args, const char* directory);
   // True once the process has ended; waits at most milliseconds.
   bool executeWait(void* process, U32 milliseconds);
   // The exit code of a process executeWait saw end; -1 when the system
   // keeps none.
   S32 executeExitCode(void* process);
   // Releases the process. Only a watch being abandoned releases a running
   // one: Windows leaves it running, POSIX ends it with its pipes.
   void executeRelease(void* process);
}

#endif
