// Sockets of the platform layer: non-blocking BSD sockets, whose calls are
// the same on every system up to the few in systemSockets.h. Datagrams are polled
// by Net::process; stream sockets opened through openListenPort and
// openConnectTo (and the connections they accept) are polled once per frame
// by Net::processStreamSockets. Host names are looked up on a worker thread;
// the result is picked up on the main thread by the next poll.

#include "platform/platformNet.h"
#include "platform/platformNetInternal.h"

#include <cstdio>
#include <cstring>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "console/console.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/idleWait.h"
#include "systemSockets.h"

namespace
{
   // The kind chooses the poll event: a connecting socket waits for POLLOUT, because becoming
   // writable means its connect has finished; the other kinds wait for POLLIN.
   enum WatchKind
   {
      WatchListen,
      WatchConnecting,
      WatchConnected,
   };

   // A stream socket serviced by processStreamSockets; gWatches holds at most one entry per
   // socket, because watch changes the kind of an existing entry instead of adding another.
   struct Watch
   {
      NetSocket socket;
      WatchKind kind;
   };

   // A host look-up running on a worker thread. The worker owns a reference
   // and writes the result before setting done; a cancelled record is simply
   // dropped by the main thread.
   struct Lookup
   {
      NetSocket socket = InvalidSocket;
      U16 port = 0;
      // Filled with snprintf in startConnect, so a longer host name is cut to MaxConnectTextLength
      // - 1 characters.
      char host[Net::MaxConnectTextLength] = {};
      U8 address[4] = {};
      bool found = false;
      // The worker's release store pairs with the acquire load in finishLookups, so found and
      // address are visible once done reads true.
      std::atomic<bool> done{false};
   };

   // Datagrams read per system call where the system reads batches.
   const int DatagramBatchSize = 32;

   // One datagram read: up to MaxPacketDataSize bytes (a longer one comes
   // cut, as a single read gives it) and its sender.
   struct Datagram
   {
      U8 data[MaxPacketDataSize];
      sockaddr_storage sender;
      int length;
   };

   // Up to count queued datagrams, in one call where the system has one:
   // how many, or -1 when none was queued or the read failed.
   int receiveDatagrams(NetSocket socket, Datagram* batch, int count)
   {
      // Zero from receiveBatch falls back to one recvfrom per datagram; any other answer, -1
      // included, is passed on unchanged.
      const int batched = SystemSockets::receiveBatch(socket, batch, count);
      if (batched != 0)
         return batched;
      int received = 0;
      while (received < count)
      {
         Datagram& datagram = batch[received];
         const int length =
            SystemSockets::recvfrom(socket, datagram.data, S32(sizeof(datagram.data)), datagram.sender);
         // A negative length (nothing more queued on the non-blocking socket, or a failed read)
         // ends the loop; datagrams already read are kept.
         if (length < 0)
            break;
         datagram.length = length;
         received++;
      }
      // An empty read is reported as -1, so a caller never sees 0.
      return received ? received : -1;
   }

   NetSocket gDatagramSocket = InvalidSocket;
   // Counts closes of the datagram socket: a new socket may get the old
   // one's number.
   U32 gDatagramGeneration = 0;
   // The port last asked of openPort, kept even when opening it failed.
   S32 gDatagramPort = 0;
   std::vector<Watch> gWatches;
   std::vector<std::shared_ptr<Lookup>> gLookups; // newest first
   // Listening and accepted sockets of the thin wrappers (telnet console and
   // debugger), which their owners read every pass; the idle wait watches
   // them too.
   std::vector<NetSocket> gPlainSockets;

   // A socket already listed is not added again, so each appears once and forgetPlainSocket needs
   // to remove only the first match.
   void addPlainSocket(NetSocket socket)
   {
      for (NetSocket known : gPlainSockets)
         if (known == socket)
            return;
      gPlainSockets.push_back(socket);
   }

   void forgetPlainSocket(NetSocket socket)
   {
      for (size_t i = 0; i < gPlainSockets.size(); i++)
         if (gPlainSockets[i] == socket)
         {
            gPlainSockets.erase(gPlainSockets.begin() + long(i));
            return;
         }
   }

   Net::Error lastError()
   {
      return Net::errorFromSystemCode(SystemSockets::lastErrorCode());
   }

   // The four bytes go into sin_addr as they are, so they are already in network order ({127, 0,
   // 0, 1} is the loopback address); only the port goes through htons.
   sockaddr_in makeSocketAddress(const U8 bytes[4], U16 port)
   {
      sockaddr_in address;
      std::memset(&address, 0, sizeof(address));
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      std::memcpy(&address.sin_addr.s_addr, bytes, 4);
      return address;
   }

   NetAddress toNetAddress(const sockaddr_in& address)
   {
      NetAddress result;
      std::memset(&result, 0, sizeof(result));
      result.type = NetAddress::IPAddress;
      std::memcpy(result.netNum, &address.sin_addr.s_addr, 4);
      result.port = ntohs(address.sin_port);
      return result;
   }

   Watch* findWatch(NetSocket socket)
   {
      for (Watch& watch : gWatches)
         if (watch.socket == socket)
            return &watch;
      return nullptr;
   }

   void watch(NetSocket socket, WatchKind kind)
   {
      Watch* existing = findWatch(socket);
      if (existing)
         existing->kind = kind;
      else
         gWatches.push_back({socket, kind});
   }

   void unwatch(NetSocket socket)
   {
      for (size_t i = 0; i < gWatches.size(); i++)
         if (gWatches[i].socket == socket)
         {
            gWatches.erase(gWatches.begin() + long(i));
            return;
         }
   }

   // Blocks until the system answers; runs both on worker threads and on the main thread. Only the
   // first IPv4 address of the answer is used, and the list is freed after the copy.
   bool resolveBlocking(const char* host, U8 bytes[4])
   {
      addrinfo hints;
      std::memset(&hints, 0, sizeof(hints));
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* list = nullptr;
      if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
         return false;
      const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
      std::memcpy(bytes, &address->sin_addr.s_addr, 4);
      freeaddrinfo(list);
      return true;
   }

   // Connects socket; true when the connect is under way or done.
   bool connectSocket(NetSocket socket, const U8 bytes[4], U16 port)
   {
      sockaddr_in address = makeSocketAddress(bytes, port);
      if (SystemSockets::connect(socket, address) == 0)
         return true;
      // A non-blocking connect still under way reports WouldBlock; that counts as success, and the
      // outcome is learnt later when the socket polls writable.
      if (lastError() == Net::WouldBlock)
         return true;
      Con::printf("Connect error: %d", SystemSockets::lastErrorCode());
      return false;
   }

   // Posts the remaining bytes of a closing socket, then its close.
   void drainAndClose(NetSocket socket)
   {
      U8 buffer[MaxPacketDataSize];
      for (;;)
      {
         // Reads until recv answers 0 (peer closed) or a negative value (nothing more, or an
         // error), posting every chunk before the Disconnected notice so the data arrives first.
         const int count = SystemSockets::recv(socket, buffer, sizeof(buffer));
         if (count <= 0)
            break;
         Net::postSocketReceive(socket, buffer, S32(count));
      }
      // The socket is not closed here; it only leaves gWatches.
      unwatch(socket);
      Net::postSocketNotify(socket, ConnectedNotifyEvent::Disconnected);
   }

   void finishLookups()
   {
      // i advances only past unfinished records, because erase moves the next record into the
      // current slot.
      for (size_t i = 0; i < gLookups.size();)
      {
         // This local reference keeps the record alive after erase takes it out of gLookups.
         std::shared_ptr<Lookup> lookup = gLookups[i];
         if (!lookup->done.load(std::memory_order_acquire))
         {
            i++;
            continue;
         }
         gLookups.erase(gLookups.begin() + long(i));
         if (!lookup->found)
         {
            // The socket is closed before DNSFailed is posted, so the notice carries a number that
            // is no longer open.
            SystemSockets::close(lookup->socket);
            Net::postSocketNotify(lookup->socket, ConnectedNotifyEvent::DNSFailed);
            continue;
         }
         if (connectSocket(lookup->socket, lookup->address, lookup->port))
         {
            // A resolved host joins the watches as connecting, the same path startConnect takes
            // for a dotted address.
            watch(lookup->socket, WatchConnecting);
            Net::postSocketNotify(lookup->socket, ConnectedNotifyEvent::DNSResolved);
         }
         else
         {
            SystemSockets::close(lookup->socket);
            Net::postSocketNotify(lookup->socket, ConnectedNotifyEvent::ConnectFailed);
         }
      }
   }

   void serviceWatch(NetSocket socket, short revents)
   {
      // An earlier event of this pass may have closed or changed it.
      Watch* entry = findWatch(socket);
      // Zero revents means poll found nothing for this socket in this pass.
      if (!entry || !revents)
         return;
      switch (entry->kind)
      {
      case WatchListen:
      {
         NetAddress remote;
         const NetSocket accepted = Net::accept(socket, &remote);
         if (accepted == InvalidSocket)
            return;
         // Net::accept listed the new socket among the plain sockets; it is taken out again
         // because from now on it is a watched stream socket serviced here.
         forgetPlainSocket(accepted);
         Net::setNonBlocking(accepted);
         watch(accepted, WatchConnected);
         Net::postSocketAccept(socket, accepted, remote);
         return;
      }
      case WatchConnecting:
      {
         int error = 0;
         // When the pending error cannot be read, the last error code is used instead; any
         // non-zero value means the connect failed.
         if (!SystemSockets::pendingError(socket, error))
            error = SystemSockets::lastErrorCode();
         if (error)
         {
            // A failed connect is unwatched but not closed.
            unwatch(socket);
            Net::postSocketNotify(socket, ConnectedNotifyEvent::ConnectFailed);
            return;
         }
         entry->kind = WatchConnected;
         Net::postSocketNotify(socket, ConnectedNotifyEvent::Connected);
         return;
      }
      case WatchConnected:
      {
         // Ready without POLLIN means only hang-up or error flags were set, so the socket is
         // treated as closed.
         if (!(revents & POLLIN))
         {
            drainAndClose(socket);
            return;
         }
         U8 buffer[MaxPacketDataSize];
         const int count = SystemSockets::recv(socket, buffer, sizeof(buffer));
         if (count > 0)
            Net::postSocketReceive(socket, buffer, S32(count));
         else if (count == 0 || lastError() != Net::WouldBlock)
            drainAndClose(socket);
         return;
      }
      }
   }
}

bool NetSystem::resolveHost(const char* host, U8 bytes[4])
{
   return resolveBlocking(host, bytes);
}

NetSocket NetSystem::startListen(U16 port)
{
   const NetSocket socket = Net::openSocket();
   if (socket == InvalidSocket)
      return InvalidSocket;
   if (Net::bind(socket, port) != Net::NoError || Net::listen(socket, Net::ListenBacklog) != Net::NoError ||
       Net::setNonBlocking(socket) != Net::NoError)
   {
      Con::printf("Connect error: %d", SystemSockets::lastErrorCode());
      Net::closeSocket(socket);
      return InvalidSocket;
   }
   // Net::listen listed the socket among the plain sockets; a watched listener is serviced by
   // processStreamSockets instead, so it is taken out.
   forgetPlainSocket(socket);
   watch(socket, WatchListen);
   return socket;
}

NetSocket NetSystem::startConnect(const char* host, U16 port)
{
   const NetSocket socket = Net::openSocket();
   if (socket == InvalidSocket)
      return InvalidSocket;
   // Non-blocking before connect, so connect returns at once instead of waiting for the handshake.
   Net::setNonBlocking(socket);

   U8 bytes[4];
   // A dotted address connects at once; any other text is resolved on a worker thread, and the
   // connect is made later by finishLookups.
   if (Net::parseDottedAddress(host, bytes))
   {
      if (!connectSocket(socket, bytes, port))
      {
         SystemSockets::close(socket);
         return InvalidSocket;
      }
      watch(socket, WatchConnecting);
      return socket;
   }

   std::shared_ptr<Lookup> lookup = std::make_shared<Lookup>();
   lookup->socket = socket;
   lookup->port = port;
   std::snprintf(lookup->host, sizeof(lookup->host), "%s", host);
   // The worker holds its own reference, so the record outlives its removal from gLookups by
   // stopSocket or shutdown.
   std::shared_ptr<Lookup> workerCopy = lookup;
   std::thread worker(
      [workerCopy]()
      {
         workerCopy->found = resolveBlocking(workerCopy->host, workerCopy->address);
         workerCopy->done.store(true, std::memory_order_release);
         Platform::wakeUp();
      });
   // The look-up cannot be interrupted; a cancelled one finishes unseen.
   worker.detach();
   // The socket is returned while the look-up is still pending; DNSResolved or DNSFailed is posted
   // later by finishLookups.
   gLookups.insert(gLookups.begin(), lookup);
   return socket;
}

void NetSystem::stopSocket(NetSocket socket)
{
   if (socket == InvalidSocket)
      return;
   // Dropping the record stops its result from ever being read; the worker still finishes on its
   // own copy.
   for (size_t i = 0; i < gLookups.size(); i++)
      if (gLookups[i]->socket == socket)
      {
         gLookups.erase(gLookups.begin() + long(i));
         break;
      }
   unwatch(socket);
   forgetPlainSocket(socket);
   SystemSockets::close(socket);
}

bool Net::init()
{
   return SystemSockets::start();
}

void Net::shutdown()
{
   // Sockets of pending look-ups are closed; workers still running keep their records alive until
   // they finish.
   for (const std::shared_ptr<Lookup>& lookup : gLookups)
      SystemSockets::close(lookup->socket);
   gLookups.clear();
   for (const Watch& entry : gWatches)
      SystemSockets::close(entry.socket);
   gWatches.clear();
   gPlainSockets.clear();
   closePort();
   SystemSockets::stop();
}

bool Net::openPort(S32 port)
{
   // Reopening closes the old socket first, which also advances the generation.
   closePort();
   gDatagramSocket = SystemSockets::open(SOCK_DGRAM);
   if (gDatagramSocket != InvalidSocket)
   {
      Error error = bind(gDatagramSocket, U16(port));
      const int bufferSize = DatagramBufferSize;
      const int on = 1;
      // Each step runs only while error is still NoError, so the code printed is the first
      // failure's.
      if (error == NoError && !SystemSockets::setOption(gDatagramSocket, SO_RCVBUF, bufferSize))
         error = lastError();
      if (error == NoError && !SystemSockets::setOption(gDatagramSocket, SO_SNDBUF, bufferSize))
         error = lastError();
      if (error == NoError && !SystemSockets::setOption(gDatagramSocket, SO_BROADCAST, on))
         error = lastError();
      if (error == NoError)
         error = setNonBlocking(gDatagramSocket);
      if (error == NoError)
         Con::printf("UDP initialized on port %d", port);
      else
      {
         SystemSockets::close(gDatagramSocket);
         gDatagramSocket = InvalidSocket;
         Con::printf("Unable to initialize UDP - error %d", S32(error));
      }
   }
   // Recorded even when opening failed, so getPortNumber answers the port that was asked for.
   gDatagramPort = port;
   return gDatagramSocket != InvalidSocket;
}

void Net::closePort()
{
   if (gDatagramSocket != InvalidSocket)
      SystemSockets::close(gDatagramSocket);
   gDatagramSocket = InvalidSocket;
   // Advanced on every call, even with no socket open, so any batch process is still handing out
   // is dropped.
   gDatagramGeneration++;
}

S32 Net::getPortNumber()
{
   return gDatagramPort;
}

Net::Error Net::sendto(const NetAddress& address, const U8* data, S32 length)
{
   // While a journal is being read, sends do nothing and report success.
   if (gGame && gGame->isJournalReading())
      return NoError;
   // Only IPv4 addresses can be sent to, only while the port is open, and only with a non-negative
   // length.
   if (address.type != NetAddress::IPAddress || gDatagramSocket == InvalidSocket || length < 0)
      return UnknownError;
   sockaddr_in target = makeSocketAddress(address.netNum, address.port);
   if (SystemSockets::sendto(gDatagramSocket, data, length, target) < 0)
      return lastError();
   return NoError;
}

void Net::process()
{
   // The batch and its cursor are shared with a call made from a handler of
   // a posted packet, which carries on with the datagrams after its own, in
   // the order they came.
   static Datagram sBatch[DatagramBatchSize];
   static int sBatchCount = 0;
   static int sBatchNext = 0;
   static U32 sBatchGeneration = 0;
   while (gDatagramSocket != InvalidSocket)
   {
      // A new read happens only after every datagram of the current batch has been handed out.
      if (sBatchNext >= sBatchCount)
      {
         // A short batch emptied the queue: saves the read that would say so.
         const bool drained = sBatchCount > 0 && sBatchCount < DatagramBatchSize;
         sBatchCount = sBatchNext = 0;
         if (drained)
            break;
         // Recorded before the read, so a handler that closes or reopens the port while this batch
         // is handed out is detected below.
         sBatchGeneration = gDatagramGeneration;
         const int received = receiveDatagrams(gDatagramSocket, sBatch, DatagramBatchSize);
         if (received <= 0)
            break;
         sBatchCount = received;
      }
      // A handler that closed or reopened the port drops the rest of the
      // batch with the old socket.
      if (sBatchGeneration != gDatagramGeneration)
      {
         sBatchCount = sBatchNext = 0;
         continue;
      }
      const Datagram& datagram = sBatch[sBatchNext++];
      // A sender that is not IPv4 gets an all-zero address; acceptDatagram is told which case
      // applies.
      const bool isIPv4 = datagram.sender.ss_family == AF_INET;
      NetAddress from;
      std::memset(&from, 0, sizeof(from));
      if (isIPv4)
         from = toNetAddress(*reinterpret_cast<const sockaddr_in*>(&datagram.sender));
      // Copied into the event before any handler runs.
      if (acceptDatagram(isIPv4, from, S32(datagram.length), gDatagramPort))
         postPacket(from, datagram.data, S32(datagram.length));
   }
}

void Net::processStreamSockets()
{
   finishLookups();
   if (gWatches.empty())
      return;
   std::vector<SystemSockets::PollEntry> polls;
   for (const Watch& entry : gWatches)
      polls.push_back(SystemSockets::pollEntry(entry.socket, entry.kind == WatchConnecting ? POLLOUT : POLLIN));
   // A zero timeout never blocks; when nothing is ready, or poll fails, no socket is serviced.
   if (SystemSockets::poll(polls.data(), polls.size(), 0) <= 0)
      return;
   // Walks the polls copy rather than gWatches, because serviceWatch adds and removes watches as
   // it goes.
   for (const SystemSockets::PollEntry& entry : polls)
      serviceWatch(NetSocket(entry.fd), entry.revents);
}

NetSocket Net::openSocket()
{
   const NetSocket socket = SystemSockets::open(SOCK_STREAM);
   // A negative answer from open is a failure.
   if (socket < 0)
      return InvalidSocket;
   SystemSockets::allowAddressReuse(socket);
   return socket;
}

Net::Error Net::closeSocket(NetSocket socket)
{
   if (socket == InvalidSocket)
      return NotASocket;
   // Removed from both lists before closing, so no later poll or idle wait uses the old number.
   unwatch(socket);
   forgetPlainSocket(socket);
   if (SystemSockets::close(socket) != 0)
      return lastError();
   return NoError;
}

Net::Error Net::bind(NetSocket socket, U16 port)
{
   U8 bytes[4] = {0, 0, 0, 0};
   getBindAddress(bytes);
   sockaddr_in address = makeSocketAddress(bytes, port);
   if (SystemSockets::bind(socket, address) != 0)
      return lastError();
   return NoError;
}

Net::Error Net::listen(NetSocket socket, S32 backlog)
{
   if (SystemSockets::listen(socket, backlog) != 0)
      return lastError();
   // Every listening socket is registered as plain so the idle wait watches it; startListen takes
   // it out again.
   addPlainSocket(socket);
   return NoError;
}

NetSocket Net::accept(NetSocket listenSocket, NetAddress* remote)
{
   sockaddr_in address;
   std::memset(&address, 0, sizeof(address));
   const NetSocket socket = SystemSockets::accept(listenSocket, address);
   if (socket < 0)
      return InvalidSocket;
   if (remote)
      *remote = toNetAddress(address);
   // Accepted sockets are registered as plain too; serviceWatch takes out the ones it watches
   // itself.
   addPlainSocket(socket);
   return socket;
}

Net::Error Net::setNonBlocking(NetSocket socket)
{
   if (!SystemSockets::setNonBlocking(socket))
      return lastError();
   return NoError;
}

Net::Error Net::send(NetSocket socket, const U8* data, S32 length)
{
   if (length < 0)
      return UnknownError;
   if (SystemSockets::send(socket, data, length) < 0)
      return lastError();
   return NoError;
}

Net::Error Net::recv(NetSocket socket, U8* buffer, S32 bufferSize, S32* bytesRead)
{
   *bytesRead = 0;
   // A negative bufferSize is read as 0 bytes.
   const int count = SystemSockets::recv(socket, buffer, bufferSize > 0 ? bufferSize : 0);
   if (count < 0)
      return lastError();
   *bytesRead = S32(count);
   return NoError;
}

void Net::getLocalAddressString(char* buffer)
{
   char name[AddressStringSize];
   U8 bytes[4];
   // gethostname may leave a cut name unterminated, so the last byte is forced to 0, and only then
   // is the name resolved; any failure gives the loopback address.
   if (gethostname(name, sizeof(name)) != 0 || (name[sizeof(name) - 1] = 0, !resolveBlocking(name, bytes)))
   {
      std::snprintf(buffer, AddressStringSize, "%s", "127.0.0.1");
      return;
   }
   std::snprintf(buffer, AddressStringSize, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

void SocketWait::addNetSockets(std::vector<SystemSockets::PollEntry>& sources)
{
   if (gDatagramSocket != InvalidSocket)
      sources.push_back(SystemSockets::pollEntry(gDatagramSocket, POLLIN));
   // Asks for the same events as processStreamSockets does for each watch.
   for (const Watch& entry : gWatches)
      sources.push_back(SystemSockets::pollEntry(entry.socket, entry.kind == WatchConnecting ? POLLOUT : POLLIN));
   for (NetSocket socket : gPlainSockets)
      sources.push_back(SystemSockets::pollEntry(socket, POLLIN));
}

void SocketWait::forgetInvalidSockets(const std::vector<SystemSockets::PollEntry>& sources)
{
   for (const SystemSockets::PollEntry& entry : sources)
      if (entry.revents & POLLNVAL)
         forgetPlainSocket(NetSocket(entry.fd));
}
