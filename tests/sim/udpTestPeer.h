#ifndef TESTS_SIM_UDPTESTPEER_H
#define TESTS_SIM_UDPTESTPEER_H

// A plain UDP socket on 127.0.0.1 standing in for a peer of the packet
// interface, and a game that hands received datagrams to that interface.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/gameInterface.h"
#include "sim/netInterface.h"

// Hands received datagrams to the packet interface, noting their first byte.
class PacketGame : public GameInterface
{
public:
   std::vector<U8> types;
   GameInterface* previous;

   // Installs itself on construction and puts the previous game back on destruction, so instances
   // must be destroyed in reverse order of creation.
   PacketGame() : previous(gGame) { gGame = this; }
   ~PacketGame() override { gGame = previous; }

   void postEvent(Event& event) override
   {
      if (event.type != PacketReceiveEventType) return;
      PacketReceiveEvent& packet = static_cast<PacketReceiveEvent&>(event);
      types.push_back(packet.data[0]);
      GNet->processPacketReceive(&packet);
   }
};

typedef std::vector<U8> Bytes;

struct Datagram
{
   U16 port; // the sender's
   Bytes bytes;
};

class UdpPeer
{
public:
   UdpPeer()
   {
      mSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      // The port stays 0, so the system picks a free one, which getsockname reads back below.
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      socklen_t length = sizeof(address);
      ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
      mPort = ntohs(address.sin_port);
   }
   ~UdpPeer() { ::close(mSocket); }
   UdpPeer(const UdpPeer&) = delete;
   UdpPeer& operator=(const UdpPeer&) = delete;

   U16 port() const { return mPort; }
   std::string address() const { return "IP:127.0.0.1:" + std::to_string(mPort); }

   void sendTo(U16 port, const Bytes& bytes)
   {
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port);
      ::sendto(mSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
               sizeof(address));
   }

   // Datagrams waiting now.
   std::vector<Datagram> receive()
   {
      std::vector<Datagram> packets;
      U8 buffer[1500];
      for (;;)
      {
         sockaddr_in sender = {};
         socklen_t length = sizeof(sender);
         // MSG_DONTWAIT makes recvfrom return at once when nothing waits, which ends the loop; a
         // datagram longer than the buffer is cut to 1500 bytes.
         const ssize_t count = ::recvfrom(mSocket, buffer, sizeof(buffer), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&sender), &length);
         if (count <= 0) return packets;
         packets.push_back({ntohs(sender.sin_port), Bytes(buffer, buffer + count)});
      }
   }

private:
   int mSocket;
   U16 mPort;
};

#endif
