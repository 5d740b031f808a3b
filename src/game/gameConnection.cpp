/*
 * Implements the game's client-server connection on top of NetConnection. The connect handshake
 * checks the game string, protocol versions, password and connect arguments, then lets server
 * script refuse the client. Once established, the client receives ghosts and the server sends
 * them. Each packet carries mirror-image halves, chosen by isConnectionToServer: moves and acks,
 * screen effects, the control object's full state or just its position, the camera object and view
 * settings, then the parent's data. Moves sit in a queue tracked by ids, acks and credit. Control
 * and camera objects are claimed from any other holder, and a shared ring smooths the third-person
 * camera.
 */
#include "game/gameConnection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/cameras/cameraFov.h"
#include "game/gameProcess.h"
#include "game/shapeBase/shapeBase.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GameConnection);
ConsoleClassDoc(GameConnection,
                "The connection between a game client and server: it carries moves from the client, ghosts "
                "the scene and data blocks to it, sets the object the client controls and the camera it sees "
                "through, and runs the join handshake and demo recording.");

// Milliseconds without a packet before detectLag reports lag; at 0, any gap over 0 ms counts.
S32 gLagThreshold = 0;

namespace
{
const char* const GameString = "Drovik Game Engine Demo";

// The comma expression makes the registration run once, during static initialisation.
const bool sRemoteCreatable =
    (NetConnection::registerRemoteCreatable(GameConnection::getStaticClassRep()), true);

// Demo block holding one raw Move.
const U32 MoveBlock = 2;

// The chase-camera ring, shared by every connection; 0 entries turns
// smoothing off.
MatrixF* sChaseQueue = nullptr;
// Each frame writes at head and reads at tail; when head catches tail, tail advances, so the view
// trails by size-1 frames. Example, size 3: frames write 0,1,2 while reading 0; from then on reads
// run two frames behind.
S32 sChaseQueueSize = 0;
S32 sChaseQueueHead = 0; // write index
S32 sChaseQueueTail = 0; // read index

// Mount chains are short; the bound only stops a cycle.
const U32 MaxMountDepth = 64;

// Limits the value to [MinCameraFov, MaxCameraFov] before it is sent in 8 bits or applied.
S32 clampFov(S32 fov)
{
   return fov < GameConnection::MinCameraFov
              ? GameConnection::MinCameraFov
              : (fov > GameConnection::MaxCameraFov ? GameConnection::MaxCameraFov : fov);
}

// Deleting inside the packet reader would pull the connection from under
// the protocol code still running; the delete waits for the event queue.
class ConnectionDeleteEvent : public SimEvent
{
public:
   void process(SimObject* object) override { object->deleteObject(); }
};

// Null is copied as an empty string; the caller owns the new[] buffer and frees it with delete[].
char* copyText(const char* text)
{
   const size_t length = std::strlen(text ? text : "");
   char* copy = new char[length + 1];
   std::memcpy(copy, text ? text : "", length + 1);
   return copy;
}

// Follows getObjectMount to the outermost mount; after MaxMountDepth steps it returns the object
// reached, so a mount cycle ends.
ShapeBase* topMount(ShapeBase* object)
{
   U32 depth = 0;
   while (ShapeBase* mount = object->getObjectMount())
   {
      if (++depth > MaxMountDepth) break;
      object = mount;
   }
   return object;
}
} // namespace

// ---- construction --------------------------------------------------------------------

GameConnection::GameConnection()
    : mDisconnectReason{}, mMissionCRC(0xFFFFFFFF), mLastControlRequestTime(0), mDataBlockModifiedKey(0),
      mMaxDataBlockModifiedKey(0), mDataBlockSequence(0), mDemoMovesPlayed(0), mFirstPerson(true),
      mUpdateFirstPerson(false), mCameraFovChanged(false),
      mCameraFov(90), mCameraPos(0), mCameraSpeed(10), mConnectArgc(0), mConnectArgv{},
      mJoinPassword(nullptr), mLastMoveAck(0), mLastClientMove(0), mFirstMoveIndex(0),
      mMoveCredit(MaxMoveCount), mLastControlObjectChecksum(0), mControlObjectUnsent(true),
      mControlGhostingSequence(0), mAIControlled(false),
      mLastPacketTime(Sim::getCurrentTime()), mLagging(false), mDamageFlash(0), mWhiteOut(0), mBlackOut(0),
      mBlackOutTimeMs(0), mBlackOutStartTimeMs(0), mFadeToBlack(false)
{
}

GameConnection::~GameConnection()
{
   // Frees the owned argument and password copies, then drops control only where this connection
   // still holds it.
   clearConnectArgs();
   delete[] mJoinPassword;
   releaseObject(mControlObject);
   releaseObject(mCameraObject);
   mControlObject = nullptr;
   mCameraObject = nullptr;
}

void GameConnection::clearConnectArgs()
{
   for (U32 i = 0; i < mConnectArgc; i++)
   {
      delete[] mConnectArgv[i];
      mConnectArgv[i] = nullptr;
   }
   mConnectArgc = 0;
}

void GameConnection::setConnectArgs(U32 argc, const char** argv)
{
   clearConnectArgs();
   // Arguments beyond MaxConnectArgs are dropped without notice; each kept one is copied.
   if (argc > MaxConnectArgs) argc = MaxConnectArgs;
   for (U32 i = 0; i < argc; i++)
      mConnectArgv[i] = copyText(argv[i]);
   mConnectArgc = argc;
}

void GameConnection::setJoinPassword(const char* password)
{
   delete[] mJoinPassword;
   // A null password is stored as an empty string.
   mJoinPassword = copyText(password);
}

void GameConnection::setDisconnectReason(const char* reason)
{
   // Truncated to the buffer; a null reason becomes empty.
   std::snprintf(mDisconnectReason, sizeof(mDisconnectReason), "%s", reason ? reason : "");
}

GameConnection* GameConnection::getServerConnection()
{
   return dynamic_cast<GameConnection*>(NetConnection::getConnectionToServer());
}

// ---- connect request and accept ------------------------------------------------------

void GameConnection::writeConnectRequest(BitStream* stream)
{
   // Field order here is the order readConnectRequest checks: game string, current and minimum
   // protocol versions, password, argument count, arguments.
   Parent::writeConnectRequest(stream);
   stream->writeString(GameString);
   stream->write(U32(CurrentProtocolVersion));
   stream->write(U32(MinRequiredProtocolVersion));
   stream->writeString(mJoinPassword ? mJoinPassword : "");
   stream->write(mConnectArgc);
   for (U32 i = 0; i < mConnectArgc; i++)
      stream->writeString(mConnectArgv[i]);
}

bool GameConnection::readConnectRequest(BitStream* stream, const char** errorString)
{
   if (!Parent::readConnectRequest(stream, errorString)) return false;

   char text[256];
   stream->readString(text);
   // A different game string is refused with CHR_GAME before anything else is read.
   if (std::strcmp(text, GameString) != 0)
   {
      *errorString = "CHR_GAME";
      return false;
   }
   U32 currentVersion = 0;
   U32 minVersion = 0;
   stream->read(&currentVersion);
   stream->read(&minVersion);
   char password[256];
   stream->readString(password);
   // One validity check after the fixed fields: a truncated request fails as CHR_INVALID instead
   // of being judged on zeroed versions.
   if (!stream->isValid())
   {
      *errorString = "CHR_INVALID";
      return false;
   }
   // The ranges must overlap. Example with server current 12 and minimum 10: a client at current 9
   // fails here; a client with minimum 13 fails the next check.
   if (currentVersion < MinRequiredProtocolVersion)
   {
      *errorString = "CHR_PROTOCOL_LESS";
      return false;
   }
   if (minVersion > CurrentProtocolVersion)
   {
      *errorString = "CHR_PROTOCOL_GREATER";
      return false;
   }
   // The server always answers with its own version; readConnectAccept on the client requires
   // exactly that value.
   setProtocolVersion(CurrentProtocolVersion);

   const char* serverPassword = Con::getVariable("$Pref::Server::Password");
   // An empty server password admits anyone; otherwise the texts must match exactly.
   if (serverPassword[0] && std::strcmp(serverPassword, password) != 0)
   {
      *errorString = "CHR_PASSWORD";
      return false;
   }

   U32 argc = 0;
   stream->read(&argc);
   // A count over MaxConnectArgs is refused before any argument is read.
   if (!stream->isValid() || argc > MaxConnectArgs)
   {
      *errorString = "CR_INVALID_ARGS";
      return false;
   }
   clearConnectArgs();
   for (U32 i = 0; i < argc; i++)
   {
      stream->readString(text);
      mConnectArgv[i] = copyText(text);
      // The count grows with each copy, so clearConnectArgs frees exactly what was allocated if
      // the request fails later.
      mConnectArgc = i + 1;
   }
   if (!stream->isValid())
   {
      *errorString = "CR_INVALID_ARGS";
      return false;
   }

   char address[Net::AddressStringSize];
   Net::addressToString(&mNetAddress, address);
   // Holds the callback name, an empty slot, the address and up to MaxConnectArgs arguments.
   const char* argv[MaxConnectArgs + 3];
   argv[0] = "onConnectRequest";
   argv[1] = "";
   argv[2] = address;
   for (U32 i = 0; i < mConnectArgc; i++)
      argv[3 + i] = mConnectArgv[i];
   const char* result = Con::execute(this, S32(3 + mConnectArgc), argv);
   if (result && result[0])
   {
      // The script's text goes back to the client unchanged.
      static char sReason[256];
      std::snprintf(sReason, sizeof(sReason), "%s", result);
      *errorString = sReason;
      return false;
   }
   return true;
}

void GameConnection::writeConnectAccept(BitStream* stream)
{
   Parent::writeConnectAccept(stream);
   stream->write(getProtocolVersion());
}

bool GameConnection::readConnectAccept(BitStream* stream, const char** errorString)
{
   if (!Parent::readConnectAccept(stream, errorString)) return false;
   U32 version = 0;
   stream->read(&version);
   // The client accepts only the exact version it speaks.
   if (!stream->isValid() || version != CurrentProtocolVersion)
   {
      *errorString = "CHR_PROTOCOL";
      return false;
   }
   setProtocolVersion(version);
   return true;
}

// ---- life cycle ---------------------------------------------------------------------------

void GameConnection::onConnectionEstablished(bool isInitiator)
{
   setTranslatesStrings(true);
   // The initiator is the client: it receives ghosts and registers as the connection to the
   // server. The other side is the server: it sends ghosts, joins the client group and passes the
   // connect arguments to onConnect.
   if (isInitiator)
   {
      setGhostTo(true);
      setTypeFlag(ConnectionToServer);
      NetConnection::setConnectionToServer(this);
      Con::printf("Connection established %d", getId());
      Con::executef(this, 1, "onConnectionAccepted");
   }
   else
   {
      setGhostFrom(true);
      if (SimGroup* clients = Sim::getClientGroup()) clients->addObject(this);
      const char* argv[MaxConnectArgs + 2];
      argv[0] = "onConnect";
      argv[1] = "";
      for (U32 i = 0; i < mConnectArgc; i++)
         argv[2 + i] = mConnectArgv[i];
      Con::execute(this, S32(2 + mConnectArgc), argv);
   }
}

void GameConnection::onRemove()
{
   // Only an established connection tells the peer (if it is a network connection) and runs the
   // server's onDrop; then control of both objects is released.
   if (isEstablished())
   {
      if (isNetworkConnection() && GNet) GNet->sendDisconnectPacket(this, mDisconnectReason);
      if (!isConnectionToServer()) Con::executef(this, 2, "onDrop", mDisconnectReason);
   }
   releaseObject(mControlObject);
   releaseObject(mCameraObject);
   Parent::onRemove();
}

void GameConnection::releaseObject(ShapeBase* object)
{
   // Only control held by this connection is cleared, so an object another connection has claimed
   // keeps its controller.
   if (object && object->getControllingClient() == this) object->setControllingClient(nullptr);
}

void GameConnection::onTimedOut()
{
   if (isConnectionToServer())
   {
      Con::printf("Connection to server timed out");
      Con::executef(this, 1, "onConnectionTimedOut");
   }
   else
   {
      Con::printf("Client %d timed out.", getId());
      // The server side only records the reason; onRemove passes it to onDrop when the connection
      // is deleted.
      setDisconnectReason("TimedOut");
   }
}

void GameConnection::onConnectTimedOut()
{
   Con::executef(this, 1, "onConnectRequestTimedOut");
}

void GameConnection::onDisconnect(const char* reason)
{
   if (isConnectionToServer())
   {
      Con::printf("Connection with server lost.");
      Con::executef(this, 2, "onConnectionDropped", reason);
   }
   else
   {
      Con::printf("Client %d disconnected.", getId());
      // As with a timeout, the server side only records the reason for onDrop.
      setDisconnectReason(reason);
   }
}

void GameConnection::onConnectionRejected(const char* reason)
{
   Con::executef(this, 2, "onConnectRequestRejected", reason);
}

void GameConnection::onConnectAcceptFailed(const char* reason)
{
   Con::executef(this, 2, "onConnectRequestRejected", reason);
}

void GameConnection::connectionError(const char* text)
{
   // The hold keeps the connection alive through the script; the delete is posted as an event for
   // the current time rather than done here.
   SimObjectHold hold(this);
   if (isConnectionToServer())
   {
      Con::printf("Connection error: %s.", text);
      Con::executef(this, 2, "onConnectionError", text);
      if (isRemoved()) return; // the script deleted it
   }
   else
   {
      Con::printf("Client %d packet error: %s.", getId(), text);
      setDisconnectReason("Packet Error.");
   }
   Sim::postEvent(new ConnectionDeleteEvent, Sim::getCurrentTime(), this);
}

// ---- control and camera objects ----------------------------------------------------------

void GameConnection::updateScopeObject()
{
   // The camera object, when set, decides scope; otherwise the control object does.
   ShapeBase* scope =
       mCameraObject ? static_cast<ShapeBase*>(mCameraObject) : static_cast<ShapeBase*>(mControlObject);
   setScopeObject(scope);
}

void GameConnection::claimObject(ShapeBase* object)
{
   // Each step below may run a ghost's setControl, whose script may delete
   // the object or this connection: the caller holds both.
   if (ShapeBase* controller = object->getControllingObject())
   {
      SimObjectHold holdController(controller);
      controller->setControlObject(nullptr);
      if (object->isRemoved() || isRemoved()) return;
   }
   GameConnection* other = object->getControllingClient();
   if (other && other != this)
   {
      SimObjectHold holdOther(other);
      // The other connection gives up whichever role the object fills there.
      if (other->getControlObject() == object)
         other->setControlObject(nullptr);
      else if (other->getRawCameraObject() == object)
         other->setCameraObject(nullptr);
      if (object->isRemoved() || isRemoved()) return;
   }
   object->setControllingClient(this);
}

void GameConnection::setControlObject(ShapeBase* object)
{
   // The same object changes nothing and runs no callbacks.
   if (mControlObject == object) return;
   SimObjectHold hold(this);
   SimObjectHold holdObject(object);
   // The old object is released only when it is not also the camera, which keeps it claimed.
   if (mControlObject && mControlObject != mCameraObject)
   {
      mControlObject->setControllingClient(nullptr);
      if (isRemoved()) return;
   }
   // A script run above may have deleted the new object: none is set.
   if (object && !object->isRemoved()) claimObject(object);
   if (isRemoved()) return;
   mControlObject = object && !object->isRemoved() ? object : nullptr;
   // Makes the next writePacket send the full control state.
   mControlObjectUnsent = true;
   // Scope follows the control object only while no camera is set.
   if (!mCameraObject) updateScopeObject();
}

void GameConnection::setCameraObject(ShapeBase* object)
{
   if (mCameraObject == object) return;
   SimObjectHold hold(this);
   SimObjectHold holdObject(object);
   if (mCameraObject && mCameraObject != mControlObject)
   {
      mCameraObject->setControllingClient(nullptr);
      if (isRemoved()) return;
   }
   if (object && !object->isRemoved()) claimObject(object);
   if (isRemoved()) return;
   if (object && object->isRemoved()) object = nullptr;
   mCameraObject = object;
   updateScopeObject();
   // Only where a connection to a server exists, i.e. on the client, is the new camera's default
   // field of view applied.
   if (object && getServerConnection()) resetFov(object->getDefaultCameraFov());
}

ShapeBase* GameConnection::getCameraObject() const
{
   // Example: control P, camera C: first person gives P, third person gives C; with no control
   // object the camera, possibly null, is returned.
   if (!mControlObject || (mCameraObject && !mFirstPerson)) return mCameraObject;
   return mControlObject;
}

void GameConnection::setFirstPerson(bool firstPerson)
{
   mFirstPerson = firstPerson;
   // Makes writePacket send the flag once.
   mUpdateFirstPerson = true;
}

bool GameConnection::setChaseQueueSize(S32 size)
{
   // A negative size turns smoothing off, as 0 does.
   if (size < 0) size = 0;
   // True only when a new non-empty ring was allocated; the old contents are discarded and both
   // indices reset.
   if (size == sChaseQueueSize) return false;
   delete[] sChaseQueue;
   sChaseQueue = nullptr;
   sChaseQueueSize = size;
   sChaseQueueHead = sChaseQueueTail = 0;
   if (!size) return false;
   sChaseQueue = new MatrixF[U32(size)];
   return true;
}

bool GameConnection::getControlCameraTransform(F32 dt, MatrixF* transform)
{
   ShapeBase* object = getCameraObject();
   if (!object) return false;

   // The highest mount that asks for its eye point gives the view.
   ShapeBase* walk = object;
   // Walks up the mount chain; the outermost mount with useEyePoint wins.
   for (U32 depth = 0; depth < MaxMountDepth && (walk = walk->getObjectMount()) != nullptr; depth++)
   {
      const ShapeBaseData* data = walk->getShapeBaseData();
      if (data && data->useEyePoint) object = walk;
   }

   const ShapeBaseData* data = object->getShapeBaseData();
   const bool firstPersonOnly = data && data->firstPersonOnly;
   // mCameraPos slides toward 0 (first person) or 1 (third person) at mCameraSpeed per second,
   // clamped; speed 10 with dt 0.05 moves it 0.5.
   if (dt != 0)
   {
      if (mFirstPerson || firstPersonOnly)
      {
         mCameraPos -= dt * mCameraSpeed;
         if (mCameraPos < 0) mCameraPos = 0;
      }
      else
      {
         mCameraPos += dt * mCameraSpeed;
         if (mCameraPos > 1) mCameraPos = 1;
      }
   }

   // Without smoothing, or in first person, the object's transform is returned directly.
   if (!sChaseQueueSize || mFirstPerson || firstPersonOnly)
   {
      object->getCameraTransform(&mCameraPos, transform);
      return true;
   }
   object->getCameraTransform(&mCameraPos, &sChaseQueue[sChaseQueueHead]);
   *transform = sChaseQueue[sChaseQueueTail];
   // Indices advance only when time passed, so a dt 0 query rewrites the head slot without
   // shifting the ring.
   if (dt != 0)
   {
      sChaseQueueHead = (sChaseQueueHead + 1) % sChaseQueueSize;
      if (sChaseQueueHead == sChaseQueueTail) sChaseQueueTail = (sChaseQueueTail + 1) % sChaseQueueSize;
   }
   return true;
}

bool GameConnection::getControlCameraFov(F32* fov)
{
   ShapeBase* object = getCameraObject();
   if (!object) return false;
   *fov = topMount(object)->getCameraFov();
   return true;
}

bool GameConnection::isValidControlCameraFov(F32 fov)
{
   ShapeBase* object = getCameraObject();
   return object && topMount(object)->isValidCameraFov(fov);
}

bool GameConnection::setControlCameraFov(F32 fov)
{
   ShapeBase* object = getCameraObject();
   if (!object) return false;
   object = topMount(object);
   fov = fov < MinCameraFov ? F32(MinCameraFov) : (fov > MaxCameraFov ? F32(MaxCameraFov) : fov);
   object->setCameraFov(fov);
   fov = object->getCameraFov();
   // Flagged only when the whole-degree value differs after the object applied its own limits.
   if (S32(fov) != S32(mCameraFov)) mCameraFovChanged = true;
   mCameraFov = fov;
   return true;
}

// ---- screen effects and lag ----------------------------------------------------------------

void GameConnection::setBlackOut(bool fadeToBlack, S32 timeMs)
{
   mFadeToBlack = fadeToBlack;
   mBlackOutStartTimeMs = Sim::getCurrentTime();
   mBlackOutTimeMs = timeMs;
   // With no time, the level switches at once.
   if (timeMs <= 0) mBlackOut = fadeToBlack ? 1.0f : 0.0f;
}

F32 GameConnection::getBlackOut()
{
   const U32 now = Sim::getCurrentTime();
   const U32 elapsed = now - mBlackOutStartTimeMs;
   // Example: fading to black over 1000 ms, 250 ms in, gives 0.25; fading back gives 0.75. Once
   // the time is over, the end value holds.
   if (mBlackOutTimeMs > 0 && elapsed < U32(mBlackOutTimeMs))
   {
      const F32 t = F32(elapsed) / F32(mBlackOutTimeMs);
      mBlackOut = mFadeToBlack ? t : 1.0f - t;
   }
   else
      mBlackOut = mFadeToBlack ? 1.0f : 0.0f;
   return mBlackOut;
}

void GameConnection::detectLag()
{
   const S32 gap = S32(Sim::getCurrentTime() - mLastPacketTime);
   // setLagIcon runs only when the state changes, not on every call.
   if (gap > gLagThreshold)
   {
      if (!mLagging)
      {
         mLagging = true;
         Con::executef(this, 2, "setLagIcon", "true");
      }
   }
   else if (mLagging)
   {
      mLagging = false;
      Con::executef(this, 2, "setLagIcon", "false");
   }
}

// ---- moves -------------------------------------------------------------------------------------

U32 GameConnection::pushMove(const Move& move)
{
   Move copy = move;
   // Ids are consecutive from mFirstMoveIndex: with first index 40 and 3 queued, the new move gets
   // 43.
   copy.id = mFirstMoveIndex + mMoveList.size();
   copy.sendCount = 0;
   mMoveList.push_back(copy);
   return copy.id;
}

bool GameConnection::getNextMove(Move* move)
{
   // Over MaxMoveQueueSize queued, no move is built, so input is dropped rather than queued.
   if (mMoveList.size() > MaxMoveQueueSize) return false;
   MoveManager::buildMove(move);
   return true;
}

void GameConnection::collectMove()
{
   // During playback the moves come from the recording, not from input.
   if (isPlayingBack()) return;
   Move move;
   if (!getNextMove(&move)) return;
   pushMove(move);
   if (isRecording()) recordBlock(MoveBlock, sizeof(Move), &move);
}

void GameConnection::getMoveList(Move** moves, U32* count)
{
   if (isConnectionToServer())
   {
      // Client: the moves from mLastClientMove on, not yet run locally. Example: first 40, last
      // run 42, 5 queued gives ids 42 to 44, count 3.
      const U32 start = mLastClientMove - mFirstMoveIndex;
      if (start >= mMoveList.size())
      {
         *moves = nullptr;
         *count = 0;
         return;
      }
      *moves = mMoveList.address() + start;
      *count = mMoveList.size() - start;
      return;
   }
   // Server: at most mMoveCredit moves run. Example: credit 2 with 5 queued returns 2, leaves
   // credit 0 and discards the other 3.
   U32 n = mMoveList.size() < mMoveCredit ? mMoveList.size() : mMoveCredit;
   mMoveCredit -= n;
   // Moves beyond the credit are dropped.
   while (mMoveList.size() > n)
      mMoveList.pop_back();
   *moves = n ? mMoveList.address() : nullptr;
   *count = n;
}

void GameConnection::clearMoves(U32 count)
{
   if (isConnectionToServer())
   {
      // The client only advances its run point; the moves stay queued until the server
      // acknowledges them.
      mLastClientMove += count;
      return;
   }
   if (count >= mMoveList.size())
      mMoveList.clear();
   else
      for (U32 i = 0; i < count; i++)
         mMoveList.erase(U32(0));
}

bool GameConnection::areMovesPending()
{
   if (isConnectionToServer()) return mFirstMoveIndex + mMoveList.size() != mLastClientMove;
   return mMoveList.size() != 0;
}

bool GameConnection::isBacklogged()
{
   // The client is backlogged when every queued move has run and MaxMoveCount or more still wait
   // for acknowledgement.
   return isConnectionToServer() && mLastClientMove - mFirstMoveIndex == mMoveList.size() &&
          mMoveList.size() >= MaxMoveCount;
}

void GameConnection::incMoveCredit(U32 ticks)
{
   // Adds ticks but stops at MaxMoveCount; comparing ticks with the remaining room keeps the sum
   // from overflowing.
   mMoveCredit = ticks >= MaxMoveCount - mMoveCredit ? U32(MaxMoveCount) : mMoveCredit + ticks;
   // Without a control object, queued moves are discarded.
   if (!mControlObject) mMoveList.clear();
}

void GameConnection::moveWritePacket(BitStream* stream)
{
   if (!isConnectionToServer())
   {
      // The first move not yet run.
      stream->writeInt(S32(mLastMoveAck - mMoveList.size()), 32);
      return;
   }
   const U32 size = mMoveList.size();
   U32 start = 0;
   // Skips moves already sent MaxMoveSendCount times; the queue front's id equals mLastMoveAck, so
   // the first sent id is mLastMoveAck + start.
   while (start < size && mMoveList[start].sendCount >= MaxMoveSendCount)
      start++;
   // The newest move always goes out.
   if (start == size && size) start = size - 1;
   U32 count = size - start;
   // At most MaxMoveCount go out, counted in 5 bits.
   if (count > MaxMoveCount) count = MaxMoveCount;
   stream->writeInt(S32(mLastMoveAck + start), 32);
   stream->writeInt(S32(count), 5);
   for (U32 i = 0; i < count; i++)
   {
      Move& move = mMoveList[start + i];
      move.sendCount++;
      move.pack(stream);
   }
}

void GameConnection::moveReadPacket(BitStream* stream)
{
   if (isConnectionToServer())
   {
      U32 ack = U32(stream->readInt(32));
      if (!stream->isValid()) return;
      // An ack below what is already dropped is raised to the first queued id, and moves before
      // the ack are erased from the front.
      if (ack < mFirstMoveIndex) ack = mFirstMoveIndex;
      mLastMoveAck = ack;
      // Acknowledged moves count as run, so getMoveList never replays them.
      if (mLastClientMove < ack) mLastClientMove = ack;
      while (mFirstMoveIndex < ack && mMoveList.size())
      {
         mMoveList.erase(U32(0));
         mFirstMoveIndex++;
      }
      // An acknowledgement beyond every move sent leaves nothing queued.
      if (mFirstMoveIndex < ack) mFirstMoveIndex = ack;
      return;
   }

   U32 start = U32(stream->readInt(32));
   U32 count = U32(stream->readInt(5));
   if (!stream->isValid()) return;
   // Signed: the client may be ahead after lost packets.
   const S32 skip = S32(mLastMoveAck - start);
   // When start is past the ack, the missing moves are skipped and the ack jumps to start.
   if (skip < 0)
      mLastMoveAck = start;
   else
   {
      // Moves already received are read and discarded to keep the stream in step. Example: ack 50,
      // start 47, count 5: 3 are discarded, moves 50 and 51 are queued, and the ack becomes 52.
      const U32 held = U32(skip) < count ? U32(skip) : count;
      Move discarded;
      for (U32 i = 0; i < held; i++)
         discarded.unpack(stream);
      start += held;
      count -= held;
   }
   for (U32 i = 0; i < count; i++)
   {
      Move move = NullMove;
      move.unpack(stream);
      move.id = start + i;
      mMoveList.push_back(move);
   }
   mLastMoveAck += count;
}

// ---- game data of each packet ------------------------------------------------------------------

void GameConnection::writePacket(BitStream* stream, PacketNotify* notify)
{
   GamePacketNotify* note = static_cast<GamePacketNotify*>(notify);
   if (isConnectionToServer())
   {
      // The client sends whether it is in first person (camera position 0), its control-state
      // checksum, then moves.
      stream->writeFlag(mCameraPos == 0);
      U32 checksum = 0;
      if (ShapeBase* control = mControlObject)
      {
         // The checksum is taken at the tick state (delta 0); then interpolation is restored to
         // the client list's last delta.
         control->interpolateTick(0);
         checksum = control->getPacketDataChecksum(this);
         control->interpolateTick(gClientProcessList.getLastInterpDelta());
      }
      if (isRecording())
      {
         // A zero checksum every 5 s brings a full update into the recording.
         const U32 now = Platform::getVirtualTimeMs();
         if (now - mLastControlRequestTime > 5000)
         {
            checksum = 0;
            mLastControlRequestTime = now;
         }
      }
      stream->write(checksum);
      moveWritePacket(stream);
   }
   else
   {
      // The server sends the moves ack first, then screen effects, control state and camera, in
      // readPacket's order.
      moveWritePacket(stream);
      ShapeBase* control = mControlObject;
      if (control)
      {
         const F32 flash = control->getDamageFlash();
         const F32 whiteOut = control->getWhiteOut();
         if (stream->writeFlag(flash != 0 || whiteOut != 0))
         {
            if (stream->writeFlag(flash != 0)) stream->writeUnitFloat(flash, 7);
            // Scaled by 1/1.5 to fit the unit float and multiplied back in readPacket, so
            // white-out spans 0 to 1.5 at 7 bits.
            if (stream->writeFlag(whiteOut != 0)) stream->writeUnitFloat(whiteOut / 1.5f, 7);
         }
      }
      else
         stream->writeFlag(false);

      // The client reads these indices before the packet's events: an object
      // of a ghost-always list it is still loading names nothing there yet.
      const S32 controlIndex = control ? getLoadedGhostIndex(control) : -1;
      if (stream->writeFlag(controlIndex != -1))
      {
         // Equal checksums mean the client holds the state only when it
         // already knows which object it controls.
         const bool unsent = mControlObjectUnsent || mControlGhostingSequence != getGhostingSequence();
         if (stream->writeFlag(unsent || control->getPacketDataChecksum(this) != mLastControlObjectChecksum))
         {
            stream->writeInt(controlIndex, GhostIdBitSize);
            control->writePacketData(this, stream);
            mControlObjectUnsent = false;
            mControlGhostingSequence = getGhostingSequence();
            // Recorded so that packetDropped can ask for the state again if this packet is lost.
            note->controlSent = true;
         }
         else
         {
            // Otherwise only the position is sent, and both sides set it as the compression point
            // for positions later in the packet.
            const Point3F position = control->getTransformPosition();
            stream->write(position.x);
            stream->write(position.y);
            stream->write(position.z);
            stream->setCompressionPoint(position);
         }
      }
      ShapeBase* camera = mCameraObject;
      // Sent only for a separate camera with a loaded ghost; a false flag makes the client clear
      // its camera.
      const S32 cameraIndex = camera && camera != control ? getLoadedGhostIndex(camera) : -1;
      if (stream->writeFlag(cameraIndex != -1))
      {
         stream->writeInt(cameraIndex, GhostIdBitSize);
         camera->writePacketData(this, stream);
      }
   }

   if (stream->writeFlag(mUpdateFirstPerson))
   {
      stream->writeFlag(mFirstPerson);
      mUpdateFirstPerson = false;
   }
   if (stream->writeFlag(mCameraFovChanged))
   {
      // Clamped and sent in 8 bits; the server notes the value so a dropped packet resends it, and
      // -1 marks nothing sent.
      const S32 fov = clampFov(S32(mCameraFov));
      stream->writeInt(fov, 8);
      mCameraFovChanged = false;
      if (!isConnectionToServer()) note->cameraFov = fov;
   }
   else if (!isConnectionToServer())
      note->cameraFov = -1;

   // The parent's data comes last, after every game field.
   Parent::writePacket(stream, notify);
}

void GameConnection::readPacket(BitStream* stream)
{
   // The control and camera changes below run the ghosts' setControl, whose
   // script may delete this connection or the ghosts.
   SimObjectHold hold(this);
   if (isConnectionToServer())
   {
      moveReadPacket(stream);
      // Reset on each packet, so the effects last only while the server keeps sending them.
      mDamageFlash = 0;
      mWhiteOut = 0;
      if (stream->readFlag())
      {
         if (stream->readFlag()) mDamageFlash = stream->readUnitFloat(7);
         if (stream->readFlag()) mWhiteOut = stream->readUnitFloat(7) * 1.5f;
      }
      if (stream->readFlag())
      {
         if (stream->readFlag())
         {
            const S32 index = stream->readInt(GhostIdBitSize);
            // An index that names no ShapeBase fails the packet.
            ShapeBase* object = dynamic_cast<ShapeBase*>(resolveGhost(index));
            if (!object)
            {
               setLastError("Invalid packet.");
               return;
            }
            SimObjectHold holdObject(object);
            const bool hadControl = mControlObject != nullptr;
            // Moves the server has not run yet are run again on its state.
            mLastClientMove = mLastMoveAck;
            if (mControlObject != object) setControlObject(object);
            if (isRemoved()) return;
            // A ghost the script deleted still takes its state, so that the
            // rest of the packet is read in step; it is dropped afterwards.
            object->readPacketData(this, stream);
            // initialControlSet runs only when a control object appears where there was none.
            if (!hadControl && mControlObject) Con::executef(this, 1, "initialControlSet");
            if (isRemoved()) return;
         }
         else
         {
            Point3F position;
            stream->read(&position.x);
            stream->read(&position.y);
            stream->read(&position.z);
            stream->setCompressionPoint(position);
         }
      }
      // A packet without a camera clears the camera object.
      if (stream->readFlag())
      {
         const S32 index = stream->readInt(GhostIdBitSize);
         ShapeBase* camera = dynamic_cast<ShapeBase*>(resolveGhost(index));
         if (!camera)
         {
            setLastError("Invalid packet.");
            return;
         }
         SimObjectHold holdCamera(camera);
         setCameraObject(camera);
         if (isRemoved()) return;
         camera->readPacketData(this, stream);
      }
      else
         setCameraObject(nullptr);
      if (isRemoved()) return;
   }
   else
   {
      // The server keeps the client's view as camera position 0 or 1 and stores its checksum for
      // writePacket to compare.
      mCameraPos = stream->readFlag() ? 0.0f : 1.0f;
      stream->read(&mLastControlObjectChecksum);
      moveReadPacket(stream);
   }

   if (stream->readFlag()) mFirstPerson = stream->readFlag();
   if (stream->readFlag())
   {
      // The value is applied; if the object took it exactly, the change flag is cleared so it is
      // not sent straight back.
      const S32 fov = clampFov(stream->readInt(8));
      setControlCameraFov(F32(fov));
      F32 now = 0;
      if (getControlCameraFov(&now) && now == F32(fov)) mCameraFovChanged = false;
      resetFov(F32(fov));
   }
   // Checked once after every game field, so an overrun fails before the parent reads.
   if (!stream->isValid())
   {
      setLastError("Invalid packet.");
      return;
   }
   Parent::readPacket(stream);
}

void GameConnection::packetReceived(PacketNotify* notify)
{
   // detectLag measures from this time.
   mLastPacketTime = Sim::getCurrentTime();
   Parent::packetReceived(notify);
}

void GameConnection::packetDropped(PacketNotify* notify)
{
   Parent::packetDropped(notify);
   GamePacketNotify* note = static_cast<GamePacketNotify*>(notify);
   // A lost field of view or full control state is flagged to go out again.
   if (note->cameraFov != -1) mCameraFovChanged = true;
   if (note->controlSent) mControlObjectUnsent = true;
}

// ---- console --------------------------------------------------------------------------------

ConsoleMethod(GameConnection, setJoinPassword, void, 3, 3,
              "(string password)Sets the password sent with the connect request.")
{
   object->setJoinPassword(argv[2]);
}

ConsoleMethod(GameConnection, setConnectArgs, void, 3, 17,
              "(string arg1, ...)Sets up to 15 arguments sent with the connect request, passed to the "
              "server's onConnect.")
{
   // The method's 3 to 17 arguments leave 1 to 15 connect arguments.
   object->setConnectArgs(U32(argc - 2), argv + 2);
}

ConsoleMethod(GameConnection, activateGhosting, void, 2, 2, "()Starts sending ghosts to this client.")
{
   object->activateGhosting();
}

ConsoleMethod(GameConnection, resetGhosting, void, 2, 2,
              "()Stops ghosting and drops every ghost of this connection.")
{
   object->resetGhosting();
}

ConsoleMethod(GameConnection, setControlObject, bool, 3, 3,
              "(ShapeBase object)Makes the shape the one the client controls and sees from; returns false "
              "for a name that is no ShapeBase.")
{
   ShapeBase* target = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!target) return false;
   object->setControlObject(target);
   return true;
}

ConsoleMethod(GameConnection, getControlObject, S32, 2, 2,
              "()Returns the id of the control object, 0 when there is none.")
{
   ShapeBase* control = object->getControlObject();
   return control ? S32(control->getId()) : 0;
}

ConsoleMethod(GameConnection, setCameraObject, bool, 3, 3,
              "(ShapeBase object)Makes the shape the client's camera (the view) while the control object "
              "stays; returns false for a name that is no ShapeBase.")
{
   ShapeBase* target = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!target) return false;
   object->setCameraObject(target);
   return true;
}

ConsoleMethod(GameConnection, getCameraObject, S32, 2, 2,
              "()Returns the id of the camera object, 0 when there is none.")
{
   ShapeBase* camera = object->getCameraObject();
   return camera ? S32(camera->getId()) : 0;
}

ConsoleMethod(GameConnection, clearCameraObject, void, 2, 2,
              "()Clears the camera object: the control object gives the view again.")
{
   object->setCameraObject(nullptr);
}

ConsoleMethod(GameConnection, isAIControlled, bool, 2, 2,
              "()Returns true when a bot, not a player, drives this connection.")
{
   return object->isAIControlled();
}

ConsoleMethod(GameConnection, chaseCam, bool, 3, 3,
              "(int size)Smooths the third-person camera over the last size positions (0 or less turns it "
              "off); returns true when the size changed.")
{
   return GameConnection::setChaseQueueSize(std::atoi(argv[2]));
}

ConsoleMethod(GameConnection, setControlCameraFov, void, 3, 3, "(int newFOV)Set new FOV in degrees.")
{
   object->setControlCameraFov(F32(std::atoi(argv[2])));
}

ConsoleMethod(GameConnection, getControlCameraFov, F32, 2, 2,
              "()Returns the control object's camera field of view in degrees, 0 without a control object.")
{
   F32 fov = 0;
   return object->getControlCameraFov(&fov) ? fov : 0.0f;
}

ConsoleMethod(GameConnection, setBlackOut, void, 4, 4,
              "(bool doFade, int timeMS)Fades the client's screen to black (true) or back from black over "
              "the time; 0 or less switches at once.")
{
   object->setBlackOut(Platform::stringToBool(argv[2]), std::atoi(argv[3]));
}

ConsoleMethod(GameConnection, delete, void, 2, 3,
              "(string reason=NULL) Disconnect a client; reason is sent as part of the disconnect packet.")
{
   // A connection already going (deleted again from its onDrop) keeps the
   // reason it was sent off with.
   if (object->isRemoved()) return;
   // Without a reason, the one already stored is sent.
   if (argc == 3) object->setDisconnectReason(argv[2]);
   object->deleteObject();
}

ConsoleMethod(
    GameConnection, listClassIDs, void, 2, 2,
    "() List all of the classes that this connection knows about, and what their IDs are. Useful for "
    "debugging network problems.")
{
   Con::printf("--------------- Class ID Listing ----------------");
   Con::printf(" id    |   name");
   const U32 group = object->getNetClassGroup();
   for (U32 type = 0; type < AbstractClassRep::NetClassTypesCount; type++)
   {
      const U32 count = AbstractClassRep::getNetClassCount(group, type);
      for (U32 id = 0; id < count; id++)
      {
         AbstractClassRep* rep = AbstractClassRep::getClassByNetId(group, type, id);
         if (!rep) continue;
         // A class is listed only if an instance can be made; the instance is deleted at once.
         ConsoleObject* instance = rep->create();
         if (!instance) continue;
         delete instance;
         Con::printf("%7.7d| %s", S32(id), rep->getClassName());
      }
   }
}

ConsoleMethod(GameConnection, getServerConnection, S32, 2, 2, "() Get the server connection if any.")
{
   GameConnection* connection = GameConnection::getServerConnection();
   if (!connection)
   {
      Con::errorf("GameConnection::getServerConnection - no connection available.");
      // -1, not 0, signals no server connection.
      return -1;
   }
   return S32(connection->getId());
}

ConsoleMethod(GameConnection, isFirstPerson, bool, 2, 2,
              "() True if this connection is in first person mode.")
{
   return object->isFirstPerson();
}

ConsoleMethod(GameConnection, setFirstPerson, void, 3, 3,
              "(bool firstPerson) Sets this connection into or out of first person mode.")
{
   object->setFirstPerson(Platform::stringToBool(argv[2]));
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    GameConnection, onConnectRequest, "%this, %address, %arg1, ...", "the new connection (server)",
    "On the server, when a client asks to connect; %address is its address and the rest the arguments of its "
    "setConnectArgs. Returning a non-empty text refuses the client with that text as the reason.");
ConsoleCallbackDoc(
    GameConnection, onConnect, "%this, %arg1, ...", "the new connection (server)",
    "On the server, once a client's connection is established, with the client's connect arguments; "
    "aiConnect calls it as well for the AIConnection it makes, with its own arguments.");
ConsoleCallbackDoc(GameConnection, onConnectionAccepted, "%this", "the connection to the server (client)",
                   "On the client, once the server has accepted the connection.");
ConsoleCallbackDoc(GameConnection, onDrop, "%this, %reason", "the client's connection (server)",
                   "On the server, when an established client connection is deleted; %reason is the "
                   "disconnect reason (\"TimedOut\" after a timeout).");
ConsoleCallbackDoc(GameConnection, onConnectionTimedOut, "%this", "the connection to the server (client)",
                   "On the client, when the established connection to the server times out.");
ConsoleCallbackDoc(GameConnection, onConnectRequestTimedOut, "%this", "the connection (client)",
                   "On the client, when the server does not answer the connect request in time.");
ConsoleCallbackDoc(
    GameConnection, onConnectionDropped, "%this, %reason", "the connection to the server (client)",
    "On the client, when the server ends the established connection; %reason is the text it gives.");
ConsoleCallbackDoc(
    GameConnection, onConnectRequestRejected, "%this, %reason", "the connection (client)",
    "On the client, when the server refuses the connect request (%reason is its reason, such as "
    "\"CHR_PROTOCOL\" or the text of the server's onConnectRequest) or its accept message cannot be read.");
ConsoleCallbackDoc(
    GameConnection, onConnectionError, "%this, %message", "the connection to the server (client)",
    "On the client, when a packet from the server cannot be read; the connection is dropped after.");
ConsoleCallbackDoc(GameConnection, setLagIcon, "%this, %lagging", "the connection to the server (client)",
                   "On the client, when no packet has come from the server for longer than the lag threshold "
                   "(%lagging true), and when packets come again (false).");
ConsoleCallbackDoc(GameConnection, initialControlSet, "%this", "the connection to the server (client)",
                   "On the client, when the first control object arrives from the server.");
