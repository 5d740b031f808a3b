// Seam: the networking and game connection subsystem fills this in; until then it does nothing.

#include "sim/netInterface.h"

namespace
{
   NetInterface gNetInterface;
}

NetInterface* GNet = &gNetInterface;

NetInterface::~NetInterface()
{
}

void NetInterface::processServer()
{
}

void NetInterface::processClient()
{
}

void NetInterface::checkTimeouts()
{
}

void NetInterface::processPacketReceiveEvent(PacketReceiveEvent*)
{
}
