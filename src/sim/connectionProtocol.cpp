/*
 * Builds and parses the header that every connection packet carries. buildSendPacketHeader writes
 * the connect-sequence parity, the own and last-received 9-bit sequences, the packet type and an
 * ack mask. processRawPacket reads that header back and widens both sequences to 32 bits. It then
 * calls handleNotify once for each newly acknowledged own data packet, answers pings, and passes
 * new data packets on to handlePacket. mLastSeqRecvdAtSend ties each sent data packet to the peer
 * sequence it acknowledged, and that lets the ack mask shrink once the peer has seen the ack.
 */
#include "sim/connectionProtocol.h"

#include "console/console.h"
#include "core/bitStream.h"

bool ConnectionProtocol::sLogging = false;
S32* ConnectionProtocol::sBitsReceivedStat = nullptr;

namespace
{
const char* const sPacketTypeNames[] = {"DataPacket", "PingPacket", "AckPacket", "InvalidPacket"};

// A 9-bit wire sequence placed next to a 32-bit reference: the same high
// bits, one wrap further when that would fall behind the reference.
U32 extendSequence(U32 wire, U32 reference)
{
   // Example: reference 1022 (0x3FE) and wire 3 give 0x203 = 515, which is below 1022, so the
   // result is 1027. A wire value equal to the reference's low bits returns the reference itself.
   U32 value = (reference & ~U32(0x1FF)) | (wire & 0x1FF);
   if (value < reference) value += 0x200;
   return value;
}
} // namespace

ConnectionProtocol::ConnectionProtocol()
    : mLastSeqRecvd(0), mHighestAckedSeq(0), mLastSendSeq(0), mAckMask(0), mConnectSequence(0),
      mLastRecvAckAck(0), mConnectionEstablished(false)
{
   for (U32& value : mLastSeqRecvdAtSend)
      value = 0;
}

void ConnectionProtocol::buildSendPacketHeader(BitStream* stream, S32 packetType)
{
   // The ack mask covers the peer sequences the peer has not yet seen acked.
   const S32 ackByteCount = S32((mLastSeqRecvd - mLastRecvAckAck + 7) >> 3);
   // Only data packets take a new sequence, so pings and acks repeat the current one and never get
   // a notify of their own.
   if (packetType == DataPacket) mLastSendSeq++;

   stream->writeFlag(true);
   stream->writeInt(S32(mConnectSequence & 1), 1);
   stream->writeInt(S32(mLastSendSeq & 0x1FF), 9);
   stream->writeInt(S32(mLastSeqRecvd & 0x1FF), 9);
   stream->writeInt(packetType, 2);
   stream->writeInt(ackByteCount, 3);
   // Example: a gap of 10 gives (10+7)>>3 = 2 bytes, masked to the low 16 bits. A count of four
   // writes the whole mask, because shifting 1 by 32 bits would be undefined.
   if (ackByteCount)
      stream->writeInt(S32(ackByteCount >= 4 ? mAckMask : mAckMask & ((1u << (ackByteCount * 8)) - 1)),
                       ackByteCount * 8);

   // windowFull stops sending at 30 unacknowledged data packets, so this 32-slot ring does not
   // reuse a slot while its packet is still outstanding.
   if (packetType == DataPacket) mLastSeqRecvdAtSend[mLastSendSeq & 0x1F] = mLastSeqRecvd;
   if (sLogging) Con::printf("build hdr %d %d", mLastSendSeq, packetType);
}

void ConnectionProtocol::sendPingPacket()
{
   U8 buffer[16];
   BitStream stream(buffer, sizeof(buffer));
   buildSendPacketHeader(&stream, PingPacket);
   if (sLogging) Con::printf("send ping %d", mLastSendSeq);
   sendPacket(&stream);
}

void ConnectionProtocol::sendAckPacket()
{
   U8 buffer[16];
   BitStream stream(buffer, sizeof(buffer));
   buildSendPacketHeader(&stream, AckPacket);
   if (sLogging) Con::printf("send ack %d", mLastSendSeq);
   sendPacket(&stream);
}

void ConnectionProtocol::processRawPacket(BitStream* stream)
{
   if (sBitsReceivedStat)
      *sBitsReceivedStat = S32(stream->getStreamSize());
   else
      Con::setIntVariable("Stats::netBitsReceived", S32(stream->getStreamSize()));

   stream->readFlag();
   const U32 connectSeqBit = U32(stream->readInt(1));
   const U32 wireSequence = U32(stream->readInt(9));
   const U32 wireHighestAck = U32(stream->readInt(9));
   const U32 packetType = U32(stream->readInt(2));
   const S32 ackByteCount = stream->readInt(3);

   // A different connect-sequence parity marks a packet of an earlier connection. More than four
   // ack bytes would not fit the 32-bit mask.
   if (connectSeqBit != (mConnectSequence & 1) || ackByteCount > 4 || packetType == InvalidPacketType) return;
   const U32 packetAckMask = ackByteCount ? U32(stream->readInt(ackByteCount * 8)) : 0;
   if (!stream->isValid()) return;

   const U32 sequence = extendSequence(wireSequence, mLastSeqRecvd);
   // Extension never drops below mLastSeqRecvd, so a late old packet shows up about 512 ahead and
   // is discarded here. A repeat of the last packet gives an equal sequence.
   if (sequence > mLastSeqRecvd + 31) return;
   const U32 highestAck = extendSequence(wireHighestAck, mHighestAckedSeq);
   // An ack of a sequence never sent.
   if (highestAck > mLastSendSeq) return;

   if (sLogging)
   {
      for (U32 missed = mLastSeqRecvd + 1; missed < sequence; missed++)
         Con::printf("Not recv %d", missed);
      Con::printf("Recv %d %s", sequence, sPacketTypeNames[packetType]);
   }

   // sequence - mLastSeqRecvd is at most 31 here.
   mAckMask <<= (sequence - mLastSeqRecvd);
   if (packetType == DataPacket) mAckMask |= 1;

   // Example: mHighestAckedSeq 10, highestAck 13 and mask 0b101 notify 11 (age 2) received, 12
   // (age 1) dropped and 13 (age 0) received, in that order.
   for (U32 own = mHighestAckedSeq + 1; own <= highestAck; own++)
   {
      const U32 age = highestAck - own;
      const bool received = age < 32 && ((packetAckMask >> age) & 1) != 0;
      handleNotify(received);
      if (sLogging) Con::printf("Ack %d %d", own, received ? 1 : 0);
      if (received)
      {
         mLastRecvAckAck = mLastSeqRecvdAtSend[own & 0x1F];
         if (!mConnectionEstablished)
         {
            mConnectionEstablished = true;
            onFirstAck();
         }
      }
   }

   // Caps the mask span at 32 so that ackByteCount stays at most 4; for example, sequence 100 with
   // 50 moves the value to 68.
   if (sequence - mLastRecvAckAck > 32) mLastRecvAckAck = sequence - 32;
   mHighestAckedSeq = highestAck;

   if (packetType == PingPacket) sendAckPacket();
   keepAlive();

   // A duplicate arrives with an equal sequence and is not handed on twice. mLastSeqRecvd advances
   // for pings and acks too.
   if (mLastSeqRecvd != sequence && packetType == DataPacket) handlePacket(stream);
   mLastSeqRecvd = sequence;
}

void ConnectionProtocol::writeDemoStartBlock(BitStream* stream)
{
   // readDemoStartBlock reads the same fields in this same order, so the two must change together.
   for (U32 value : mLastSeqRecvdAtSend)
      stream->write(value);
   stream->write(mLastSeqRecvd);
   stream->write(mHighestAckedSeq);
   stream->write(mLastSendSeq);
   stream->write(mAckMask);
   stream->write(mConnectSequence);
   stream->write(mLastRecvAckAck);
   stream->write(mConnectionEstablished);
}

bool ConnectionProtocol::readDemoStartBlock(BitStream* stream)
{
   for (U32& value : mLastSeqRecvdAtSend)
      stream->read(&value);
   stream->read(&mLastSeqRecvd);
   stream->read(&mHighestAckedSeq);
   stream->read(&mLastSendSeq);
   stream->read(&mAckMask);
   stream->read(&mConnectSequence);
   stream->read(&mLastRecvAckAck);
   stream->read(&mConnectionEstablished);
   return true;
}
