#ifndef PLATFORM_PLATFORMNET_H
#define PLATFORM_PLATFORMNET_H

// Datagram and stream sockets of the platform layer. Everything runs on the
// main thread: datagrams are polled by Net::process, stream-socket readiness
// by Platform::process, and both are delivered as platform events.

#include "platform/types.h"

// Address record carried inside events and journals: 16 bytes, copied
// unchanged.
struct NetAddress
{
   enum Type
   {
      IPAddress = 0,
      IPXAddress = 1,
   };

   U32 type; // Type
   U8 netNum[4]; // IP bytes in dotted order; IPX network number
   U8 nodeNum[6]; // IPX node; unused for IP
   U16 port; // host order
};
static_assert(sizeof(NetAddress) == 16, "NetAddress is 16 bytes in events and journals");

// Stream socket handle; -1 when none. The value is also the tag of the
// socket's events.
typedef S32 NetSocket;
const NetSocket InvalidSocket = -1;

namespace Net
{
   enum Error
   {
      NoError = 0,
      WouldBlock = 3,
      NotASocket = 4,
      UnknownError = 5,
   };

   enum Constants
   {
      DefaultPort = 28000,
      // openConnectTo copies its text into a buffer of this size.
      MaxConnectTextLength = 248,
      // stringToAddress refuses a host part of this length or more.
      MaxAddressTextLength = 256,
      // Callers' buffers for addressToString and getLocalAddressString.
      AddressStringSize = 256,
      ListenBacklog = 4,
      DatagramBufferSize = 32768,
   };

   // Starts the socket layer; false when it cannot start.
   bool init();
   // Cancels pending look-ups and closes every socket this layer opened.
   void shutdown();
   // Posts a PacketReceiveEvent for every waiting datagram.
   void process();
   // Stream-socket readiness: accepts, received bytes and state changes,
   // posted as events. Run once per frame by Platform::process.
   void processStreamSockets();

   // Re-opens the datagram socket on port; true when it is open.
   bool openPort(S32 port);
   void closePort();
   // The port the datagram socket was last opened on (kept after a failure).
   S32 getPortNumber();
   Error sendto(const NetAddress& address, const U8* data, S32 length);

   // Stream sockets with readiness events (journaled).
   NetSocket openListenPort(U16 port);
   NetSocket openConnectTo(const char* addressText);
   void closeConnectTo(NetSocket socket);
   Error sendtoSocket(NetSocket socket, const U8* data, S32 length);

   // Thin wrappers without events, used by the telnet console and debugger.
   NetSocket openSocket();
   Error closeSocket(NetSocket socket);
   Error bind(NetSocket socket, U16 port);
   Error listen(NetSocket socket, S32 backlog);
   // The new socket or -1; remote (when given) receives the peer's address.
   NetSocket accept(NetSocket listenSocket, NetAddress* remote);
   Error setNonBlocking(NetSocket socket);
   // One send of data (what the system does not take at once is dropped).
   Error send(NetSocket socket, const U8* data, S32 length);
   // bytesRead is 0 when the peer has closed.
   Error recv(NetSocket socket, U8* buffer, S32 bufferSize, S32* bytesRead);

   bool compareAddresses(const NetAddress& a, const NetAddress& b);
   bool stringToAddress(const char* text, NetAddress* address);
   // buffer holds AddressStringSize characters.
   void addressToString(const NetAddress* address, char* buffer);
   // Dotted address of the local host; buffer holds AddressStringSize bytes.
   void getLocalAddressString(char* buffer);

   // --- Portable rules, shared by the system layer and tested directly ---

   // The code of a system error number (errno): would-block or unknown.
   Error errorFromSystemCode(S32 code);
   // Strict dotted quad "a.b.c.d" (each 0..255); false for anything else.
   bool parseDottedAddress(const char* text, U8 bytes[4]);
   // Splits openConnectTo's text into host and port. False for "ipx:" texts,
   // the host "broadcast" and texts of MaxConnectTextLength bytes or more.
   // host holds MaxConnectTextLength bytes.
   bool parseConnectText(const char* text, char* host, U16* port);
   // The address of $Pref::Net::BindAddress (printing the binding lines);
   // false for "any address".
   bool getBindAddress(U8 bytes[4]);
   // Whether a received datagram becomes a PacketReceiveEvent: IPv4 only,
   // not empty, and not our own loopback broadcast.
   bool acceptDatagram(bool isIPv4, const NetAddress& sender, S32 length, S32 ownPort);
   // Posts one PacketReceiveEvent through the game (length <= 1500).
   void postPacket(const NetAddress& sender, const U8* data, S32 length);
   // Posts the stream-socket events through the game.
   void postSocketReceive(NetSocket socket, const U8* data, S32 length);
   void postSocketAccept(NetSocket listenSocket, NetSocket newSocket, const NetAddress& address);
   void postSocketNotify(NetSocket socket, U32 state);
}

#endif
