// The notification protocol under every connection: the challenge digest's
// block transform, the header bits, and the receive path's window rules.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "core/bitStream.h"
#include "sim/connectionProtocol.h"
#include "sim/netInterface.h"

namespace
{
// Builds lowercase two-digit hex pairs joined by single spaces, with no leading space; piece holds
// one " xx" plus its terminator.
std::string hex(const U8* bytes, size_t count)
{
   std::string text;
   char piece[4];
   for (size_t i = 0; i < count; i++)
   {
      std::snprintf(piece, sizeof(piece), i ? " %02x" : "%02x", bytes[i]);
      text += piece;
   }
   return text;
}

// Records what the protocol hands to its hooks: the bytes of each sent packet, each delivery
// verdict in call order, and counts of payload reads and first acks, so tests can watch both paths
// without a real connection.
class TestProtocol : public ConnectionProtocol
{
public:
   std::vector<std::vector<U8>> sent;
   std::vector<bool> verdicts;
   S32 payloadReads = 0;
   S32 firstAcks = 0;

   void sendPacket(BitStream* stream) override
   {
      sent.emplace_back(stream->getBuffer(), stream->getBuffer() + stream->getPosition());
   }
   void keepAlive() override {}
   void onFirstAck() override { firstAcks++; }
   void handleNotify(bool received) override { verdicts.push_back(received); }
   void handlePacket(BitStream*) override { payloadReads++; }

   // Places the protocol mid-session. Setting the highest acked sequence to the last sent one
   // leaves no packet awaiting a verdict, so an incoming ack may name any sequence up to
   // lastSendSeq and nothing beyond it.
   void set(U32 connectSequence, U32 lastSendSeq, U32 lastSeqRecvd, U32 lastRecvAckAck, U32 ackMask)
   {
      mConnectSequence = connectSequence;
      mLastSendSeq = lastSendSeq;
      mHighestAckedSeq = lastSendSeq;
      mLastSeqRecvd = lastSeqRecvd;
      mLastRecvAckAck = lastRecvAckAck;
      mAckMask = ackMask;
   }
   U32 lastSendSeq() const { return mLastSendSeq; }
   U32 lastSeqRecvd() const { return mLastSeqRecvd; }
   U32 highestAcked() const { return mHighestAckedSeq; }
};

// A header written field by field, as a peer (or an attacker) might.
std::vector<U8> header(U32 connectBit, U32 sequence, U32 highest, U32 type, U32 ackBytes, U32 mask)
{
   // The fixed fields are a set leading flag, one connect bit, two 9-bit sequences, a 2-bit type
   // and a 3-bit ack byte count: 25 bits before any mask. No argument is range-checked, so the
   // drop cases can write values the protocol has to refuse.
   std::vector<U8> bytes(16, 0);
   BitStream stream(bytes.data(), S32(bytes.size()));
   stream.writeFlag(true);
   stream.writeInt(S32(connectBit), 1);
   stream.writeInt(S32(sequence), 9);
   stream.writeInt(S32(highest), 9);
   stream.writeInt(S32(type), 2);
   stream.writeInt(S32(ackBytes), 3);
   if (ackBytes) stream.writeInt(S32(mask), S32(ackBytes * 8));
   // Trims to whole bytes: the 25 fixed bits become 4 bytes, and with a 4-byte mask 57 bits become
   // 8.
   bytes.resize(stream.getPosition());
   return bytes;
}

// Runs the bytes through the full receive path, header checks included, exactly as a datagram
// would arrive.
void receive(ConnectionProtocol& protocol, std::vector<U8> bytes)
{
   BitStream stream(bytes.data(), S32(bytes.size()));
   protocol.processRawPacket(&stream);
}

// The words of one padded MD5 block holding a short message.
void paddedBlock(const char* message, U32 block[16])
{
   // Lays out MD5's final block: message bytes, a 0x80 marker, zeros, then the length in the last
   // eight bytes. It holds only messages under 56 bytes, because longer ones would run into the
   // length field.
   U8 bytes[64] = {};
   const size_t length = std::strlen(message);
   std::memcpy(bytes, message, length);
   bytes[length] = 0x80;
   // The length counts bits, so "abc" gives 24.
   const U64 bits = U64(length) * 8;
   std::memcpy(bytes + 56, &bits, 8);
   // Each word is assembled little-endian, byte 0 lowest, which is the order the MD5 transform
   // reads.
   for (U32 i = 0; i < 16; i++)
      block[i] = U32(bytes[i * 4]) | (U32(bytes[i * 4 + 1]) << 8) | (U32(bytes[i * 4 + 2]) << 16) |
                 (U32(bytes[i * 4 + 3]) << 24);
}
} // namespace

class ConnectionProtocolTest : public ConsoleTest
{
};

TEST(NetMD5, BlockTransformOfPaddedMessages)
{
   // A message under 56 bytes fits one padded block, so one transform from MD5's standard initial
   // state leaves the finished digest in state.
   const struct
   {
      const char* message;
      const char* digest;
   } cases[] = {
       {"", "d4 1d 8c d9 8f 00 b2 04 e9 80 09 98 ec f8 42 7e"},
       {"abc", "90 01 50 98 3c d2 4f b0 d6 96 3f 7d 28 e1 7f 72"},
   };
   for (const auto& c : cases)
   {
      U32 block[16];
      paddedBlock(c.message, block);
      U32 state[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
      netMD5Transform(state, block);
      U8 bytes[16];
      // The digest is the four state words written out little-endian, word 0 first.
      for (U32 i = 0; i < 16; i++)
         bytes[i] = U8(state[i / 4] >> ((i % 4) * 8));
      EXPECT_EQ(hex(bytes, 16), c.digest) << '"' << c.message << '"';
   }
}

TEST_F(ConnectionProtocolTest, HeaderBits)
{
   // The header is expected to take 41 bits: the 25 fixed bits plus 16 bits of ack mask.
   TestProtocol protocol;
   protocol.set(1, 510, 300, 290, 0xABCD);
   U8 buffer[16] = {};
   BitStream stream(buffer, sizeof(buffer));
   protocol.buildSendPacketHeader(&stream, ConnectionProtocol::DataPacket);
   EXPECT_EQ(stream.getCurPos(), 41);
   EXPECT_EQ(hex(buffer, 6), "ff 67 89 9a 57 01");
   // Building a data header claims the next sequence, 510 + 1 = 511.
   EXPECT_EQ(protocol.lastSendSeq(), 511u);

   TestProtocol fresh;
   fresh.sendPingPacket();
   ASSERT_EQ(fresh.sent.size(), 1u);
   // Four bytes hold the 25 fixed bits but not 33, so this ping carries no ack mask.
   EXPECT_EQ(hex(fresh.sent[0].data(), fresh.sent[0].size()), "01 00 10 00");
   EXPECT_EQ(fresh.lastSendSeq(), 0u); // pings take no sequence
}

TEST_F(ConnectionProtocolTest, ReceiveWindowRules)
{
   {
      // Wraps at 512.
      TestProtocol p;
      // The 9-bit field holds 3. Read against a last received 510, it is widened past the wrap to
      // 512 + 3 = 515, five ahead.
      p.set(0, 0, 510, 510, 1);
      receive(p, header(0, 3, 0, ConnectionProtocol::DataPacket, 0, 0));
      EXPECT_EQ(p.lastSeqRecvd(), 515u);
      EXPECT_EQ(p.payloadReads, 1);
   }
   {
      // 31 ahead is accepted, 32 ahead is dropped.
      TestProtocol p;
      p.set(0, 0, 10, 10, 1);
      // 42 is 32 past 10, one beyond the window, so it is dropped and state stays at 10. Accepting
      // 41 afterwards shows that the drop changed nothing.
      receive(p, header(0, 42, 0, ConnectionProtocol::DataPacket, 0, 0));
      EXPECT_EQ(p.lastSeqRecvd(), 10u);
      receive(p, header(0, 41, 0, ConnectionProtocol::DataPacket, 0, 0));
      EXPECT_EQ(p.lastSeqRecvd(), 41u);
   }
   // The named cases are an ack mask over four bytes, an undefined packet type, a connect bit that
   // does not match the protocol's 0, and an ack for sequence 5 while nothing has been sent.
   const struct
   {
      const char* name;
      std::vector<U8> bytes;
   } dropped[] = {
       {"ack byte count 5", header(0, 1, 0, ConnectionProtocol::DataPacket, 5, 0)},
       {"type 3", header(0, 1, 0, 3, 0, 0)},
       {"other connect sequence", header(1, 1, 0, ConnectionProtocol::DataPacket, 0, 0)},
       {"acks a sequence never sent", header(0, 1, 5, ConnectionProtocol::DataPacket, 1, 1)},
       {"truncated ack mask", {0x01, 0x04, 0x40, 0x00}},
   };
   // Each case goes to a fresh protocol. A last sequence still at 0, no payload read and no
   // verdicts together show the packet was discarded whole, not partly applied.
   for (const auto& c : dropped)
   {
      TestProtocol p;
      receive(p, c.bytes);
      EXPECT_EQ(p.lastSeqRecvd(), 0u) << c.name;
      EXPECT_EQ(p.payloadReads, 0) << c.name;
      EXPECT_TRUE(p.verdicts.empty()) << c.name;
   }
}

TEST_F(ConnectionProtocolTest, DuplicatesPingsAndAcks)
{
   TestProtocol p;
   const std::vector<U8> data = header(0, 1, 0, ConnectionProtocol::DataPacket, 0, 0);
   // The second copy repeats sequence 1, which is no newer than the last received, so its payload
   // is not read again.
   receive(p, data);
   receive(p, data);
   EXPECT_EQ(p.payloadReads, 1);
   EXPECT_EQ(p.lastSeqRecvd(), 1u);

   // A ping draws exactly one reply. An ack packet draws none, and neither kind reaches
   // handlePacket.
   receive(p, header(0, 1, 0, ConnectionProtocol::PingPacket, 0, 0));
   EXPECT_EQ(p.sent.size(), 1u);
   receive(p, header(0, 1, 0, ConnectionProtocol::AckPacket, 0, 0));
   EXPECT_EQ(p.sent.size(), 1u);
   EXPECT_EQ(p.payloadReads, 1);
}

// The script statistic follows every raw packet, kept or not: its byte count.
TEST_F(ConnectionProtocolTest, ReceivedSizeReachesTheStatistic)
{
   TestProtocol p;
   // Four mask bytes make 25 + 32 = 57 bits, which is eight bytes; 17 padding bytes bring the
   // packet to 25.
   std::vector<U8> data = header(0, 1, 0, ConnectionProtocol::DataPacket, 4, 0x1234);
   data.resize(data.size() + 17, 0);
   receive(p, data);
   EXPECT_EQ(Con::getIntVariable("$Stats::netBitsReceived"), S32(data.size()));
   // This 4-byte header is refused, yet the statistic becomes 4: it holds the latest packet's
   // size, not a running total.
   receive(p, header(1, 2, 0, ConnectionProtocol::DataPacket, 0, 0)); // wrong connect bit
   EXPECT_EQ(Con::getIntVariable("$Stats::netBitsReceived"), 4);
}

TEST_F(ConnectionProtocolTest, VerdictsInOrderBetweenTwoEnds)
{
   TestProtocol a, b;
   // a sends five data packets; b gets 1, 2, 4, 5 and answers with one of its own.
   for (int i = 0; i < 5; i++)
   {
      U8 buffer[16] = {};
      BitStream stream(buffer, sizeof(buffer));
      // Each build claims a's next sequence, 1 through 5.
      a.buildSendPacketHeader(&stream);
      // Skipping i == 2 withholds sequence 3 from b.
      if (i != 2) receive(b, std::vector<U8>(buffer, buffer + stream.getPosition()));
   }
   U8 buffer[16] = {};
   BitStream reply(buffer, sizeof(buffer));
   // The one reply carries b's ack mask. From it, a settles all five outstanding sequences in
   // order and reports its first ack once.
   b.buildSendPacketHeader(&reply);
   receive(a, std::vector<U8>(buffer, buffer + reply.getPosition()));
   EXPECT_EQ(a.verdicts, (std::vector<bool>{true, true, false, true, true}));
   EXPECT_EQ(a.firstAcks, 1);
   EXPECT_EQ(a.highestAcked(), 5u);
   EXPECT_EQ(b.payloadReads, 4);
}

TEST_F(ConnectionProtocolTest, LoggingLines)
{
   Con::evaluate("DNetSetLogging(1);");
   TestProtocol p;
   // From a fresh start, sequence 3 first logs the two skipped sequences as not received, then its
   // own receipt.
   receive(p, header(0, 3, 0, ConnectionProtocol::DataPacket, 0, 0));
   p.sendPingPacket();
   Con::evaluate("DNetSetLogging(0);");
   // This packet arrives after logging is switched off, so its line must not appear.
   receive(p, header(0, 4, 0, ConnectionProtocol::DataPacket, 0, 0));
   EXPECT_TRUE(printed("Not recv 1"));
   EXPECT_TRUE(printed("Not recv 2"));
   EXPECT_TRUE(printed("Recv 3 DataPacket"));
   EXPECT_TRUE(printed("send ping 0"));
   EXPECT_FALSE(printed("Recv 4 DataPacket"));
}
