// Fuzz target: datagrams fed to both halves of a local connection pair
// (header, rate blocks and event section) and to the packet interface's
// dispatch. Readers must refuse what does not fit, never crash.
//
// Input: records of [target][length][length bytes]; target bit 0 picks the
// half, bit 1 routes the record through the packet interface instead.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platformTime.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"
#include "sim/netInterface.h"

namespace
{
// A connection the remote half may create; when this half is the initiator, it marks itself as the
// connection to the server.
class FuzzConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DeclareConsoleClass(FuzzConnection);
   bool canRemoteCreate() override { return true; }
   void onConnectionEstablished(bool isInitiator) override
   {
      if (isInitiator) setTypeFlag(ConnectionToServer);
   }
};

// The template argument sets the guarantee type. pack and write both send a 20-bit value followed
// by the text, and unpack reads them back in the same order into the 256-byte text.
template <U32 Guarantee> class FuzzEventBase : public NetEvent
{
public:
   char text[256] = {};
   U32 value = 0;
   FuzzEventBase() { mGuaranteeType = Guarantee; }
   void write(NetConnection* c, BitStream* s) override { pack(c, s); }
   void pack(NetConnection*, BitStream* s) override
   {
      s->writeInt(S32(value), 20);
      s->writeString(text);
   }
   void unpack(NetConnection*, BitStream* s) override
   {
      value = U32(s->readInt(20));
      s->readString(text);
   }
   void process(NetConnection*) override
   {
      volatile size_t sink = std::strlen(text);
      (void)sink;
   }
};

class FuzzOrderedEvent : public FuzzEventBase<NetEvent::GuaranteedOrdered>
{
   typedef NetEvent Parent;

public:
   DeclareConsoleClass(FuzzOrderedEvent);
};

class FuzzUnguaranteedEvent : public FuzzEventBase<NetEvent::Unguaranteed>
{
   typedef NetEvent Parent;

public:
   DeclareConsoleClass(FuzzUnguaranteedEvent);
};

class FuzzServerEvent : public FuzzEventBase<NetEvent::Guaranteed>
{
   typedef NetEvent Parent;

public:
   DeclareConsoleClass(FuzzServerEvent);
};
} // namespace

ImplementConsoleClass(FuzzConnection);
ImplementNetworkClass(FuzzOrderedEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ImplementNetworkClass(FuzzUnguaranteedEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
// This event is registered for server-to-client only, which is why it is posted from the server
// half.
ImplementNetworkClass(FuzzServerEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();
   // Lets a FuzzConnection be created by the remote side of the local pair.
   NetConnection::registerRemoteCreatable(FuzzConnection::getStaticClassRep());
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzConnection* client = new FuzzConnection;
   if (!client->registerObject()) return 0;
   // A non-empty error text from connectLocal means the pair was not made, and the input is
   // skipped.
   if (client->connectLocal()[0]) return 0;
   NetConnection* server = NetConnection::getLocalClientConnection();
   // One event of each kind is queued before any datagram is read.
   client->postNetEvent(new FuzzOrderedEvent);
   client->postNetEvent(new FuzzUnguaranteedEvent);
   server->postNetEvent(new FuzzServerEvent);

   size_t at = 0;
   while (at + 2 <= size)
   {
      const U8 target = data[at];
      size_t length = data[at + 1];
      at += 2;
      // The length is clipped to the bytes left; for example, a record claiming 200 bytes with 5
      // remaining uses 5.
      if (length > size - at) length = size - at;

      PacketReceiveEvent packet;
      std::memcpy(packet.data, data + at, length);
      at += length;
      if (target & 2)
      {
         // Bit 1 routes the record through the packet interface, whose size includes the header.
         packet.size = U16(PacketReceiveEvent::HeaderSize + length);
         GNet->processPacketReceive(&packet);
      }
      else
      {
         BitStream stream(packet.data, S32(length));
         // Bit 0 set sends the record to the client half; clear sends it to the server half.
         NetConnection* to = (target & 1) ? static_cast<NetConnection*>(client) : server;
         to->processRawPacket(&stream);
      }
      // The virtual clock moves 40 between records, so each send check sees time pass.
      Platform::advanceVirtualTime(40);
      // Either half may have been dropped by a reader's error in a subclass;
      // these keep both.
      client->checkPacketSend(false);
      server->checkPacketSend(false);
   }

   client->deleteObject();
   server->deleteObject();
   // Any connection still in the list is deleted, so none carries over into the next input.
   while (NetConnection* connection = NetConnection::getConnectionList())
      connection->deleteObject();
   return 0;
}
