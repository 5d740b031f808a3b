/*
 * Runs one end of a connection: paces and builds outgoing packets, parses incoming ones, tracks
 * round-trip time, connects a client to a server in the same program, records and replays demo
 * files, and encodes strings compactly. Established connections sit on a global doubly linked
 * list, and network ones also sit in an address hash table so incoming traffic can find them. Each
 * sent packet appends a PacketNotify to a FIFO queue; handleNotify pops the head once the packet
 * is known received or lost. Every packet is written and read in the same order: rate changes,
 * then events, then ghosts. Objects are held with SimObjectHold wherever scripts may delete them
 * mid-call.
 */
#include "sim/netConnection.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"
#include "sim/connectionStringTable.h"
#include "sim/netEvent.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"
#include "sim/netStringTable.h"
#include "sim/pathManager.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(NetConnection);
ConsoleClassDoc(NetConnection,
                "One end of a network connection between two programs (or a local pair in one program): it "
                "sends events and the state of ghosted objects at a negotiated rate, measures ping and "
                "packet loss, and can record and play back demo files.");

// Head of the list of established connections; setEstablished pushes at the front, and
// unlinkConnection takes a connection out from any position.
NetConnection* NetConnection::sConnectionList = nullptr;
// Buckets indexed by addressHash and chained through mNextTableHash; lookup walks one chain
// comparing whole addresses.
NetConnection* NetConnection::sHashTable[NetConnection::AddressTableSize] = {};
// Filled by setLastError while a packet is read; handlePacket clears it first and reports it
// afterwards, and readPacket and readDemoStartBlock stop early when it is non-empty.
char NetConnection::sLastError[NetConnection::LastErrorSize] = {};
SimObjectPtr<NetConnection> NetConnection::sLocalClientConnection;
SimObjectPtr<NetConnection> NetConnection::sServerConnection;

namespace
{
// Preferences, bound as script variables; clamped by checkMaxRate.
S32 sPacketRateToServer = 32;
// Packets a second; checkMaxRate turns it into a delay of 1024 / rate, so the default of 10 gives
// 102.
S32 sPacketRateToClient = 10;
S32 sPacketSize = 200;
S32 sNetBitsSent = 0;
S32 sNetBitsReceived = 0;
S32 sNetGhostUpdates = 0;
// Starts at the value checkMaxRate derives from the default rate of 32: 1024 / 32 = 32.
U32 sServerSendPeriod = 1024 / 32;

S32 clampInt(S32 value, S32 low, S32 high)
{
   return value < low ? low : (value > high ? high : value);
}

// Only the four netNum bytes are hashed, packed low byte first, so addresses that differ only in
// other fields share a bucket and lookup tells them apart with Net::compareAddresses.
U32 addressHash(const NetAddress& address)
{
   const U32 word = U32(address.netNum[0]) | (U32(address.netNum[1]) << 8) | (U32(address.netNum[2]) << 16) |
                    (U32(address.netNum[3]) << 24);
   return word % NetConnection::AddressTableSize;
}

// A packet held back by the simulated latency.
class NetDelayEvent : public SimEvent
{
public:
   // The written bytes are copied because the packet stream is reused for later packets before the
   // delayed send fires; the copy is capped at the buffer's 1500 bytes.
   NetDelayEvent(const BitStream* stream)
   {
      mSize = stream->getPosition();
      if (mSize > sizeof(mBuffer)) mSize = sizeof(mBuffer);
      std::memcpy(mBuffer, stream->getBuffer(), mSize);
   }

   // Posted to the connection itself; if that object is not a NetConnection when the event fires,
   // the packet is discarded.
   void process(SimObject* object) override
   {
      NetConnection* connection = dynamic_cast<NetConnection*>(object);
      if (!connection) return;
      BitStream stream(mBuffer, S32(mSize));
      // sendPacket sends up to the stream position, so the position is moved to the end of the
      // copied data.
      stream.setPosition(mSize);
      connection->sendPacket(&stream);
   }

private:
   U8 mBuffer[1500];
   U32 mSize;
};
} // namespace

// ---- construction ----------------------------------------------------------------

NetConnection::NetConnection()
    : mConnectionState(NotConnected), mConnectSendCount(0), mConnectLastSendTime(0),
      mConnectSequenceId(0), mConnectDigest{}, mNetAddress{}, mTypeFlags(0), mNetClassGroup(0),
      mLastUpdateTime(0), mSendDelayCredit(0), mRoundTripTime(0), mPacketLoss(0), mSimulatedLatency(0),
      mSimulatedPacketLoss(0), mProtocolVersion(0), mEstablished(false), mMissionPathsSent(false),
      mPingSendCount(0), mPingRetryCount(DefaultPingRetryCount),
      mLastPingSendTime(Platform::getVirtualTimeMs()), mNotifyQueueHead(nullptr), mNotifyQueueTail(nullptr),
      mSendEventQueueHead(nullptr), mSendEventQueueTail(nullptr), mUnorderedSendEventQueueHead(nullptr),
      mUnorderedSendEventQueueTail(nullptr), mWaitSeqEvents(nullptr), mNotifyEventList(nullptr),
      mReceivedEventQueue(nullptr), mNextSendEventSeq(0), mNextRecvEventSeq(0), mLastAckedEventSeq(-1),
      mStringTable(nullptr), mGhostArray(nullptr), mGhostZeroUpdateIndex(0), mGhostFreeIndex(0),
      mGhostRefs(nullptr), mGhostLookupTable(nullptr), mGhostSortScratch(nullptr), mGhosting(false),
      mScoping(false), mLocalGhosts(nullptr), mGhostsActive(0), mGhostingSequence(0), mUploadStream(nullptr),
      mFileSize(0), mFilePosition(0), mReceiveBuffer(nullptr), mNumDownloadedFiles(0), mRequestedPaths(0),
      mFileRequestPending(false), mSavedErrorText{}, mDemoWriteStream(nullptr), mDemoReadStream(nullptr),
      mDemoReadFromResources(false), mDemoNextBlockType(0), mDemoNextBlockSize(0), mNextConnection(nullptr),
      mPrevConnection(nullptr), mNextTableHash(nullptr), mInAddressTable(false)
{
}

// The connection first leaves the address table and the list, so lookup and list walks cannot
// reach it while its parts are freed.
NetConnection::~NetConnection()
{
   netAddressTableRemove();
   unlinkConnection();
   clearGhostInfo();
   // A connection destroyed without onRemove still owns its records.
   while (mNotifyQueueHead)
   {
      PacketNotify* next = mNotifyQueueHead->nextPacket;
      freeGhostRefs(mNotifyQueueHead->ghostList);
      // Each queued event note held a reference to its event, which is released here.
      for (EventNote* note = mNotifyQueueHead->eventList; note;)
      {
         EventNote* nextNote = note->mNextEvent;
         note->mEvent->decRef();
         EventNote::free(note);
         note = nextNote;
      }
      delete mNotifyQueueHead;
      mNotifyQueueHead = next;
   }
   eventOnRemove();
   stopDemoRecord();
   endDemoPlayback();
   delete mStringTable;
   clearGhostAlwaysQueue();
   clearFileTransfer();
   delete[] mGhostArray;
   delete[] mGhostRefs;
   delete[] mGhostLookupTable;
   delete[] mGhostSortScratch;
   delete[] mLocalGhosts;
}

void NetConnection::initPersistFields()
{
   Parent::initPersistFields();
   // The class's preferences and statistics go with its initialisation.
   Con::addVariable("pref::Net::PacketRateToServer", TypeS32, &sPacketRateToServer);
   Con::addVariable("pref::Net::PacketRateToClient", TypeS32, &sPacketRateToClient);
   Con::addVariable("pref::Net::PacketSize", TypeS32, &sPacketSize);
   Con::addVariable("Stats::netBitsSent", TypeS32, &sNetBitsSent);
   Con::addVariable("Stats::netBitsReceived", TypeS32, &sNetBitsReceived);
   // The received-bits statistic pointer is aimed at the script variable, so writes to it show up
   // in $Stats::netBitsReceived.
   sBitsReceivedStat = &sNetBitsReceived;
   Con::addVariable("Stats::netGhostUpdates", TypeS32, &sNetGhostUpdates);
}

// Tear-down order matters: the connection stops being reachable first, then every packet still
// awaiting a verdict is treated as dropped, so the event and ghost halves hand back their state
// before ghost info is cleared.
void NetConnection::onRemove()
{
   if (GNet) GNet->removePendingConnection(this);
   unlinkConnection();
   // A connection still held by the code that called its script is not
   // found by address any more.
   netAddressTableRemove();
   clearGhostAlwaysQueue();
   // handleNotify pops the queue head each call, so this loop ends once the queue is empty.
   while (mNotifyQueueHead)
      handleNotify(false);
   clearGhostInfo();
   eventOnRemove();
   Parent::onRemove();
}

// ---- global list and address table -------------------------------------------

void NetConnection::unlinkConnection()
{
   // A connection that was never established has no neighbours and is not the head, so nothing
   // changes; clearing both pointers lets a second call do nothing as well.
   if (mPrevConnection)
      mPrevConnection->mNextConnection = mNextConnection;
   else if (sConnectionList == this)
      sConnectionList = mNextConnection;
   if (mNextConnection) mNextConnection->mPrevConnection = mPrevConnection;
   mNextConnection = nullptr;
   mPrevConnection = nullptr;
}

// The guard stops a second insert from linking the connection into its chain twice. The bucket is
// taken from mNetAddress, so the address must not change while the connection is in the table, or
// netAddressTableRemove would search the wrong chain.
void NetConnection::netAddressTableInsert()
{
   if (mInAddressTable) return;
   const U32 index = addressHash(mNetAddress);
   mNextTableHash = sHashTable[index];
   sHashTable[index] = this;
   mInAddressTable = true;
}

void NetConnection::netAddressTableRemove()
{
   if (!mInAddressTable) return;
   // Walking a pointer to the link lets the head of a chain be unlinked the same way as any later
   // entry.
   NetConnection** walk = &sHashTable[addressHash(mNetAddress)];
   while (*walk)
   {
      if (*walk == this)
      {
         *walk = mNextTableHash;
         break;
      }
      walk = &(*walk)->mNextTableHash;
   }
   mNextTableHash = nullptr;
   mInAddressTable = false;
}

NetConnection* NetConnection::lookup(const NetAddress& address)
{
   for (NetConnection* walk = sHashTable[addressHash(address)]; walk; walk = walk->mNextTableHash)
      if (Net::compareAddresses(walk->mNetAddress, address)) return walk;
   return nullptr;
}

// The list insert happens once per connection, but the address-table insert is tried on every call
// and relies on its own guard; only network connections go into the table.
void NetConnection::setEstablished()
{
   if (!mEstablished)
   {
      mEstablished = true;
      mPrevConnection = nullptr;
      mNextConnection = sConnectionList;
      if (sConnectionList) sConnectionList->mPrevConnection = this;
      sConnectionList = this;
   }
   if (isNetworkConnection()) netAddressTableInsert();
}

void NetConnection::setLocalClientConnection(NetConnection* connection)
{
   sLocalClientConnection = connection;
}

NetConnection* NetConnection::getLocalClientConnection()
{
   return sLocalClientConnection;
}

void NetConnection::setConnectionToServer(NetConnection* connection)
{
   sServerConnection = connection;
}

NetConnection* NetConnection::getConnectionToServer()
{
   return sServerConnection;
}

void NetConnection::connect(const NetAddress& address)
{
   // The address is stored before startConnection runs, so the connection already carries it
   // during the handshake.
   mNetAddress = address;
   GNet->startConnection(this);
}

// ---- errors ---------------------------------------------------------------------

void NetConnection::setLastError(const char* format, ...)
{
   va_list args;
   va_start(args, format);
   // vsnprintf truncates long messages to the buffer and always terminates them.
   std::vsnprintf(sLastError, sizeof(sLastError), format, args);
   va_end(args);
}

// ---- connect request --------------------------------------------------------------

U32 NetConnection::getNetClassCRC(U32 group)
{
   // Both ends must list the same class names in the same group, type and net-id order to get
   // equal values. Each name is hashed with its terminating zero, so "ab" followed by "c" differs
   // from "a" followed by "bc"; a missing class contributes a single zero byte.
   U32 crc = InitialCRC;
   for (U32 type = 0; type < AbstractClassRep::NetClassTypesCount; type++)
   {
      const U32 count = AbstractClassRep::getNetClassCount(group, type);
      for (U32 id = 0; id < count; id++)
      {
         AbstractClassRep* rep = AbstractClassRep::getClassByNetId(group, type, id);
         const char* name = rep ? rep->getClassName() : "";
         crc = calculateCRC(crc, U32(std::strlen(name) + 1), name);
      }
   }
   return crc;
}

void NetConnection::writeConnectRequest(BitStream* stream)
{
   // readConnectRequest reads the group and then the CRC, in this order.
   stream->write(mNetClassGroup);
   stream->write(getNetClassCRC(mNetClassGroup));
}

bool NetConnection::readConnectRequest(BitStream* stream, const char** errorString)
{
   U32 group = 0;
   U32 crc = 0;
   stream->read(&group);
   stream->read(&crc);
   // A short stream, another class group or a different class list all refuse the request;
   // *errorString is set only on refusal.
   if (!stream->isValid() || group != mNetClassGroup || crc != getNetClassCRC(mNetClassGroup))
   {
      *errorString = "CHR_INVALID";
      return false;
   }
   return true;
}

// ---- sending ----------------------------------------------------------------------

U32 NetConnection::getServerSendPeriod()
{
   return sServerSendPeriod;
}

// Worked example: rates 40 and 10 with size 500 become 32 and 10 with size 450, giving a server
// period of 32 and a client delay of 102. The changed flag is raised only when the delay or size
// really differ, so the next packet carries the new maximum once.
void NetConnection::checkMaxRate()
{
   sPacketRateToServer = clampInt(sPacketRateToServer, 8, 32);
   sPacketRateToClient = clampInt(sPacketRateToClient, 1, 32);
   sPacketSize = clampInt(sPacketSize, 100, 450);
   sServerSendPeriod = U32(1024 / sPacketRateToServer);

   const U32 delay = U32(1024 / sPacketRateToClient);
   const U32 size = U32(sPacketSize);
   if (delay != mMaxRate.updateDelay || size != mMaxRate.packetSize)
   {
      mMaxRate.updateDelay = delay;
      mMaxRate.packetSize = size;
      mMaxRate.changed = true;
   }
}

void NetConnection::setSimulatedNetParams(F32 packetLoss, S32 latency)
{
   mSimulatedPacketLoss = packetLoss;
   mSimulatedLatency = latency;
}

U32 NetConnection::getNotifyCount() const
{
   U32 count = 0;
   for (PacketNotify* walk = mNotifyQueueHead; walk; walk = walk->nextPacket)
      count++;
   return count;
}

// The next packet is due delay units after the last one, brought forward by the credit earned from
// lateness. Example: last 1000, delay 32, credit 5 gives due 1027; a call at 1040 sends and keeps
// 13 as credit, at most MaxSendDelayCredit, so a late send does not push every later one back.
void NetConnection::checkPacketSend(bool force)
{
   // A local peer's scripts run inside sendPacket and may delete this end.
   SimObjectHold hold(this);
   const U32 now = Platform::getVirtualTimeMs();
   const U32 delay = isConnectionToServer() ? sServerSendPeriod : mCurRate.updateDelay;

   if (!force)
   {
      // Signed: the credit may put the due time before lastUpdateTime.
      const S32 due = S32(mLastUpdateTime + delay - mSendDelayCredit);
      if (S32(now) < due) return;
      S32 credit = S32(now) - due;
      mSendDelayCredit = U32(credit > MaxSendDelayCredit ? MaxSendDelayCredit : credit);
      // The send moment is recorded so playback can force a send at the same point in the stream
      // of received packets.
      if (isRecording()) recordBlock(SendPointBlock, 0, nullptr);
   }

   // Nothing is queued and the last send time stays as it was, so the next call tries again at
   // once.
   if (windowFull()) return;

   BitStream* stream = BitStream::getPacketStream(mCurRate.packetSize);
   buildSendPacketHeader(stream, DataPacket);
   mLastUpdateTime = now;

   // The notify is queued before the packet body is written, so the event and ghost writers can
   // attach what this packet carries to it.
   PacketNotify* notify = allocNotify();
   if (mNotifyQueueTail)
      mNotifyQueueTail->nextPacket = notify;
   else
      mNotifyQueueHead = notify;
   mNotifyQueueTail = notify;
   notify->nextPacket = nullptr;
   notify->sendTime = now;
   // The flags are copied before they are cleared below; if this packet is lost, handleNotify
   // raises them again so the rates are resent.
   notify->rateChanged = mCurRate.changed;
   notify->maxRateChanged = mMaxRate.changed;

   if (stream->writeFlag(mCurRate.changed))
   {
      stream->writeInt(S32(mCurRate.updateDelay), 10);
      stream->writeInt(S32(mCurRate.packetSize), 10);
      mCurRate.changed = false;
   }
   if (stream->writeFlag(mMaxRate.changed))
   {
      stream->writeInt(S32(mMaxRate.updateDelay), 10);
      stream->writeInt(S32(mMaxRate.packetSize), 10);
      mMaxRate.changed = false;
   }

   writePacket(stream, notify);

   // The packet is already built and its notify queued, so a simulated loss leaves it awaiting a
   // verdict just as a packet lost on the wire would.
   if (mSimulatedPacketLoss != 0 && Platform::getRandomFloat() < mSimulatedPacketLoss) return;
   if (mSimulatedLatency > 0)
   {
      Sim::postEvent(new NetDelayEvent(stream), Sim::getCurrentTime() + U32(mSimulatedLatency), this);
      return;
   }
   sendPacket(stream);
}

void NetConnection::sendPacket(BitStream* stream)
{
   // During demo playback the packets are built but nothing leaves the program.
   if (isPlayingBack()) return;
   sNetBitsSent = S32(stream->getStreamSize());

   // A local pair skips the network: the partner parses a private copy of the bytes at once,
   // inside this call.
   NetConnection* remote = mRemoteConnection;
   if (remote)
   {
      // The receiver may build packets of its own in the shared buffer.
      U8 buffer[1500];
      U32 size = stream->getPosition();
      if (size > sizeof(buffer)) size = sizeof(buffer);
      std::memcpy(buffer, stream->getBuffer(), size);
      BitStream copy(buffer, S32(size));
      remote->processRawPacket(&copy);
      return;
   }
   if (!isNetworkConnection()) return; // a local half whose partner is gone
   Net::sendto(mNetAddress, stream->getBuffer(), S32(stream->getPosition()));
}

// ---- receiving ------------------------------------------------------------------------

void NetConnection::processRawPacket(BitStream* stream)
{
   // The packet's events and ghosts run scripts, which may delete this
   // connection; every reader below stops once it isRemoved().
   SimObjectHold hold(this);
   // The raw bytes are recorded before processing so playback can feed the same bytes through the
   // same path.
   if (isRecording()) recordBlock(PacketReceiveBlock, stream->getReadByteSize(), stream->getBuffer());
   ConnectionProtocol::processRawPacket(stream);
}

void NetConnection::keepAlive()
{
   mLastPingSendTime = Platform::getVirtualTimeMs();
   mPingSendCount = 0;
}

void NetConnection::handleNotify(bool received)
{
   // Verdicts come in send order, so the head of the queue is always the packet concerned.
   PacketNotify* notify = mNotifyQueueHead;
   if (!notify) return;
   mNotifyQueueHead = notify->nextPacket;
   if (!mNotifyQueueHead) mNotifyQueueTail = nullptr;

   if (received)
   {
      const U32 now = Platform::getVirtualTimeMs();
      // The round-trip time is the mean of the old value and the new sample: 100 and a 60 sample
      // give 80.
      mRoundTripTime = (mRoundTripTime + F32(now - notify->sendTime)) * 0.5f;
      packetReceived(notify);
   }
   else
   {
      if (notify->rateChanged) mCurRate.changed = true;
      if (notify->maxRateChanged) mMaxRate.changed = true;
      packetDropped(notify);
   }
   delete notify;
}

// The two rate blocks are read in the order checkPacketSend writes them.
void NetConnection::handlePacket(BitStream* stream)
{
   clearLastError();

   if (stream->readFlag())
   {
      mCurRate.updateDelay = U32(stream->readInt(10));
      mCurRate.packetSize = U32(stream->readInt(10));
   }
   if (stream->readFlag())
   {
      // The peer's maximum is combined with this end's own: the longer delay and the smaller size
      // win. Peer 32 and 450 against own 102 and 200 gives 102 and 200. A changed result is
      // flagged so it is sent back.
      const U32 peerDelay = U32(stream->readInt(10));
      const U32 peerSize = U32(stream->readInt(10));
      const U32 delay = peerDelay > mMaxRate.updateDelay ? peerDelay : mMaxRate.updateDelay;
      const U32 size = peerSize < mMaxRate.packetSize ? peerSize : mMaxRate.packetSize;
      if (delay != mCurRate.updateDelay || size != mCurRate.packetSize)
      {
         mCurRate.updateDelay = delay;
         mCurRate.packetSize = size;
         mCurRate.changed = true;
      }
   }

   readPacket(stream);
   // The error is not reported for a connection that scripts already removed while the packet was
   // read.
   if (sLastError[0] && !isRemoved()) connectionError(sLastError);
}

// Returns true once the connection has timed out. Each PingTimeout without a keepAlive sends a
// ping; with a retry count of 5, five pings go out and the sixth expiry reports the timeout. Local
// connections never time out.
bool NetConnection::checkTimeout(U32 now)
{
   if (!isNetworkConnection()) return false;
   if (now > mLastPingSendTime + PingTimeout)
   {
      if (mPingSendCount >= mPingRetryCount) return true;
      mPingSendCount++;
      mLastPingSendTime = now;
      sendPingPacket();
   }
   return false;
}

// ---- packet halves (events; ghosts come with ghosting) ---------------------------------

void NetConnection::readPacket(BitStream* stream)
{
   eventReadPacket(stream);
   // Ghosts follow events in each packet, and are skipped once the event half has set an error or
   // removed the connection.
   if (!sLastError[0] && !isRemoved()) ghostReadPacket(stream);
}

void NetConnection::writePacket(BitStream* stream, PacketNotify* notify)
{
   eventWritePacket(stream, notify);
   ghostWritePacket(stream, notify);
}

void NetConnection::packetReceived(PacketNotify* notify)
{
   eventPacketReceived(notify);
   ghostPacketReceived(notify);
}

void NetConnection::packetDropped(PacketNotify* notify)
{
   eventPacketDropped(notify);
   ghostPacketDropped(notify);
}

void NetConnection::countGhostUpdate()
{
   sNetGhostUpdates++;
}

// Ids outside 0 to MaxGhostCount - 1 and unresolved ghosts both return 0.
S32 NetConnection::resolveGhostID(S32 ghostId)
{
   NetObject* ghost = ghostId >= 0 && ghostId < MaxGhostCount ? resolveGhost(ghostId) : nullptr;
   return ghost ? S32(ghost->getId()) : 0;
}

S32 NetConnection::resolveObjectFromGhostIndex(S32 ghostIndex)
{
   NetObject* object =
       ghostIndex >= 0 && ghostIndex < MaxGhostCount ? resolveGhostParent(ghostIndex) : nullptr;
   return object ? S32(object->getId()) : 0;
}

namespace
{
// The list is built on first use, so registrations made from other static initialisers find it
// already constructed.
Vector<AbstractClassRep*>& remoteCreatable()
{
   static Vector<AbstractClassRep*> list;
   return list;
}

// The walk includes rep itself, so a class counts as deriving from itself.
bool derivesFrom(AbstractClassRep* rep, AbstractClassRep* base)
{
   for (; rep; rep = rep->getParentClass())
      if (rep == base) return true;
   return false;
}
} // namespace

void NetConnection::registerRemoteCreatable(AbstractClassRep* rep)
{
   remoteCreatable().push_back(rep);
}

// Three checks must all pass: the class derives from this class, it was registered with
// registerRemoteCreatable, and the new instance's canRemoteCreate agrees. Otherwise the result is
// null.
NetConnection* NetConnection::createRemote(const char* className)
{
   // The class record decides before anything is constructed: a peer's
   // text must not run the constructor of an arbitrary console class.
   AbstractClassRep* rep = AbstractClassRep::findClassRep(className);
   if (!rep || !derivesFrom(rep, getStaticClassRep())) return nullptr;
   bool flagged = false;
   for (AbstractClassRep* walk : remoteCreatable())
      flagged = flagged || walk == rep;
   if (!flagged) return nullptr;
   NetConnection* connection = dynamic_cast<NetConnection*>(rep->create());
   if (connection && !connection->canRemoteCreate())
   {
      delete connection;
      return nullptr;
   }
   return connection;
}

// ---- local pair ------------------------------------------------------------------------

const char* NetConnection::connectLocal()
{
   // The server end is another object of this same class, so that class must allow remote creation
   // or the connection fails.
   NetConnection* server = createRemote(getClassName());
   if (!server) return "Unknown Error";
   if (!server->registerObject())
   {
      delete server;
      return "Unknown Error";
   }

   server->setTypeFlag(LocalClientConnection);
   setConnectSequence(0);
   server->setConnectSequence(0);
   // Linking the pair makes sendPacket hand each packet straight to the partner.
   setRemoteConnectionObject(server);
   server->setRemoteConnectionObject(this);

   // Scripts run below (onConnectRequest, onConnectionAccepted, onConnect)
   // may delete either end.
   SimObjectHold holdClient(this);
   SimObjectHold holdServer(server);

   const char* error = nullptr;
   // The handshake runs through in-memory streams: written by one end, rewound, then read by the
   // other, without any network traffic.
   BitStream* stream = BitStream::getPacketStream();
   writeConnectRequest(stream);
   stream->setPosition(0);
   bool ok = server->readConnectRequest(stream, &error);
   if (ok && (server->isRemoved() || isRemoved()))
   {
      // A delete in onConnectRequest: a refusal with the delete's reason.
      ok = false;
      // The server's disconnect reason is used only when the server end was removed and left a
      // non-empty reason; otherwise the generic text below is returned.
      error = server->isRemoved() && server->getDisconnectReason()[0] ? server->getDisconnectReason() : nullptr;
   }
   if (ok)
   {
      stream = BitStream::getPacketStream();
      server->writeConnectAccept(stream);
      stream->setPosition(0);
      ok = readConnectAccept(stream, &error);
   }
   if (!ok)
   {
      // The text is copied because it may live in the server object deleted just below; the static
      // buffer is overwritten by the next failed call.
      static char sErrorText[LastErrorSize];
      std::snprintf(sErrorText, sizeof(sErrorText), "%s", error ? error : "Unknown Error");
      server->deleteObject();
      deleteObject();
      return sErrorText;
   }

   // The client end goes first; the server end begins only if the client survived its scripts.
   onConnectionEstablished(true);
   const bool serverBegan = !isRemoved();
   if (serverBegan) server->onConnectionEstablished(false);
   if (!isRemoved())
   {
      setEstablished();
      setConnectSequence(0);
   }
   if (server->isRemoved()) return ""; // refused in onConnect, as a kick would
   if (isRemoved())
   {
      // The client end went in onConnectionAccepted or in the server's
      // onConnect: the server end goes as when its client leaves (onDrop
      // once its onConnect ran).
      if (serverBegan) server->setEstablished();
      server->deleteObject();
      return "";
   }
   server->setEstablished();
   server->setConnectSequence(0);
   setLocalClientConnection(server);
   server->assignName("LocalClientConnection");
   return "";
}

// ---- demo files --------------------------------------------------------------------------

bool NetConnection::startDemoRecord(const char* fileName)
{
   // A demo file starts with the protocol version, then the start block's size and bytes, then
   // blocks written by recordBlock.
   FileStream* file = new FileStream;
   if (!file->open(fileName, FileStream::AccessWrite))
   {
      Con::errorf("NetConnection::startDemoRecord - cannot open '%s' for write.", fileName);
      delete file;
      return false;
   }
   file->write(mProtocolVersion);

   InfiniteBitStream block;
   writeDemoStartBlock(&block);
   const U32 size = block.getPosition() + 1;
   file->write(size);
   file->write(size, block.getBuffer());
   mDemoWriteStream = file;
   return true;
}

void NetConnection::recordBlock(U32 type, U32 size, const void* data)
{
   // Blocks of an unknown type or longer than MaxDemoBlockSize are not written.
   if (!mDemoWriteStream || type >= DemoBlockTypeCount || size > MaxDemoBlockSize) return;
   // Header layout: the type in the top four bits and the size in the low twelve; type 1 with 200
   // bytes gives 0x10C8.
   mDemoWriteStream->write(U16((type << 12) | size));
   if (size) mDemoWriteStream->write(size, data);
}

void NetConnection::stopDemoRecord()
{
   if (!mDemoWriteStream) return;
   static_cast<FileStream*>(mDemoWriteStream)->close();
   delete mDemoWriteStream;
   mDemoWriteStream = nullptr;
}

void NetConnection::endDemoPlayback()
{
   if (!mDemoReadStream) return;
   // A stream opened through the resource manager goes back to it; a FileStream opened here is
   // deleted.
   if (mDemoReadFromResources && gResourceManager)
      gResourceManager->closeStream(mDemoReadStream);
   else
      delete mDemoReadStream;
   mDemoReadStream = nullptr;
}

bool NetConnection::replayDemoRecord(const char* fileName)
{
   endDemoPlayback();
   Stream* stream = nullptr;
   if (gResourceManager)
   {
      stream = gResourceManager->openStream(fileName);
      mDemoReadFromResources = stream != nullptr;
   }
   if (!stream)
   {
      FileStream* file = new FileStream;
      if (!file->open(fileName, FileStream::AccessRead))
      {
         delete file;
         Con::errorf("NetConnection::replayDemoRecord - cannot open '%s'.", fileName);
         return false;
      }
      stream = file;
      mDemoReadFromResources = false;
   }
   mDemoReadStream = stream;

   U32 size = 0;
   const U32 fileSize = stream->getStreamSize();
   // A valid file holds at least the two four-byte values; the start block must be non-empty and
   // fit in what is left of the file.
   if (fileSize < 8 || !stream->read(&mProtocolVersion) || !stream->read(&size) || size == 0 ||
       size > fileSize - stream->getPosition())
   {
      Con::errorf("NetConnection::replayDemoRecord - bad start block in '%s'.", fileName);
      endDemoPlayback();
      return false;
   }

   U8* block = new U8[size];
   const bool read = stream->read(size, block);
   bool ok = read;
   if (ok)
   {
      BitStream blockStream(block, S32(size));
      ok = readDemoStartBlock(&blockStream) && blockStream.isValid();
   }
   delete[] block;
   if (!ok)
   {
      Con::errorf("NetConnection::replayDemoRecord - bad start block in '%s'.", fileName);
      endDemoPlayback();
      return false;
   }
   // The first block header is read ahead, as processNextBlock expects each time it is called.
   readDemoBlockHeader();
   return mDemoReadStream != nullptr;
}

void NetConnection::readDemoBlockHeader()
{
   // Reads running into the end of a file succeed with what exists, so the
   // length is checked first.
   U16 header = 0;
   // Too few bytes left counts as the end of the file.
   if (mDemoReadStream->getStreamSize() - mDemoReadStream->getPosition() < sizeof(header) ||
       !mDemoReadStream->read(&header))
   {
      mDemoNextBlockType = DemoBlockTypeCount; // marks the end
      mDemoNextBlockSize = 0;
      return;
   }
   // 0x10C8 splits into type 1 and size 200.
   mDemoNextBlockType = header >> 12;
   mDemoNextBlockSize = header & 0xFFF;
}

bool NetConnection::processNextBlock()
{
   if (!mDemoReadStream) return false;
   SimObjectHold hold(this);

   // A block is read into a buffer of its own size (at most 4,095 bytes).
   U8 buffer[MaxDemoBlockSize + 1];
   // A type of DemoBlockTypeCount is the end marker set by readDemoBlockHeader.
   bool ok = mDemoNextBlockType < DemoBlockTypeCount;
   if (ok && mDemoNextBlockSize)
   {
      const U32 left = mDemoReadStream->getStreamSize() - mDemoReadStream->getPosition();
      ok = mDemoNextBlockSize <= left && mDemoReadStream->read(mDemoNextBlockSize, buffer);
   }
   // At the end, or on a truncated block, playback stops and the connection deletes itself; the
   // hold keeps it valid until this call returns.
   if (!ok)
   {
      endDemoPlayback();
      demoPlaybackComplete();
      deleteObject();
      return false;
   }
   handleRecordedBlock(mDemoNextBlockType, mDemoNextBlockSize, buffer);
   // Scripts run by the block may have removed the connection or ended playback, so the next
   // header is read only if both survived.
   if (isRemoved()) return false;
   if (mDemoReadStream) readDemoBlockHeader();
   return true;
}

void NetConnection::handleRecordedBlock(U32 type, U32 size, const void* data)
{
   if (type == PacketReceiveBlock)
   {
      U8 buffer[MaxDemoBlockSize + 1];
      std::memcpy(buffer, data, size);
      BitStream stream(buffer, S32(size));
      processRawPacket(&stream);
   }
   else if (type == SendPointBlock)
      checkPacketSend(true);
}

// readDemoStartBlock reads these fields back in exactly this order.
void NetConnection::writeDemoStartBlock(BitStream* stream)
{
   ConnectionProtocol::writeDemoStartBlock(stream);
   stream->write(mRoundTripTime);
   stream->write(mPacketLoss);
   if (gClientPathManager) gClientPathManager->writeDemoState(stream);
   if (mStringTable) mStringTable->writeDemoStartBlock(stream);
   // Only the count of packets awaiting a verdict is saved; playback queues that many blank
   // notifies so verdicts in the recorded packets pop the right number.
   stream->write(getNotifyCount());
   eventWriteStartBlock(stream);
   ghostWriteStartBlock(stream);
}

bool NetConnection::readDemoStartBlock(BitStream* stream)
{
   ConnectionProtocol::readDemoStartBlock(stream);
   stream->read(&mRoundTripTime);
   stream->read(&mPacketLoss);
   if (gClientPathManager && !gClientPathManager->readDemoState(stream)) return false;
   if (mStringTable) mStringTable->readDemoStartBlock(stream);
   U32 count = 0;
   stream->read(&count);
   // At most a window of packets can be in flight.
   if (!stream->isValid() || count > 32) return false;
   for (U32 i = 0; i < count; i++)
   {
      PacketNotify* notify = allocNotify();
      if (mNotifyQueueTail)
         mNotifyQueueTail->nextPacket = notify;
      else
         mNotifyQueueHead = notify;
      mNotifyQueueTail = notify;
   }
   eventReadStartBlock(stream);
   if (!stream->isValid() || sLastError[0]) return false;
   return ghostReadStartBlock(stream) && stream->isValid() && !sLastError[0];
}

// ---- tagged strings ------------------------------------------------------------------------

namespace
{
// Written as a 2-bit kind before each string packString sends.
enum StringKind
{
   NullString = 0,
   CString = 1,
   TagString = 2,
   Integer = 3,
};

// The value of text when it is exactly "%d" of an S32 (never INT_MIN, whose
// magnitude does not fit the 31-bit field).
bool parseExactInt(const char* text, S32* value)
{
   // "007", "+5" and "-0" fail the round trip through "%d", so only the canonical spelling travels
   // as an integer; "42" passes. More than ten digits is refused before strtoll can overflow.
   const char* digits = text[0] == '-' ? text + 1 : text;
   if (!digits[0] || strlen(digits) > 10) return false;
   for (const char* s = digits; *s; s++)
      if (*s < '0' || *s > '9') return false;
   const long long parsed = strtoll(text, nullptr, 10);
   if (parsed <= -2147483648LL || parsed > 2147483647LL) return false;
   char check[16];
   snprintf(check, sizeof(check), "%d", S32(parsed));
   if (strcmp(check, text)) return false;
   *value = S32(parsed);
   return true;
}

// The slot of "\x01<slot>" when it is one the 5-bit field can carry.
bool parseTagSlot(const char* text, U32* slot)
{
   // Text is taken as a slot only as the 1 byte followed by one or two digits: "\x0112" gives 12,
   // while "\x0140" fails and goes as an ordinary string.
   if (text[0] != 1 || !text[1] || strlen(text + 1) > 2) return false;
   for (const char* s = text + 1; *s; s++)
      if (*s < '0' || *s > '9') return false;
   *slot = U32(atoi(text + 1));
   return *slot < ConnectionStringTable::EntryCount;
}
} // namespace

// Turning translation off deletes the table, dropping every slot assignment and remote mapping.
void NetConnection::setTranslatesStrings(bool translates)
{
   if (translates && !mStringTable)
      mStringTable = new ConnectionStringTable(this);
   else if (!translates && mStringTable)
   {
      delete mStringTable;
      mStringTable = nullptr;
   }
}

void NetConnection::packNetStringHandle(BitStream* stream, U32 id)
{
   // A flag first marks a non-zero id; 0 sends only that flag.
   if (!stream->writeFlag(id != 0)) return;
   bool onOtherSide = false;
   // checkString also assigns and announces a slot when none holds the id, so later packets can
   // use the 5-bit slot once the peer confirms it. Without a table the full text is always sent.
   const U32 slot = mStringTable ? mStringTable->checkString(id, &onOtherSide) : 0;
   if (stream->writeFlag(onOtherSide))
      stream->writeInt(S32(slot), ConnectionStringTable::EntryBitSize);
   else
   {
      const char* text = gNetStringTable ? gNetStringTable->lookupString(id) : nullptr;
      stream->writeString(text ? text : "");
   }
}

void NetConnection::unpackNetStringHandle(BitStream* stream, U32* id)
{
   U32 newId = 0;
   if (stream->readFlag())
   {
      if (stream->readFlag())
      {
         const U32 slot = U32(stream->readInt(ConnectionStringTable::EntryBitSize));
         newId = mStringTable ? mStringTable->lookupRemote(slot) : 0;
         // A slot the peer never announced resolves to 0.
         if (newId && gNetStringTable) gNetStringTable->incStringRef(newId);
      }
      else
      {
         char text[256];
         stream->readString(text);
         if (stream->isValid() && gNetStringTable) newId = gNetStringTable->addString(text);
      }
   }
   // The new id is referenced before the old one is released, so receiving the same id again keeps
   // its count unchanged.
   if (*id && gNetStringTable) gNetStringTable->removeString(*id);
   *id = newId;
}

void NetConnection::validateSendString(const char* text)
{
   // Only text starting with the 1 byte names an id, given as decimal digits after it; id 0 is
   // ignored. Checking it early lets the slot be announced before the string is sent.
   if (!text || text[0] != 1 || !mStringTable) return;
   const U32 id = U32(strtoul(text + 1, nullptr, 10));
   if (id) mStringTable->checkString(id);
}

void NetConnection::packString(BitStream* stream, const char* text)
{
   if (!text || !text[0])
   {
      stream->writeInt(NullString, 2);
      return;
   }
   U32 slot = 0;
   S32 value = 0;
   // Slot tags are tried before integers, and anything else goes as text.
   if (parseTagSlot(text, &slot))
   {
      stream->writeInt(TagString, 2);
      stream->writeInt(S32(slot), ConnectionStringTable::EntryBitSize);
   }
   else if (parseExactInt(text, &value))
   {
      stream->writeInt(Integer, 2);
      // Magnitudes below 128 take 7 bits, below 32768 take 15, others 31. Example: "-300" writes
      // the kind, sign 1, flag 0, flag 1 and 300 in 15 bits, 20 bits in all.
      const U32 magnitude = U32(value < 0 ? -value : value);
      stream->writeFlag(value < 0);
      if (stream->writeFlag(magnitude < 128))
         stream->writeInt(S32(magnitude), 7);
      else if (stream->writeFlag(magnitude < 32768))
         stream->writeInt(S32(magnitude), 15);
      else
         stream->writeInt(S32(magnitude), 31);
   }
   else
   {
      stream->writeInt(CString, 2);
      stream->writeString(text);
   }
}

const char* NetConnection::unpackString(BitStream* stream)
{
   // The result lives in a static buffer that each call overwrites, so callers must copy it before
   // unpacking again.
   static char buffer[256];
   buffer[0] = 0;
   switch (stream->readInt(2))
   {
   case CString:
      stream->readString(buffer);
      break;
   case TagString:
      snprintf(buffer, sizeof(buffer), "\x01%d", stream->readInt(ConnectionStringTable::EntryBitSize));
      break;
   case Integer:
   {
      const bool negative = stream->readFlag();
      S32 magnitude;
      if (stream->readFlag())
         magnitude = stream->readInt(7);
      else if (stream->readFlag())
         magnitude = stream->readInt(15);
      else
         magnitude = stream->readInt(31);
      snprintf(buffer, sizeof(buffer), "%d", negative ? -magnitude : magnitude);
      break;
   }
   // NullString and any unknown kind yield the empty string.
   default:
      break;
   }
   // A read past the end of the packet also yields the empty string.
   if (!stream->isValid()) buffer[0] = 0;
   return buffer;
}

// ---- console ----------------------------------------------------------------------------

ConsoleFunction(DNetSetLogging, void, 2, 2, "DNetSetLogging(bool enabled);")
{
   ConnectionProtocol::sLogging = Platform::stringToBool(argv[1]);
}

ConsoleMethod(NetConnection, transmitPaths, void, 2, 2, "conn.transmitPaths();")
{
   if (gServerPathManager) gServerPathManager->sendAllPaths(object);
   // The flag is set even when no server path manager exists.
   object->setMissionPathsSent(true);
}

ConsoleMethod(NetConnection, clearPaths, void, 2, 2, "conn.clearPaths();")
{
   object->setMissionPathsSent(false);
}

ConsoleMethod(NetConnection, getAddress, const char*, 2, 2, "Returns the address we're connected to.")
{
   // Local pairs have no network address to show.
   if (object->isLocalConnection()) return "local";
   char* buffer = Con::getReturnBuffer(Net::AddressStringSize);
   Net::addressToString(&object->getNetAddress(), buffer);
   return buffer;
}

ConsoleMethod(NetConnection, setSimulatedNetParams, void, 4, 4,
              "(float packetLoss, int delay)For testing: drops that share of the packets sent (0 to 1) and "
              "delays the others by the milliseconds.")
{
   // The argument counts include the method name and the object, so the two values are argv[2] and
   // argv[3].
   object->setSimulatedNetParams(F32(std::atof(argv[2])), std::atoi(argv[3]));
}

ConsoleMethod(NetConnection, getPing, S32, 2, 2,
              "conn.getPing() Returns the round-trip time of the connection in milliseconds.")
{
   return S32(object->getRoundTripTime());
}

ConsoleMethod(NetConnection, getPacketLoss, S32, 2, 2,
              "conn.getPacketLoss() Returns the share of packets lost, in percent.")
{
   // The loss is stored as a fraction, so 0.125 becomes 12, truncated.
   return S32(object->getPacketLoss() * 100);
}

ConsoleMethod(NetConnection, checkMaxRate, void, 2, 2,
              "conn.checkMaxRate() Takes up $pref::Net::PacketRateToServer, PacketRateToClient and "
              "PacketSize again (clamped) for this connection.")
{
   object->checkMaxRate();
}

ConsoleMethod(NetConnection, resolveGhostID, S32, 3, 3,
              "( S32 ghostID ) Convert a ghost id from this connection to a real id.")
{
   return object->resolveGhostID(std::atoi(argv[2]));
}

ConsoleMethod(NetConnection, resolveObjectFromGhostIndex, S32, 3, 3,
              "( S32 ghostIdx) Convert a ghost index from this connection to a real id.")
{
   return object->resolveObjectFromGhostIndex(std::atoi(argv[2]));
}

ConsoleMethod(NetConnection, getGhostID, S32, 3, 3,
              "( S32 realID ) Convert a real id to the ghost id for this connection.")
{
   // Ids of objects that are not NetObjects are refused the same way as unknown ones, returning
   // -1.
   NetObject* target = dynamic_cast<NetObject*>(Sim::findObject(argv[2]));
   if (!target)
   {
      Con::errorf("NetConnection::serverToGhostID - could not find specified object");
      return -1;
   }
   return object->getGhostIndex(target);
}

ConsoleMethod(NetConnection, connect, void, 3, 3,
              "(string remoteAddress) Connects this NC object to the remote address.")
{
   NetAddress address;
   // An address that does not parse is reported and no connection attempt starts.
   if (!Net::stringToAddress(argv[2], &address))
   {
      Con::errorf("NetConnection::connect: invalid address - %s", argv[2]);
      return;
   }
   object->connect(address);
}

ConsoleMethod(NetConnection, connectLocal, const char*, 2, 2,
              "Connects a connection to the server running in the same process.")
{
   return object->connectLocal();
}

ConsoleMethod(NetConnection, getGhostsActive, S32, 2, 2, "()Returns number of ghosts active.")
{
   return S32(object->getGhostsActive());
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$pref::Net::PacketRateToServer",
                   "Packets a second a client sends to its server, 8 to 32 (clamped and written back when a "
                   "connection starts); 32 by default.");
ConsoleVariableDoc(
    "$pref::Net::PacketRateToClient",
    "Packets a second a server sends to each client, 1 to 32 (clamped and written back); 10 by "
    "default.");
ConsoleVariableDoc(
    "$pref::Net::PacketSize",
    "Most bytes of a packet a server sends, 100 to 450 (clamped and written back); 200 by default.");
// sendPacket sets it from the stream size of each packet it sends.
ConsoleVariableDoc("$Stats::netBitsSent",
                   "Size in bytes of the last packet this program sent; set by the engine.");
ConsoleVariableDoc("$Stats::netBitsReceived",
                   "Size in bytes of the last packet this program received; set by the engine.");
ConsoleVariableDoc("$Stats::netGhostUpdates",
                   "How many ghost updates this program has written since the start; set by the engine.");
