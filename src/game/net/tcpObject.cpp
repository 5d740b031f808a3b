// Seam: the networking and game connection subsystem fills this in; until then it does nothing.

#include "game/net/tcpObject.h"

TCPObject::~TCPObject()
{
}

TCPObject* TCPObject::find(U32)
{
   return nullptr;
}

U32 TCPObject::onReceive(U8*, U32 bufferLength)
{
   return bufferLength;
}

void TCPObject::onConnectionRequest(const NetAddress*, U32)
{
}

void TCPObject::onDNSResolved()
{
}

void TCPObject::onDNSFailed()
{
}

void TCPObject::onConnected()
{
}

void TCPObject::onConnectFailed()
{
}

void TCPObject::onDisconnect()
{
}
