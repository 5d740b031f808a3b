#include "platform/gameInterface.h"

#include <cstring>

#include "core/fileStream.h"
#include "platform/platformAssert.h"

// Journals are memory images of the records in little-endian order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "journal records are little-endian");

GameInterface* gGame = nullptr;

namespace
{
   FileStream& journalStream()
   {
      static FileStream stream;
      return stream;
   }

   // The game whose journal the shared stream holds open.
   const GameInterface* gJournalOwner = nullptr;

   // The size a record of a known type must have: fixed sizes exactly,
   // variable ones within their header and largest form.
   bool validRecordSize(U16 type, U16 size)
   {
      switch (type)
      {
         case InputEventType:
            return size == sizeof(InputEvent);
         case MouseMoveEventType:
            return size == sizeof(MouseMoveEvent);
         case PacketReceiveEventType:
            return size >= PacketReceiveEvent::HeaderSize &&
                   size <= PacketReceiveEvent::HeaderSize + MaxPacketDataSize;
         case TimeEventType:
            return size == sizeof(TimeEvent);
         case QuitEventType:
            return size == sizeof(QuitEvent);
         case ConsoleEventType:
            return size > ConsoleEvent::HeaderSize &&
                   size <= ConsoleEvent::HeaderSize + MaxConsoleLineSize;
         case ConnectedReceiveEventType:
            return size >= ConnectedReceiveEvent::HeaderSize &&
                   size <= ConnectedReceiveEvent::HeaderSize + MaxPacketDataSize;
         case ConnectedAcceptEventType:
            return size == sizeof(ConnectedAcceptEvent);
         case ConnectedNotifyEventType:
            return size == sizeof(ConnectedNotifyEvent);
         default:
            return false;
      }
   }

   // Rebuilds a typed record from the bytes of a journal record whose size
   // has been checked against its type.
   template <class T> void replay(GameInterface& game, const U8* bytes, U16 size)
   {
      T record;
      std::memcpy(static_cast<void*>(&record), bytes, size);
      game.processEvent(&record);
   }
}

GameInterface::GameInterface()
   : mJournalMode(JournalOff),
     mRunning(1),
     mJournalBreak(0)
{
   if (!gGame)
      gGame = this;
}

GameInterface::~GameInterface()
{
   // A gone game's journal must not stay open (Windows cannot delete an
   // open file, and the next game would share the stream).
   if (gJournalOwner == this)
      closeJournal();
   if (gGame == this)
      gGame = nullptr;
}

S32 GameInterface::run(S32, const char**)
{
   return 0;
}

void GameInterface::dropTextures()
{
}

void GameInterface::restoreTextures()
{
}

void GameInterface::deactivate(bool)
{
}

void GameInterface::activate()
{
}

void GameInterface::repaintWindow()
{
}

void GameInterface::onPacket(PacketReceiveEvent*)
{
}

void GameInterface::onMouseMove(MouseMoveEvent*)
{
}

void GameInterface::onInput(InputEvent*)
{
}

void GameInterface::onQuit()
{
}

void GameInterface::onTime(TimeEvent*)
{
}

void GameInterface::onConsoleLine(ConsoleEvent*)
{
}

void GameInterface::onSocketAccept(ConnectedAcceptEvent*)
{
}

void GameInterface::onSocketReceive(ConnectedReceiveEvent*)
{
}

void GameInterface::onSocketNotify(ConnectedNotifyEvent*)
{
}

void GameInterface::postEvent(Event& event)
{
   // The journal supplies every event during playback; only a quit (the
   // window being closed) still gets through.
   if (mJournalMode == JournalPlay && event.type != QuitEventType)
      return;
   if (mJournalMode == JournalSave)
   {
      FileStream& stream = journalStream();
      stream.write(event.size, &event);
      stream.flush();
   }
   processEvent(&event);
}

void GameInterface::processEvent(Event* event)
{
   if (!mRunning || PlatformAssert::processingAssert())
      return;

   switch (event->type)
   {
      case InputEventType:
         onInput(static_cast<InputEvent*>(event));
         break;
      case MouseMoveEventType:
         onMouseMove(static_cast<MouseMoveEvent*>(event));
         break;
      case PacketReceiveEventType:
         onPacket(static_cast<PacketReceiveEvent*>(event));
         break;
      case TimeEventType:
         onTime(static_cast<TimeEvent*>(event));
         break;
      case QuitEventType:
         onQuit();
         break;
      case ConsoleEventType:
         onConsoleLine(static_cast<ConsoleEvent*>(event));
         break;
      case ConnectedReceiveEventType:
         onSocketReceive(static_cast<ConnectedReceiveEvent*>(event));
         break;
      case ConnectedAcceptEventType:
         onSocketAccept(static_cast<ConnectedAcceptEvent*>(event));
         break;
      case ConnectedNotifyEventType:
         onSocketNotify(static_cast<ConnectedNotifyEvent*>(event));
         break;
      default:
         break;
   }
}

void GameInterface::journalProcess()
{
   if (mJournalMode != JournalPlay)
      return;

   U8 buffer[MaxJournalRecordSize];
   U16 header[2];
   // A size the record's type cannot have means the journal is damaged:
   // playback ends there as at its end.
   bool ok = journalRead(sizeof(header), header);
   const U16 type = header[0];
   const U16 size = header[1];
   if (ok)
      ok = validRecordSize(type, size) && journalRead(size - sizeof(header), buffer + sizeof(header));

   if (ok)
   {
      std::memcpy(buffer, header, sizeof(header));
      FileStream& stream = journalStream();
      if (mJournalBreak && stream.getPosition() == stream.getStreamSize())
         Platform::debugBreak();

      switch (type)
      {
         case InputEventType:
            replay<InputEvent>(*this, buffer, size);
            break;
         case MouseMoveEventType:
            replay<MouseMoveEvent>(*this, buffer, size);
            break;
         case PacketReceiveEventType:
            replay<PacketReceiveEvent>(*this, buffer, size);
            break;
         case TimeEventType:
            replay<TimeEvent>(*this, buffer, size);
            break;
         case QuitEventType:
            replay<QuitEvent>(*this, buffer, size);
            break;
         case ConsoleEventType:
            // The last byte of a line record is its terminator, whatever the
            // file holds there.
            buffer[size - 1] = 0;
            replay<ConsoleEvent>(*this, buffer, size);
            break;
         case ConnectedReceiveEventType:
            replay<ConnectedReceiveEvent>(*this, buffer, size);
            break;
         case ConnectedAcceptEventType:
            replay<ConnectedAcceptEvent>(*this, buffer, size);
            break;
         case ConnectedNotifyEventType:
            replay<ConnectedNotifyEvent>(*this, buffer, size);
            break;
         default:
            break;
      }
      return;
   }

   if (mJournalBreak)
      mRunning = 0;
   else
      mJournalMode = JournalOff;
   journalStream().close();
}

void GameInterface::saveJournal(const char* fileName)
{
   FileStream& stream = journalStream();
   stream.close();
   mJournalMode = JournalSave;
   gJournalOwner = this;
   stream.open(fileName, FileStream::AccessWrite);
}

void GameInterface::playJournal(const char* fileName, bool journalBreak)
{
   FileStream& stream = journalStream();
   stream.close();
   mJournalMode = JournalPlay;
   mJournalBreak = journalBreak ? 1 : 0;
   gJournalOwner = this;
   stream.open(fileName, FileStream::AccessRead);
}

void GameInterface::closeJournal()
{
   journalStream().close();
   gJournalOwner = nullptr;
   mJournalMode = JournalOff;
}

bool GameInterface::journalRead(U32* value)
{
   *value = 0;
   return journalRead(sizeof(*value), value);
}

bool GameInterface::journalWrite(U32 value)
{
   return journalWrite(sizeof(value), &value);
}

bool GameInterface::journalRead(U32 size, void* buffer)
{
   // Reads are checked against the file's size: a short record is the end of
   // the journal, not a partial value.
   FileStream& stream = journalStream();
   const U32 position = stream.getPosition();
   const U32 length = stream.getStreamSize();
   if (position > length || size > length - position)
      return false;
   return stream.read(size, buffer);
}

bool GameInterface::journalWrite(U32 size, const void* buffer)
{
   return journalStream().write(size, buffer);
}

FileStream& GameInterface::getJournalStream()
{
   return journalStream();
}
