#ifndef PLATFORM_PLATFORMNETINTERNAL_H
#define PLATFORM_PLATFORMNETINTERNAL_H

// The system half of the socket layer, called by the portable rules in
// platformNet.cpp. Implemented per system.

#include "platform/platformNet.h"

namespace NetSystem
{
   // A non-blocking TCP socket listening on port and watched for accepts,
   // or -1 (after printing the failure).
   NetSocket startListen(U16 port);
   // A non-blocking TCP socket connecting to host (a dotted address or a
   // name looked up in the background), or -1.
   NetSocket startConnect(const char* host, U16 port);
   // Stops watching socket, cancels its look-up (no event follows) and
   // closes it.
   void stopSocket(NetSocket socket);
   // Blocking look-up of the first IPv4 address of a host name.
   bool resolveHost(const char* host, U8 bytes[4]);
}

#endif
