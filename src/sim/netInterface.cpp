/*
 * Handles connectionless networking: it sorts incoming packets, runs the challenge-and-digest
 * connect handshake for both client and server ends, and drives per-tick sends and timeouts. A
 * received packet goes either to the connection already at its address or, by its type byte, to
 * one handler. On the client, a pending connection moves from AwaitingChallengeResponse to
 * AwaitingConnectResponse to established, and stays in mPendingConnections until it is accepted,
 * rejected or timed out. The server keeps no per-challenge state; it recomputes a digest of the
 * address, the sequence and its random words. Script callbacks may delete connections mid-handler,
 * so handlers hold them and check isRemoved afterwards.
 */
#include "sim/netInterface.h"

#include <cstring>

#include "console/console.h"
#include "core/bitStream.h"
#include "math/mRandom.h"
#include "platform/gameInterface.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "sim/netConnection.h"
#include "sim/netObject.h"

// Set by each NetInterface constructor to the newest instance, and cleared by the destructor only
// while it still points at that instance.
NetInterface* GNet = nullptr;

namespace
{
DemoNetInterface gDemoNetInterface;

// Every caller passes a shift between 4 and 23 (the S table), so neither shift reaches 32.
U32 rotateLeft(U32 value, U32 bits)
{
   return (value << bits) | (value >> (32 - bits));
}
} // namespace

// ---- MD5 block transform ------------------------------------------------------------

void netMD5Transform(U32 state[4], const U32 block[16])
{
   // Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
   static const U32 K[64] = {
       0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
       0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
       0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
       0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
       0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
       0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
       0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
       0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
   // Per-step rotate amounts: row is the round, column is the step index modulo 4.
   static const U32 S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

   // One MD5 compression of a single 16-word block, with no padding or length words, so the result
   // is not the MD5 of a message but a fixed mixing of these 16 words.
   U32 a = state[0], b = state[1], c = state[2], d = state[3];
   for (U32 i = 0; i < 64; i++)
   {
      // Steps 0-15, 16-31, 32-47 and 48-63 are the four rounds, each with its own mixing function
      // and message-word order.
      const U32 round = i >> 4;
      U32 f, g;
      switch (round)
      {
      case 0:
         // Takes bits of c where b is set and bits of d where it is clear.
         f = (b & c) | (~b & d);
         g = i;
         break;
      case 1:
         f = (d & b) | (~d & c);
         // Round 1 visits words in steps of 5; for example i = 17 gives (85 + 1) & 15 = 6.
         g = (5 * i + 1) & 15;
         break;
      case 2:
         f = b ^ c ^ d;
         g = (3 * i + 5) & 15;
         break;
      default:
         f = c ^ (b | ~d);
         g = (7 * i) & 15;
         break;
      }
      const U32 next = b + rotateLeft(a + f + K[i] + block[g], S[round][i & 3]);
      // Rotates the four registers so that each step's new value lands in b and the old b shifts
      // down to c.
      a = d;
      d = c;
      c = b;
      b = next;
   }
   // Adds the block's result onto the incoming state rather than replacing it.
   state[0] += a;
   state[1] += b;
   state[2] += c;
   state[3] += d;
}

// ---- interface ----------------------------------------------------------------------

NetInterface::NetInterface()
    : mLastTimeoutCheckTime(0), mRandomWords{}, mRandomWordsInitialized(false), mAllowConnections(true)
{
   GNet = this;
}

NetInterface::~NetInterface()
{
   if (GNet == this) GNet = nullptr;
}

void NetInterface::handleInfoPacket(const NetAddress&, U8, BitStream*) {}

void NetInterface::processPacketReceive(PacketReceiveEvent* event)
{
   // Drops packets with no payload past the header and packets longer than the largest data size,
   // so the BitStream never spans more than MaxPacketDataSize bytes.
   if (event->size <= PacketReceiveEvent::HeaderSize ||
       event->size > PacketReceiveEvent::HeaderSize + MaxPacketDataSize)
      return;
   const S32 length = S32(event->size) - PacketReceiveEvent::HeaderSize;
   BitStream stream(event->data, length);
   const NetAddress& address = event->sourceAddress;

   // A set low bit in the first byte marks data for an existing connection; with no connection at
   // that address the packet is ignored.
   if (event->data[0] & 1)
   {
      NetConnection* connection = NetConnection::lookup(address);
      if (connection) connection->processRawPacket(&stream);
      return;
   }

   U8 packetType = 0;
   stream.read(&packetType);
   // Low type values are info packets, which handleInfoPacket here ignores.
   if (packetType <= MaxInfoPacketType)
   {
      handleInfoPacket(address, packetType, &stream);
      return;
   }
   switch (packetType)
   {
   case ConnectChallengeRequest:
      handleConnectChallengeRequest(address, &stream);
      break;
   case ConnectChallengeResponse:
      handleConnectChallengeResponse(address, &stream);
      break;
   case ConnectRequest:
      handleConnectRequest(address, &stream);
      break;
   case ConnectReject:
      handleConnectReject(address, &stream);
      break;
   case ConnectAccept:
      handleConnectAccept(address, &stream);
      break;
   case Disconnect:
      handleDisconnect(address, &stream);
      break;
   default:
      break;
   }
}

// ---- pending connections ------------------------------------------------------------

void NetInterface::addPendingConnection(NetConnection* connection)
{
   Con::printf("Adding a pending connection");
   mPendingConnections.push_back(connection);
}

void NetInterface::removePendingConnection(NetConnection* connection)
{
   // Removes only the first match and keeps the order of the rest.
   for (U32 i = 0; i < mPendingConnections.size(); i++)
      if (mPendingConnections[i] == connection)
      {
         mPendingConnections.erase(i);
         return;
      }
}

NetConnection* NetInterface::findPendingConnection(const NetAddress& address, U32 connectSequence)
{
   for (NetConnection* connection : mPendingConnections)
      if (Net::compareAddresses(connection->mNetAddress, address) &&
          connection->mConnectSequenceId == connectSequence)
         return connection;
   return nullptr;
}

void NetInterface::startConnection(NetConnection* connection)
{
   addPendingConnection(connection);
   connection->mConnectSendCount = 0;
   // The virtual time in milliseconds tags this attempt. The server uses it to tell a retried
   // request from a newer one, and it matches every reply to this attempt.
   connection->mConnectSequenceId = Platform::getVirtualTimeMs();
   connection->mConnectionState = NetConnection::AwaitingChallengeResponse;
   connection->setTypeFlag(NetConnection::ConnectionToServer);
   sendConnectChallengeRequest(connection);
}

// ---- the digest -------------------------------------------------------------------------

void NetInterface::initRandomWords()
{
   // When a journal is being played back, the recorded seed replaces the clock, so replays
   // reproduce the same digests.
   U32 seed = Platform::getRealTimeMs();
   if (gGame && gGame->isJournalReading())
      gGame->journalRead(&seed);
   else if (gGame && gGame->isJournalWriting())
      gGame->journalWrite(seed);
   MRandomR250 random{S32(seed)};
   for (U32& word : mRandomWords)
      word = random.nextInt();
   mRandomWordsInitialized = true;
}

void NetInterface::computeNetMD5(const NetAddress& address, U32 connectSequence, U32 digest[4])
{
   U32 block[16];
   block[0] = address.type;
   block[1] = (U32(address.netNum[0]) << 24) + (U32(address.netNum[1]) << 16) +
              (U32(address.netNum[2]) << 8) + U32(address.netNum[3]);
   block[2] = address.port;
   block[3] = connectSequence;
   for (U32 i = 0; i < RandomWordCount; i++)
      block[4 + i] = mRandomWords[i];

   // The standard MD5 starting state, so each digest depends only on this one block.
   digest[0] = 0x67452301;
   digest[1] = 0xEFCDAB89;
   digest[2] = 0x98BADCFE;
   digest[3] = 0x10325476;
   netMD5Transform(digest, block);
}

// ---- client side --------------------------------------------------------------------------

void NetInterface::sendConnectChallengeRequest(NetConnection* connection)
{
   Con::printf("Sending Connect challenge Request");
   BitStream* stream = BitStream::getPacketStream();
   stream->write(U8(ConnectChallengeRequest));
   stream->write(connection->mConnectSequenceId);
   connection->mConnectSendCount++;
   connection->mConnectLastSendTime = Platform::getVirtualTimeMs();
   BitStream::sendPacketStream(&connection->mNetAddress);
}

void NetInterface::handleConnectChallengeResponse(const NetAddress& address, BitStream* stream)
{
   Con::printf("Got Connect challenge Response");
   U32 sequence = 0;
   stream->read(&sequence);
   NetConnection* connection = findPendingConnection(address, sequence);
   // Replies for an unknown sequence, or for a connection already past this stage, are dropped, so
   // duplicate responses are harmless.
   if (!connection || connection->mConnectionState != NetConnection::AwaitingChallengeResponse) return;
   U32 digest[4];
   for (U32& word : digest)
      stream->read(&word);
   if (!stream->isValid()) return;
   for (U32 i = 0; i < 4; i++)
      connection->mConnectDigest[i] = digest[i];
   connection->mConnectionState = NetConnection::AwaitingConnectResponse;
   // Restarts the retry count for the request phase, so checkTimeouts gives that phase its own
   // full set of retries.
   connection->mConnectSendCount = 0;
   Con::printf("Sending Connect Request");
   sendConnectRequest(connection);
}

void NetInterface::sendConnectRequest(NetConnection* connection)
{
   BitStream* stream = BitStream::getPacketStream();
   stream->write(U8(ConnectRequest));
   stream->write(connection->mConnectSequenceId);
   for (U32 word : connection->mConnectDigest)
      stream->write(word);
   stream->writeString(connection->getClassName());
   connection->writeConnectRequest(stream);
   connection->mConnectSendCount++;
   connection->mConnectLastSendTime = Platform::getVirtualTimeMs();
   BitStream::sendPacketStream(&connection->mNetAddress);
}

void NetInterface::handleConnectAccept(const NetAddress& address, BitStream* stream)
{
   U32 sequence = 0;
   stream->read(&sequence);
   NetConnection* connection = findPendingConnection(address, sequence);
   // Only a connection that sent a connect request is accepted; a duplicate accept finds nothing
   // pending and is ignored.
   if (!connection || connection->mConnectionState != NetConnection::AwaitingConnectResponse) return;
   // The callbacks below run scripts that may delete the connection; the
   // later deleteObject of one already gone does nothing.
   SimObjectHold hold(connection);
   const char* error = nullptr;
   if (!connection->readConnectAccept(stream, &error))
   {
      connection->onConnectAcceptFailed(error);
      // Removed from the pending list before deletion, so checkTimeouts never sees a deleted
      // entry.
      removePendingConnection(connection);
      connection->deleteObject();
      return;
   }
   removePendingConnection(connection);
   connection->setTypeFlag(NetConnection::NetworkConnection);
   connection->onConnectionEstablished(true);
   if (connection->isRemoved())
   {
      // Left in onConnectionAccepted: the server already holds an
      // established end, told as for any other leave.
      sendDisconnectPacket(connection, connection->getDisconnectReason());
      return;
   }
   connection->setEstablished();
   connection->setConnectSequence(sequence);
}

void NetInterface::handleConnectReject(const NetAddress& address, BitStream* stream)
{
   U32 sequence = 0;
   stream->read(&sequence);
   NetConnection* connection = findPendingConnection(address, sequence);
   // A reject is honoured in either waiting state, so the server can refuse at the challenge step
   // or at the request step.
   if (!connection || (connection->mConnectionState != NetConnection::AwaitingChallengeResponse &&
                       connection->mConnectionState != NetConnection::AwaitingConnectResponse))
      return;
   removePendingConnection(connection);
   char reason[256];
   stream->readString(reason);
   SimObjectHold hold(connection);
   connection->onConnectionRejected(reason);
   connection->deleteObject();
}

// ---- server side --------------------------------------------------------------------------

void NetInterface::handleConnectChallengeRequest(const NetAddress& address, BitStream* stream)
{
   char addressText[Net::AddressStringSize];
   Net::addressToString(&address, addressText);
   Con::printf("Got Connect challenge Request from %s", addressText);
   // While connections are disallowed, challenges get no reply, and clients eventually time out.
   if (!mAllowConnections) return;
   U32 sequence = 0;
   stream->read(&sequence);
   if (!stream->isValid()) return;
   // The random words are made on the first challenge, so every digest handed out uses the same
   // words for this interface's lifetime.
   if (!mRandomWordsInitialized) initRandomWords();
   U32 digest[4];
   computeNetMD5(address, sequence, digest);

   BitStream* out = BitStream::getPacketStream();
   out->write(U8(ConnectChallengeResponse));
   out->write(sequence);
   for (U32 word : digest)
      out->write(word);
   BitStream::sendPacketStream(&address);
}

void NetInterface::sendConnectAccept(NetConnection* connection)
{
   BitStream* stream = BitStream::getPacketStream();
   stream->write(U8(ConnectAccept));
   stream->write(connection->mConnectSequenceId);
   connection->writeConnectAccept(stream);
   BitStream::sendPacketStream(&connection->mNetAddress);
}

void NetInterface::sendConnectReject(NetConnection* connection, const char* reason)
{
   // A null reason sends no packet, so the client learns of the refusal only by timing out.
   if (!reason) return;
   BitStream* stream = BitStream::getPacketStream();
   stream->write(U8(ConnectReject));
   stream->write(connection->mConnectSequenceId);
   stream->writeString(reason);
   BitStream::sendPacketStream(&connection->mNetAddress);
}

void NetInterface::handleConnectRequest(const NetAddress& address, BitStream* stream)
{
   if (!mAllowConnections) return;
   Con::printf("Got Connect Request");
   U32 sequence = 0;
   stream->read(&sequence);

   NetConnection* existing = NetConnection::lookup(address);
   // The same sequence from an address that already has a connection means the client missed the
   // accept, so the accept is sent again without rechecking the digest.
   if (existing && existing->mConnectSequenceId == sequence)
   {
      sendConnectAccept(existing);
      return;
   }

   U32 digest[4];
   for (U32& word : digest)
      stream->read(&word);
   // Without random words no challenge was ever answered, so no digest can match.
   if (!stream->isValid() || !mRandomWordsInitialized) return;
   U32 expected[4];
   computeNetMD5(address, sequence, expected);
   // The digest must equal what this interface computes for the sender's address and sequence.
   // That shows the sender received the challenge response at that address.
   for (U32 i = 0; i < 4; i++)
      if (digest[i] != expected[i]) return;

   if (existing)
   {
      // A lower sequence than the live connection's is an old retry and is dropped; a higher one,
      // for example 6000 against 5000, replaces the old connection.
      if (existing->mConnectSequenceId > sequence) return; // a stale request
      existing->deleteObject();
   }

   char className[256];
   stream->readString(className);
   if (!stream->isValid()) return;
   NetConnection* connection = NetConnection::createRemote(className);
   if (!connection) return;
   // On registration failure the object is freed directly and no reply is sent, so the client's
   // retries run out.
   if (!connection->registerObject())
   {
      delete connection;
      return;
   }
   connection->setNetAddress(address);
   connection->setTypeFlag(NetConnection::NetworkConnection);
   connection->mConnectSequenceId = sequence;
   connection->setConnectSequence(sequence);

   // onConnectRequest and onConnect may delete the new connection.
   SimObjectHold hold(connection);
   const char* error = nullptr;
   const bool accepted = connection->readConnectRequest(stream, &error);
   if (!accepted || connection->isRemoved())
   {
      // A script that deleted it refused the client with the delete's reason.
      sendConnectReject(connection, accepted ? connection->getDisconnectReason() : error);
      connection->deleteObject();
      return;
   }
   connection->onConnectionEstablished(false);
   if (connection->isRemoved())
   {
      // Deleted in onConnect, before the client was accepted.
      sendConnectReject(connection, connection->getDisconnectReason());
      return;
   }
   connection->setEstablished();
   connection->setConnectSequence(sequence);
   sendConnectAccept(connection);
}

// ---- either side ----------------------------------------------------------------------------

void NetInterface::sendDisconnectPacket(NetConnection* connection, const char* reason)
{
   Con::printf("Issuing Disconnect packet.");
   BitStream* stream = BitStream::getPacketStream();
   stream->write(U8(Disconnect));
   stream->write(connection->mConnectSequenceId);
   // A null reason is sent as an empty string, so the receiver always reads a string.
   stream->writeString(reason ? reason : "");
   BitStream::sendPacketStream(&connection->mNetAddress);
}

void NetInterface::handleDisconnect(const NetAddress& address, BitStream* stream)
{
   NetConnection* connection = NetConnection::lookup(address);
   if (!connection) return;
   U32 sequence = 0;
   char reason[256];
   stream->read(&sequence);
   stream->readString(reason);
   // The sequence must match the live connection's, so a disconnect for an earlier attempt from
   // the same address does not end a newer one.
   if (!stream->isValid() || sequence != connection->mConnectSequenceId) return;
   SimObjectHold hold(connection);
   connection->onDisconnect(reason);
   connection->deleteObject();
}

// ---- per tick ---------------------------------------------------------------------------------

namespace
{
// With clientPass true, only connections to a server are visited; with false, only the others.
// Connections that are neither network nor linked to a local peer are skipped.
void sendDue(bool clientPass)
{
   NetConnection* walk = NetConnection::getConnectionList();
   while (walk)
   {
      // A send may delete the next connection through its local peer;
      // the weak reference then ends the pass instead of dangling.
      SimObjectPtr<NetConnection> next = walk->getNext();
      if (walk->isConnectionToServer() == clientPass &&
          (walk->isNetworkConnection() || walk->getRemoteConnection()))
         walk->checkPacketSend(false);
      walk = next;
   }
}
} // namespace

void NetInterface::processClient()
{
   // Called before any connection writes its packet in this pass.
   NetObject::collapseDirtyList();
   sendDue(true);
}

void NetInterface::processServer()
{
   NetObject::collapseDirtyList();
   sendDue(false);
}

void NetInterface::checkTimeouts()
{
   const U32 now = Platform::getVirtualTimeMs();
   // Limits the scan to once per TimeoutCheckInterval; the first check waits one interval after
   // virtual time zero.
   if (now < mLastTimeoutCheckTime + TimeoutCheckInterval) return;
   mLastTimeoutCheckTime = now;

   // Walks backward because entries are removed during the loop.
   for (S32 i = S32(mPendingConnections.size()) - 1; i >= 0; i--)
   {
      // A timeout callback may remove other pending entries, so the index can lie past the
      // shrunken end.
      if (U32(i) >= mPendingConnections.size()) continue;
      NetConnection* connection = mPendingConnections[U32(i)];
      const U32 state = connection->mConnectionState;
      if (state != NetConnection::AwaitingChallengeResponse &&
          state != NetConnection::AwaitingConnectResponse)
         continue;
      // Nothing is resent until ChallengeRetryTime has passed since the last send.
      if (now <= connection->mConnectLastSendTime + ChallengeRetryTime) continue;
      // The count goes up by one per send. With a retry count of 4, for example, the attempt ends
      // at the first check after the fifth send.
      if (connection->mConnectSendCount > ConnectRetryCount)
      {
         SimObjectHold hold(connection);
         connection->onConnectTimedOut();
         removePendingConnection(connection);
         connection->deleteObject();
      }
      else if (state == NetConnection::AwaitingChallengeResponse)
         sendConnectChallengeRequest(connection);
      else
         sendConnectRequest(connection);
   }

   NetConnection* walk = NetConnection::getConnectionList();
   while (walk)
   {
      // Taken before the callbacks, which may delete this connection or the next one.
      SimObjectPtr<NetConnection> next = walk->getNext();
      if (walk->checkTimeout(now))
      {
         SimObjectHold hold(walk);
         walk->onTimedOut();
         walk->deleteObject();
      }
      walk = next;
   }
}

ConsoleFunctionGroupBegin(NetInterface, "Network interface functions.");

ConsoleFunction(allowConnections, void, 2, 2, "allowConnections(bool);")
{
   // Affects only new challenges and connect requests; established and pending connections are
   // left as they are.
   if (GNet) GNet->setAllowsConnections(Platform::stringToBool(argv[1]));
}

ConsoleFunctionGroupEnd(NetInterface);
