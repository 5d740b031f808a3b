#ifndef PLATFORMPOSIX_POSIXWAITSOURCES_H
#define PLATFORMPOSIX_POSIXWAITSOURCES_H

// What the main loop's idle wait watches besides its own wake-up pipe; each
// source is kept by the file that owns it.

#include <poll.h>

#include <vector>

namespace PosixWait
{
   // The datagram socket and every stream socket the platform layer reads
   // (posixNet.cpp).
   void addNetSockets(std::vector<pollfd>& sources);
   // Drops sockets that poll reported as closed behind the layer's back.
   void forgetInvalidSockets(const std::vector<pollfd>& sources);
   // Standard input while the system terminal reads it and it has not
   // ended; -1 otherwise (posixConsole.cpp).
   int consoleInput();
}

#endif
