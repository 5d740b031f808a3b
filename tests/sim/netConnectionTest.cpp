// Connections in one process: the local pair, send rates and time-outs on
// the virtual clock, the event queues over a lossy link, and demo files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "console/simObject.h"
#include "netTestClasses.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"

namespace
{
namespace fs = std::filesystem;

// Builds 0 to count - 1, the order each complete event log should match.
std::vector<U32> range(U32 count)
{
   std::vector<U32> values(count);
   for (U32 i = 0; i < count; i++)
      values[i] = i;
   return values;
}

// Writes the bytes unchanged, replacing any earlier file at the path.
void writeBytes(const fs::path& path, const std::vector<U8>& bytes)
{
   std::ofstream out(path, std::ios::binary);
   out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the whole file; a file that fails to open yields an empty vector.
std::vector<U8> readBytes(const fs::path& path)
{
   std::ifstream in(path, std::ios::binary);
   return std::vector<U8>(std::istreambuf_iterator<char>(in), {});
}

// Appends four bytes, low byte first.
void putU32(std::vector<U8>& bytes, U32 value)
{
   for (int i = 0; i < 4; i++)
      bytes.push_back(U8(value >> (8 * i)));
}

void putU16(std::vector<U8>& bytes, U16 value)
{
   bytes.push_back(U8(value));
   bytes.push_back(U8(value >> 8));
}
} // namespace

class NetConnectionTest : public SimTest
{
protected:
   TestNetConnection* mClient = nullptr;
   TestNetConnection* mServer = nullptr;
   fs::path mDir;

   // Clears the static counters and event logs so one test's counts can't leak into the next. The
   // client-to-server rate is 32 packets per second, server-to-client 10, and packets are 200
   // bytes.
   void SetUp() override
   {
      SimTest::SetUp();
      TestNetConnection::sFailRequest = false;
      TestNetConnection::sTimedOutCount = 0;
      TestNetConnection::sPlaybackCompleteCount = 0;
      TestOrderedEvent::log().clear();
      TestGuaranteedEvent::log().clear();
      TestUnguaranteedEvent::log().clear();
      NetConnection::clearLastError();
      Con::setIntVariable("pref::Net::PacketRateToServer", 32);
      Con::setIntVariable("pref::Net::PacketRateToClient", 10);
      Con::setIntVariable("pref::Net::PacketSize", 200);
      // A random suffix keeps concurrent or leftover runs from sharing a folder.
      mDir = fs::temp_directory_path() / ("kgNetTest" + std::to_string(std::random_device{}()));
      fs::create_directories(mDir);
   }

   void TearDown() override
   {
      // Connections outside any group outlive the Sim's shutdown.
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      // Other suites' connections of this class must accept again.
      TestNetConnection::sFailRequest = false;
      SimTest::TearDown();
      // Errors are ignored so a failed cleanup does not fail the test.
      std::error_code ignored;
      fs::remove_all(mDir, ignored);
   }

   // The client is registered and connected locally. connectLocal returns an empty string on
   // success and creates the server half itself, which is then found as the local client
   // connection.
   void makePair()
   {
      mClient = new TestNetConnection;
      ASSERT_TRUE(mClient->registerObject());
      mClient->checkMaxRate(); // the send period from the preferences
      ASSERT_STREQ(mClient->connectLocal(), "");
      mServer = dynamic_cast<TestNetConnection*>(NetConnection::getLocalClientConnection());
      ASSERT_NE(mServer, nullptr);
   }

   // The main loop's sends, one virtual millisecond at a time.
   static void tick(U32 ms)
   {
      // Within each millisecond the server sends before the client. One-millisecond steps let each
      // side send on its exact period.
      for (U32 i = 0; i < ms; i++)
      {
         Platform::advanceVirtualTime(1);
         GNet->processServer();
         GNet->processClient();
      }
   }

   // Routes the result through a global variable, so any expression, including a method call on an
   // object id, can be read back as a string.
   static std::string eval(const std::string& expression)
   {
      Con::evaluatef("$netTestResult = %s;", expression.c_str());
      return Con::getVariable("netTestResult");
   }
};

TEST_F(NetConnectionTest, LocalPairEstablishesBothHalves)
{
   makePair();
   // Each half's established hook ran exactly once.
   EXPECT_EQ(mClient->established, 1);
   EXPECT_EQ(mServer->established, 1);
   EXPECT_TRUE(mClient->isEstablished() && mServer->isEstablished());
   EXPECT_EQ(Sim::findObject("LocalClientConnection"), mServer);
   EXPECT_EQ(eval(std::to_string(mClient->getId()) + ".getAddress()"), "local");
   EXPECT_TRUE(mServer->getTypeFlags() & NetConnection::LocalClientConnection);

   // Data flows both ways.
   tick(300);
   // In 300 ms the client, sending every 32 ms, passes sequence 5. The server's 102 ms period
   // gives it only two or three sends.
   EXPECT_GT(mServer->lastSeqRecvd(), 5u);
   EXPECT_GT(mClient->lastSeqRecvd(), 1u);
}

TEST_F(NetConnectionTest, FailingConnectRequestDeletesBothHalves)
{
   // With requests failing, connectLocal returns the refusal text and the client leaves the Sim.
   TestNetConnection::sFailRequest = true;
   // The live count is constructions minus destructions. Returning to it shows the server half was
   // destroyed as well, whatever earlier tests left behind.
   const S32 liveBefore = TestNetConnection::sConstructed - TestNetConnection::sDestroyed;
   TestNetConnection* client = new TestNetConnection;
   ASSERT_TRUE(client->registerObject());
   const SimObjectId id = client->getId();
   EXPECT_STREQ(client->connectLocal(), "TEST_REFUSED");
   EXPECT_EQ(Sim::findObject(id), nullptr);
   EXPECT_EQ(TestNetConnection::sConstructed - TestNetConnection::sDestroyed, liveBefore);
}

TEST_F(NetConnectionTest, SimulatedLossDropsDataWhileAcksArrive)
{
   makePair();
   // A loss rate of 1 drops every packet the client sends. Its sequence still advances, but
   // nothing reaches sentPackets or the server, while the server's packets keep arriving.
   eval(std::to_string(mClient->getId()) + ".setSimulatedNetParams(1, 0)");
   tick(500);
   EXPECT_GT(mClient->lastSendSeq(), 5u);
   EXPECT_TRUE(mClient->sentPackets.empty());
   EXPECT_EQ(mServer->lastSeqRecvd(), 0u);
   EXPECT_GT(mClient->lastSeqRecvd(), 2u);
}

TEST_F(NetConnectionTest, SendRatesAndCredit)
{
   makePair();
   // The first sends spend the credit from the idle start.
   tick(3000);
   // Counting starts after three seconds, once that credit is spent and both sides send on their
   // steady periods.
   const size_t clientBefore = mClient->sentPackets.size();
   const size_t serverBefore = mServer->sentPackets.size();
   // 3264 ms is 32 × 102, so the client's 32 ms period gives 102 sends and the server's 102 ms
   // period gives 32, with one either way for a send at the window's edge. The period is 1024
   // divided by the rate: 1024 / 32 = 32 and 1024 / 10 = 102.
   tick(3264);
   const size_t clientSent = mClient->sentPackets.size() - clientBefore;
   const size_t serverSent = mServer->sentPackets.size() - serverBefore;
   EXPECT_LE(clientSent, 3264u / 32 + 1);
   EXPECT_GE(clientSent, 3264u / 32 - 1);
   EXPECT_LE(serverSent, 3264u / 102 + 1);
   EXPECT_GE(serverSent, 3264u / 102 - 1);

   // Late by five seconds: the credit is held to one second.
   Platform::advanceVirtualTime(5000);
   // Five seconds late, a send check caps the saved credit at 1000 ms instead of 5000.
   mClient->checkPacketSend(false);
   EXPECT_EQ(mClient->getSendDelayCredit(), 1000u);
}

TEST_F(NetConnectionTest, CheckMaxRateClampsPreferences)
{
   makePair();
   // Each preference is out of range: 50 is above the rate cap of 32, 50 is below the 100-byte
   // floor, and 0 is below 1.
   Con::setIntVariable("pref::Net::PacketRateToServer", 50);
   Con::setIntVariable("pref::Net::PacketSize", 50);
   Con::setIntVariable("pref::Net::PacketRateToClient", 0);
   eval(std::to_string(mClient->getId()) + ".checkMaxRate()");
   // checkMaxRate writes the clamped values back into the preferences.
   EXPECT_EQ(Con::getIntVariable("pref::Net::PacketRateToServer"), 32);
   EXPECT_EQ(Con::getIntVariable("pref::Net::PacketSize"), 100);
   EXPECT_EQ(Con::getIntVariable("pref::Net::PacketRateToClient"), 1);
   // maxRate holds what the client asks of its peer, taken from the rate to the client: 1024 / 1 =
   // 1024 ms. It is marked changed so the next packet carries it.
   EXPECT_EQ(mClient->maxRate().updateDelay, 1024u);
   EXPECT_EQ(mClient->maxRate().packetSize, 100u);
   EXPECT_TRUE(mClient->maxRate().changed);
}

TEST_F(NetConnectionTest, RateCarriedByLostPacketIsSentAgain)
{
   makePair();
   // 1024 / 8 = 128 ms differs from the server's 102 ms, so the test can tell which rate arrived.
   Con::setIntVariable("pref::Net::PacketRateToClient", 8); // 128 ms
   Con::setIntVariable("pref::Net::PacketSize", 300);
   mClient->checkMaxRate();
   ASSERT_TRUE(mClient->maxRate().changed);

   // The first send carries the changed rate and clears the flag, even though the loss setting
   // drops the packet.
   mClient->setSimulatedNetParams(1, 0);
   mClient->checkPacketSend(true); // carries the rate, lost
   EXPECT_FALSE(mClient->maxRate().changed);
   mClient->setSimulatedNetParams(0, 0);
   mClient->checkPacketSend(true); // arrives without the rate
   EXPECT_EQ(mServer->curRate().updateDelay, 102u);
   // Once the client learns that the rate's packet was lost, it sets changed again so the rate
   // goes out once more.
   mServer->checkPacketSend(true); // acks the second, not the first
   EXPECT_TRUE(mClient->maxRate().changed);
   mClient->checkPacketSend(true);
   EXPECT_EQ(mServer->curRate().updateDelay, 128u);
   // The server takes the new delay but keeps a 200-byte size instead of the 300 asked for.
   EXPECT_EQ(mServer->curRate().packetSize, 200u);
   EXPECT_TRUE(mServer->curRate().changed); // goes back to the client
}

TEST_F(NetConnectionTest, SilentPeerTimesOutAfterFifteenPings)
{
   // Nothing in the loop below reads the network, so no reply can reach this connection and every
   // ping goes unanswered.
   TestNetConnection* connection = new TestNetConnection;
   ASSERT_TRUE(connection->registerObject());
   NetAddress address;
   ASSERT_TRUE(Net::stringToAddress("127.0.0.1:9", &address));
   connection->setNetAddress(address);
   connection->setTypeFlag(NetConnection::NetworkConnection);
   connection->setEstablished();
   const SimObjectId id = connection->getId();
   EXPECT_EQ(NetConnection::lookup(address), connection);

   // Steps of 100 ms with a 200-second cap, so a connection that never times out ends the loop
   // instead of hanging it.
   U32 elapsed = 0;
   size_t pings = 0;
   while (TestNetConnection::sTimedOutCount == 0 && elapsed < 200000)
   {
      Platform::advanceVirtualTime(100);
      elapsed += 100;
      GNet->checkTimeouts();
      // The count is read only while the object exists, because the time-out deletes it; the last
      // value read is the total.
      if (Sim::findObject(id)) pings = connection->sentPackets.size();
   }
   EXPECT_EQ(TestNetConnection::sTimedOutCount, 1);
   EXPECT_EQ(pings, 15u);
   // 16 silences of more than 4.5 s, seen by a pass that runs every 1.5 s.
   EXPECT_GT(elapsed, 72000u);
   // The upper bound allows each silence up to 6 s, 4.5 s plus one 1.5 s pass, and one more pass:
   // 16 × 6000 + 1500 = 97500 ms.
   EXPECT_LE(elapsed, 16 * 6000u + 1500u);
   // The time-out removes the connection from the Sim and from the address lookup.
   EXPECT_EQ(Sim::findObject(id), nullptr);
   EXPECT_EQ(NetConnection::lookup(address), nullptr);
}

TEST_F(NetConnectionTest, TwoOrderedEventsOnTheWire)
{
   makePair();
   mClient->postNetEvent(new TestOrderedEvent(0x1234));
   mClient->postNetEvent(new TestOrderedEvent(0x5678));
   // Sending at once puts both events in the same packet.
   mClient->checkPacketSend(true);
   ASSERT_FALSE(mClient->sentPackets.empty());
   std::vector<U8> bytes = mClient->sentPackets.back();
   BitStream stream(bytes.data(), S32(bytes.size()));
   // Skips the leading flag, the connect bit, both 9-bit sequences and the 2-bit type, 22 bits in
   // all. It then skips the ack mask, whose byte count is the 3-bit value read first.
   stream.readInt(1 + 1 + 9 + 9 + 2);
   stream.readInt(stream.readInt(3) * 8);
   EXPECT_FALSE(stream.readFlag()); // no rate
   EXPECT_FALSE(stream.readFlag()); // no max rate

   const U32 group = AbstractClassRep::NetClassGroupGame;
   const S32 classId = TestOrderedEvent::getStaticClassRep()->getClassId(group);
   EXPECT_FALSE(stream.readFlag()); // no unordered events
   // A set flag announces an ordered event. The clear flag after it means an explicit 7-bit
   // sequence follows, 0 for the first event.
   EXPECT_TRUE(stream.readFlag());
   EXPECT_FALSE(stream.readFlag()); // sequence follows
   EXPECT_EQ(stream.readInt(7), 0);
   EXPECT_EQ(stream.readClassId(AbstractClassRep::NetClassTypeEvent, group), classId);
   EXPECT_EQ(stream.readInt(16), 0x1234);
   // The second event's set flag stands for sequence 0 + 1, so no 7-bit number comes before its
   // class id.
   EXPECT_TRUE(stream.readFlag());
   EXPECT_TRUE(stream.readFlag()); // the next sequence
   EXPECT_EQ(stream.readClassId(AbstractClassRep::NetClassTypeEvent, group), classId);
   EXPECT_EQ(stream.readInt(16), 0x5678);
   // A clear flag ends the list, and the stream is still valid after reading all of it.
   EXPECT_FALSE(stream.readFlag());
   EXPECT_TRUE(stream.isValid());

   // The local pair delivers immediately, so the server has already processed both events, in
   // posting order.
   EXPECT_EQ(TestOrderedEvent::log().processed, (std::vector<U32>{0x1234, 0x5678}));
}

TEST_F(NetConnectionTest, EventsSurviveLossAndReordering)
{
   makePair();
   // Both directions lose 20 % and hold back another 10 % for a while.
   std::mt19937 random(7);
   // Held packets keep their destination so they can be replayed after the next tick.
   std::vector<std::pair<TestNetConnection*, std::vector<U8>>> held;
   auto lossy = [&](TestNetConnection* to)
   {
      // The inner lambda copies to but refers to random and held, so both filters draw from one
      // random sequence and fill one held list.
      return [&, to](BitStream* stream)
      {
         // roll runs 0 to 9. Values 0 and 1 drop the packet, 2 holds a copy for late delivery, and
         // 3 to 9 let it through by returning true.
         const U32 roll = random() % 10;
         if (roll < 2) return false;
         if (roll == 2)
         {
            held.push_back(
                {to, std::vector<U8>(stream->getBuffer(), stream->getBuffer() + stream->getPosition())});
            return false;
         }
         return true;
      };
   };
   mClient->filter = lossy(mServer);
   mServer->filter = lossy(mClient);

   // 500 events of each kind are queued before any send, so they spread over many packets and
   // resends.
   for (U32 i = 0; i < 500; i++)
   {
      mClient->postNetEvent(new TestOrderedEvent(i));
      mClient->postNetEvent(new TestGuaranteedEvent(i));
   }
   // At most 600 steps of 50 ms, 30 virtual seconds, ending early once both logs hold 500 entries.
   for (U32 step = 0; step < 600 && (TestOrderedEvent::log().processed.size() < 500 ||
                                     TestGuaranteedEvent::log().processed.size() < 500);
        step++)
   {
      tick(50);
      // Late arrivals, out of order.
      std::vector<std::pair<TestNetConnection*, std::vector<U8>>> late;
      late.swap(held);
      // Reversed, the held packets arrive newest first, after later packets have already gone
      // through.
      std::reverse(late.begin(), late.end());
      for (auto& packet : late)
      {
         BitStream stream(packet.second.data(), S32(packet.second.size()));
         packet.first->processRawPacket(&stream);
      }
   }
   // Two more seconds let the final acks return, so the confirmation log is complete.
   tick(2000);

   // Ordered events arrive exactly once each and in posting order, despite loss and reordering.
   EXPECT_EQ(TestOrderedEvent::log().processed, range(500));
   std::vector<U32> guaranteed = TestGuaranteedEvent::log().processed;
   // Guaranteed events may arrive out of order, so they are sorted first. Matching 0 to 499 still
   // proves each arrived exactly once.
   std::sort(guaranteed.begin(), guaranteed.end());
   EXPECT_EQ(guaranteed, range(500));
   // Confirmations of ordered events follow their order.
   EXPECT_EQ(TestOrderedEvent::log().delivered, range(500));
   // Late, repeated or reordered packets raise no error on the server.
   EXPECT_TRUE(mServer->errors.empty());
}

TEST_F(NetConnectionTest, LostEventsAreResentOrReported)
{
   makePair();
   // Guaranteed: the lost pair goes out again ahead of a newer event.
   mClient->postNetEvent(new TestGuaranteedEvent(1));
   mClient->postNetEvent(new TestGuaranteedEvent(2));
   mClient->postNetEvent(new TestUnguaranteedEvent(7));
   mClient->setSimulatedNetParams(1, 0);
   // This packet carries 1, 2 and 7 and is lost. The next one goes through.
   mClient->checkPacketSend(true);
   mClient->setSimulatedNetParams(0, 0);
   mClient->checkPacketSend(true);
   mClient->postNetEvent(new TestGuaranteedEvent(3));
   mServer->checkPacketSend(true); // the verdict: the first packet was lost
   mClient->checkPacketSend(true);
   EXPECT_EQ(TestGuaranteedEvent::log().processed, (std::vector<U32>{1, 2, 3}));

   // Within a second the unguaranteed event is reported lost. It was never resent, processed or
   // confirmed.
   tick(1000);
   EXPECT_EQ(TestUnguaranteedEvent::log().lost, (std::vector<U32>{7}));
   EXPECT_TRUE(TestUnguaranteedEvent::log().processed.empty());
   EXPECT_TRUE(TestUnguaranteedEvent::log().delivered.empty());
   // No event notes remain alive once every packet has its verdict.
   EXPECT_EQ(EventNote::liveCount(), 0u);
}

TEST_F(NetConnectionTest, WrongDirectionEventStopsThePacket)
{
   makePair();
   // The client refuses a client-to-server event that comes from the server. The ordered event
   // behind it in the same packet is never processed, so the error abandons the rest of the
   // packet.
   mServer->postNetEvent(new TestClientToServerEvent(1));
   mServer->postNetEvent(new TestOrderedEvent(2));
   mServer->checkPacketSend(true);
   EXPECT_EQ(mClient->errors, (std::vector<std::string>{"Invalid Packet."}));
   EXPECT_TRUE(TestOrderedEvent::log().processed.empty());

   // The same class from the client is accepted.
   mClient->postNetEvent(new TestClientToServerEvent(3));
   mClient->checkPacketSend(true);
   // The accepted event's value shows up in TestOrderedEvent's log.
   EXPECT_EQ(TestOrderedEvent::log().processed, (std::vector<U32>{3}));
   EXPECT_TRUE(mServer->errors.empty());
}

TEST_F(NetConnectionTest, ConnectionMessagesReachTheHandler)
{
   makePair();
   // A sequence that uses all 32 bits and a ghost count of 4095 must arrive unchanged.
   mClient->sendConnectionMessage(5, 0xDEADBEEF, 4095);
   mClient->checkPacketSend(true);
   ASSERT_EQ(mServer->messages.size(), 1u);
   EXPECT_EQ(mServer->messages[0].message, 5u);
   EXPECT_EQ(mServer->messages[0].sequence, 0xDEADBEEFu);
   EXPECT_EQ(mServer->messages[0].ghostCount, 4095u);
}

TEST_F(NetConnectionTest, ErrorTextAndGhostIndexBounds)
{
   const std::string longText(5000, 'x');
   // The 5000-character text is cut to fit the buffer, leaving room for the terminator.
   NetConnection::setLastError("%s", longText.c_str());
   EXPECT_EQ(std::strlen(NetConnection::getLastError()), size_t(NetConnection::LastErrorSize - 1));

   makePair();
   const std::string id = std::to_string(mClient->getId());
   // The fresh pair has no ghosts, so every index, whether negative, zero, 4095 or past 4096,
   // resolves to 0 and not to an object.
   for (const char* index : {"-1", "0", "4095", "4096", "100000"})
   {
      EXPECT_EQ(eval(id + ".resolveGhostID(" + index + ")"), "0") << index;
      EXPECT_EQ(eval(id + ".resolveObjectFromGhostIndex(" + index + ")"), "0") << index;
   }
}

TEST_F(NetConnectionTest, DemoRecordingReplaysTheSameBlocks)
{
   makePair();
   // The pair runs 200 ms first, so recording starts mid-session.
   tick(200);
   const std::string file = (mDir / "session.dem").string();
   // The version set here is written at the head of the demo and restored by the replay.
   mClient->setProtocolVersion(12);
   ASSERT_TRUE(mClient->startDemoRecord(file.c_str()));
   for (U32 i = 0; i < 20; i++)
      mServer->postNetEvent(new TestOrderedEvent(i));
   tick(600);
   mClient->stopDemoRecord();
   const std::vector<U32> live = TestOrderedEvent::log().processed;
   ASSERT_EQ(live, range(20));

   // The blocks as written.
   std::vector<U8> bytes = readBytes(file);
   ASSERT_GE(bytes.size(), 8u);
   U32 version, startSize;
   // Layout: a 32-bit version, a 32-bit start block size, the start block, then blocks. Each block
   // is led by 16 bits, the low 12 giving its byte count and the top 4 its type.
   std::memcpy(&version, bytes.data(), 4);
   std::memcpy(&startSize, bytes.data() + 4, 4);
   EXPECT_EQ(version, 12u);
   std::vector<TestNetConnection::Block> written;
   // The loop stops when fewer than two bytes remain, too few for another block header.
   for (size_t at = 8 + startSize; at + 2 <= bytes.size();)
   {
      const U16 header = U16(bytes[at] | (bytes[at + 1] << 8));
      const size_t size = header & 0xFFF;
      written.push_back(
          {U32(header >> 12), std::vector<U8>(bytes.begin() + at + 2, bytes.begin() + at + 2 + size)});
      at += 2 + size;
   }
   ASSERT_GT(written.size(), 10u);

   TestOrderedEvent::log().clear();
   TestNetConnection* replay = new TestNetConnection;
   ASSERT_TRUE(replay->registerObject());
   const SimObjectId replayId = replay->getId();
   ASSERT_TRUE(replay->replayDemoRecord(file.c_str()));
   EXPECT_EQ(replay->getProtocolVersion(), 12u);
   std::vector<TestNetConnection::Block> played;
   // Playback deletes the connection after its last block, so the blocks are copied while it still
   // exists rather than read after the loop.
   while (replay->processNextBlock())
      played = replay->playedBlocks;
   EXPECT_EQ(Sim::findObject(replayId), nullptr);
   EXPECT_EQ(TestNetConnection::sPlaybackCompleteCount, 1);
   ASSERT_EQ(played.size(), written.size());
   for (size_t i = 0; i < written.size(); i++)
   {
      EXPECT_EQ(played[i].type, written[i].type) << i;
      EXPECT_EQ(played[i].bytes, written[i].bytes) << i;
   }
   // The replay processes the same events in the same order as the live session.
   EXPECT_EQ(TestOrderedEvent::log().processed, live);
}

TEST_F(NetConnectionTest, DemoBlocksOutOfRangeAreNotWritten)
{
   makePair();
   const std::string file = (mDir / "blocks.dem").string();
   ASSERT_TRUE(mClient->startDemoRecord(file.c_str()));
   // Types take 4 bits and sizes 12, so type 16 and size 4096 are out of range and only the last
   // call writes: 15 << 12 | 4095 = 0xFFFF, then 4095 bytes.
   std::vector<U8> data(5000, 0xAB);
   mClient->recordBlock(16, 1, data.data());
   mClient->recordBlock(2, 4096, data.data());
   mClient->recordBlock(15, 4095, data.data());
   mClient->stopDemoRecord();
   const std::vector<U8> bytes = readBytes(file);
   U32 startSize;
   std::memcpy(&startSize, bytes.data() + 4, 4);
   ASSERT_EQ(bytes.size(), 8 + startSize + 2 + 4095);
   EXPECT_EQ(bytes[8 + startSize], 0xFF);
   EXPECT_EQ(bytes[8 + startSize + 1], 0xFF);
}

TEST_F(NetConnectionTest, HandMadeDemoFiles)
{
   // A start block of a fresh connection.
   TestNetConnection* fresh = new TestNetConnection;
   // A fresh connection supplies a real start block, which lets the hand-made files get past the
   // start-block read. The connection is deleted once the block is copied.
   ASSERT_TRUE(fresh->registerObject());
   InfiniteBitStream start;
   fresh->writeDemoStartBlock(&start);
   const std::vector<U8> startBlock(start.getBuffer(), start.getBuffer() + start.getPosition() + 1);
   fresh->deleteObject();

   // Every file gets version 1 and the real start block, so each case can vary only the declared
   // start size and what follows.
   auto demo = [&](U32 startSize, std::vector<U8> rest)
   {
      std::vector<U8> bytes;
      putU32(bytes, 1);
      putU32(bytes, startSize);
      bytes.insert(bytes.end(), startBlock.begin(), startBlock.end());
      bytes.insert(bytes.end(), rest.begin(), rest.end());
      return bytes;
   };
   std::vector<U8> big;
   // Type 5 with 4000 bytes: 5 << 12 | 4000 = 24480, within 16 bits, followed by a patterned
   // payload.
   putU16(big, U16((5 << 12) | 4000));
   for (U32 i = 0; i < 4000; i++)
      big.push_back(U8(i * 7));
   std::vector<U8> truncated;
   // The header announces 100 bytes, but only 10 follow.
   putU16(truncated, U16((5 << 12) | 100));
   truncated.resize(truncated.size() + 10, 1);

   // A start size past the file's end or of zero keeps the file from opening. Damage after the
   // start block still opens, and playback ends at the first incomplete block without playing it.
   const struct
   {
      const char* name;
      std::vector<U8> bytes;
      bool opens;
      size_t blocks;
   } cases[] = {
       {"4,000-byte block", demo(U32(startBlock.size()), big), true, 1},
       {"start block past the end", demo(1000000, {}), false, 0},
       {"start block of zero bytes", demo(0, {}), false, 0},
       {"truncated block", demo(U32(startBlock.size()), truncated), true, 0},
       {"no blocks", demo(U32(startBlock.size()), {}), true, 0},
       {"header cut short", demo(U32(startBlock.size()), {0x05}), true, 0},
   };
   for (const auto& c : cases)
   {
      const fs::path path = mDir / "hand.dem";
      writeBytes(path, c.bytes);
      // Reset for each case, so the check below counts only this replay's completion.
      TestNetConnection::sPlaybackCompleteCount = 0;
      TestNetConnection* replay = new TestNetConnection;
      ASSERT_TRUE(replay->registerObject());
      const SimObjectId id = replay->getId();
      EXPECT_EQ(replay->replayDemoRecord(path.string().c_str()), c.opens) << c.name;
      // An unopened replay stays registered and is deleted here. An opened one deletes itself when
      // playback ends.
      if (!c.opens)
      {
         replay->deleteObject();
         continue;
      }
      std::vector<TestNetConnection::Block> played;
      while (replay->processNextBlock())
         played = replay->playedBlocks;
      EXPECT_EQ(Sim::findObject(id), nullptr) << c.name;
      EXPECT_EQ(TestNetConnection::sPlaybackCompleteCount, 1) << c.name;
      ASSERT_EQ(played.size(), c.blocks) << c.name;
      if (c.blocks)
      {
         // The played bytes are the payload alone, without the two-byte header.
         EXPECT_EQ(played[0].bytes, std::vector<U8>(big.begin() + 2, big.end())) << c.name;
      }
   }
}
