#ifndef GAME_NET_TCPOBJECT_H
#define GAME_NET_TCPOBJECT_H

#include "platform/platformNet.h"
#include "platform/types.h"

// Script object over one TCP socket.
class TCPObject
{
public:
   virtual ~TCPObject();

   // The object registered under a socket tag, or null.
   static TCPObject* find(U32 tag);

   // Offered received bytes; answers how many it consumed.
   virtual U32 onReceive(U8* buffer, U32 bufferLength);
   virtual void onConnectionRequest(const NetAddress* address, U32 connectionTag);
   virtual void onDNSResolved();
   virtual void onDNSFailed();
   virtual void onConnected();
   virtual void onConnectFailed();
   virtual void onDisconnect();
};

#endif
