#ifndef PLATFORMPOSIX_SYSTEMSOCKETS_H
#define PLATFORMPOSIX_SYSTEMSOCKETS_H

// The socket calls that differ between systems, for platformSockets.cpp and
// the idle wait; BSD sockets here.

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/platformNet.h"

namespace SystemSockets
{
   typedef pollfd PollEntry;

   inline bool start() { return true; }
   inline void stop() {}
   // errno codes, as Net::errorFromSystemCode reads them.
   inline int lastErrorCode() { return errno; }
   inline NetSocket open(int type) { return ::socket(AF_INET, type, 0); }
   inline int close(NetSocket socket) { return ::close(socket); }
   inline PollEntry pollEntry(NetSocket socket, int events) { return {socket, short(events), 0}; }
   inline int poll(PollEntry* entries, size_t count, int timeoutMs) { return ::poll(entries, nfds_t(count), timeoutMs); }
   inline bool setOption(NetSocket socket, int option, int value)
   {
      return setsockopt(socket, SOL_SOCKET, option, &value, sizeof(value)) == 0;
   }
   // A restarted program must be able to listen again on its port at once.
   inline void allowAddressReuse(NetSocket socket) { setOption(socket, SO_REUSEADDR, 1); }
   inline bool setNonBlocking(NetSocket socket)
   {
      const int flags = fcntl(socket, F_GETFL, 0);
      return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
   }
   inline bool pendingError(NetSocket socket, int& error)
   {
      socklen_t length = sizeof(error);
      return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0;
   }
   inline int bind(NetSocket socket, const sockaddr_in& address)
   {
      return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
   }
   inline int connect(NetSocket socket, const sockaddr_in& address)
   {
      return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
   }
   inline int listen(NetSocket socket, int backlog) { return ::listen(socket, backlog); }
   inline NetSocket accept(NetSocket socket, sockaddr_in& address)
   {
      socklen_t length = sizeof(address);
      return ::accept(socket, reinterpret_cast<sockaddr*>(&address), &length);
   }
   // A peer that has gone must not raise SIGPIPE.
   inline int send(NetSocket socket, const U8* data, S32 length)
   {
      return int(::send(socket, data, size_t(length), MSG_NOSIGNAL));
   }
   inline int recv(NetSocket socket, U8* buffer, S32 size) { return int(::recv(socket, buffer, size_t(size), 0)); }
   inline int sendto(NetSocket socket, const U8* data, S32 length, const sockaddr_in& target)
   {
      return int(::sendto(socket, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target)));
   }
   inline int recvfrom(NetSocket socket, U8* buffer, S32 size, sockaddr_storage& sender)
   {
      socklen_t length = sizeof(sender);
      return int(::recvfrom(socket, buffer, size_t(size), 0, reinterpret_cast<sockaddr*>(&sender), &length));
   }

   // Reads up to count queued datagrams of a non-blocking socket in one
   // call into records with data, sender and length: how many, -1 when none
   // was queued or the read failed, 0 where the system has no batch read.
   template <class Datagram> inline int receiveBatch(NetSocket socket, Datagram* batch, int count)
   {
#if defined(__linux__) && defined(MSG_WAITFORONE)
      enum
      {
         MaxBatch = 64,
      };
      mmsghdr headers[MaxBatch];
      iovec vectors[MaxBatch];
      if (count > MaxBatch)
         count = MaxBatch;
      for (int i = 0; i < count; i++)
      {
         vectors[i].iov_base = batch[i].data;
         vectors[i].iov_len = sizeof(batch[i].data);
         msghdr& header = headers[i].msg_hdr;
         header.msg_name = &batch[i].sender;
         header.msg_namelen = sizeof(batch[i].sender);
         header.msg_iov = &vectors[i];
         header.msg_iovlen = 1;
         header.msg_control = nullptr;
         header.msg_controllen = 0;
         header.msg_flags = 0;
      }
      const int read = ::recvmmsg(socket, headers, unsigned(count), MSG_DONTWAIT, nullptr);
      if (read > 0)
      {
         for (int i = 0; i < read; i++)
            batch[i].length = int(headers[i].msg_len);
         return read;
      }
      // Kernels without the call read singly.
      if (read < 0 && errno != ENOSYS)
         return -1;
#else
      (void)socket;
      (void)batch;
      (void)count;
#endif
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
