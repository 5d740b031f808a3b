#ifndef PLATFORMWIN32_SYSTEMSOCKETS_H
#define PLATFORMWIN32_SYSTEMSOCKETS_H

// The socket calls that differ between systems, for platformSockets.cpp and
// the idle wait; Winsock 2 here. Socket handles fit the engine's 32-bit
// NetSocket: the system keeps them below 2^24.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <vector>

#include "platform/platformNet.h"

namespace SystemSockets
{
   typedef WSAPOLLFD PollEntry;

   bool start();
   void stop();
   // Would-block codes as the errno values Net::errorFromSystemCode knows;
   // other codes as Winsock gives them.
   inline int lastErrorCode()
   {
      const int code = WSAGetLastError();
      return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS ? EWOULDBLOCK : code;
   }
   inline NetSocket toNet(SOCKET socket) { return socket == INVALID_SOCKET ? InvalidSocket : NetSocket(socket); }
   inline SOCKET toSystem(NetSocket socket) { return socket < 0 ? INVALID_SOCKET : SOCKET(U32(socket)); }
   inline NetSocket open(int type) { return toNet(::socket(AF_INET, type, 0)); }
   inline int close(NetSocket socket) { return ::closesocket(toSystem(socket)); }
   inline PollEntry pollEntry(NetSocket socket, int events)
   {
      PollEntry entry;
      entry.fd = toSystem(socket);
      entry.events = SHORT(events);
      entry.revents = 0;
      return entry;
   }
   inline int poll(PollEntry* entries, size_t count, int timeoutMs)
   {
      return count ? WSAPoll(entries, ULONG(count), timeoutMs) : 0;
   }
   inline bool setOption(NetSocket socket, int option, int value)
   {
      return setsockopt(toSystem(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                        sizeof(value)) == 0;
   }
   // Exclusive use keeps another program from taking over a listening port.
   inline void allowAddressReuse(NetSocket socket) { setOption(socket, SO_EXCLUSIVEADDRUSE, 1); }
   inline bool setNonBlocking(NetSocket socket)
   {
      u_long on = 1;
      return ioctlsocket(toSystem(socket), FIONBIO, &on) == 0;
   }
   inline bool pendingError(NetSocket socket, int& error)
   {
      int length = sizeof(error);
      return getsockopt(toSystem(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0;
   }
   inline int bind(NetSocket socket, const sockaddr_in& address)
   {
      return ::bind(toSystem(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
   }
   inline int connect(NetSocket socket, const sockaddr_in& address)
   {
      return ::connect(toSystem(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
   }
   inline int listen(NetSocket socket, int backlog) { return ::listen(toSystem(socket), backlog); }
   inline NetSocket accept(NetSocket socket, sockaddr_in& address)
   {
      int length = sizeof(address);
      return toNet(::accept(toSystem(socket), reinterpret_cast<sockaddr*>(&address), &length));
   }
   inline int send(NetSocket socket, const U8* data, S32 length)
   {
      return ::send(toSystem(socket), reinterpret_cast<const char*>(data), length, 0);
   }
   inline int recv(NetSocket socket, U8* buffer, S32 size)
   {
      return ::recv(toSystem(socket), reinterpret_cast<char*>(buffer), size, 0);
   }
   inline int sendto(NetSocket socket, const U8* data, S32 length, const sockaddr_in& target)
   {
      return ::sendto(toSystem(socket), reinterpret_cast<const char*>(data), length, 0,
                      reinterpret_cast<const sockaddr*>(&target), sizeof(target));
   }
   inline int recvfrom(NetSocket socket, U8* buffer, S32 size, sockaddr_storage& sender)
   {
      int length = sizeof(sender);
      return ::recvfrom(toSystem(socket), reinterpret_cast<char*>(buffer), size, 0,
                        reinterpret_cast<sockaddr*>(&sender), &length);
   }

   // Winsock has no batch read: 0, so datagrams are read singly.
   template <class Datagram> inline int receiveBatch(NetSocket, Datagram*, int)
   {
      return 0;
   }
}

namespace SocketWait
{
   // The datagram socket and every stream socket the platform layer reads.
   void addNetSockets(std::vector<SystemSockets::PollEntry>& sources);
   // Drops sockets that poll reported as closed behind the layer's back.
   void forgetInvalidSockets(const std::vector<SystemSockets::PollEntry>& sources);
}

#endif
