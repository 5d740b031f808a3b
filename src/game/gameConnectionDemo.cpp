// Demo recording on the game connection: its part of the start block (data
// blocks, view state, moves, "demo" fields, control and camera objects), the
// move blocks, the script methods and the end-of-playback callback.

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simDataBlock.h"
#include "console/simEvents.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/gameConnectionEvents.h"
#include "lighting/sceneLighting.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"

namespace
{
// Demo block holding one raw Move.
const U32 MoveBlock = 2;
// The smallest packed move: three flags, x and y in 6 bits, z in 32, the
// free-look flag and one flag per trigger.
const S32 MinPackedMoveBits = 3 + 6 + 6 + 32 + 1 + Move::MaxTriggerKeys;
// Dynamic fields whose names begin with this prefix, in any case, go into the start block. The
// prefix is stripped on write and put back in lower case on read, so a field "DemoScore" is
// written as "Score" and comes back as "demoScore".
const char DemoPrefix[] = "demo";
// Length of DemoPrefix without its terminator. The read buffer for names keeps this much room
// ahead of the 256-byte string read after it.
const U32 DemoPrefixLength = 4;
// The U32 form of the -1 ghost index written when there is no control or camera ghost.
const U32 NoGhost = 0xFFFFFFFF;
const U32 FileNameSize = 1024;

// Bits not yet read: the stream's size in bytes times 8, minus the bit position. For example, a
// 100-byte stream read up to bit 200 has 600 bits left.
S32 bitsLeft(BitStream* stream)
{
   return S32(stream->getStreamSize()) * 8 - stream->getCurPos();
}

// Calls validate only on a ResizeBitStream, which may enlarge its buffer after each variable-sized
// piece; any other stream is left as it is.
void reserve(BitStream* stream)
{
   if (ResizeBitStream* growing = dynamic_cast<ResizeBitStream*>(stream)) growing->validate();
}
} // namespace

// The sections must stay in the order readDemoStartBlock reads them: flagged data-block events,
// view state, mission file, move list, flagged demo fields, the parent's block, then control and
// camera.
void GameConnection::writeDemoStartBlock(BitStream* stream)
{
   // Each registered block in the id range is written behind a true flag, and a false flag ends
   // the list. pack writes its own flag and the block's fields only when the block's modified key
   // is above this connection's key; otherwise the reader's unpack sees false and process does
   // nothing.
   for (U32 id = DataBlockObjectIdFirst; id <= DataBlockObjectIdLast; id++)
   {
      SimDataBlock* block = SimDataBlock::findById(id);
      if (!block) continue;
      stream->writeFlag(true);
      SimDataBlockEvent event(block);
      event.pack(this, stream);
      reserve(stream);
   }
   stream->writeFlag(false);

   // One byte; the reader treats any nonzero value as true.
   stream->write(U8(mFirstPerson ? 1 : 0));
   stream->write(mCameraPos);
   stream->write(mCameraSpeed);
   stream->write(mLastMoveAck);
   stream->write(mLastClientMove);
   stream->write(mFirstMoveIndex);

   // The reader uses a 256-byte buffer, hence the 255-character limit.
   stream->writeString(Con::getVariable("$Client::MissionFile"), 255);

   // The count goes first so the reader can check it against the bits left before it unpacks any
   // move.
   stream->write(U32(mMoveList.size()));
   for (const Move& move : mMoveList)
      move.pack(stream);

   if (DynamicFieldTable* fields = getFieldDictionary())
      for (U32 bucket = 0; bucket < DynamicFieldTable::HashTableSize; bucket++)
         for (DynamicFieldTable::Entry* entry = fields->getBucket(bucket); entry; entry = entry->next)
         {
            // Compares the first four characters without regard to case, walking every bucket's
            // chain of the dynamic field table.
            if (Platform::stringCompareNoCaseN(entry->slotName, DemoPrefix, DemoPrefixLength) != 0) continue;
            stream->writeFlag(true);
            stream->writeString(entry->slotName + DemoPrefixLength, 255);
            stream->writeString(entry->getValue(), 255);
            reserve(stream);
         }
   stream->writeFlag(false);

   // The parent's part sits between the game's fields and the control objects; the reader calls
   // the parent at the same point.
   Parent::writeDemoStartBlock(stream);
   reserve(stream);

   ShapeBase* control = mControlObject;
   // The index is -1 when there is no control object or it has no ghost on this connection. It is
   // written as U32, so it reads back as NoGhost.
   const S32 controlIndex = control ? getGhostIndex(control) : -1;
   stream->write(U32(controlIndex));
   // The object's packet data follows its index only when it has a ghost.
   if (control && controlIndex != -1) control->writePacketData(this, stream);
   ShapeBase* camera = mCameraObject;
   const S32 cameraIndex = camera ? getGhostIndex(camera) : -1;
   stream->write(U32(cameraIndex));
   // A camera that is also the control object writes its index but no second packet data; the
   // reader tells this case by comparing the two indices.
   if (camera && cameraIndex != -1 && camera != control) camera->writePacketData(this, stream);

   mLastControlRequestTime = Platform::getVirtualTimeMs();
}

// Reads the sections in writeDemoStartBlock's order and returns false at the first malformed or
// failed part, checking stream validity and the connection's last error after each step.
bool GameConnection::readDemoStartBlock(BitStream* stream)
{
   // At most one event per data-block id.
   U32 blocks = 0;
   while (stream->readFlag())
   {
      // The writer sends at most one event per id, so the count is capped at the size of the id
      // range; a stream of endless true flags stops there.
      if (!stream->isValid() || ++blocks > DataBlockObjectIdLast - DataBlockObjectIdFirst + 1) return false;
      SimDataBlockEvent event;
      event.unpack(this, stream);
      if (!stream->isValid() || getLastError()[0]) return false;
      event.process(this);
      if (getLastError()[0]) return false;
   }
   // What could not load as it arrived gets one more try, without downloads.
   while (mDataBlockLoadList.size())
   {
      // Each pass must shrink the list. If preloadNextDataBlock(false) sets an error or leaves the
      // list as long as before, loading cannot progress and the read fails. With false it requests
      // no downloads.
      const U32 before = mDataBlockLoadList.size();
      preloadNextDataBlock(false);
      if (getLastError()[0] || mDataBlockLoadList.size() >= before) return false;
   }

   U8 firstPerson = 0;
   stream->read(&firstPerson);
   mFirstPerson = firstPerson != 0;
   stream->read(&mCameraPos);
   stream->read(&mCameraSpeed);
   stream->read(&mLastMoveAck);
   stream->read(&mLastClientMove);
   stream->read(&mFirstMoveIndex);

   // 256 bytes: the writer's 255-character limit plus the terminator.
   char text[256];
   stream->readString(text);
   if (!stream->isValid()) return false;
   Con::setVariable("$Client::MissionFile", text);

   U32 moves = 0;
   stream->read(&moves);
   // Each packed move takes at least MinPackedMoveBits, so a count that claims more moves than the
   // remaining bits could hold is rejected before the loop. The product is taken in 64 bits so
   // that a count near 2^32 cannot overflow.
   if (!stream->isValid() || S64(moves) * MinPackedMoveBits > bitsLeft(stream)) return false;
   for (U32 i = 0; i < moves; i++)
   {
      // Each move starts from NullMove, so nothing carries over from the move before.
      Move move = NullMove;
      move.unpack(stream);
      pushMove(move);
   }

   // Room for the prefix, a name of up to 255 characters and its terminator.
   char name[256 + DemoPrefixLength];
   while (stream->readFlag())
   {
      if (!stream->isValid()) return false;
      // Puts back the prefix the writer stripped, so the field is set under its "demo" name.
      std::memcpy(name, DemoPrefix, DemoPrefixLength);
      stream->readString(name + DemoPrefixLength);
      stream->readString(text);
      if (!stream->isValid()) return false;
      // The string table gives the name a lasting shared copy, because name is a local buffer.
      setDataField(gStringTable->insert(name), nullptr, text);
   }
   if (!stream->isValid()) return false;

   if (!Parent::readDemoStartBlock(stream)) return false;

   // Starts as NoGhost, so a failed read takes the no-control path; the stream's validity is
   // checked at the end.
   U32 controlIndex = NoGhost;
   stream->read(&controlIndex);
   ShapeBase* control = nullptr;
   if (controlIndex != NoGhost)
   {
      control = dynamic_cast<ShapeBase*>(resolveGhost(S32(controlIndex)));
      // The read fails for a missing ghost, for a ghost that is no ShapeBase, and for an index at
      // or past MaxGhostCount.
      if (!control || controlIndex >= U32(MaxGhostCount)) return false;
      // setControl's script may delete the ghost (which still reads its
      // state, held) or this connection (held by the caller).
      SimObjectHold holdControl(control);
      setControlObject(control);
      // setControlObject may run script that removes this connection, so nothing more is read once
      // it is gone.
      if (isRemoved()) return false;
      control->readPacketData(this, stream);
   }
   U32 cameraIndex = NoGhost;
   stream->read(&cameraIndex);
   // An index equal to the control's means the writer sent no second packet data.
   if (cameraIndex != NoGhost && cameraIndex != controlIndex)
   {
      ShapeBase* camera = dynamic_cast<ShapeBase*>(resolveGhost(S32(cameraIndex)));
      if (!camera || cameraIndex >= U32(MaxGhostCount)) return false;
      SimObjectHold holdCamera(camera);
      setCameraObject(camera);
      if (isRemoved()) return false;
      camera->readPacketData(this, stream);
   }
   // This last check covers the final reads, including the packet data of the control and the
   // camera.
   return stream->isValid() && !getLastError()[0];
}

// Move blocks are cleaned, pushed onto the move list and counted; every other block type goes to
// the parent.
void GameConnection::handleRecordedBlock(U32 type, U32 size, const void* data)
{
   if (type != MoveBlock)
   {
      Parent::handleRecordedBlock(type, size, data);
      return;
   }
   // A move block of any other size is dropped without an error.
   if (size != sizeof(Move)) return;
   Move move;
   // The bytes are copied into a local Move so the fields are read from an aligned object.
   std::memcpy(&move, data, sizeof(Move));
   // Flags come from the file as bytes: only 0 and 1 are booleans.
   const U8* bytes = static_cast<const U8*>(data);
   // The raw byte is read, so any nonzero value becomes true and no bool is left holding another
   // value.
   move.freeLook = bytes[offsetof(Move, freeLook)] != 0;
   for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
      move.trigger[i] = bytes[offsetof(Move, trigger) + i] != 0;
   // px and py are clamped to 0..32: for example -5 becomes 0 and 40 becomes 32.
   move.px = move.px < 0 ? 0 : (move.px > 32 ? 32 : move.px);
   move.py = move.py < 0 ? 0 : (move.py > 32 ? 32 : move.py);
   pushMove(move);
   mDemoMovesPlayed++;
   // When a demo is being recorded during playback, the cleaned move is recorded again.
   if (isRecording()) recordBlock(MoveBlock, sizeof(Move), &move);
}

void GameConnection::demoPlaybackComplete()
{
   const char* argv[] = {"demoPlaybackComplete"};
   // Posted for the current time on the root group, so the script function demoPlaybackComplete
   // runs from the event queue, with no arguments, rather than inside the playback call.
   Sim::postEvent(new SimConsoleEvent(1, argv, false), Sim::getCurrentTime(), Sim::getRootGroup());
}

// Sets the connection up as established before replaying. On failure the connection deletes
// itself, so a caller must not use it after false.
bool GameConnection::playDemo(const char* fileName)
{
   char expanded[FileNameSize];
   // If expansion fails, the name is used as given.
   if (!Con::expandFilename(fileName, expanded, sizeof(expanded)))
      std::snprintf(expanded, sizeof(expanded), "%s", fileName);
   // Keeps this object alive across the script run by onConnectionEstablished and the replay, so
   // isRemoved can still be tested.
   SimObjectHold hold(this);
   onConnectionEstablished(true);
   if (isRemoved()) return false; // left in onConnectionAccepted
   setEstablished();
   // Cleared so that an error left from before cannot fail the replay.
   clearLastError();
   if (!replayDemoRecord(expanded))
   {
      Con::errorf("Unable to open demo file %s.", expanded);
      clearLastError();
      // The error is cleared before the connection deletes itself.
      deleteObject();
      return false;
   }
   // The scene is lit once the demo file has opened.
   SceneLighting::lightScene(nullptr, 0);
   return true;
}

// ---- script methods ---------------------------------------------------------------------

ConsoleMethod(GameConnection, startRecording, void, 3, 3, "(string fileName)records the network connection to a demo file.")
{
   char expanded[FileNameSize];
   // If expansion fails, the script's name is used as given and then checked.
   if (!Con::expandFilename(argv[2], expanded, sizeof(expanded)))
      std::snprintf(expanded, sizeof(expanded), "%s", argv[2]);
   // The name comes from script: it follows the rule of every script writer.
   if (!ResourceManager::checkWriteFileName("startRecording", expanded)) return;
   object->startDemoRecord(expanded);
}

ConsoleMethod(GameConnection, stopRecording, void, 2, 2, "()stops the demo recording.")
{
   object->stopDemoRecord();
}

ConsoleMethod(GameConnection, playDemo, bool, 3, 3, "(string demoFileName)plays a previously recorded demo.")
{
   return object->playDemo(argv[2]);
}

ConsoleMethod(GameConnection, isDemoPlaying, bool, 2, 2,
              "isDemoPlaying(); Returns true while the connection plays back a recorded demo.")
{
   return object->isPlayingBack();
}

ConsoleMethod(GameConnection, isDemoRecording, bool, 2, 2,
              "()Returns true while the connection records a demo.")
{
   return object->isRecording();
}
