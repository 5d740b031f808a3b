// Server queries over UDP on 127.0.0.1: the server's answers to a plain test
// socket, the browser against a server in a second process, a master-server
// emulator that answers or stays silent, heartbeats and the LAN query (its
// broadcast redirected to 127.0.0.1). Every timer runs on the virtual clock.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "core/version.h"
#include "game/net/serverQuery.h"
#include "platform/gameInterface.h"
#include "platform/platformProcessor.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"

#include "../../sim/udpTestPeer.h"

namespace
{
// A port nobody listens on right now.
U16 freePort()
{
   // The returned number is the port this local probe was given. The probe lasts only for this
   // call.
   UdpPeer probe;
   return probe.port();
}

// Builds a packet with the bit stream, as the engine does.
class PacketWriter
{
public:
   // Room for every packet these tests build.
   U8 buffer[1500];
   BitStream stream;
   // Header as the servers read it: a type byte, a flags byte, then the 32-bit key that keyOf
   // reads back from bytes 2 to 5.
   PacketWriter(U8 type, U8 flags, U32 key) : stream(buffer, sizeof(buffer))
   {
      stream.write(type);
      stream.write(flags);
      stream.write(key);
   }
   // Calls the base Stream::writeString explicitly to get the short form: a length byte followed
   // by the text. The ping test checks this form byte by byte.
   void shortString(const char* text) { stream.Stream::writeString(text); }
   // Only the bytes written so far; getPosition counts bytes here, as the comparisons with
   // bytes.size() in the tests rely on.
   Bytes bytes() const { return Bytes(buffer, buffer + stream.getPosition()); }
};

U32 keyOf(const Bytes& packet)
{
   // Reads the key after the type and flags bytes, lowest byte first: key 0x00070009 would sit as
   // 09 00 07 00 in bytes 2 to 5.
   return U32(packet[2]) | (U32(packet[3]) << 8) | (U32(packet[4]) << 16) | (U32(packet[5]) << 24);
}

std::string readText(BitStream& stream, bool shortForm)
{
   // Starts zeroed, so the returned text ends at the first zero byte.
   char buffer[256] = {};
   // The short form matches answers sent with flag bit 1 (flags 2). Otherwise BitStream's own
   // readString is used, as for flags 0.
   if (shortForm)
      stream.Stream::readString(buffer);
   else
      stream.readString(buffer);
   return buffer;
}

U32 readU32(BitStream& stream)
{
   U32 value = 0;
   stream.read(&value);
   return value;
}
} // namespace

class ServerQueryTest : public SimTest
{
protected:
   // Created in SetUp after the port opens, deleted in TearDown before Net::shutdown.
   PacketGame* mGame = nullptr;
   // This process's own port: ask() and the test peers send to it, and client queries go out from
   // it.
   U16 mPort = 0;

   void SetUp() override
   {
      SimTest::SetUp();
      // Set before Net::init and openPort, so everything binds to loopback.
      Con::setVariable("Pref::Net::BindAddress", "127.0.0.1");
      ASSERT_TRUE(Net::init());
      mPort = freePort();
      ASSERT_TRUE(Net::openPort(mPort));
      // Script variables outlive a console restart.
      for (S32 i = 0; i < 10; i++)
         Con::setVariable(("MasterServer" + std::to_string(i)).c_str(), "");
      // No favorites, so a query's list holds only what the test adds.
      Con::setVariable("pref::Client::ServerFavoriteCount", "0");
      mGame = new PacketGame;
      // Without this the server answers nothing, as WhatGetsNoAnswer shows after
      // allowConnections(0).
      GNet->setAllowsConnections(true);
      const U8 loopback[4] = {127, 0, 0, 1};
      ServerQuery::setBroadcastRedirect(loopback);
      // The answer tests read this string back. The browser test changes it on the client to get a
      // version mismatch.
      VersionStrings::setNetworkVersion("kg-query-1");
      // Each status is echoed as "status: state|text|value", which statuses() splits off again.
      Con::evaluate("function onServerQueryStatus(%state, %text, %value)"
                    "{ echo(\"status: \" @ %state @ \"|\" @ %text @ \"|\" @ %value); }");
   }

   void TearDown() override
   {
      // Stops any query or heartbeat a test left running, before the network shuts down. The
      // redirect, the connection flag and the CPU speed are then reset for later tests.
      cancelServerQuery();
      stopHeartbeat();
      ServerQuery::setBroadcastRedirect(nullptr);
      delete mGame;
      Net::shutdown();
      GNet->setAllowsConnections(true);
      Platform::getProcessorInfo().mhz = 200;
      SimTest::TearDown();
   }

   // One step of the main loop: packets in, then ms of virtual and Sim time.
   void step(U32 ms)
   {
      // Packets are handled first, so timers that fire at the new time see what has already
      // arrived.
      Net::process();
      Platform::advanceVirtualTime(ms);
      Sim::advanceTime(ms);
   }

   static std::vector<std::string> statuses()
   {
      std::vector<std::string> list;
      for (const CapturedMessage& message : messages())
         if (message.text.rfind("status: ", 0) == 0) list.push_back(message.text.substr(8));
      return list;
   }

   // True once any status starts with "done|".
   static bool isDone()
   {
      for (const std::string& status : statuses())
         if (status.rfind("done|", 0) == 0) return true;
      return false;
   }

   // Steps 1 ms at a time, with a real millisecond for the other process,
   // until the query reports "done".
   void runUntilDone(S32 maxSteps = 5000)
   {
      // The real 1 ms sleep lets the OS or the server process deliver; step moves virtual time
      // only 1 ms. maxSteps bounds the wait.
      for (S32 i = 0; i < maxSteps && !isDone(); i++)
      {
         Platform::sleep(1);
         step(1);
      }
   }

   // Sends a request to our own server from the peer and returns its answers.
   std::vector<Datagram> ask(UdpPeer& client, const Bytes& request)
   {
      // After sending, 30 passes each sleep 1 ms, let the server handle input and collect what the
      // peer got. The virtual clock does not move. An unanswered request returns an empty vector
      // after about 30 ms.
      client.sendTo(mPort, request);
      std::vector<Datagram> replies;
      for (int pass = 0; pass < 30; pass++)
      {
         Platform::sleep(1);
         Net::process();
         for (Datagram& packet : client.receive())
            replies.push_back(packet);
      }
      return replies;
   }

   static std::string var(const char* name) { return Con::getVariable(name); }
};

// ---- the server's answers -----------------------------------------------------------

class ServerAnswerTest : public ServerQueryTest
{
protected:
   void SetUp() override
   {
      ServerQueryTest::SetUp();
      Con::setVariable("Server::ServerType", "MultiPlayer");
      // 32 characters, longer than the 24 that ping answers carry.
      Con::setVariable("Pref::Server::Name", "Riverside Maths Challenge Server");
      Con::setVariable("Server::GameType", "Race");
      Con::setVariable("Server::MissionType", "Sprint");
      Con::setVariable("Server::MissionName", "levels/river.mis");
      Con::setVariable("Server::Dedicated", "1");
      Con::setVariable("Pref::Server::Password", "");
      Con::setVariable("Server::PlayerCount", "3");
      Con::setVariable("Pref::Server::MaxPlayers", "8");
      Con::setVariable("Server::WorldId", "11");
      Con::setVariable("Server::PackId", "12");
      Con::setVariable("Server::TopicId", "");
      Con::setVariable("Pref::Server::Info", "Welcome");
      // These supply the "Lobby" status text and the observer count 2 that the info answers carry.
      Con::evaluate("function onServerInfoQuery() { return \"Lobby\"; }"
                    "function getServerListObserverCount() { return 2; }");
      // Above 16 bits, so the two widths differ.
      Platform::getProcessorInfo().mhz = 70000;
   }

   void TearDown() override
   {
      // Console variables outlive the console: later tests connect without one.
      Con::setVariable("Pref::Server::Password", "");
      ServerQueryTest::TearDown();
   }
};

TEST_F(ServerAnswerTest, PingAnswersCarryVersionsAndTheCutName)
{
   UdpPeer client;
   // Flags 0 asks for BitStream strings, flags 2 for the short plain form. The server echoes the
   // flags and key in both cases.
   for (const U8 flags : {U8(0), U8(2)})
   {
      const bool shortForm = flags == 2;
      const auto replies = ask(client, PacketWriter(14, flags, 0x00070009).bytes());
      ASSERT_EQ(replies.size(), 1u) << int(flags);
      Bytes bytes = replies[0].bytes;
      BitStream stream(bytes.data(), S32(bytes.size()));
      U8 type = 0, echoedFlags = 0;
      stream.read(&type);
      stream.read(&echoedFlags);
      EXPECT_EQ(type, 16);
      EXPECT_EQ(echoedFlags, flags);
      EXPECT_EQ(readU32(stream), 0x00070009u);
      // Then come three 32-bit values. 1410 also shows up as ServerInfo::Version in the browser
      // test.
      EXPECT_EQ(readText(stream, shortForm), "kg-query-1");
      EXPECT_EQ(readU32(stream), 13u);
      EXPECT_EQ(readU32(stream), 13u);
      EXPECT_EQ(readU32(stream), 1410u);
      // The 32-character name cut to its first 24.
      EXPECT_EQ(readText(stream, shortForm), "Riverside Maths Challeng");
      // Valid and at the end: the answer holds nothing more and nothing was read past it.
      EXPECT_TRUE(stream.isValid());
      EXPECT_EQ(stream.getPosition(), bytes.size());
   }
   // The short form is plain bytes: the version text follows its length.
   const auto replies = ask(client, PacketWriter(14, 2, 1).bytes());
   ASSERT_EQ(replies.size(), 1u);
   // After the 6-byte header (type, flags, 4-byte key), byte 6 is the length 10 and bytes 7 to 16
   // are the text.
   EXPECT_EQ(replies[0].bytes[6], 10);
   EXPECT_EQ(std::string(replies[0].bytes.begin() + 7, replies[0].bytes.begin() + 17), "kg-query-1");
}

TEST_F(ServerAnswerTest, InfoAnswersCarryTheServerFields)
{
   UdpPeer client;
   for (const U8 flags : {U8(0), U8(2)})
   {
      const bool shortForm = flags == 2;
      const auto replies = ask(client, PacketWriter(18, flags, 0x00030004).bytes());
      ASSERT_EQ(replies.size(), 1u) << int(flags);
      Bytes bytes = replies[0].bytes;
      BitStream stream(bytes.data(), S32(bytes.size()));
      U8 type = 0, echoedFlags = 0, status = 0, players = 0, maxPlayers = 0, observers = 0;
      U16 cpu = 0, statusLength = 0;
      stream.read(&type);
      stream.read(&echoedFlags);
      // Type 18 is answered with type 20.
      EXPECT_EQ(type, 20);
      EXPECT_EQ(readU32(stream), 0x00030004u);
      EXPECT_EQ(readText(stream, shortForm), "Race");
      EXPECT_EQ(readText(stream, shortForm), "Sprint");
      EXPECT_EQ(readText(stream, shortForm), "levels/river.mis");
      stream.read(&status);
      stream.read(&players);
      stream.read(&maxPlayers);
      stream.read(&observers);
      // Dedicated without a password gives 1. The master info test gets 3 once a password is set.
      EXPECT_EQ(status, 1);
      EXPECT_EQ(players, 3);
      EXPECT_EQ(maxPlayers, 8);
      EXPECT_EQ(observers, 2);
      // World id 11, pack id 12, then the topic id.
      EXPECT_EQ(readU32(stream), 11u);
      EXPECT_EQ(readU32(stream), 12u);
      EXPECT_EQ(readU32(stream), 0u);
      stream.read(&cpu);
      // Only 16 bits here: 70000 & 0xFFFF = 4464. The master answer carries the full 70000.
      EXPECT_EQ(cpu, U16(70000 & 0xFFFF));
      EXPECT_EQ(readText(stream, shortForm), "Welcome");
      // The status text is a 16-bit length followed by raw bytes in both flag settings, not either
      // string form.
      stream.read(&statusLength);
      ASSERT_EQ(statusLength, 5);
      char statusText[6] = {};
      // Raw read of the 5 bytes; the sixth element stays zero as the terminator.
      stream.read(5, statusText);
      EXPECT_STREQ(statusText, "Lobby");
      EXPECT_TRUE(stream.isValid());
      EXPECT_EQ(stream.getPosition(), bytes.size());
   }
}

TEST_F(ServerAnswerTest, MasterInfoAnswerNamesTheAskerAndCarries32BitSpeed)
{
   UdpPeer client;
   Con::setVariable("Pref::Server::Password", "secret");
   auto replies = ask(client, PacketWriter(10, 0, 0x00010002).bytes());
   ASSERT_EQ(replies.size(), 1u);
   // An asker not listed as a master server is logged as "a machine".
   EXPECT_TRUE(printed("Received info request from a machine [" + client.address() + "]."));

   Bytes bytes = replies[0].bytes;
   BitStream stream(bytes.data(), S32(bytes.size()));
   U8 type = 0, flags = 0, status = 0, players = 0, maxPlayers = 0, observers = 0;
   stream.read(&type);
   stream.read(&flags);
   // Type 10 is answered with type 12, using short strings even though flags are 0.
   EXPECT_EQ(type, 12);
   EXPECT_EQ(readU32(stream), 0x00010002u);
   EXPECT_EQ(readText(stream, true), "Race");
   EXPECT_EQ(readText(stream, true), "Sprint");
   EXPECT_EQ(readText(stream, true), "levels/river.mis");
   stream.read(&status);
   stream.read(&players);
   stream.read(&maxPlayers);
   stream.read(&observers);
   EXPECT_EQ(status, 3); // dedicated and passworded
   EXPECT_EQ(readU32(stream), 11u);
   EXPECT_EQ(readU32(stream), 12u);
   EXPECT_EQ(readU32(stream), 0u);
   // The full speed in 32 bits.
   EXPECT_EQ(readU32(stream), 70000u);
   EXPECT_EQ(readText(stream, true), "Welcome");
   U16 statusLength = 0;
   stream.read(&statusLength);
   EXPECT_EQ(statusLength, 5);
   // The five status bytes are all that is left unread.
   EXPECT_EQ(stream.getPosition() + 5, bytes.size());

   // The same machine listed as a master server.
   Con::setVariable("MasterServer0", ("2:" + client.address()).c_str());
   // Listed as MasterServer0 under region 2, the same asker is now logged as a master server.
   replies = ask(client, PacketWriter(10, 0, 5).bytes());
   EXPECT_EQ(replies.size(), 1u);
   EXPECT_TRUE(printed("Received info request from a master server [" + client.address() + "]."));
}

TEST_F(ServerAnswerTest, WhatGetsNoAnswer)
{
   UdpPeer client;
   // The case doesn't matter: a ping gets no answer, while an info request still does.
   Con::setVariable("Server::ServerType", "sInGlEpLaYeR");
   EXPECT_TRUE(ask(client, PacketWriter(14, 0, 1).bytes()).empty()) << "single player ping";
   EXPECT_EQ(ask(client, PacketWriter(18, 0, 1).bytes()).size(), 1u) << "single player info";
   Con::setVariable("Server::ServerType", "MultiPlayer");

   const struct
   {
      const char* name;
      U8 type, flags;
   } offline[] = {
       {"offline ping", 14, 1}, {"offline info", 18, 3}, {"unknown type", 2, 0}, {"heartbeat", 22, 0}};
   for (const auto& c : offline)
      EXPECT_TRUE(ask(client, PacketWriter(c.type, c.flags, 1).bytes()).empty()) << c.name;
   // Only type and flags, with no key.
   EXPECT_TRUE(ask(client, Bytes{14, 0}).empty()) << "header cut short";

   // With connections refused, master info, ping and info all get no answer. Turning connections
   // back on restores the ping answer.
   Con::evaluate("allowConnections(0);");
   for (const U8 type : {U8(10), U8(14), U8(18)})
      EXPECT_TRUE(ask(client, PacketWriter(type, 0, 1).bytes()).empty()) << "closed, type " << int(type);
   Con::evaluate("allowConnections(1);");
   EXPECT_EQ(ask(client, PacketWriter(14, 0, 1).bytes()).size(), 1u);
}

// ---- the browser against a server process ---------------------------------------------

TEST_F(ServerQueryTest, BrowserFindsAServerInAnotherProcess)
{
   // Taken before the fork, so both processes know it.
   const U16 serverPort = freePort();
   int readyPipe[2];
   // The child writes one byte once its port is open. The parent blocks on it, so no query starts
   // before then.
   ASSERT_EQ(::pipe(readyPipe), 0);
   // Flushing before the fork keeps buffered output from being written by both processes.
   std::fflush(nullptr);
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0)
   {
      // The console's main-thread lock belongs to the parent's thread: start
      // the console afresh in this process.
      Sim::shutdown();
      // Console and Sim are restarted in the child; the server fields below are then set afresh in
      // it.
      Con::shutdown();
      Con::init();
      Sim::init();
      Con::setVariable("Server::ServerType", "MultiPlayer");
      // Longer than 24 characters, with a password and 0 players, so the browser sees the cut
      // name, the password flag and the player filter.
      Con::setVariable("Pref::Server::Name", "A server name longer than twenty-four");
      Con::setVariable("Server::GameType", "Race");
      Con::setVariable("Server::MissionType", "Sprint");
      Con::setVariable("Server::MissionName", "levels/river.mis");
      Con::setVariable("Server::Dedicated", "1");
      Con::setVariable("Pref::Server::Password", "pw");
      Con::setVariable("Server::PlayerCount", "0");
      Con::setVariable("Pref::Server::MaxPlayers", "8");
      Con::setVariable("Server::WorldId", "3");
      Con::setVariable("Pref::Server::Info", "Welcome");
      Con::evaluate("function onServerInfoQuery() { return \"Lobby\"; }"
                    "function getServerListObserverCount() { return 1; }");
      Platform::getProcessorInfo().mhz = 1234;
      // Distinct exit codes (2 for the port, 3 for the pipe) show in the status the parent
      // reports. _exit skips the exit handlers the child inherited.
      if (!Net::openPort(serverPort)) _exit(2);
      // Ready: the parent may ask now.
      const char ready = 1;
      if (::write(readyPipe[1], &ready, 1) != 1) _exit(3);
      // Serves until the test ends it, 30 s at most.
      for (int pass = 0; pass < 30000; pass++)
      {
         // Serves with real 1 ms sleeps; 30000 passes bound it to about 30 s.
         Net::process();
         Platform::sleep(1);
      }
      _exit(0);
   }
   ::close(readyPipe[1]);
   // The parent closed its own write end first, so the read returns 0 instead of blocking if the
   // child ends without writing.
   char ready = 0;
   const bool started = ::read(readyPipe[0], &ready, 1) == 1;
   ::close(readyPipe[0]);
   // Reaps the child so its status can be reported.
   if (!started)
   {
      int status = 0;
      waitpid(child, &status, 0);
      FAIL() << "the server process did not start: " << status;
   }

   // The "IP:host:port" form that the query takes and ServerInfo::Address returns.
   const std::string server = "IP:127.0.0.1:" + std::to_string(serverPort);
   Con::evaluatef("querySingleServer(\"%s\", 0);", server.c_str());
   runUntilDone();
   std::vector<std::string> seen = statuses();
   // At least start, query and done.
   ASSERT_GE(seen.size(), 3u);
   EXPECT_EQ(seen.front(), "start|Refreshing server...|0");
   EXPECT_EQ(seen[1].rfind("query|Querying servers: ", 0), 0u) << seen[1];
   EXPECT_EQ(seen.back(), "done|One server found.|1");

   EXPECT_STREQ(Con::evaluate("return getServerCount();"), "1");
   EXPECT_STREQ(Con::evaluate("return setServerInfo(0);"), "1");
   // The server sent only the first 24 characters.
   EXPECT_EQ(var("ServerInfo::Name"), "A server name longer tha");
   EXPECT_EQ(var("ServerInfo::Address"), server);
   EXPECT_EQ(var("ServerInfo::CPUSpeed"), "1234");
   EXPECT_EQ(var("ServerInfo::Dedicated"), "1");
   EXPECT_EQ(var("ServerInfo::Password"), "1");
   // The ".mis" ending is dropped.
   EXPECT_EQ(var("ServerInfo::MissionName"), "levels/river");
   EXPECT_EQ(var("ServerInfo::GameType"), "Race");
   EXPECT_EQ(var("ServerInfo::MissionType"), "Sprint");
   EXPECT_EQ(var("ServerInfo::MaxPlayers"), "8");
   EXPECT_EQ(var("ServerInfo::ObserverCount"), "1");
   EXPECT_EQ(var("ServerInfo::State"), "Lobby");
   EXPECT_EQ(var("ServerInfo::Info"), "Welcome");
   EXPECT_EQ(var("ServerInfo::Version"), "1410");
   EXPECT_EQ(var("ServerInfo::WorldId"), "3");
   EXPECT_LT(std::stoi(var("ServerInfo::Ping")), 1000);
   // An index equal to the count is out of range: setServerInfo returns 0 and leaves the
   // ServerInfo:: variables as they were.
   Con::setVariable("ServerInfo::Name", "unchanged");
   EXPECT_STREQ(Con::evaluate("return setServerInfo(getServerCount());"), "0");
   EXPECT_EQ(var("ServerInfo::Name"), "unchanged");

   // A LAN query with filters off: the broadcast (sent to 127.0.0.1) finds
   // the server, whose 0 players pass a minimum of 4.
   messages().clear();
   // LAN query to the child's port; the arguments with 4 and 8 are the player limits the comment
   // above refers to.
   Con::evaluatef("queryLanServers(%d, 0, \"\", \"\", 4, 8, 0, 0, 0, 0, 0);", serverPort);
   runUntilDone();
   seen = statuses();
   ASSERT_FALSE(seen.empty());
   EXPECT_EQ(seen.front(), "start|Querying LAN servers|0");
   EXPECT_EQ(seen.back(), "done|One server found.|1");
   // The log names the target as a broadcast address even though the redirect sends it to
   // 127.0.0.1.
   EXPECT_TRUE(printed("LAN server ping: IP:Broadcast:" + std::to_string(serverPort) + "..."));
   EXPECT_TRUE(printed("Pinging Server " + server + " (0)..."));
   EXPECT_EQ(gServerList.size(), 1u);

   // Another version string on the client.
   messages().clear();
   // Only the client changes; the child still sends kg-query-1, so its answer is rejected.
   VersionStrings::setNetworkVersion("kg-query-2");
   Con::evaluatef("querySingleServer(\"%s\", 0);", server.c_str());
   runUntilDone();
   EXPECT_TRUE(printed("Server " + server + " is a different version."));
   seen = statuses();
   ASSERT_FALSE(seen.empty());
   EXPECT_EQ(seen.back(), "done|No servers found.|1");

   // The kill ends the child's serve loop; waitpid reaps it.
   kill(child, SIGKILL);
   int status = 0;
   waitpid(child, &status, 0);
   // Only the test's kill ends it: any other end (a crash, a sanitizer's
   // abort) came before.
   EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the server process ended early: " << status;
}

// A fake server whose answers are cut short or claim more than they hold:
// nothing is read past the packet's end.
TEST_F(ServerQueryTest, AnswersAreCheckedAgainstThePacket)
{
   // The fake peer's address is the server to query, so the query's ping arrives at it.
   UdpPeer fake;
   Con::evaluatef("querySingleServer(\"%s\", 0);", fake.address().c_str());
   std::vector<Datagram> requests;
   // Steps up to 50 times until the ping reaches the fake.
   for (int i = 0; i < 50 && requests.empty(); i++)
   {
      Platform::sleep(1);
      step(1);
      requests = fake.receive();
   }
   ASSERT_EQ(requests.size(), 1u);
   ASSERT_EQ(requests[0].bytes[0], 14);
   // An answer is only taken under this key.
   const U32 pingKey = keyOf(requests[0].bytes);

   // A name whose length byte claims more than the packet holds, then a
   // short-form answer (flag bit 1) that is whole.
   PacketWriter cut(16, 2, pingKey);
   cut.shortString("kg-query-1");
   for (U32 v : {13u, 13u, 1410u})
      cut.stream.write(v);
   // A length byte of 200 followed by a single byte.
   cut.stream.write(U8(200));
   cut.stream.write(U8('x'));
   fake.sendTo(mPort, cut.bytes());
   for (int i = 0; i < 5; i++)
   {
      Platform::sleep(1);
      step(1);
   }
   // The cut answer adds no server.
   EXPECT_TRUE(gServerList.empty());

   PacketWriter whole(16, 2, pingKey);
   whole.shortString("kg-query-1");
   for (U32 v : {13u, 13u, 1410u})
      whole.stream.write(v);
   whole.shortString("Fake");
   fake.sendTo(mPort, whole.bytes());
   // Once the whole ping answer is taken, the client sends an info request (type 18) under a new
   // key.
   requests.clear();
   for (int i = 0; i < 50 && requests.empty(); i++)
   {
      Platform::sleep(1);
      step(1);
      requests = fake.receive();
   }
   ASSERT_EQ(gServerList.size(), 1u);
   EXPECT_EQ(gServerList[0].name, "Fake");
   ASSERT_EQ(requests.size(), 1u);
   ASSERT_EQ(requests[0].bytes[0], 18);
   const U32 infoKey = keyOf(requests[0].bytes);

   // An info answer cut inside its status text changes nothing.
   PacketWriter info(20, 2, infoKey);
   // Game type, mission type and mission name, then status, players, max players and observers,
   // three 32-bit ids, a 16-bit CPU speed and the info text.
   info.shortString("Race");
   info.shortString("Sprint");
   info.shortString("river.mis");
   for (U8 v : {U8(0), U8(1), U8(8), U8(0)})
      info.stream.write(v);
   for (U32 v : {1u, 2u, 3u})
      info.stream.write(v);
   info.stream.write(U16(900));
   info.shortString("Hello");
   Bytes truncated = info.bytes();
   // The 16-bit length goes low byte first: 40, 0 is 40 here, and 2, 0 is 2 further down.
   truncated.push_back(40); // status text length 40 ...
   truncated.push_back(0);
   truncated.push_back('a'); // ... of which one byte is there
   fake.sendTo(mPort, truncated);
   for (int i = 0; i < 5; i++)
   {
      Platform::sleep(1);
      step(1);
   }
   // Neither the game type nor the responded bit is set: the cut answer is dropped whole, not
   // applied in part.
   EXPECT_EQ(gServerList[0].gameType, "");
   EXPECT_EQ(gServerList[0].status & ServerInfo::StatusResponded, 0u);

   Bytes complete = info.bytes();
   // Status text of length 2, "ok".
   complete.insert(complete.end(), {2, 0, 'o', 'k'});
   fake.sendTo(mPort, complete);
   runUntilDone(200);
   ASSERT_EQ(gServerList.size(), 1u);
   EXPECT_EQ(gServerList[0].gameType, "Race");
   // "river.mis" loses its ".mis" ending.
   EXPECT_EQ(gServerList[0].missionName, "river");
   EXPECT_EQ(gServerList[0].cpuSpeed, 900u);
   EXPECT_EQ(gServerList[0].statusString, "ok");
   EXPECT_EQ(statuses().back(), "done|One server found.|1");
}

// ---- master servers -------------------------------------------------------------------

TEST_F(ServerQueryTest, MasterServerVariables)
{
   const struct
   {
      const char* text;
      bool good;
      U32 region;
   } cases[] = {
       {"2:IP:127.0.0.1:28002", true, 2},
       {"17:127.0.0.1", true, 17},
       {"0:IP:127.0.0.1:28002", false, 0},
       {"2:IP:127.0.0.1:notaport", false, 0},
       {"2:", false, 0},
       {":IP:127.0.0.1:1", false, 0},
       {"x2:IP:127.0.0.1:1", false, 0},
       {"IP:127.0.0.1:1", false, 0},
   };
   for (const auto& c : cases)
   {
      messages().clear();
      // Slot 4 is read too, not just slot 0.
      Con::setVariable("MasterServer4", c.text);
      const std::vector<MasterInfo> list = getMasterServerList();
      ASSERT_EQ(list.size(), c.good ? 1u : 0u) << c.text;
      if (c.good)
         EXPECT_EQ(list[0].region, c.region) << c.text;
      else
      {
         // A bad entry is both reported and left out, which leaves no masters at all.
         EXPECT_TRUE(printed(std::string("Bad master server address: ") + c.text)) << c.text;
         EXPECT_TRUE(printed("No master servers found")) << c.text;
      }
   }
   // Cleared so later tests in this process see no master.
   Con::setVariable("MasterServer4", "");
}

TEST_F(ServerQueryTest, SilentMasterIsTriedThreeTimesTwoSecondsApart)
{
   UdpPeer master;
   // Region 2 with a region mask of 2 gives the "same region" message.
   Con::setVariable("MasterServer0", ("2:" + master.address()).c_str());
   Con::setVariable("pref::Net::RegionMask", "2");
   const U16 lanPort = freePort();
   Platform::advanceVirtualTime(5000);
   Con::evaluatef("queryMasterServer(2, \"Race\", \"Sprint\", 1, 8, 3, 2, 300, 500, 128, %d, 0);", lanPort);
   EXPECT_TRUE(printed("Found master server " + master.address() + " in same region."));

   std::vector<U32> arrivals;
   Bytes first;
   for (int i = 0; i < 1000 && !printed("There are no more master servers to try!"); i++)
   {
      // Each pass sleeps 1 ms of real time for delivery, then steps 10 ms, so an arrival's virtual
      // time is known to within one step. The loop ends once the last master is given up.
      Platform::sleep(1);
      for (Datagram& packet : master.receive())
      {
         EXPECT_EQ(packet.bytes[0], 6);
         if (first.empty()) first = packet.bytes;
         arrivals.push_back(Platform::getVirtualTimeMs());
      }
      step(10);
   }
   ASSERT_EQ(arrivals.size(), 3u);
   for (size_t i = 1; i < arrivals.size(); i++)
   {
      // Each retry comes just over 2000 ms after the one before; the 30 ms allows for the 10 ms
      // step grain and delivery.
      EXPECT_GT(arrivals[i] - arrivals[i - 1], 2000u) << i;
      EXPECT_LE(arrivals[i] - arrivals[i - 1], 2030u) << i;
   }
   EXPECT_TRUE(printed("Server list request to " + master.address() + " timed out."));
   const std::vector<std::string> seen = statuses();
   EXPECT_EQ(seen.front(), "start|Querying master server|0");
   // Two retries, three requests in all.
   EXPECT_EQ(std::count(seen.begin(), seen.end(), "update|Retrying the master server...|0"), 2);
   EXPECT_EQ(seen.back(), "done|No master servers found.|0");

   // The request: flags, index 255 (all), the filter values.
   BitStream stream(first.data(), S32(first.size()));
   U8 type = 0, flags = 0, index = 0, minPlayers = 0, maxPlayers = 0, filterFlags = 0, maxBots = 0,
      buddies = 9;
   U16 minCPU = 0;
   stream.read(&type);
   stream.read(&flags);
   // Skips the key.
   readU32(stream);
   stream.read(&index);
   EXPECT_EQ(flags, 2);
   // Index 255 asks for every list packet.
   EXPECT_EQ(index, 255);
   EXPECT_EQ(readText(stream, true), "Race");
   EXPECT_EQ(readText(stream, true), "Sprint");
   stream.read(&minPlayers);
   stream.read(&maxPlayers);
   EXPECT_EQ(readU32(stream), 2u);    // region mask
   EXPECT_EQ(readU32(stream), 1410u); // current version only (bit 7)
   stream.read(&filterFlags);
   stream.read(&maxBots);
   stream.read(&minCPU);
   stream.read(&buddies);
   EXPECT_EQ(minPlayers, 1);
   EXPECT_EQ(maxPlayers, 8);
   EXPECT_EQ(filterFlags, 128);
   EXPECT_EQ(maxBots, 3);
   EXPECT_EQ(minCPU, 500);
   // Zero, from the 0 passed last to the query.
   EXPECT_EQ(buddies, 0);
   EXPECT_TRUE(stream.isValid());
   // Nothing follows the last field.
   EXPECT_EQ(stream.getPosition(), first.size());
}

TEST_F(ServerQueryTest, ListPacketsArriveOutOfOrderAndAreRequestedAgain)
{
   UdpPeer master;
   Con::setVariable("MasterServer0", ("2:" + master.address()).c_str());
   Con::setVariable("pref::Net::RegionMask", "2");
   // Default filter values.
   queryMasterServer(ServerFilterValues());

   // Polls the master until count datagrams are in, at most 400 times. It steps the clock by
   // stepMs only while more are still expected.
   const auto waitForRequests = [&](size_t count, U32 stepMs)
   {
      std::vector<Datagram> got;
      for (int i = 0; i < 400 && got.size() < count; i++)
      {
         Platform::sleep(1);
         for (Datagram& packet : master.receive())
            got.push_back(packet);
         if (got.size() < count) step(stepMs);
      }
      return got;
   };
   // Type 8 list packet: key, a 0-based packet index, 3 packets in all, a claimed server count,
   // then 4 address bytes and a 16-bit port per server.
   const auto listPacket = [&](U32 key, U8 index, U16 claimed, std::vector<U16> ports)
   {
      PacketWriter packet(8, 0, key);
      packet.stream.write(index);
      packet.stream.write(U8(3));
      packet.stream.write(claimed);
      for (U16 port : ports)
      {
         for (U8 byte : {127, 0, 0, 1})
            packet.stream.write(byte);
         packet.stream.write(port);
      }
      return packet.bytes();
   };

   std::vector<Datagram> requests = waitForRequests(1, 1);
   ASSERT_EQ(requests.size(), 1u);
   const U32 firstKey = keyOf(requests[0].bytes);
   // Listed servers that never answer.
   UdpPeer peerA, peerB, peerC;
   // These peers stay open for the test, so their ports stay taken while the listed servers go
   // unanswered.
   const U16 silentA = peerA.port(), silentB = peerB.port(), silentC = peerC.port();

   // Packet 2 of 3 arrives first.
   const U32 start = Platform::getVirtualTimeMs();
   // Index 1, which the log reports as packet 2 of 3.
   master.sendTo(mPort, listPacket(firstKey, 1, 1, {silentA}));
   step(1);
   Platform::sleep(2);
   step(1);
   EXPECT_TRUE(printed("Received server list packet 2 of 3 from the master server (1 servers)."));

   // Packets 1 and 3 are asked for again after a second, each with a new key.
   requests = waitForRequests(2, 10);
   ASSERT_EQ(requests.size(), 2u);
   // Just over one second after packet 2, within 100 ms.
   EXPECT_GT(Platform::getVirtualTimeMs() - start, 1000u);
   EXPECT_LE(Platform::getVirtualTimeMs() - start, 1100u);
   U32 keys[3] = {};
   for (const Datagram& request : requests)
   {
      ASSERT_EQ(request.bytes[0], 6);
      // Byte 6, right after the header, is the index of the packet asked for.
      const U8 index = request.bytes[6];
      ASSERT_TRUE(index == 0 || index == 2) << int(index);
      keys[index] = keyOf(request.bytes);
      EXPECT_NE(keys[index], firstKey);
      // Each new key keeps the first key's upper 16 bits and changes the lower ones.
      EXPECT_EQ(keys[index] >> 16, firstKey >> 16);
   }
   EXPECT_NE(keys[0], keys[2]);
   EXPECT_TRUE(printed("Rerequesting server list packet #1..."));
   EXPECT_TRUE(printed("Rerequesting server list packet #3..."));

   // Packet 3 under the old key is not taken; packet 1 claims 5,000 servers
   // and holds one.
   master.sendTo(mPort, listPacket(firstKey, 2, 1, {silentC}));
   // Packet 3 under firstKey is not taken. Packet 1 claims 5000 servers but only the one it holds
   // is added, as its log line shows.
   master.sendTo(mPort, listPacket(keys[0], 0, 5000, {silentB}));
   Platform::sleep(2);
   step(1);
   EXPECT_TRUE(printed("Received server list packet 1 of 3 from the master server (1 servers)."));
   EXPECT_FALSE(printed("Received server list packet 3 of 3 from the master server (1 servers)."));
   master.sendTo(mPort, listPacket(keys[2], 2, 1, {silentC}));
   Platform::sleep(2);
   step(1);
   EXPECT_TRUE(printed("Received server list packet 3 of 3 from the master server (1 servers)."));

   // The three listed servers are pinged, stay silent and time out.
   runUntilDone(3000);
   // Pings to the three silent peers each time out.
   for (U16 port : {silentA, silentB, silentC})
      EXPECT_TRUE(printed("Ping to server IP:127.0.0.1:" + std::to_string(port) + " timed out.")) << port;
   EXPECT_EQ(statuses().back(), "done|No servers found.|1");
}

TEST_F(ServerQueryTest, HeartbeatEveryTwoMinutesUntilStopped)
{
   UdpPeer first, second;
   // Slots 0 and 3 in regions 1 and 5: both masters get every beat.
   Con::setVariable("MasterServer0", ("1:" + first.address()).c_str());
   Con::setVariable("MasterServer3", ("5:" + second.address()).c_str());
   // Each heartbeat is 6 bytes: type 22, flags 0 and a key whose low 16 bits are 0. The 2 ms sleep
   // lets them arrive.
   const auto beats = [&](UdpPeer& peer)
   {
      Platform::sleep(2);
      S32 count = 0;
      for (const Datagram& packet : peer.receive())
      {
         EXPECT_EQ(packet.bytes.size(), 6u);
         EXPECT_EQ(packet.bytes[0], 22);
         EXPECT_EQ(packet.bytes[1], 0);
         EXPECT_EQ(keyOf(packet.bytes) & 0xFFFF, 0u);
         count++;
      }
      return count;
   };

   // The first beat goes out at once.
   Con::evaluate("startHeartbeat();");
   EXPECT_EQ(beats(first), 1);
   EXPECT_EQ(beats(second), 1);
   EXPECT_TRUE(printed("Sending heartbeat to master server [" + first.address() + "]"));
   // Sim time only: 119999 ms is one short of the interval, and the next millisecond sends the
   // second beat to both masters.
   Sim::advanceTime(119999);
   EXPECT_EQ(beats(first), 0);
   Sim::advanceTime(1);
   EXPECT_EQ(beats(first), 1);
   EXPECT_EQ(beats(second), 1);

   Con::evaluate("stopHeartbeat();");
   // Two more intervals pass with nothing sent.
   Sim::advanceTime(240000);
   EXPECT_EQ(beats(first), 0);
   EXPECT_EQ(beats(second), 0);
}

TEST_F(ServerQueryTest, LanQueryWithoutServersEndsAfterASecond)
{
   UdpPeer silent;
   // The broadcast goes through the redirect to the silent peer's port on 127.0.0.1.
   Con::evaluatef("queryLanServers(%d, 0, \"\", \"\", 0, 8, 0, 0, 0, 0, 0);", silent.port());
   Platform::sleep(2);
   const std::vector<Datagram> broadcast = silent.receive();
   ASSERT_EQ(broadcast.size(), 1u);
   EXPECT_EQ(broadcast[0].bytes[0], 14);
   // Sent from this process's own port.
   EXPECT_EQ(broadcast[0].port, mPort);
   const U32 sent = Platform::getVirtualTimeMs();
   // Steps of 10 ms, 3 s at most.
   for (int i = 0; i < 300 && !isDone(); i++)
      step(10);
   const U32 elapsed = Platform::getVirtualTimeMs() - sent;
   // The query ends just over one second after the broadcast; the 30 ms covers the step grain.
   EXPECT_GT(elapsed, 1000u);
   EXPECT_LE(elapsed, 1030u);
   const std::vector<std::string> seen = statuses();
   EXPECT_EQ(seen.front(), "start|Querying LAN servers|0");
   EXPECT_EQ(seen.back(), "done|No servers found.|1");
   // No second broadcast was sent.
   EXPECT_TRUE(silent.receive().empty());
}

TEST_F(ServerQueryTest, GameTypeListStopsAtThePacketEnd)
{
   UdpPeer master;
   Con::evaluate("function onClearGameTypes() { echo(\"clear games\"); }"
                 "function onAddGameType(%n) { echo(\"game \" @ %n); }"
                 "function onClearMissionTypes() { echo(\"clear missions\"); }"
                 "function onAddMissionType(%n) { echo(\"mission \" @ %n); }");
   // Type 4 with a count of 2 game types.
   PacketWriter packet(4, 0, 0);
   packet.stream.write(U8(2));
   packet.shortString("Race");
   packet.shortString("Quiz");
   packet.stream.write(U8(200)); // claims 200 mission types, holds one
   packet.shortString("Sprint");
   master.sendTo(mPort, packet.bytes());
   Platform::sleep(2);
   step(1);
   std::vector<std::string> lines;
   bool seen = false;
   // Collects from the "Received game type list" message onward; the assignment in the condition
   // keeps seen true after that message.
   for (const CapturedMessage& message : messages())
      if ((seen = seen || message.text == "Received game type list from the master server."))
         lines.push_back(message.text);
   const std::vector<std::string> expected = {"Received game type list from the master server.",
                                              "clear games",
                                              "game Race",
                                              "game Quiz",
                                              "clear missions",
                                              "mission Sprint"};
   // Reading stops at the packet's end: Sprint is the only mission type, although 200 were
   // claimed.
   EXPECT_EQ(lines, expected);
}

TEST_F(ServerQueryTest, CancelMarksUnansweredServersTimedOut)
{
   UdpPeer silent;
   // Three slots, but only an entry of name, tab and address becomes a favorite; the one without a
   // tab and the empty one are skipped.
   Con::setVariable("pref::Client::ServerFavoriteCount", "3");
   Con::setVariable("pref::Client::ServerFavorite0", ("Home\t" + silent.address()).c_str());
   Con::setVariable("pref::Client::ServerFavorite1", "no tab here");
   Con::setVariable("pref::Client::ServerFavorite2", "");
   // LAN broadcast to a port nobody listens on, so nothing answers.
   Con::evaluatef("queryLanServers(%d, 0, \"\", \"\", 0, 8, 0, 0, 0, 0, 0);", freePort());
   // The favorite is in the list as soon as the query starts, before any step.
   ASSERT_EQ(gServerList.size(), 1u);
   EXPECT_EQ(gServerList[0].name, "Home");
   EXPECT_TRUE(gServerList[0].isFavorite);
   step(1);
   Con::evaluate("cancelServerQuery();");
   EXPECT_TRUE(printed("Server query canceled."));
   EXPECT_FALSE(isServerQueryActive());
   // The cancel marks the unanswered favorite as timed out.
   EXPECT_NE(gServerList[0].status & ServerInfo::StatusTimedOut, 0u);
   // No pass runs after the cancel.
   const size_t count = messages().size();
   // 2 s of virtual time with no further output.
   for (int i = 0; i < 200; i++)
      step(10);
   EXPECT_EQ(messages().size(), count);
}

TEST_F(ServerQueryTest, StopLetsTheQueryEndWithoutWaitingForPings)
{
   UdpPeer silent;
   Con::evaluatef("queryLanServers(%d, 0, \"\", \"\", 0, 8, 0, 0, 0, 0, 0);", silent.port());
   // One step of 10 ms, with the LAN ping still unanswered.
   step(10);
   EXPECT_FALSE(isDone());
   // Stop ends the query without waiting: the next step reports done although nothing answered.
   Con::evaluate("stopServerQuery();");
   step(10);
   EXPECT_EQ(statuses().back(), "done|No servers found.|1");
   // With nothing left to ping, a second stop cancels.
   Con::evaluate("stopServerQuery();");
   // The second stop is logged as a cancel and leaves no query active.
   EXPECT_TRUE(printed("Server query canceled."));
   EXPECT_FALSE(isServerQueryActive());
}
