#ifndef SIM_NETGHOST_H
#define SIM_NETGHOST_H

// Carries one ghost-always object, created in full, ahead of normal ghost
// updates; the receiver registers them in order before ghosting starts.

#include "sim/netEvent.h"

class NetObject;

class GhostAlwaysObjectEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   GhostAlwaysObjectEvent(U32 objectId = 0, U32 index = 0);
   // Deletes an object the event still holds.
   ~GhostAlwaysObjectEvent() override;

   DeclareConsoleClass(GhostAlwaysObjectEvent);

   void write(NetConnection* connection, BitStream* stream) override;
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

private:
   U32 mObjectId;
   U32 mGhostIndex;
   NetObject* mObject; // receiving side
   bool mValid;
};

#endif
