// Fuzz target: the ghost section of a data packet, the ghost-always event,
// the local ghosts of a demo start block and the compact string forms, read
// by a connection that receives ghosts and translates strings.
//
// Input: records of [kind][length][length bytes]; kind picks the reader. File
// chunks and the file-transfer messages are read too.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "sim/netConnection.h"
#include "sim/netDownload.h"
#include "sim/netGhost.h"
#include "sim/netObject.h"
#include "sim/netStringTable.h"

namespace
{
class FuzzGhostConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DeclareConsoleClass(FuzzGhostConnection);
};

// A ghost class with a text and a number, so ghosts are created and updated.
class FuzzGhost : public NetObject
{
   typedef NetObject Parent;

public:
   DeclareConsoleClass(FuzzGhost);
   char text[256] = {};
   U32 value = 0;
   U32 packUpdate(NetConnection*, U32, BitStream* stream) override
   {
      stream->writeString(text);
      stream->writeInt(S32(value), 10);
      return 0;
   }
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      if (stream->readFlag()) stream->readString(text);
      if (stream->readFlag()) value = U32(stream->readInt(10));
   }
};
} // namespace

ImplementConsoleClass(FuzzGhostConnection);
ImplementNetworkClass(FuzzGhost, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();
   NetStringTable::create();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzGhostConnection* connection = new FuzzGhostConnection;
   if (!connection->registerObject()) return 0;
   connection->setGhostTo(true);
   connection->setTranslatesStrings(true);
   // A wanted file, so size messages and chunks are taken in.
   connection->addMissingFile("fuzz/wanted.bin");

   size_t at = 0;
   while (at + 2 <= size)
   {
      const U8 kind = data[at];
      size_t length = data[at + 1];
      at += 2;
      if (length > size - at) length = size - at;
      // An exact-size copy, so the sanitizer sees any byte read past it.
      U8* bytes = new U8[length ? length : 1];
      std::memcpy(bytes, data + at, length);
      at += length;
      BitStream stream(bytes, S32(length));
      NetConnection::clearLastError();
      switch (kind % 7)
      {
      case 0:
         connection->ghostReadPacket(&stream);
         break;
      case 1:
      {
         U32 id = 0;
         connection->unpackNetStringHandle(&stream, &id);
         if (gNetStringTable && id) gNetStringTable->removeString(id);
         break;
      }
      case 2:
      {
         volatile size_t sink = std::strlen(connection->unpackString(&stream));
         (void)sink;
         break;
      }
      case 3:
      {
         GhostAlwaysObjectEvent* event = new GhostAlwaysObjectEvent;
         event->incRef();
         event->unpack(connection, &stream);
         if (!NetConnection::getLastError()[0]) event->process(connection);
         event->decRef();
         break;
      }
      case 4:
         connection->ghostReadStartBlock(&stream);
         break;
      case 5:
      {
         FileChunkEvent* event = new FileChunkEvent;
         event->incRef();
         event->unpack(connection, &stream);
         if (stream.isValid()) event->process(connection);
         event->decRef();
         break;
      }
      default:
      {
         // A file size or a request for the next files, as the server sends them.
         U32 size = 0;
         stream.read(&size);
         const bool next = stream.readFlag();
         if (stream.isValid())
            connection->handleConnectionMessage(next ? NetConnection::DownloadNextRequest
                                                     : NetConnection::DownloadFileSize,
                                                size, 0);
         break;
      }
      }
      delete[] bytes;
   }
   NetConnection::clearLastError();
   connection->deleteObject();
   return 0;
}
