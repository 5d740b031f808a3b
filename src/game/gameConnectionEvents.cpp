// The game connection's events and the data-block transfer around the
// first of them: the server streams every changed data block, at most
// sixteen in flight; the client preloads them in order, fetching missing
// files first, and reports when all are in.

#include "game/gameConnectionEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "console/simDataBlock.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "math/mQuat.h"
#include "console/consoleDoc.h"

// Each of the four events is registered for the game class group and sent only from server to
// client.
ImplementNetworkClass(SimDataBlockEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);
ConsoleClassDoc(SimDataBlockEvent,
                "Network event that sends one data block from the server to a client while a mission loads.");
ImplementNetworkClass(Sim2DAudioEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);
ConsoleClassDoc(Sim2DAudioEvent,
                "Network event that tells a client to play a sound at the listener (serverPlay2D).");
ImplementNetworkClass(Sim3DAudioEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);
ConsoleClassDoc(Sim3DAudioEvent,
                "Network event that tells a client to play a sound at a place in the world (serverPlay3D).");
ImplementNetworkClass(SetMissionCRCEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);
ConsoleClassDoc(
    SetMissionCRCEvent,
    "Network event that sends the mission's checksum to a client, which keeps it with its connection.");

namespace
{
// Data-block ids travel as id - 3 in 10 bits (ids 3..1026).
const U32 DataBlockIdBits = 10;
// Positions in a transfer run 0..1023 at most, since the count is capped at one id range of 1024
// blocks.
const U32 IndexBits = 10;
// The total can itself be 1024, which needs 11 bits.
const U32 TotalBits = 11;
// A re-sent data block is copied into the existing one through a stream of
// one packet's size.
const U32 CopyStreamSize = 1500;

// The blocks a transfer sends: DataBlockGroup's members and the deleted
// blocks that objects still use, which clients that ghost them need.
SimDataBlock* dataBlockAt(U32 index)
{
   // The index is a block's position in a transfer; SimDataBlockEvent carries that index and the
   // total.
   return SimDataBlock::getSent(index);
}

AudioProfile* readProfile(BitStream* stream)
{
   // The reverse of writeProfile: the 10-bit value plus DataBlockObjectIdFirst. An id that is no
   // AudioProfile gives null, and process then plays nothing.
   const U32 id = U32(stream->readInt(DataBlockIdBits)) + DataBlockObjectIdFirst;
   return dynamic_cast<AudioProfile*>(SimDataBlock::findById(id));
}

// These events belong to the game connection, but a script may connect a
// plain connection to any server: arriving on another class they are a
// malformed packet.
GameConnection* receivingGame(NetConnection* connection)
{
   GameConnection* game = dynamic_cast<GameConnection*>(connection);
   if (!game) NetConnection::setLastError("Invalid packet.");
   return game;
}

void writeProfile(BitStream* stream, const AudioProfile* profile)
{
   // Sent as the offset from the first id: id 3 travels as 0 and id 1026 as 1023.
   stream->writeInt(profile ? S32(profile->getId()) - DataBlockObjectIdFirst : 0, DataBlockIdBits);
}
} // namespace

// ---- data block event ----------------------------------------------------------------

SimDataBlockEvent::SimDataBlockEvent(SimDataBlock* object, U32 index, U32 total, U32 sequence)
    : mId(object ? object->getId() : 0), mObject(nullptr), mIndex(index), mTotal(total), mSequence(sequence),
      mProcess(false)
{
   // Guaranteed and ordered, so the client receives and loads the blocks in the order they were
   // sent.
   mGuaranteeType = GuaranteedOrdered;
}

SimDataBlockEvent::~SimDataBlockEvent()
{
   // On the client the event owns the received block until process registers it and clears
   // mObject; a block that is never processed or is rejected is freed here.
   delete mObject;
}

// Layout: the 10-bit id offset, the class id in the connection's group, the 10-bit index, the
// 11-bit total, then the block's own data. unpack reads in the same order.
void SimDataBlockEvent::writeFields(NetConnection* connection, BitStream* stream, SimDataBlock* object)
{
   const U32 group = connection->getNetClassGroup();
   stream->writeInt(S32(mId) - DataBlockObjectIdFirst, DataBlockIdBits);
   stream->writeClassId(U32(object->getClassRep()->getClassId(group)), AbstractClassRep::NetClassTypeDataBlock,
                        group);
   stream->writeInt(S32(mIndex), IndexBits);
   stream->writeInt(S32(mTotal), TotalBits);
   object->packData(stream);
}

void SimDataBlockEvent::pack(NetConnection* connection, BitStream* stream)
{
   GameConnection* game = dynamic_cast<GameConnection*>(connection);
   SimDataBlock* object = SimDataBlock::findById(mId);
   // Sent only to a game connection and only when the block's key is above the key the client
   // already has; otherwise only a false flag goes out.
   const bool send = game && object && game->getDataBlockModifiedKey() < S32(object->getModifiedKey());
   if (!stream->writeFlag(send)) return;
   // The connection's key becomes the highest key sent once the transfer
   // has been delivered.
   game->raiseMaxDataBlockModifiedKey(object->getModifiedKey());
   writeFields(connection, stream, object);
}

void SimDataBlockEvent::write(NetConnection* connection, BitStream* stream)
{
   // Writes a received copy with the same layout as pack, behind a flag. An event whose unpack
   // produced nothing writes false.
   if (!stream->writeFlag(mProcess && mObject)) return;
   writeFields(connection, stream, mObject);
}

void SimDataBlockEvent::unpack(NetConnection* connection, BitStream* stream)
{
   // A connection that is no game connection gets the error set. A false flag leaves mProcess
   // false, so process does nothing.
   if (!receivingGame(connection) || !stream->readFlag()) return;
   mProcess = true;
   mId = U32(stream->readInt(DataBlockIdBits)) + DataBlockObjectIdFirst;
   const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeDataBlock, connection->getNetClassGroup());
   // A negative class id means the reader found no class for it, so no object is made.
   ConsoleObject* created =
       classId < 0 ? nullptr
                   : ConsoleObject::createByClassId(connection->getNetClassGroup(),
                                                    AbstractClassRep::NetClassTypeDataBlock, U32(classId));
   SimDataBlock* object = dynamic_cast<SimDataBlock*>(created);
   // The created object may be a console object that is no data block; it is deleted and the
   // packet is rejected.
   if (!object)
   {
      delete created;
      mProcess = false;
      NetConnection::setLastError("Invalid packet in SimDataBlockEvent::unpack()");
      return;
   }
   mObject = object;
   mIndex = U32(stream->readInt(IndexBits));
   mTotal = U32(stream->readInt(TotalBits));
   object->unpackData(stream);
}

namespace
{
bool holdsGhosts(const NetConnection* connection)
{
   // Scans every ghost slot and stops at the first one that resolves.
   for (S32 i = 0; i < NetConnection::MaxGhostCount; i++)
      if (connection->resolveGhost(i)) return true;
   return false;
}
} // namespace

void SimDataBlockEvent::process(NetConnection* connection)
{
   if (!mProcess || !mObject) return;
   GameConnection* game = receivingGame(connection);
   if (!game) return;

   char index[16];
   char total[16];
   std::snprintf(index, sizeof(index), "%u", mIndex);
   std::snprintf(total, sizeof(total), "%u", mTotal);
   // Script receives index and total as decimal strings. The callback may remove the connection,
   // which is checked next.
   Con::executeFunctionf(3, "onDataBlockObjectReceived", index, total);
   if (game->isRemoved()) return;

   SimObject* existing = Sim::findObject(mId);
   // A local client shares the server's blocks, those deleted but still in
   // use too.
   if (!existing && game->isLocalConnection())
   {
      SimDataBlock* deleted = SimDataBlock::findDeletedById(mId);
      if (deleted && std::strcmp(deleted->getClassName(), mObject->getClassName()) == 0) existing = deleted;
   }
   if (existing)
   {
      SimDataBlock* held = dynamic_cast<SimDataBlock*>(existing);
      if (held && std::strcmp(held->getClassName(), mObject->getClassName()) == 0)
      {
         // Updated in place; the received copy goes with the event.
         U8 buffer[CopyStreamSize];
         // The received block is packed into a packet-sized stack stream, rewound and unpacked
         // into the held block, which keeps its identity for objects that point at it.
         BitStream copy(buffer, CopyStreamSize);
         mObject->packData(&copy);
         copy.setPosition(0);
         held->unpackData(&copy);
         char error[SimDataBlock::PreloadErrorBufferSize] = "";
         // A failed preload that gives no message sets no error.
         if (!held->preload(false, error) && error[0]) NetConnection::setLastError("%s", error);
         held->updateDataBlockHolds();
         return;
      }
      // Only a block this connection received may go, and only while no
      // ghost may point at it: a server replaces a block by one of another
      // class between missions, once the ghosts are gone. Blocks of a server
      // in this program, or of another connection, stay.
      if (existing->getGroup() != game || holdsGhosts(game))
      {
         NetConnection::setLastError("Invalid packet (a data block in use replaced by another class).");
         return;
      }
      Con::warnf("A '%s' datablock with id: %d already existed. Clobbering it with new '%s' datablock from server.",
                 existing->getClassName(), S32(mId), mObject->getClassName());
      // The old block is deleted so that its id is free for registerObject.
      existing->deleteObject();
   }

   SimDataBlock* object = mObject;
   // Ownership passes from the event to the simulation. mObject is cleared so the destructor
   // cannot delete a registered block; if registration fails, the block is freed here instead.
   mObject = nullptr;
   if (!object->registerObject(mId))
   {
      delete object;
      NetConnection::setLastError("Invalid packet.");
      return;
   }
   // The block joins the connection's group, which the group check above relies on, and is queued
   // for preload.
   game->addObject(object);
   game->addDataBlockToLoad(object);
}

void SimDataBlockEvent::notifyDelivered(NetConnection* connection, bool)
{
   GameConnection* game = dynamic_cast<GameConnection*>(connection);
   // Events from an earlier transfer sequence are ignored.
   if (!game || game->isRemoved() || game->isDeleted() || game->getDataBlockSequence() != mSequence) return;
   // Delivery of the last index sets the connection's key to the highest key sent and tells the
   // client that sending is done.
   if (mIndex + 1 == mTotal)
   {
      game->setDataBlockModifiedKey(game->getMaxDataBlockModifiedKey());
      game->sendConnectionMessage(GameConnection::DataBlocksDone, mSequence);
   }
   // A sliding window: each delivered event posts the one DataBlockQueueCount places after it.
   // With a window of 16 and a total of 40, delivering index 5 posts index 21, and indices 24..39
   // post nothing.
   if (mIndex + DataBlockQueueCount < mTotal)
      if (SimDataBlock* next = dataBlockAt(mIndex + DataBlockQueueCount))
         game->postNetEvent(new SimDataBlockEvent(next, mIndex + DataBlockQueueCount, mTotal, mSequence));
}

// ---- sounds ------------------------------------------------------------------------------

Sim2DAudioEvent::Sim2DAudioEvent(const AudioProfile* profile) : mProfile(const_cast<AudioProfile*>(profile))
{
   mGuaranteeType = GuaranteedOrdered;
}

void Sim2DAudioEvent::pack(NetConnection*, BitStream* stream)
{
   writeProfile(stream, mProfile);
}

void Sim2DAudioEvent::unpack(NetConnection*, BitStream* stream)
{
   mProfile = readProfile(stream);
}

void Sim2DAudioEvent::process(NetConnection*)
{
   if (mProfile) alxPlayProfile(mProfile);
}

Sim3DAudioEvent::Sim3DAudioEvent(const AudioProfile* profile, const MatrixF* transform)
    : mProfile(const_cast<AudioProfile*>(profile)), mTransform(true)
{
   mGuaranteeType = GuaranteedOrdered;
   // A null transform leaves the identity matrix set by the initializer.
   if (transform) mTransform = *transform;
}

namespace
{
bool hasCone(const AudioProfile* profile)
{
   // Orientation only matters for a sound cone, so profiles with both cone angles at zero send
   // their position alone.
   if (!profile || !profile->mDescriptionObject) return false;
   const Audio::Description& description = profile->mDescriptionObject->mDescription;
   return description.mConeInsideAngle != 0 || description.mConeOutsideAngle != 0;
}
} // namespace

void Sim3DAudioEvent::pack(NetConnection*, BitStream* stream)
{
   writeProfile(stream, mProfile);
   if (stream->writeFlag(hasCone(mProfile)))
   {
      QuatF rotation(mTransform);
      // Normalized so the reader can rebuild w from x, y and z.
      rotation.normalize();
      // x, y and z lie in -1..1: carried as (v + 1) / 2 in 8-bit unit floats.
      stream->writeSignedUnitFloat(rotation.x, 8);
      stream->writeSignedUnitFloat(rotation.y, 8);
      stream->writeSignedUnitFloat(rotation.z, 8);
      // Only the sign of w is sent.
      stream->writeFlag(rotation.w < 0.0f);
   }
   stream->writeCompressedPoint(mTransform.getPosition(), 0.5f);
}

void Sim3DAudioEvent::unpack(NetConnection*, BitStream* stream)
{
   mProfile = readProfile(stream);
   // Reset so that an event without a cone plays with no rotation.
   mTransform.identity();
   if (stream->readFlag())
   {
      QuatF rotation;
      rotation.x = stream->readSignedUnitFloat(8);
      rotation.y = stream->readSignedUnitFloat(8);
      rotation.z = stream->readSignedUnitFloat(8);
      const F32 sum = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z;
      // w is sqrt(1 - (x²+y²+z²)), with the sum capped at 1 because 8-bit rounding can push it
      // past 1. For x=0.8, y=0.6, z=0.01 the sum is 1.0001, so w becomes 0.
      rotation.w = std::sqrt(1.0f - (sum < 1.0f ? sum : 1.0f));
      if (stream->readFlag()) rotation.w = -rotation.w;
      rotation.setMatrix(&mTransform);
   }
   Point3F position;
   stream->readCompressedPoint(&position, 0.5f);
   mTransform.setPosition(position);
}

void Sim3DAudioEvent::process(NetConnection*)
{
   if (mProfile) alxPlayProfile(mProfile, &mTransform);
}

// ---- mission CRC --------------------------------------------------------------------------

SetMissionCRCEvent::SetMissionCRCEvent(U32 crc) : mCrc(crc)
{
   mGuaranteeType = GuaranteedOrdered;
}

void SetMissionCRCEvent::pack(NetConnection*, BitStream* stream)
{
   stream->write(mCrc);
}

void SetMissionCRCEvent::unpack(NetConnection* connection, BitStream* stream)
{
   // A connection that is no game connection reads nothing and gets the error set.
   if (receivingGame(connection)) stream->read(&mCrc);
}

void SetMissionCRCEvent::process(NetConnection* connection)
{
   if (GameConnection* game = receivingGame(connection)) game->setMissionCRC(mCrc);
}

// ---- the transfer on the game connection ----------------------------------------------------

void GameConnection::transmitDataBlocks(U32 sequence)
{
   // Stored so that notifyDelivered ignores events from any other sequence.
   mDataBlockSequence = sequence;
   // Index and total travel in 10 and 11 bits: one id range's worth.
   const U32 count =
       std::min<U32>(SimDataBlock::getSentCount(), DataBlockObjectIdLast - DataBlockObjectIdFirst + 1);
   U32 first = 0;
   // Skips the leading blocks the client already has. If none changed, DataBlocksDone is sent at
   // once. Unchanged blocks after the first changed one are still posted, and their pack writes
   // only a false flag.
   while (first < count)
   {
      SimDataBlock* block = dataBlockAt(first);
      if (block && S32(block->getModifiedKey()) > mDataBlockModifiedKey) break;
      first++;
   }
   if (first == count)
   {
      sendConnectionMessage(DataBlocksDone, sequence);
      return;
   }
   // Starts at the current key, so raiseMaxDataBlockModifiedKey keeps only keys above it.
   mMaxDataBlockModifiedKey = mDataBlockModifiedKey;
   // The first window covers at most DataBlockQueueCount events and notifyDelivered posts the
   // rest. For example, first=3 and count=10 give end=10.
   const U32 end = first + SimDataBlockEvent::DataBlockQueueCount < count
                       ? first + SimDataBlockEvent::DataBlockQueueCount
                       : count;
   for (U32 i = first; i < end; i++)
      postNetEvent(new SimDataBlockEvent(dataBlockAt(i), i, count, sequence));
}

void GameConnection::raiseMaxDataBlockModifiedKey(U32 key)
{
   // Keys are compared as signed values, the same way pack compares them.
   if (S32(key) > mMaxDataBlockModifiedKey) mMaxDataBlockModifiedKey = S32(key);
}

void GameConnection::addDataBlockToLoad(SimDataBlock* dataBlock)
{
   if (!dataBlock) return;
   mDataBlockLoadList.push_back(dataBlock->getId());
   // Preloading starts only when this is the only entry; otherwise the running chain, which may be
   // waiting on downloads, reaches this block in order.
   if (mDataBlockLoadList.size() == 1) preloadNextDataBlock(true);
}

void GameConnection::preloadNextDataBlock(bool hadNewFiles)
{
   while (mDataBlockLoadList.size())
   {
      if (hadNewFiles && gResourceManager)
      {
         // A fresh record of the files this preload misses.
         gResourceManager->setMissingFileLogging(false);
         gResourceManager->setMissingFileLogging(true);
      }
      const SimObjectId id = mDataBlockLoadList[0];
      // Id 0 is the end marker that handleConnectionMessage pushes on DataBlocksDone. Reaching it
      // means every block before it has loaded, so the client reports DataBlocksDownloadDone.
      if (!id)
      {
         mDataBlockLoadList.erase(U32(0));
         sendConnectionMessage(DataBlocksDownloadDone, mDataBlockSequence);
         if (gResourceManager) gResourceManager->setMissingFileLogging(false);
         return;
      }

      SimDataBlock* object = dynamic_cast<SimDataBlock*>(Sim::findObject(id));
      if (!object)
      {
         // Deleted by a script while it waited: nothing to load.
         mDataBlockLoadList.erase(U32(0));
         continue;
      }
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      // Both flags are set only for this preload and reset afterwards, whatever its result.
      sFilesMayBeDownloaded = hadNewFiles;
      AudioProfile::smPreloadingOnClient = true;
      const bool loaded = object->preload(false, error);
      AudioProfile::smPreloadingOnClient = false;
      object->updateDataBlockHolds();
      sFilesMayBeDownloaded = false;

      if (!loaded)
      {
         if (!error[0]) std::snprintf(error, sizeof(error), "%s", "Invalid packet.");
         // With no downloads allowed, as on a retry or on demo playback, the error is final.
         if (!hadNewFiles)
         {
            // The first failure's text, from before the download.
            if (mSavedErrorText[0]) std::snprintf(error, sizeof(error), "%s", mSavedErrorText);
            if (gResourceManager) gResourceManager->setMissingFileLogging(false);
            setLastError("%s", error);
            return;
         }
         // With downloads allowed, any missing files are requested. The first error is saved for
         // the case where the retry fails too, and the block stays at the head of the list for
         // fileDownloadSegmentComplete to resume.
         if (gResourceManager) gResourceManager->getMissingFileList(mMissingFiles);
         if (mMissingFiles.empty())
         {
            if (gResourceManager) gResourceManager->setMissingFileLogging(false);
            setLastError("%s", error);
            return;
         }
         std::snprintf(mSavedErrorText, sizeof(mSavedErrorText), "%s", error);
         clearLastError();
         mNumDownloadedFiles = 0;
         sendNextFileDownloadRequest();
         return;
      }
      if (gResourceManager) gResourceManager->setMissingFileLogging(false);
      mSavedErrorText[0] = 0;
      mDataBlockLoadList.erase(U32(0));
      // After one success, later blocks in this pass may again request downloads.
      hadNewFiles = true;
   }
}

void GameConnection::fileDownloadSegmentComplete()
{
   // Resumes with downloads allowed only if some files arrived; with none, the block's failure
   // becomes final.
   if (mDataBlockLoadList.size()) preloadNextDataBlock(getNumDownloadedFiles() != 0);
   Parent::fileDownloadSegmentComplete();
}

void GameConnection::handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
   // Message 6 is the server's and 7 the client's: one from the wrong side
   // is ignored.
   if (message == DataBlocksDone && isConnectionToServer())
   {
      // On the client, the server's DataBlocksDone appends the end marker 0 behind any queued
      // blocks. Preloading starts here only if the list was empty.
      mDataBlockLoadList.push_back(0);
      mDataBlockSequence = sequence;
      if (mDataBlockLoadList.size() == 1) preloadNextDataBlock(true);
   }
   else if (message == DataBlocksDownloadDone && !isConnectionToServer())
   {
      // A report from a stale sequence raises no callback.
      if (sequence == mDataBlockSequence)
      {
         char text[16];
         std::snprintf(text, sizeof(text), "%u", sequence);
         Con::executef(this, 2, "onDataBlocksDone", text);
      }
   }
   // The script callback may have removed the connection.
   if (isRemoved()) return;
   Parent::handleConnectionMessage(message, sequence, ghostCount);
}

// ---- script methods ---------------------------------------------------------------------------

ConsoleMethod(GameConnection, transmitDataBlocks, void, 3, 3,
              "(int sequence)On the server, sends the client every data block; the client's onDataBlocksDone "
              "follows with the same number.")
{
   // Text that is not a number gives sequence 0.
   object->transmitDataBlocks(U32(std::strtoul(argv[2], nullptr, 10)));
}

ConsoleMethod(GameConnection, play2D, bool, 3, 3,
              "(AudioProfile ap)Plays the profile on this client without a position; false for a name that "
              "is no AudioProfile.")
{
   AudioProfile* profile = dynamic_cast<AudioProfile*>(Sim::findObject(argv[2]));
   if (!profile) return false;
   object->postNetEvent(new Sim2DAudioEvent(profile));
   return true;
}

ConsoleMethod(GameConnection, play3D, bool, 4, 4,
              "(AudioProfile ap, Transform pos)Plays the profile on this client at the transform's position; "
              "false for a name that is no AudioProfile.")
{
   AudioProfile* profile = dynamic_cast<AudioProfile*>(Sim::findObject(argv[2]));
   if (!profile) return false;

   Point3F position(0.0f, 0.0f, 0.0f);
   Point3F axis(0.0f, 0.0f, 1.0f);
   F32 angle = 0.0f;
   // Fields that are missing keep their defaults, so "1 2 3" gives a position with no rotation.
   std::sscanf(argv[3], "%g %g %g %g %g %g %g", &position.x, &position.y, &position.z, &axis.x, &axis.y, &axis.z,
               &angle);
   MatrixF transform;
   AngAxisF(axis, angle).setMatrix(&transform);
   transform.setPosition(position);

   // Out of the control object's hearing the sound is not sent at all.
   if (ShapeBase* control = object->getControlObject())
      if (profile->mDescriptionObject)
      {
         // The distance runs from the control object to the sound; at or beyond the description's
         // mMaxDistance, nothing is sent and the call still returns true.
         const Point3F offset = control->getTransformPosition() - position;
         if (offset.len() >= profile->mDescriptionObject->mDescription.mMaxDistance) return true;
      }
   object->postNetEvent(new Sim3DAudioEvent(profile, &transform));
   return true;
}

ConsoleMethod(GameConnection, setMissionCRC, void, 3, 3,
              "(int CRC)On the server, tells the client the mission's checksum (for its lighting cache); "
              "nothing on a client's connection.")
{
   // Only a server's connection tells its client.
   if (object->isConnectionToServer()) return;
   // Text that is not a number sends a checksum of 0.
   object->postNetEvent(new SetMissionCRCEvent(U32(std::strtoul(argv[2], nullptr, 10))));
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GameConnection, onDataBlocksDone, "%this, %sequence", "the client's connection (server)",
                   "On the server, when the client reports that it has loaded every data block sent "
                   "(transmitDataBlocks); %sequence is the number given there.");
ConsoleFunctionCallbackDoc(
    onDataBlockObjectReceived, "%index, %total",
    "On the client, for each data block received from the server; %index counts from 0 of %total.");
