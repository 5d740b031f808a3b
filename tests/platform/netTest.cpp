/*
 * Tests the network layer: address and connect-text parsing and printing, address comparison,
 * error mapping, the datagram filter and the bind preference, then live loopback traffic through
 * the datagram pump, stream sockets, host lookup, journal record and replay, and sending a packet
 * BitStream. CaptureGame takes over the global gGame so every posted event is kept as a byte copy
 * that tests read back with as and typeOf. PeerSocket is a separate datagram socket that plays the
 * remote end. Ports are picked at random in 40000..59999 with a few retries, and TearDown shuts
 * the layer down so no socket outlives a test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "core/bitStream.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/platformNet.h"
#include "platform/platformTime.h"
#include "systemSockets.h"

namespace
{
   std::string addressText(const NetAddress& address)
   {
      // Sized by the layer's own constant for the longest address text.
      char buffer[Net::AddressStringSize];
      Net::addressToString(&address, buffer);
      return buffer;
   }

   // Keeps a copy of every posted record instead of dispatching it.
   class CaptureGame : public GameInterface
   {
   public:
      // Each record is event.size bytes copied from the posted event, so packet data stays
      // readable after postEvent returns.
      std::vector<std::vector<U8>> events;
      GameInterface* previous;

      // Installs itself as gGame, and the destructor puts the previous one back, so instances must
      // end in reverse order of creation, which block scope gives.
      CaptureGame()
         : previous(gGame)
      {
         gGame = this;
      }
      ~CaptureGame() override { gGame = previous; }

      void postEvent(Event& event) override
      {
         const U8* bytes = reinterpret_cast<const U8*>(&event);
         events.emplace_back(bytes, bytes + event.size);
      }

      template <class T> const T* as(size_t i) const
      {
         // Reads the stored bytes as T; only meaningful for the record's real type, which typeOf
         // checks.
         return reinterpret_cast<const T*>(events[i].data());
      }

      U16 typeOf(size_t i) const { return as<Event>(i)->type; }
   };

   U16 randomPort()
   {
      return U16(40000 + std::random_device{}() % 20000);
   }

   // A listening socket on a free random port (a few tries).
   NetSocket listenOnSomePort(U16* port)
   {
      for (S32 attempt = 0; attempt < 10; attempt++)
      {
         *port = randomPort();
         const NetSocket socket = Net::openListenPort(*port);
         if (socket != InvalidSocket)
            return socket;
      }
      return InvalidSocket;
   }

   // Runs the stream pump until count events arrived (or a generous bound of
   // passes ran out).
   void pumpUntil(CaptureGame& game, size_t count)
   {
      // At most 500 passes with a 2 ms sleep between them; the sleep is skipped once enough events
      // are in.
      for (S32 pass = 0; pass < 500 && game.events.size() < count; pass++)
      {
         Net::processStreamSockets();
         if (game.events.size() < count)
            Platform::sleep(2);
      }
   }

   // A second datagram socket on 127.0.0.1 beside the layer's own port. Wine
   // sends every loopback datagram from 127.0.0.1, whatever the socket is
   // bound to, so only a second socket is a sender that is not ourselves.
   struct PeerSocket
   {
      // Opened in the member initialiser; port stays 0 when the socket could not be made or no
      // bind succeeded, which tests check before use.
      NetSocket socket = SystemSockets::open(SOCK_DGRAM);
      U16 port = 0;

      PeerSocket()
      {
         for (S32 attempt = 0; attempt < 10 && socket != InvalidSocket && !port; attempt++)
         {
            const U16 candidate = randomPort();
            if (SystemSockets::bind(socket, loopback(candidate)) == 0)
               port = candidate;
         }
         // Non-blocking, so receive can poll and sleep instead of hanging.
         if (socket != InvalidSocket)
            SystemSockets::setNonBlocking(socket);
      }
      ~PeerSocket()
      {
         if (socket != InvalidSocket)
            SystemSockets::close(socket);
      }

      static sockaddr_in loopback(U16 port)
      {
         sockaddr_in address;
         std::memset(&address, 0, sizeof(address));
         address.sin_family = AF_INET;
         // Port and address go in network byte order.
         address.sin_port = htons(port);
         address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         return address;
      }

      std::string addressText() const { return "127.0.0.1:" + std::to_string(port); }

      // The next datagram (empty when none came within about a second).
      std::vector<U8> receive()
      {
         U8 buffer[MaxPacketDataSize];
         for (S32 pass = 0; pass < 500; pass++)
         {
            sockaddr_storage sender;
            const int count = SystemSockets::recvfrom(socket, buffer, sizeof(buffer), sender);
            if (count >= 0)
               return std::vector<U8>(buffer, buffer + count);
            Platform::sleep(2);
         }
         return {};
      }
   };

   class NetTest : public ConsoleTest
   {
   protected:
      void SetUp() override
      {
         ConsoleTest::SetUp();
         // The preference outlives a console restart; a test that set it must
         // not bind the next one's sockets.
         Con::setVariable("Pref::Net::BindAddress", "");
      }

      void TearDown() override
      {
         // Shuts the layer down after each test, so open ports and sockets do not carry into the
         // next.
         Net::shutdown();
         ConsoleTest::TearDown();
      }
   };
}

TEST(NetAddressText, ParsesAndPrintsTable)
{
   struct Case
   {
      const char* text;
      bool ok;
      const char* printed;
   };
   const Case cases[] = {
      {"ip:10.0.0.5", true, "IP:10.0.0.5:28000"},
      {"10.0.0.5", true, "IP:10.0.0.5:28000"},
      {"IP:10.0.0.5:1234", true, "IP:10.0.0.5:1234"},
      {"IP:broadcast:7000", true, "IP:Broadcast:7000"},
      {"BROADCAST", true, "IP:Broadcast:28000"},
      {"255.255.255.255:5", true, "IP:Broadcast:5"},
      {"ipx:broadcast", true, "IPX:00000000:FFFFFFFFFFFF:28000"},
      {"IPX:Broadcast:99", true, "IPX:00000000:FFFFFFFFFFFF:99"},
      {"ipx:0a0B0c0D:010203040506:77", true, "IPX:0A0B0C0D:010203040506:77"},
      {"ipx:01020304:010203040506", true, "IPX:01020304:010203040506:28000"},
      {"ipx:01020304:0102030405", false, nullptr},
      {"ip:10.0.0.5:port", false, nullptr},
   };
   for (const Case& c : cases)
   {
      NetAddress address;
      EXPECT_EQ(Net::stringToAddress(c.text, &address), c.ok) << c.text;
      if (c.ok)
      {
         EXPECT_EQ(addressText(address), c.printed) << c.text;
      }
   }

   NetAddress ipx;
   ASSERT_TRUE(Net::stringToAddress("ipx:broadcast", &ipx));
   // IPX addresses carry type 1.
   EXPECT_EQ(ipx.type, 1u);

   // A 256-character host is refused.
   std::string longHost(256, 'a');
   NetAddress address;
   EXPECT_FALSE(Net::stringToAddress(longHost.c_str(), &address));
}

TEST(NetAddressText, CompareUsesNodeOnlyForIPX)
{
   NetAddress a;
   NetAddress b;
   ASSERT_TRUE(Net::stringToAddress("10.1.2.3:80", &a));
   // Starting from a copy, so only the field changed next differs.
   b = a;
   b.nodeNum[0] = 7;
   // For an IP address the node bytes are ignored but the port is not; for IPX the node is
   // compared too.
   EXPECT_TRUE(Net::compareAddresses(a, b));
   b.port = 81;
   EXPECT_FALSE(Net::compareAddresses(a, b));

   ASSERT_TRUE(Net::stringToAddress("ipx:01020304:010203040506:5", &a));
   b = a;
   EXPECT_TRUE(Net::compareAddresses(a, b));
   b.nodeNum[5] = 0;
   EXPECT_FALSE(Net::compareAddresses(a, b));
}

TEST(NetRules, ConnectTextRules)
{
   char host[Net::MaxConnectTextLength];
   U16 port = 0;
   // The prefix is dropped and host and port come back apart; with no port given, DefaultPort is
   // filled in.
   EXPECT_TRUE(Net::parseConnectText("IP:example.org:99", host, &port));
   EXPECT_STREQ(host, "example.org");
   EXPECT_EQ(port, 99);
   EXPECT_TRUE(Net::parseConnectText("10.0.0.1", host, &port));
   EXPECT_EQ(port, Net::DefaultPort);

   // Broadcast and IPX targets and the empty text are refused by the parser and by openConnectTo
   // alike.
   const char* refused[] = {"broadcast", "ip:Broadcast:5", "ipx:broadcast", "IPX:01020304:010203040506:1", ""};
   for (const char* text : refused)
   {
      EXPECT_FALSE(Net::parseConnectText(text, host, &port)) << text;
      EXPECT_EQ(Net::openConnectTo(text), InvalidSocket) << text;
   }

   // The working copy holds 247 characters and the terminator.
   std::string fits(247, 'h');
   EXPECT_TRUE(Net::parseConnectText(fits.c_str(), host, &port));
   std::string tooLong(248, 'h');
   EXPECT_FALSE(Net::parseConnectText(tooLong.c_str(), host, &port));
   EXPECT_EQ(Net::openConnectTo(tooLong.c_str()), InvalidSocket);
}

TEST(NetRules, ErrorMappingAndDatagramFilter)
{
   // EWOULDBLOCK and EAGAIN both mean WouldBlock (on many systems they are the same value); other
   // codes fall to UnknownError.
   EXPECT_EQ(Net::errorFromSystemCode(EWOULDBLOCK), Net::WouldBlock);
   EXPECT_EQ(Net::errorFromSystemCode(EAGAIN), Net::WouldBlock);
   EXPECT_EQ(Net::errorFromSystemCode(ECONNREFUSED), Net::UnknownError);
   EXPECT_EQ(Net::closeSocket(InvalidSocket), Net::NotASocket);

   NetAddress self;
   NetAddress other;
   ASSERT_TRUE(Net::stringToAddress("127.0.0.1:5000", &self));
   ASSERT_TRUE(Net::stringToAddress("127.0.0.1:5001", &other));
   // The arguments are whether the sender is IPv4, its address, the length and our port: a
   // datagram from our own address and port, an empty one, or a non-IPv4 one is dropped.
   EXPECT_FALSE(Net::acceptDatagram(true, self, 10, 5000));  // our own broadcast
   EXPECT_TRUE(Net::acceptDatagram(true, other, 10, 5000));
   EXPECT_FALSE(Net::acceptDatagram(true, other, 0, 5000));  // empty
   EXPECT_FALSE(Net::acceptDatagram(false, other, 10, 5000)); // not IPv4
}

TEST_F(NetTest, BindAddressPreference)
{
   U8 bytes[4] = {};
   Con::setVariable("Pref::Net::BindAddress", "");
   // getBindAddress fills the four bytes and returns true only for a dotted address; empty and
   // unparsable text each return false with their own console line.
   EXPECT_FALSE(Net::getBindAddress(bytes));
   EXPECT_TRUE(printed("Binding server port to default IP"));

   Con::setVariable("Pref::Net::BindAddress", "not.an.address");
   EXPECT_FALSE(Net::getBindAddress(bytes));
   EXPECT_TRUE(printed("inet_addr() failed for not.an.address while binding!"));

   Con::setVariable("Pref::Net::BindAddress", "127.0.0.2");
   EXPECT_TRUE(Net::getBindAddress(bytes));
   EXPECT_EQ(bytes[0], 127);
   EXPECT_EQ(bytes[3], 2);
   EXPECT_TRUE(printed("Binding server port to 127.0.0.2"));
}

TEST_F(NetTest, DatagramPumpPostsPacketsAndDropsOwnLoopback)
{
   CaptureGame game;
   PeerSocket peer;
   ASSERT_NE(peer.port, 0);
   // Bound to 127.0.0.2 the port still gets what is sent there.
   Con::setVariable("Pref::Net::BindAddress", "127.0.0.2");
   U16 port = randomPort();
   // Tries up to ten random ports; the openPort call after the loop reopens the one that worked,
   // or fails the test if none did.
   for (S32 attempt = 0; attempt < 10 && !Net::openPort(port); attempt++)
      port = randomPort();
   ASSERT_TRUE(Net::openPort(port));
   EXPECT_TRUE(printed("UDP initialized on port " + std::to_string(port)));
   EXPECT_EQ(Net::getPortNumber(), port);

   const U8 payload[] = {1, 2, 3, 4, 5};
   const sockaddr_in bound = PeerSocket::loopback(port);
   sockaddr_in target = bound;
   target.sin_addr.s_addr = htonl(0x7F000002);
   EXPECT_EQ(SystemSockets::sendto(peer.socket, payload, 5, target), 5);
   // A zero-length datagram is sent as well; the filter drops it as empty, so exactly one event
   // arrives.
   EXPECT_EQ(SystemSockets::sendto(peer.socket, payload, 0, target), 0);
   for (S32 pass = 0; pass < 200 && game.events.empty(); pass++)
   {
      Platform::sleep(2);
      Net::process();
   }
   ASSERT_EQ(game.events.size(), 1u);
   const PacketReceiveEvent* packet = game.as<PacketReceiveEvent>(0);
   EXPECT_EQ(packet->type, PacketReceiveEventType);
   // 25 is the packet event's header plus the 5 payload bytes; the later 23 is the same header
   // plus 3.
   EXPECT_EQ(packet->size, 25);
   NetAddress sender;
   ASSERT_TRUE(Net::stringToAddress(peer.addressText().c_str(), &sender));
   EXPECT_TRUE(Net::compareAddresses(packet->sourceAddress, sender));
   EXPECT_EQ(std::memcmp(packet->data, payload, 5), 0);

   // Bound to any address, a datagram to ourselves comes from 127.0.0.1 and
   // our port: dropped. One from the peer behind it still arrives.
   Con::setVariable("Pref::Net::BindAddress", "");
   // Reopening with an empty preference binds the same port to any address.
   ASSERT_TRUE(Net::openPort(port));
   NetAddress self;
   ASSERT_TRUE(Net::stringToAddress(("127.0.0.1:" + std::to_string(port)).c_str(), &self));
   EXPECT_EQ(Net::sendto(self, payload, 5), Net::NoError);
   EXPECT_EQ(SystemSockets::sendto(peer.socket, payload, 3, bound), 3);
   for (S32 pass = 0; pass < 200 && game.events.size() < 2; pass++)
   {
      Platform::sleep(2);
      Net::process();
   }
   // An extra sleep and pass give the self-sent datagram time to arrive, so the count of 2 shows
   // it was dropped rather than merely late.
   Platform::sleep(20);
   Net::process();
   ASSERT_EQ(game.events.size(), 2u);
   EXPECT_EQ(game.as<PacketReceiveEvent>(1)->size, 23);
   EXPECT_TRUE(Net::compareAddresses(game.as<PacketReceiveEvent>(1)->sourceAddress, sender));

   NetAddress ipx;
   ASSERT_TRUE(Net::stringToAddress("ipx:broadcast", &ipx));
   // Sending to an IPX address is refused with UnknownError.
   EXPECT_EQ(Net::sendto(ipx, payload, 5), Net::UnknownError);
}

// One pass posts everything queued, in arrival order, past the size of a
// batch read; a handler may pump again or close the port.
TEST_F(NetTest, DatagramPumpDrainsTheQueueInOrder)
{
   // Stores the record first, then calls the hook with the number posted so far, so the hook can
   // act in the middle of a pass.
   struct HookGame : CaptureGame
   {
      std::function<void(size_t)> hook;
      void postEvent(Event& event) override
      {
         CaptureGame::postEvent(event);
         if (hook)
            hook(events.size());
      }
   };
   // Few and small enough for the receive buffer, more than one batch.
   const U32 count = 40;
   struct Case
   {
      const char* name;
      std::function<void(size_t)> hook;
      size_t expected;
   };
   // A nested pump posts the rest in order with no repeats, so the total stays 40; closing or
   // reopening the port from a handler ends the pass at that record, and the next pass finds
   // nothing, so the rest go with the old socket.
   const Case cases[] = {
       {"plain", nullptr, count},
       {"a handler pumps again",
        [](size_t posted)
        {
           if (posted == 3)
              Net::process();
        },
        count},
       {"a handler closes the port",
        [](size_t posted)
        {
           if (posted == 5)
              Net::closePort();
        },
        5},
       {"a handler reopens the port",
        [](size_t posted)
        {
           if (posted == 7)
              Net::openPort(Net::getPortNumber());
        },
        7},
   };
   for (const Case& c : cases)
   {
      HookGame game;
      PeerSocket peer;
      ASSERT_NE(peer.port, 0);
      U16 port = randomPort();
      for (S32 attempt = 0; attempt < 10 && !Net::openPort(port); attempt++)
         port = randomPort();
      ASSERT_EQ(Net::getPortNumber(), port);
      const sockaddr_in target = PeerSocket::loopback(port);
      for (U32 i = 0; i < count; i++)
      {
         // The first byte is the index, so arrival order can be checked, and the length cycles
         // through 1, 2 and 3.
         const U8 payload[] = {U8(i), U8(i * 7), U8(i * 13)};
         ASSERT_EQ(SystemSockets::sendto(peer.socket, payload, S32(1 + i % 3), target), S32(1 + i % 3)) << i;
      }
      // Lets all 40 datagrams reach the socket before the single pass.
      Platform::sleep(50);
      game.hook = c.hook;
      Net::process();
      // The hook acts only during that one pass; the check pass below must not close or reopen
      // anything.
      game.hook = nullptr;
      ASSERT_EQ(game.events.size(), c.expected) << c.name;
      for (U32 i = 0; i < c.expected; i++)
      {
         const PacketReceiveEvent* packet = game.as<PacketReceiveEvent>(i);
         EXPECT_EQ(packet->size, PacketReceiveEvent::HeaderSize + 1 + i % 3) << c.name << " " << i;
         EXPECT_EQ(packet->data[0], U8(i)) << c.name;
      }
      // Nothing left over for the next pass.
      Net::process();
      EXPECT_EQ(game.events.size(), c.expected) << c.name;
      // Closed before the next case opens a fresh port with a new peer and game.
      Net::closePort();
   }
}

TEST_F(NetTest, StreamSocketsReportAcceptConnectDataAndCloseInOrder)
{
   CaptureGame game;
   U16 port = 0;
   const NetSocket listener = listenOnSomePort(&port);
   ASSERT_NE(listener, InvalidSocket);
   const NetSocket client = Net::openConnectTo(("ip:127.0.0.1:" + std::to_string(port)).c_str());
   ASSERT_NE(client, InvalidSocket);

   pumpUntil(game, 2);
   ASSERT_EQ(game.events.size(), 2u);
   NetSocket accepted = InvalidSocket;
   bool connected = false;
   // Accept and connect notices may come in either order, so each record is matched by its type.
   for (size_t i = 0; i < 2; i++)
   {
      if (game.typeOf(i) == ConnectedAcceptEventType)
      {
         // portTag names the listening socket and connectionTag the accepted one, which is kept to
         // check and close later.
         EXPECT_EQ(game.as<ConnectedAcceptEvent>(i)->portTag, U32(listener));
         EXPECT_EQ(game.as<ConnectedAcceptEvent>(i)->address.netNum[0], 127);
         accepted = NetSocket(game.as<ConnectedAcceptEvent>(i)->connectionTag);
      }
      else
      {
         ASSERT_EQ(game.typeOf(i), ConnectedNotifyEventType);
         EXPECT_EQ(game.as<ConnectedNotifyEvent>(i)->state, U32(ConnectedNotifyEvent::Connected));
         EXPECT_EQ(game.as<ConnectedNotifyEvent>(i)->tag, U32(client));
         connected = true;
      }
   }
   ASSERT_NE(accepted, InvalidSocket);
   ASSERT_TRUE(connected);
   game.events.clear();

   // Bytes sent just before the close arrive before the disconnect.
   const U8 text[] = "hello";
   EXPECT_EQ(Net::sendtoSocket(client, text, 5), Net::NoError);
   Net::closeConnectTo(client);
   pumpUntil(game, 2);
   ASSERT_EQ(game.events.size(), 2u);
   ASSERT_EQ(game.typeOf(0), ConnectedReceiveEventType);
   EXPECT_EQ(game.as<ConnectedReceiveEvent>(0)->tag, U32(accepted));
   // 8 is the receive event's header, then the 5 bytes sent.
   EXPECT_EQ(game.as<ConnectedReceiveEvent>(0)->size, 8 + 5);
   EXPECT_EQ(std::memcmp(game.as<ConnectedReceiveEvent>(0)->data, "hello", 5), 0);
   ASSERT_EQ(game.typeOf(1), ConnectedNotifyEventType);
   EXPECT_EQ(game.as<ConnectedNotifyEvent>(1)->state, U32(ConnectedNotifyEvent::Disconnected));
   // closeConnectTo also closes the accepted and listening sockets.
   Net::closeConnectTo(accepted);
   Net::closeConnectTo(listener);
}

TEST_F(NetTest, HostLookupNotifiesResolvedThenConnectedAndCancelNotifiesNothing)
{
   CaptureGame game;
   U16 port = 0;
   const NetSocket listener = listenOnSomePort(&port);
   ASSERT_NE(listener, InvalidSocket);
   // A host name, unlike a dotted address, is looked up first, hence the DNSResolved notice before
   // Connected.
   const std::string text = "localhost:" + std::to_string(port);

   const NetSocket cancelled = Net::openConnectTo(text.c_str());
   ASSERT_NE(cancelled, InvalidSocket);
   // Cancelled at once; the test expects no notice of any kind from it.
   Net::closeConnectTo(cancelled);

   const NetSocket client = Net::openConnectTo(text.c_str());
   ASSERT_NE(client, InvalidSocket);
   std::vector<U32> states;
   for (S32 pass = 0; pass < 1000 && states.size() < 2; pass++)
   {
      Net::processStreamSockets();
      // states is rebuilt each pass from all records so far, so it ends with the notices in
      // posting order.
      states.clear();
      for (size_t i = 0; i < game.events.size(); i++)
         if (game.typeOf(i) == ConnectedNotifyEventType)
         {
            // The cancelled socket's number may be reused by this one.
            EXPECT_EQ(game.as<ConnectedNotifyEvent>(i)->tag, U32(client));
            states.push_back(game.as<ConnectedNotifyEvent>(i)->state);
         }
      Platform::sleep(2);
   }
   ASSERT_EQ(states.size(), 2u);
   EXPECT_EQ(states[0], U32(ConnectedNotifyEvent::DNSResolved));
   EXPECT_EQ(states[1], U32(ConnectedNotifyEvent::Connected));
}

TEST_F(NetTest, JournalRecordsAndReplaysSocketResults)
{
   // A random directory name keeps concurrent runs apart; it is removed at the end.
   const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                     ("kg_netjournal_" + std::to_string(std::random_device{}()));
   std::filesystem::create_directories(dir);
   const std::string journal = (dir / "net.jrn").string();
   NetSocket recorded = InvalidSocket;
   U16 port = 0;
   {
      CaptureGame game;
      // While recording, the handle returned by openListenPort goes into the journal.
      game.saveJournal(journal.c_str());
      recorded = listenOnSomePort(&port);
      ASSERT_NE(recorded, InvalidSocket);
      game.closeJournal();
      // Closing the recorded socket frees the port before playback.
      Net::closeConnectTo(recorded);
   }
   {
      CaptureGame game;
      game.playJournal(journal.c_str());
      // No socket is made: the port is free again, yet the journaled handle
      // comes back.
      EXPECT_EQ(Net::openListenPort(port), recorded);
      EXPECT_EQ(Net::openListenPort(port), InvalidSocket); // journal exhausted
      game.closeJournal();
   }
   std::filesystem::remove_all(dir);
}

TEST_F(NetTest, PacketStreamIsSentAsOneDatagram)
{
   PeerSocket peer;
   ASSERT_NE(peer.port, 0);
   U16 port = randomPort();
   for (S32 attempt = 0; attempt < 10 && !Net::openPort(port); attempt++)
      port = randomPort();
   ASSERT_TRUE(Net::openPort(port));
   NetAddress target;
   ASSERT_TRUE(Net::stringToAddress(peer.addressText().c_str(), &target));

   BitStream* stream = BitStream::getPacketStream();
   // 3 + 1 + 16 = 20 bits, rounded up to a position of 3 bytes.
   stream->writeInt(5, 3);
   stream->writeFlag(true);
   stream->writeInt(0xABCD, 16);
   ASSERT_EQ(stream->getPosition(), 3u);
   EXPECT_EQ(BitStream::sendPacketStream(&target), S32(Net::NoError));
   const std::vector<U8> datagram = peer.receive();
   ASSERT_EQ(datagram.size(), 3u);
   EXPECT_EQ(datagram[0], 0xDD); // 0x0D below, the low nibble of 0xABCD above
   // Bits fill from the low end: the second byte holds value bits 4-11 (0xBC) and the third the
   // top 4 bits (0x0A), with the rest of that byte zero.
   EXPECT_EQ(datagram[1], 0xBC);
   EXPECT_EQ(datagram[2], 0x0A);
}
