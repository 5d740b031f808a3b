#ifndef SIM_NETINTERFACE_H
#define SIM_NETINTERFACE_H

#include "platform/event.h"

// The network interface: sends due packets on the connections and receives
// datagrams.
class NetInterface
{
public:
   virtual ~NetInterface();

   // Sends due packets on server-side / client-side connections.
   virtual void processServer();
   virtual void processClient();
   // Periodic connection time-out check.
   virtual void checkTimeouts();
   virtual void processPacketReceiveEvent(PacketReceiveEvent* event);
};

// The static instance.
extern NetInterface* GNet;

#endif
