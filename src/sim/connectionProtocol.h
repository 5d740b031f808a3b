#ifndef SIM_CONNECTIONPROTOCOL_H
#define SIM_CONNECTIONPROTOCOL_H

// Sliding-window notification protocol under every connection: 9-bit
// sequence numbers, an ack mask of the peer's recent data packets, and
// exactly one delivered/dropped verdict (handleNotify) per sent data packet,
// in sequence order. Nothing is resent at this layer.

#include "platform/types.h"

class BitStream;

class ConnectionProtocol
{
public:
   enum PacketType
   {
      DataPacket = 0,
      PingPacket = 1,
      AckPacket = 2,
      InvalidPacketType = 3,
   };

   ConnectionProtocol();
   virtual ~ConnectionProtocol() {}

   // Header of a data packet (which takes the next sequence), ping or ack.
   void buildSendPacketHeader(BitStream* stream, S32 packetType = DataPacket);
   void sendPingPacket();
   void sendAckPacket();
   // No data packet may be sent while 30 are unacknowledged.
   bool windowFull() const { return mLastSendSeq - mHighestAckedSeq >= 30; }

   void setConnectSequence(U32 sequence) { mConnectSequence = sequence; }
   U32 getConnectSequence() const { return mConnectSequence; }
   bool isConnectionEstablished() const { return mConnectionEstablished; }

   virtual void writeDemoStartBlock(BitStream* stream);
   virtual bool readDemoStartBlock(BitStream* stream);
   // One datagram of an established connection.
   virtual void processRawPacket(BitStream* stream);
   virtual void sendPacket(BitStream* stream) = 0;
   virtual void keepAlive() = 0;
   virtual void onFirstAck() = 0;
   virtual void handleNotify(bool received) = 0;
   virtual void handlePacket(BitStream* stream) = 0;

   // The protocol log lines (DNetSetLogging).
   static bool sLogging;
   // Where each raw packet's size goes: the bound "Stats::netBitsReceived"
   // once a connection class has bound it (no console look-up per packet),
   // else that console variable by name.
   static S32* sBitsReceivedStat;

protected:
   U32 mLastSeqRecvdAtSend[32];
   U32 mLastSeqRecvd;
   U32 mHighestAckedSeq;
   U32 mLastSendSeq;
   U32 mAckMask;
   U32 mConnectSequence;
   U32 mLastRecvAckAck;
   bool mConnectionEstablished;
};

#endif
