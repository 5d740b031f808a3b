#ifndef SIM_NETCONNECTION_H
#define SIM_NETCONNECTION_H

// One end of a game connection: a connection protocol plus a script-visible
// group. Decides when a data packet goes out (rate and size negotiated with
// the peer), keeps one notify record per packet in flight, measures the
// round trip, keeps the link alive, carries the event queues, records and
// replays demo files, and pairs in-process with a second connection.

#include "console/simObject.h"
#include "console/simSet.h"
#include "platform/platformNet.h"
#include "sim/connectionProtocol.h"

class BitStream;
class ConnectionStringTable;
class NetEvent;
class NetObject;
class Stream;
struct EventNote;
struct GhostInfo;
struct GhostRef;

class NetConnection : public SimGroup, public ConnectionProtocol
{
   typedef SimGroup Parent;
   friend class NetInterface;
   friend class NetObject;

public:
   enum ConnectionState
   {
      NotConnected = 0,
      AwaitingChallengeResponse = 1,
      AwaitingConnectResponse = 3,
   };

   enum TypeFlags
   {
      ConnectionToServer = BIT(0),
      LocalClientConnection = BIT(2),
      NetworkConnection = BIT(3),
   };

   enum Constants
   {
      AddressTableSize = 127,
      PingTimeout = 4500, // ms of silence before each keep-alive ping
      DefaultPingRetryCount = 15,
      MaxSendDelayCredit = 1000, // ms
      MaxOrderedEventsAhead = 126,
      MaxGhostCount = 4096,
      LastErrorSize = 256,
      DemoBlockTypeCount = 16,
      MaxDemoBlockSize = 4095, // 12 bits of the block header
   };

   enum DemoBlockType
   {
      PacketReceiveBlock = 0,
      SendPointBlock = 1,
   };

   struct NetRate
   {
      U32 updateDelay = 102; // ms
      U32 packetSize = 200;  // bytes
      bool changed = false;
   };

   struct PacketNotify
   {
      U8 rateChanged = 0;
      U8 maxRateChanged = 0;
      U32 sendTime = 0;
      EventNote* eventList = nullptr;
      GhostRef* ghostList = nullptr;
      PacketNotify* nextPacket = nullptr;
      virtual ~PacketNotify() {}
   };

   NetConnection();
   ~NetConnection() override;

   DeclareConsoleClass(NetConnection);
   // Also binds the preferences and statistics.
   static void initPersistFields();

   bool processArguments(S32, const char**) override { return true; }
   void onRemove() override;

   // ---- connection protocol --------------------------------------------------
   void writeDemoStartBlock(BitStream* stream) override;
   bool readDemoStartBlock(BitStream* stream) override;
   void processRawPacket(BitStream* stream) override;
   void sendPacket(BitStream* stream) override;
   void keepAlive() override;
   void onFirstAck() override {}
   void handleNotify(bool received) override;
   void handlePacket(BitStream* stream) override;

   // ---- hooks of the handshake and the game connection -----------------------
   virtual bool canRemoteCreate() { return false; }
   virtual void onTimedOut() {}
   virtual void onConnectTimedOut() {}
   virtual void onDisconnect(const char*) {}
   virtual void onConnectionRejected(const char*) {}
   virtual void onConnectionEstablished(bool) {}
   virtual void onConnectAcceptFailed(const char*) {}
   // The text the peer is told when this end goes; the game connection's.
   virtual const char* getDisconnectReason() const { return ""; }
   // Net class group and class-table CRC; the reader fails with "CHR_INVALID".
   virtual void writeConnectRequest(BitStream* stream);
   virtual bool readConnectRequest(BitStream* stream, const char** errorString);
   virtual void writeConnectAccept(BitStream*) {}
   virtual bool readConnectAccept(BitStream*, const char**) { return true; }
   virtual void setEstablished();
   virtual PacketNotify* allocNotify() { return new PacketNotify; }
   virtual void readPacket(BitStream* stream);
   virtual void writePacket(BitStream* stream, PacketNotify* notify);
   virtual void packetReceived(PacketNotify* notify);
   virtual void packetDropped(PacketNotify* notify);
   virtual void connectionError(const char*) {}
   // Base: the ghosting messages.
   virtual void handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount);
   // Base: resumes the ghost-always objects waiting for files.
   virtual void fileDownloadSegmentComplete();
   virtual void handleRecordedBlock(U32 type, U32 size, const void* data);
   virtual void demoPlaybackComplete() {}

   // ---- sending and time-outs -------------------------------------------------
   void checkPacketSend(bool force);
   // True when a silent network connection has used up its pings.
   bool checkTimeout(U32 now);
   void checkMaxRate();

   // ---- events ------------------------------------------------------------------
   // Queues the event; a connection that sends no events (a bot's) refuses
   // it and drops the reference, which deletes an event held nowhere else.
   bool postNetEvent(NetEvent* event);
   bool isSendingEvents() const { return mSendingEvents; }
   void setSendingEvents(bool on) { mSendingEvents = on; }
   void sendConnectionMessage(U32 message, U32 sequence = 0, U32 ghostCount = 0);
   void eventWritePacket(BitStream* stream, PacketNotify* notify);
   void eventReadPacket(BitStream* stream);
   void eventPacketReceived(PacketNotify* notify);
   void eventPacketDropped(PacketNotify* notify);
   void eventWriteStartBlock(BitStream* stream);
   void eventReadStartBlock(BitStream* stream);
   void eventOnRemove();

   // ---- local pair and addresses -----------------------------------------------
   // "" on success, else the reader's error text.
   const char* connectLocal();
   void connect(const NetAddress& address);
   void setRemoteConnectionObject(NetConnection* connection) { mRemoteConnection = connection; }
   NetConnection* getRemoteConnection() const { return mRemoteConnection; }
   static void setLocalClientConnection(NetConnection* connection);
   static NetConnection* getLocalClientConnection();
   // The process-wide connection to a server, or null.
   static void setConnectionToServer(NetConnection* connection);
   static NetConnection* getConnectionToServer();
   const NetAddress& getNetAddress() const { return mNetAddress; }
   void setNetAddress(const NetAddress& address) { mNetAddress = address; }
   bool isConnectionToServer() const { return (mTypeFlags & ConnectionToServer) != 0; }
   bool isNetworkConnection() const { return (mTypeFlags & NetworkConnection) != 0; }
   bool isLocalConnection() const { return !mRemoteConnection.isNull(); }
   bool isEstablished() const { return mEstablished; }
   U32 getTypeFlags() const { return mTypeFlags; }
   void setTypeFlag(U32 flag) { mTypeFlags |= flag; }
   void setNetClassGroup(U32 group) { mNetClassGroup = group; }
   U32 getNetClassGroup() const { return mNetClassGroup; }
   void setSimulatedNetParams(F32 packetLoss, S32 latency);
   F32 getRoundTripTime() const { return mRoundTripTime; }
   const NetRate& getCurRate() const { return mCurRate; }
   const NetRate& getMaxRate() const { return mMaxRate; }
   U32 getNotifyCount() const;
   F32 getPacketLoss() const { return mPacketLoss; }
   void setMissionPathsSent(bool sent) { mMissionPathsSent = sent; }
   bool getMissionPathsSent() const { return mMissionPathsSent; }
   // A new instance of a class registered as remotely creatable, or null;
   // nothing is constructed for any other name.
   static NetConnection* createRemote(const char* className);
   // Marks a connection class as one a peer may ask for.
   static void registerRemoteCreatable(AbstractClassRep* rep);

   // The established connection with this address, or null.
   static NetConnection* lookup(const NetAddress& address);
   static NetConnection* getConnectionList() { return sConnectionList; }
   NetConnection* getNext() const { return mNextConnection; }

   // ---- errors --------------------------------------------------------------------
   // Bounded: longer texts are cut at LastErrorSize - 1 characters.
   static void setLastError(const char* format, ...) CON_PRINTF_FORMAT(1, 2);
   static const char* getLastError() { return sLastError; }
   static void clearLastError() { sLastError[0] = 0; }

   // ---- tagged strings ------------------------------------------------------------
   // A connection that translates strings owns a ConnectionStringTable.
   void setTranslatesStrings(bool translates);
   ConnectionStringTable* getStringTable() const { return mStringTable; }
   // A string id as a slot number once the peer knows it, else as text.
   void packNetStringHandle(BitStream* stream, U32 id);
   // *id holds one reference; the reference of its previous value goes.
   void unpackNetStringHandle(BitStream* stream, U32* id);
   // Lets the peer learn a tagged text ("\x01<id>...") before it is used.
   void validateSendString(const char* text);
   // A script argument in its compact form: empty, text, slot or integer.
   void packString(BitStream* stream, const char* text);
   // In a shared buffer valid until the next call.
   const char* unpackString(BitStream* stream);

   // ---- ghosts ----------------------------------------------------------------------
   enum GhostConstants
   {
      GhostIdBitSize = 12,   // ghost indices 0..MaxGhostCount - 1
      GhostIndexBitSize = 4, // idBits - 3
   };
   enum GhostMessages
   {
      GhostAlwaysListDone = 0,
      NormalGhostingReady = 1,
      GhostingEnd = 2,
      GhostAlwaysBegin = 3,
      DownloadNextRequest = 4,
      DownloadFileSize = 5,
   };
   // 0 for every index outside 0..MaxGhostCount - 1.
   S32 resolveGhostID(S32 ghostId);
   S32 resolveObjectFromGhostIndex(S32 ghostIndex);
   // The sending side: records, ghost array and lookup table.
   void setGhostFrom(bool ghostFrom);
   // The receiving side: the table of local ghosts.
   void setGhostTo(bool ghostTo);
   bool doesGhostFrom() const { return mGhostArray != nullptr; }
   bool doesGhostTo() const { return mLocalGhosts != nullptr; }
   bool isGhosting() const { return mGhosting; }
   bool isScoping() const { return mScoping; }
   void setScopeObject(NetObject* object);
   // Called by the scope object for what it sees this packet.
   void objectInScope(NetObject* object);
   void detachObject(GhostInfo* info);
   void freeGhostInfo(GhostInfo* info);
   GhostInfo* findGhostInfo(NetObject* object) const;
   // -1 for an object the client does not hold as a ghost. A ghost-always
   // object has its index as soon as its list is sent, so that objects of
   // the list may name each other.
   S32 getGhostIndex(NetObject* object);
   // As getGhostIndex, but -1 also while the client is still loading the
   // ghost-always list the object was sent in: for a reference that the
   // client resolves as it reads the packet, before that packet's events.
   S32 getLoadedGhostIndex(NetObject* object);
   NetObject* resolveGhost(S32 index) const;
   NetObject* resolveGhostParent(S32 index) const;
   U32 getGhostsActive() const { return mGhostsActive; }
   U32 getGhostingSequence() const { return mGhostingSequence; }
   void activateGhosting();
   void resetGhosting();
   // Registers the received ghost-always objects in order; a null object
   // marks the end of the list.
   void ghostPushToAlwaysQueue(NetObject* object, U32 index);
   void loadGhostAlwaysObjects(bool firstPass);
   U32 getGhostAlwaysQueueSize() const { return mGhostAlwaysQueue.size(); }
   // True while a ghost-always object registers in a pass that may still
   // fetch missing files.
   static bool filesMayBeDownloaded() { return sFilesMayBeDownloaded; }
   void ghostWritePacket(BitStream* stream, PacketNotify* notify);
   void ghostReadPacket(BitStream* stream);
   void ghostPacketReceived(PacketNotify* notify);
   void ghostPacketDropped(PacketNotify* notify);
   // The local ghosts in a demo start block.
   void ghostWriteStartBlock(BitStream* stream);
   bool ghostReadStartBlock(BitStream* stream);

   // ---- file transfer ----------------------------------------------------------------
   enum FileTransferConstants
   {
      FileChunkSize = 63,             // data bytes of one chunk event (6-bit count)
      FileChunksInFlight = 32,        // chunks queued when a file starts
      MaxFileRequestPaths = 31,       // paths of one request (5-bit count)
      MaxFilePathLength = 255,        // longer paths count as absent on the server
      MaxDownloadFileSize = 64 << 20, // bytes; a larger announced size ends the connection
   };
   // Client: drops what is found now (or everything when downloads are off)
   // and asks for the next paths; with nothing left the segment is complete.
   void sendNextFileDownloadRequest();
   // Server: starts sending one file; false when it is not sent.
   bool sendFile(const char* path);
   void sendNextFileChunk();
   // Client: count 0 means the server has no such file.
   void chunkReceived(const U8* data, U32 count);
   // Client: paths still wanted, oldest first.
   const Vector<char*>& getMissingFiles() const { return mMissingFiles; }
   void addMissingFile(const char* path);
   U32 getNumDownloadedFiles() const { return mNumDownloadedFiles; }
   bool isUploading() const { return mUploadStream != nullptr; }
   bool isReceivingFile() const { return mReceiveBuffer != nullptr; }
   // Client: a relative, normalised path inside the data tree that may be
   // written, and no script or compiled script.
   static bool isDownloadablePath(const char* path);
   // Server: the normalised form of a requested path, or false when it is
   // absolute, names a drive, climbs out with "..", or leaves the data tree.
   static bool normaliseUploadPath(const char* path, char* out, U32 outSize);

   // ---- demo files ---------------------------------------------------------------
   U32 getProtocolVersion() const { return mProtocolVersion; }
   void setProtocolVersion(U32 version) { mProtocolVersion = version; }
   bool startDemoRecord(const char* fileName);
   void recordBlock(U32 type, U32 size, const void* data);
   void stopDemoRecord();
   bool replayDemoRecord(const char* fileName);
   // False (and the connection deleted) at the end of the file.
   bool processNextBlock();
   bool isRecording() const { return mDemoWriteStream != nullptr; }
   bool isPlayingBack() const { return mDemoReadStream != nullptr; }

   // The send period to a server, 1024 / PacketRateToServer ms.
   static U32 getServerSendPeriod();
   // CRC of the names of the net classes of a group, in id order.
   static U32 getNetClassCRC(U32 group);

protected:
   // Handshake state, kept by NetInterface.
   U32 mConnectionState;
   U32 mConnectSendCount;
   U32 mConnectLastSendTime;
   U32 mConnectSequenceId; // full handshake sequence
   U32 mConnectDigest[4];
   NetAddress mNetAddress;

   U32 mTypeFlags;
   U32 mNetClassGroup;
   U32 mLastUpdateTime;
   U32 mSendDelayCredit;
   F32 mRoundTripTime;
   F32 mPacketLoss;
   S32 mSimulatedLatency;
   F32 mSimulatedPacketLoss;
   U32 mProtocolVersion;
   bool mEstablished;
   bool mMissionPathsSent;
   bool mSendingEvents = true;
   NetRate mCurRate;
   NetRate mMaxRate;
   SimObjectPtr<NetConnection> mRemoteConnection;
   U32 mPingSendCount;
   U32 mPingRetryCount;
   U32 mLastPingSendTime;
   PacketNotify* mNotifyQueueHead;
   PacketNotify* mNotifyQueueTail;

   // Events.
   EventNote* mSendEventQueueHead;
   EventNote* mSendEventQueueTail;
   EventNote* mUnorderedSendEventQueueHead;
   EventNote* mUnorderedSendEventQueueTail;
   EventNote* mWaitSeqEvents;
   EventNote* mNotifyEventList;
   EventNote* mReceivedEventQueue;
   U32 mNextSendEventSeq;
   U32 mNextRecvEventSeq;
   S32 mLastAckedEventSeq;

   ConnectionStringTable* mStringTable;

   // Ghosts. The ghost array is split by two counters: [0, zeroUpdateIndex)
   // records with pending bits, [zeroUpdateIndex, freeIndex) records in use
   // with nothing pending, [freeIndex, MaxGhostCount) free records.
   GhostInfo** mGhostArray;
   S32 mGhostZeroUpdateIndex;
   S32 mGhostFreeIndex;
   GhostInfo* mGhostRefs;
   GhostInfo** mGhostLookupTable; // chains keyed by object id & 0xFFF
   GhostInfo** mGhostSortScratch; // the priority sort's second array
   SimObjectPtr<NetObject> mScopeObject;
   bool mGhosting;
   bool mScoping;
   SimObjectPtr<NetObject>* mLocalGhosts;
   U32 mGhostsActive;
   U32 mGhostingSequence;
   struct GhostAlwaysEntry
   {
      NetObject* object;
      U32 index;
   };
   Vector<GhostAlwaysEntry> mGhostAlwaysQueue;
   static bool sFilesMayBeDownloaded;

   // File transfer.
   Vector<char*> mMissingFiles; // heap copies
   Stream* mUploadStream;
   U32 mFileSize;
   U32 mFilePosition;
   U8* mReceiveBuffer;
   U32 mNumDownloadedFiles;
   U32 mRequestedPaths;      // paths of the last request not answered yet
   bool mFileRequestPending; // a request went out and the segment is not complete
   char mSavedErrorText[LastErrorSize];

   void fileSizeReceived(U32 size);
   void nextRequestReceived();
   // Saves the received file under the first missing path.
   void saveReceivedFile();
   void dropFirstMissingFile();
   void clearFileTransfer();

   void ghostPushNonZero(GhostInfo* info);
   void ghostPushToZero(GhostInfo* info);
   void ghostPushZeroToFree(GhostInfo* info);
   void ghostPushFreeToZero(GhostInfo* info);
   void clearGhostInfo();
   void deleteLocalGhosts();
   void clearGhostAlwaysQueue();
   static void freeGhostRefs(GhostRef* list);
   static void countGhostUpdate();

   // Demo files.
   Stream* mDemoWriteStream;
   Stream* mDemoReadStream;
   bool mDemoReadFromResources;
   U32 mDemoNextBlockType;
   U32 mDemoNextBlockSize;

   // Global connection list and address table.
   NetConnection* mNextConnection;
   NetConnection* mPrevConnection;
   NetConnection* mNextTableHash;
   bool mInAddressTable;

   void netAddressTableInsert();
   void netAddressTableRemove();
   void unlinkConnection();
   void readDemoBlockHeader();
   void endDemoPlayback();

   static NetConnection* sConnectionList;
   static NetConnection* sHashTable[AddressTableSize];
   static char sLastError[LastErrorSize];
   static SimObjectPtr<NetConnection> sLocalClientConnection;
   static SimObjectPtr<NetConnection> sServerConnection;
};

#endif
