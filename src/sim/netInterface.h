#ifndef SIM_NETINTERFACE_H
#define SIM_NETINTERFACE_H

// The packet interface: routes every received datagram by its first byte
// (connection data, info and query packets, the connection handshake), runs
// the stateless challenge/response handshake, resends and times out pending
// connections, and drives the per-tick sends and keep-alive time-outs of
// established connections.

#include "core/tVector.h"
#include "platform/event.h"
#include "platform/platformNet.h"

class BitStream;
class NetConnection;

class NetInterface
{
public:
   enum PacketTypes
   {
      MaxInfoPacketType = 22,
      ConnectChallengeRequest = 26,
      ConnectChallengeResponse = 30,
      ConnectRequest = 32,
      ConnectReject = 34,
      ConnectAccept = 36,
      Disconnect = 38,
   };

   enum Constants
   {
      ChallengeRetryTime = 2500, // ms between handshake resends
      ConnectRetryCount = 4,     // resends after the first packet
      TimeoutCheckInterval = 1500,
      RandomWordCount = 12,
   };

   NetInterface();
   virtual ~NetInterface();

   virtual void processPacketReceive(PacketReceiveEvent* event);
   // Info and query packets; ignored here.
   virtual void handleInfoPacket(const NetAddress& address, U8 packetType, BitStream* stream);

   void startConnection(NetConnection* connection);
   void sendDisconnectPacket(NetConnection* connection, const char* reason);
   // Sends due packets on client-side / server-side connections.
   void processClient();
   void processServer();
   void checkTimeouts();

   void setAllowsConnections(bool allow) { mAllowConnections = allow; }
   bool doesAllowConnections() const { return mAllowConnections; }
   // The challenge digest: one MD5 block over the address, the sequence and
   // the random words.
   void computeNetMD5(const NetAddress& address, U32 connectSequence, U32 digest[4]);
   void addPendingConnection(NetConnection* connection);
   void removePendingConnection(NetConnection* connection);
   NetConnection* findPendingConnection(const NetAddress& address, U32 connectSequence);
   U32 getPendingCount() const { return mPendingConnections.size(); }

   void sendConnectChallengeRequest(NetConnection* connection);
   void sendConnectRequest(NetConnection* connection);
   void sendConnectAccept(NetConnection* connection);
   void sendConnectReject(NetConnection* connection, const char* reason);

protected:
   void handleConnectChallengeRequest(const NetAddress& address, BitStream* stream);
   void handleConnectChallengeResponse(const NetAddress& address, BitStream* stream);
   void handleConnectRequest(const NetAddress& address, BitStream* stream);
   void handleConnectAccept(const NetAddress& address, BitStream* stream);
   void handleConnectReject(const NetAddress& address, BitStream* stream);
   void handleDisconnect(const NetAddress& address, BitStream* stream);
   void initRandomWords();

   Vector<NetConnection*> mPendingConnections;
   U32 mLastTimeoutCheckTime;
   U32 mRandomWords[RandomWordCount];
   bool mRandomWordsInitialized;
   bool mAllowConnections;
};

// The game's interface; info and query packets go to the server query, which
// defines handleInfoPacket (game/net/serverQuery.cpp).
class DemoNetInterface : public NetInterface
{
public:
   void handleInfoPacket(const NetAddress& address, U8 packetType, BitStream* stream) override;
};

// The MD5 block transform (RFC 1321) of one 64-byte block of sixteen
// little-endian words into state.
void netMD5Transform(U32 state[4], const U32 block[16]);

// The static instance.
extern NetInterface* GNet;

#endif
