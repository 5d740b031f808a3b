// The connection handshake over UDP on 127.0.0.1: against raw datagrams from
// a test socket, against a silent port, and between two processes.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "netTestClasses.h"
#include "udpTestPeer.h"
#include "platform/gameInterface.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"

namespace
{
// Ports fall in 30000 to 49999: the random value modulo 20000 gives 0 to 19999, which is added to
// 30000.
U16 randomPort()
{
   return U16(30000 + std::random_device{}() % 20000);
}

// Tries up to ten random ports. The last one tried is left in *port whether it opened or not, and
// false means all ten attempts failed.
bool openSomePort(U16* port)
{
   for (S32 attempt = 0; attempt < 10; attempt++)
   {
      *port = randomPort();
      if (Net::openPort(*port)) return true;
   }
   return false;
}

// The type byte is followed by the sequence word. Only the bytes written so far (getPosition) are
// returned, not the whole 16-byte buffer.
std::vector<U8> challengeRequest(U32 sequence)
{
   U8 buffer[16];
   BitStream stream(buffer, sizeof(buffer));
   stream.write(U8(NetInterface::ConnectChallengeRequest));
   stream.write(sequence);
   return std::vector<U8>(buffer, buffer + stream.getPosition());
}

// After the type and sequence come the four digest words from the challenge reply, the class name
// the server is asked to construct, the game class group and that group's class CRC. The
// bad-request test changes the digest, the sequence and the class name one at a time.
std::vector<U8> connectRequest(U32 sequence, const U32 digest[4], const char* className)
{
   U8 buffer[512];
   BitStream stream(buffer, sizeof(buffer));
   stream.write(U8(NetInterface::ConnectRequest));
   stream.write(sequence);
   for (int i = 0; i < 4; i++)
      stream.write(digest[i]);
   stream.writeString(className);
   stream.write(U32(AbstractClassRep::NetClassGroupGame));
   stream.write(NetConnection::getNetClassCRC(AbstractClassRep::NetClassGroupGame));
   return std::vector<U8>(buffer, buffer + stream.getPosition());
}

// Reads four bytes as little-endian. The bytes 77, 0, 0, 0 at the offset give 77, as in the accept
// reply checked below.
U32 wordAt(const std::vector<U8>& bytes, size_t offset)
{
   return U32(bytes[offset]) | (U32(bytes[offset + 1]) << 8) | (U32(bytes[offset + 2]) << 16) |
          (U32(bytes[offset + 3]) << 24);
}
} // namespace

// Each test gets the network up on loopback with one open port mPort, a fresh PacketGame,
// connections allowed and the static handshake counters zeroed.
class NetHandshakeTest : public SimTest
{
protected:
   PacketGame* mGame = nullptr;
   U16 mPort = 0;

   void SetUp() override
   {
      SimTest::SetUp();
      Con::setVariable("Pref::Net::BindAddress", "127.0.0.1");
      ASSERT_TRUE(Net::init());
      ASSERT_TRUE(openSomePort(&mPort));
      mGame = new PacketGame;
      GNet->setAllowsConnections(true);
      // Only these two counters are reset here. sConstructed keeps counting across tests, so tests
      // compare it with a value read just before the step.
      TestNetConnection::sEstablishedCount = 0;
      TestNetConnection::sConnectTimedOutCount = 0;
   }

   void TearDown() override
   {
      // Connections are deleted before the game and before the network shutdown. getConnectionList
      // is read again on each pass, so the loop ends only when the list is empty.
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      delete mGame;
      Net::shutdown();
      // Restored because ClosedServerAnswersNothing turns connections off through script.
      GNet->setAllowsConnections(true);
      SimTest::TearDown();
   }

   // Runs the pump for a while and returns what the raw socket got.
   std::vector<std::vector<U8>> exchange(UdpPeer& raw, const std::vector<U8>& request)
   {
      // Each exchange sends once, then pumps 100 passes with a 1 ms real sleep each, so late
      // replies are still caught. Every datagram the raw socket got is returned in arrival order.
      raw.sendTo(mPort, request);
      std::vector<std::vector<U8>> replies;
      for (int pass = 0; pass < 100; pass++)
      {
         Platform::sleep(1);
         Net::process();
         for (auto& packet : raw.receive())
            replies.push_back(packet.bytes);
      }
      return replies;
   }

   // The four digest words of a challenge response to sequence.
   bool challenge(UdpPeer& raw, U32 sequence, U32 digest[4])
   {
      // A valid reply is exactly one 21-byte datagram: the type byte, the echoed sequence at
      // offset 1, and digest words at offsets 5, 9, 13 and 17, for 1 + 4 + 16 = 21 bytes.
      const auto replies = exchange(raw, challengeRequest(sequence));
      if (replies.size() != 1 || replies[0].size() != 21 || replies[0][0] != 30 ||
          wordAt(replies[0], 1) != sequence)
         return false;
      for (int i = 0; i < 4; i++)
         digest[i] = wordAt(replies[0], 5 + 4 * size_t(i));
      return true;
   }
};

TEST_F(NetHandshakeTest, RawPeerHandshakeAndRepeatedRequest)
{
   UdpPeer raw;
   U32 digest[4];
   ASSERT_TRUE(challenge(raw, 77, digest));

   // Taken before the connect so the check below counts exactly one construction, whatever earlier
   // tests built.
   const S32 constructed = TestNetConnection::sConstructed;
   const auto request = connectRequest(77, digest, "TestNetConnection");
   const auto accepted = exchange(raw, request);
   ASSERT_EQ(accepted.size(), 1u);
   // The accept reply is the type byte followed by the request's sequence 77, little-endian.
   EXPECT_EQ(accepted[0], (std::vector<U8>{36, 77, 0, 0, 0}));
   EXPECT_EQ(TestNetConnection::sEstablishedCount, 1);
   EXPECT_EQ(TestNetConnection::sConstructed, constructed + 1);

   // The same request again: the same answer, nothing new.
   EXPECT_EQ(exchange(raw, request), accepted);
   // A duplicate request must neither construct a second connection nor fire
   // onConnectionEstablished again.
   EXPECT_EQ(TestNetConnection::sConstructed, constructed + 1);
   EXPECT_EQ(TestNetConnection::sEstablishedCount, 1);

   // The server end is found by the raw socket's address.
   NetAddress address;
   // The lookup key is the raw socket's loopback address and port, the address the server saw the
   // request come from.
   ASSERT_TRUE(Net::stringToAddress(("127.0.0.1:" + std::to_string(raw.port())).c_str(), &address));
   EXPECT_NE(NetConnection::lookup(address), nullptr);
}

TEST_F(NetHandshakeTest, BadRequestsGetNoReplyAndConstructNothing)
{
   UdpPeer raw;
   U32 digest[4];
   ASSERT_TRUE(challenge(raw, 5, digest));
   // Flipping the lowest bit of the third word is enough to fail the check.
   U32 wrong[4] = {digest[0], digest[1], digest[2] ^ 1, digest[3]};

   // All cases reuse the digest from the single challenge for sequence 5, so each differs from a
   // valid request only in the named field. The last case is three bytes, too short to hold the
   // sequence word.
   const struct
   {
      const char* name;
      std::vector<U8> request;
   } cases[] = {
       {"one wrong digest word", connectRequest(5, wrong, "TestNetConnection")},
       {"other sequence", connectRequest(6, digest, "TestNetConnection")},
       {"ScriptObject", connectRequest(5, digest, "ScriptObject")},
       {"plain object", connectRequest(5, digest, "TestPlainObject")},
       {"not remotely creatable", connectRequest(5, digest, "TestLocalOnlyConnection")},
       {"unknown class", connectRequest(5, digest, "NoSuchClass")},
       {"cut short", std::vector<U8>{32, 5, 0}},
   };
   for (const auto& c : cases)
   {
      // Counts are read per case, so a construction shows up against the case that caused it.
      const S32 connections = TestNetConnection::sConstructed;
      const S32 localOnly = TestLocalOnlyConnection::sConstructed;
      const S32 plain = TestPlainObject::sConstructed;
      EXPECT_TRUE(exchange(raw, c.request).empty()) << c.name;
      EXPECT_EQ(TestNetConnection::sConstructed, connections) << c.name;
      EXPECT_EQ(TestLocalOnlyConnection::sConstructed, localOnly) << c.name;
      EXPECT_EQ(TestPlainObject::sConstructed, plain) << c.name;
   }
   // No connection may remain after any of the cases.
   EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
}

TEST_F(NetHandshakeTest, RefusedRequestIsRejectedWithItsReason)
{
   UdpPeer raw;
   U32 digest[4];
   ASSERT_TRUE(challenge(raw, 9, digest));
   // This makes TestNetConnection::readConnectRequest fail with "TEST_REFUSED". It is cleared at
   // once because it is static and would refuse every later request.
   TestNetConnection::sFailRequest = true;
   const auto replies = exchange(raw, connectRequest(9, digest, "TestNetConnection"));
   TestNetConnection::sFailRequest = false;
   ASSERT_EQ(replies.size(), 1u);
   EXPECT_EQ(replies[0][0], 34);
   // The rejection carries the request's sequence, 9, at offset 1.
   EXPECT_EQ(wordAt(replies[0], 1), 9u);
   EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
}

TEST_F(NetHandshakeTest, ClosedServerAnswersNothing)
{
   UdpPeer raw;
   U32 digest[4];
   ASSERT_TRUE(challenge(raw, 11, digest));
   // After closing, neither a new challenge (sequence 12) nor a connect request built from the
   // earlier valid digest gets any answer.
   Con::evaluate("allowConnections(0);");
   EXPECT_TRUE(exchange(raw, challengeRequest(12)).empty());
   EXPECT_TRUE(exchange(raw, connectRequest(11, digest, "TestNetConnection")).empty());
   EXPECT_EQ(TestNetConnection::sEstablishedCount, 0);
}

TEST_F(NetHandshakeTest, SilentServerTimesOutAfterFiveChallenges)
{
   UdpPeer raw;
   // The client is aimed at the raw socket, which never answers, so its challenge requests are
   // retried until it gives up.
   TestNetConnection* client = new TestNetConnection;
   ASSERT_TRUE(client->registerObject());
   const SimObjectId id = client->getId();
   Con::evaluatef("%d.connect(\"127.0.0.1:%d\");", id, raw.port());
   EXPECT_EQ(GNet->getPendingCount(), 1u);

   std::vector<U32> arrivals;
   // Each step advances virtual time by 100 ms and runs checkTimeouts, so 400 steps cover 40
   // seconds of virtual time. The loop ends once onConnectTimedOut fires, and each datagram is
   // stamped with the virtual time at which it was seen.
   for (int step = 0; step < 400 && TestNetConnection::sConnectTimedOutCount == 0; step++)
   {
      Platform::sleep(1);
      for (auto& packet : raw.receive())
      {
         EXPECT_EQ(packet.bytes[0], 26);
         arrivals.push_back(Platform::getVirtualTimeMs());
      }
      Platform::advanceVirtualTime(100);
      GNet->checkTimeouts();
   }
   // A short real sleep catches a datagram still in flight after the loop, and it is stamped with
   // the final virtual time.
   Platform::sleep(5);
   arrivals.insert(arrivals.end(), raw.receive().size(), Platform::getVirtualTimeMs());
   EXPECT_EQ(TestNetConnection::sConnectTimedOutCount, 1);
   ASSERT_EQ(arrivals.size(), 5u);
   for (size_t i = 1; i < arrivals.size(); i++)
      EXPECT_GT(arrivals[i] - arrivals[i - 1], 2500u) << i;
   EXPECT_EQ(GNet->getPendingCount(), 0u);
   // The client that timed out has been deleted from the Sim.
   EXPECT_EQ(Sim::findObject(id), nullptr);
}

TEST_F(NetHandshakeTest, TwoProcessesConnectAndExchangeData)
{
   // The child's port must differ from mPort, which the forked child also holds open.
   U16 serverPort = randomPort();
   while (serverPort == mPort)
      serverPort = randomPort();
   // Flushing stdio before fork keeps buffered output from being written twice, once by each
   // process.
   std::fflush(nullptr);
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0)
   {
      // The server: answers the handshake and sends data until the client's
      // data has arrived for a while and the client has acknowledged the
      // packets it waits for (the server sends at a third of the client's
      // rate, and either process may be the slower one).
      PacketGame game;
      // The exit code tells the parent what happened: 2 if the port did not open, 3 if the checks
      // failed, 0 on success. _exit skips atexit handlers and static destructors in the child.
      if (!Net::openPort(serverPort)) _exit(2);
      NetConnection* server = nullptr;
      // Each pass reads datagrams, advances virtual time by 2 ms and runs server processing and
      // timeouts, for at most 8000 passes.
      for (int pass = 0; pass < 8000; pass++)
      {
         Net::process();
         Platform::advanceVirtualTime(2);
         GNet->processServer();
         GNet->checkTimeouts();
         server = NetConnection::getConnectionList();
         const TestNetConnection* end = static_cast<TestNetConnection*>(server);
         // The loop stops once the server end has received past sequence 20 and has an
         // acknowledgement past 5.
         if (end && end->lastSeqRecvd() > 20 && end->highestAckedSeq() > 5) break;
         Platform::sleep(1);
      }
      const bool sawHandshake = game.types.size() >= 2 && game.types[0] == 26 && game.types[1] == 32;
      // Success needs the two handshake types seen in order, exactly one established connection
      // and a connection still listed at the end.
      const bool ok = sawHandshake && TestNetConnection::sEstablishedCount == 1 && server;
      _exit(ok ? 0 : 3);
   }

   TestNetConnection* client = new TestNetConnection;
   ASSERT_TRUE(client->registerObject());
   // A real 100 ms sleep gives the child time to open its port before the first challenge goes
   // out.
   Platform::sleep(100); // the child opens its port
   Con::evaluatef("%d.connect(\"127.0.0.1:%d\");", client->getId(), serverPort);
   // The first phase ends once the client is established and has received more than five server
   // packets.
   for (int pass = 0; pass < 8000 && !(client->isEstablished() && client->lastSeqRecvd() > 5); pass++)
   {
      Net::process();
      Platform::advanceVirtualTime(2);
      GNet->processClient();
      GNet->checkTimeouts();
      Platform::sleep(1);
   }
   // Keep sending until the server has seen enough of our data.
   int status = -1;
   // The client keeps sending and acknowledging until the child exits. waitpid with WNOHANG fills
   // status only when it returns the child's pid.
   for (int pass = 0; pass < 8000; pass++)
   {
      Net::process();
      Platform::advanceVirtualTime(2);
      GNet->processClient();
      Platform::sleep(1);
      if (waitpid(child, &status, WNOHANG) == child) break;
   }
   // A status still at -1 means the child did not exit within 8000 passes. It is killed and reaped
   // so no process outlives the test, and the expectation below then fails.
   if (status == -1)
   {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
   }
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
   EXPECT_TRUE(client->isEstablished());
   EXPECT_EQ(client->established, 1);
   EXPECT_GT(client->lastSeqRecvd(), 5u);
   // mGame, created in SetUp in the parent, holds the types that reached the client end.
   ASSERT_GE(mGame->types.size(), 2u);
   EXPECT_EQ(mGame->types[0], 30);
   EXPECT_EQ(mGame->types[1], 36);
}
