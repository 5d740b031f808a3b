#ifndef GAME_GAMECONNECTION_H
#define GAME_GAMECONNECTION_H

// The game's connection class, used on both ends. On a client it is the
// connection to the server (remembered process-wide); on a server there is
// one per client in the client group. It adds the connect request checks,
// the control and camera objects, first/third-person viewing and the camera
// field of view, the per-packet game data, the move queue, the screen fades
// and the lag indicator, and tells scripts of each step.

#include "core/tVector.h"
#include "game/moveManager.h"
#include "game/shapeBase/shapeBase.h"
#include "math/mMatrix.h"
#include "sim/netConnection.h"

class SimDataBlock;

class GameConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   enum Constants
   {
      MaxConnectArgs = 16,
      MaxScriptConnectArgs = 15, // through setConnectArgs
      DisconnectReasonSize = 256,
      CurrentProtocolVersion = 13,
      MinRequiredProtocolVersion = 13,
      MaxMoveCount = 30,     // moves in one packet, and the server's move credit
      MaxMoveQueueSize = 45, // queued moves beyond this stop move generation
      MaxMoveSendCount = 4,  // a move is no longer resent after this many sends
      MinCameraFov = 1,
      MaxCameraFov = 179,
   };

   // Connection messages of the data-block transfer, after the ghosting ones.
   enum DataBlockMessages
   {
      DataBlocksDone = NetConnection::DownloadFileSize + 1,         // server to client
      DataBlocksDownloadDone = NetConnection::DownloadFileSize + 2, // client to server
   };

   struct GamePacketNotify : public NetConnection::PacketNotify
   {
      S32 cameraFov = 0; // -1: none sent in this packet
      bool controlSent = false; // carried the control object's index and state
   };

   GameConnection();
   ~GameConnection() override;

   DeclareConsoleClass(GameConnection);

   void onRemove() override;

   // ---- hooks of NetConnection -------------------------------------------------
   bool canRemoteCreate() override { return true; }
   void onTimedOut() override;
   void onConnectTimedOut() override;
   void onDisconnect(const char* reason) override;
   void onConnectionRejected(const char* reason) override;
   void onConnectionEstablished(bool isInitiator) override;
   void onConnectAcceptFailed(const char* reason) override;
   void writeConnectRequest(BitStream* stream) override;
   bool readConnectRequest(BitStream* stream, const char** errorString) override;
   void writeConnectAccept(BitStream* stream) override;
   bool readConnectAccept(BitStream* stream, const char** errorString) override;
   PacketNotify* allocNotify() override { return new GamePacketNotify; }
   void readPacket(BitStream* stream) override;
   void writePacket(BitStream* stream, PacketNotify* notify) override;
   void packetReceived(PacketNotify* notify) override;
   void packetDropped(PacketNotify* notify) override;
   void connectionError(const char* text) override;
   void handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount) override;
   void fileDownloadSegmentComplete() override;
   void writeDemoStartBlock(BitStream* stream) override;
   bool readDemoStartBlock(BitStream* stream) override;
   void handleRecordedBlock(U32 type, U32 size, const void* data) override;
   void demoPlaybackComplete() override;

   // ---- data blocks ---------------------------------------------------------------
   // Server: sends every data block changed since the last transfer,
   // sixteen in flight; message 6 follows the last.
   void transmitDataBlocks(U32 sequence);
   // Client: queues a received block; the first entry starts the preload.
   void addDataBlockToLoad(SimDataBlock* dataBlock);
   // Client: preloads the queue in order, fetching missing files first; a
   // failure ends the connection with its text.
   void preloadNextDataBlock(bool hadNewFiles);
   S32 getDataBlockModifiedKey() const { return mDataBlockModifiedKey; }
   void setDataBlockModifiedKey(S32 key) { mDataBlockModifiedKey = key; }
   S32 getMaxDataBlockModifiedKey() const { return mMaxDataBlockModifiedKey; }
   // Keeps the highest key packed in the running transfer.
   void raiseMaxDataBlockModifiedKey(U32 key);
   U32 getDataBlockSequence() const { return mDataBlockSequence; }
   U32 getDataBlockLoadCount() const { return mDataBlockLoadList.size(); }

   // ---- demos -----------------------------------------------------------------------
   // Plays a recording back on this (client) connection; false, with the
   // connection deleted, when it cannot start.
   bool playDemo(const char* fileName);
   // Move blocks played back so far.
   U32 getDemoMovesPlayed() const { return mDemoMovesPlayed; }

   // ---- moves ---------------------------------------------------------------------
   // Client: the moves not yet run locally; server: the front of the queue
   // within the move credit (the credit drops by the count).
   virtual void getMoveList(Move** moves, U32* count);
   virtual void clearMoves(U32 count);
   virtual bool areMovesPending();
   // Client: builds the next move from the script variables; false while
   // more than MaxMoveQueueSize moves are queued.
   bool getNextMove(Move* move);
   // Client, once per tick.
   void collectMove();
   U32 pushMove(const Move& move);
   bool isBacklogged();
   // Server, once per server advance.
   void incMoveCredit(U32 ticks);
   void moveWritePacket(BitStream* stream);
   void moveReadPacket(BitStream* stream);
   U32 getMoveCount() const { return mMoveList.size(); }
   const Move& getMove(U32 index) const { return mMoveList[index]; }
   U32 getLastMoveAck() const { return mLastMoveAck; }
   U32 getLastClientMove() const { return mLastClientMove; }
   U32 getFirstMoveIndex() const { return mFirstMoveIndex; }
   U32 getMoveCredit() const { return mMoveCredit; }

   // ---- control and camera objects ---------------------------------------------
   void setControlObject(ShapeBase* object);
   ShapeBase* getControlObject() const { return mControlObject; }
   void setCameraObject(ShapeBase* object);
   // The camera object without a control object, or when one is set and the
   // first-person flag is off; else the control object.
   ShapeBase* getCameraObject() const;
   ShapeBase* getRawCameraObject() const { return mCameraObject; }
   bool getControlCameraTransform(F32 dt, MatrixF* transform);
   bool getControlCameraFov(F32* fov);
   bool setControlCameraFov(F32 fov);
   bool isValidControlCameraFov(F32 fov);
   void setFirstPerson(bool firstPerson);
   // True when the camera blend has reached first person.
   bool isFirstPerson() const { return mCameraPos == 0; }
   bool getFirstPersonFlag() const { return mFirstPerson; }
   F32 getCameraPos() const { return mCameraPos; }
   bool isCameraFovChanged() const { return mCameraFovChanged; }
   F32 getStoredCameraFov() const { return mCameraFov; }
   // Resizes the process-wide chase ring; false when unchanged or 0.
   static bool setChaseQueueSize(S32 size);

   // ---- connect data ---------------------------------------------------------------
   void setConnectArgs(U32 argc, const char** argv);
   U32 getConnectArgCount() const { return mConnectArgc; }
   const char* getConnectArg(U32 index) const { return index < mConnectArgc ? mConnectArgv[index] : ""; }
   void setJoinPassword(const char* password);
   void setDisconnectReason(const char* reason);
   const char* getDisconnectReason() const override { return mDisconnectReason; }

   // ---- screen effects and lag ---------------------------------------------------
   void setBlackOut(bool fadeToBlack, S32 timeMs);
   F32 getBlackOut();
   F32 getDamageFlash() const { return mDamageFlash; }
   F32 getWhiteOut() const { return mWhiteOut; }
   // Client, once per frame.
   void detectLag();
   bool isLagging() const { return mLagging; }
   U32 getLastPacketTime() const { return mLastPacketTime; }

   bool isAIControlled() const { return mAIControlled; }
   void setAIControlled(bool on) { mAIControlled = on; }
   U32 getMissionCRC() const { return mMissionCRC; }
   void setMissionCRC(U32 crc) { mMissionCRC = crc; }
   U32 getLastControlChecksum() const { return mLastControlObjectChecksum; }

   // The process-wide connection to a server, or null.
   static GameConnection* getServerConnection();

protected:
   SimObjectPtr<ShapeBase> mControlObject;
   SimObjectPtr<ShapeBase> mCameraObject;
   char mDisconnectReason[DisconnectReasonSize];
   U32 mMissionCRC;
   U32 mLastControlRequestTime;
   S32 mDataBlockModifiedKey;
   S32 mMaxDataBlockModifiedKey;
   U32 mDataBlockSequence;
   U32 mDemoMovesPlayed;
   bool mFirstPerson;
   bool mUpdateFirstPerson;
   bool mCameraFovChanged;
   F32 mCameraFov;
   F32 mCameraPos;
   F32 mCameraSpeed;
   U32 mConnectArgc;
   char* mConnectArgv[MaxConnectArgs];
   char* mJoinPassword;

   U32 mLastMoveAck;
   U32 mLastClientMove;
   U32 mFirstMoveIndex;
   U32 mMoveCredit;
   U32 mLastControlObjectChecksum;
   // Server: the client must learn the control object's index whatever
   // checksum it reports (a new object, or the packet that carried it was
   // lost); also when ghosting restarted since the last time it was sent.
   bool mControlObjectUnsent;
   U32 mControlGhostingSequence;
   // Ids of the received blocks still to preload, in order; 0 marks the end
   // of a transmission. Scripts may run (and delete blocks) while a preload
   // waits for files.
   Vector<SimObjectId> mDataBlockLoadList;
   Vector<Move> mMoveList;
   bool mAIControlled;
   U32 mLastPacketTime;
   bool mLagging;
   F32 mDamageFlash;
   F32 mWhiteOut;
   F32 mBlackOut;
   S32 mBlackOutTimeMs;
   U32 mBlackOutStartTimeMs;
   bool mFadeToBlack;

   void clearConnectArgs();
   // Drops this connection from obj's controlling client when it is there.
   void releaseObject(ShapeBase* object);
   void updateScopeObject();
   // Takes the object from the object or other client controlling it and
   // marks this client as its controller.
   void claimObject(ShapeBase* object);
};

// Process-wide, bound as $Pref::Net::LagThreshold (ms).
extern S32 gLagThreshold;

#endif
