#ifndef PLATFORMPOSIX_POSIXWAITSOURCES_H
#define PLATFORMPOSIX_POSIXWAITSOURCES_H

// What the main loop's idle wait watches besides its own wake-up pipe; each
// source is kept by the file that owns it.

// The sockets are in systemSockets.h (SocketWait).

namespace PosixWait
{
   // Standard input while the system terminal reads it and it has not
   // ended; -1 otherwise (posixConsole.cpp).
   int consoleInput();
}

#endif
