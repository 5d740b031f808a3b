// Fuzz target: the game connection's readers on both ends of a local game
// session (gameSessionFuzz.h) whose client holds a ghost of every object:
// GameConnection::readPacket on the client (screen flashes, the control and
// camera objects with their packet data, first person, field of view, then
// events and ghosts) and on the server (the client's checksum and its moves
// through moveReadPacket), readConnectRequest and readConnectAccept, and the
// readPacketData of every control object. The client runs one tick after
// each record for it (game data for the client, a control object's data),
// as it would between packets, up to four per input. The session carries
// over from one input to the next, through readers' errors, until a
// connection or a ghost is gone.
//
// Input: records of [kind][length, 2 bytes little-endian][length bytes].
// kind % 5: 0 game data for the client, 1 for the server, 2 a connect
// request, 3 a connect accept, 4 a control object's packet data after a byte
// naming its class (gameSessionClasses order). Seeds: gameSessionSeeds.cpp.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "platform/platformTime.h"

#include "gameSessionFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
   gameSessionFuzzFlags(argc, argv);
   gameSessionInit(std::filesystem::temp_directory_path() / "kgReadPacketFuzz");
   gameSessionWarmUp();
   return 0;
}

namespace
{
// A tick runs the client's physics over every ghost, most of an input's time.
const int MaxTicksPerInput = 4;

void readHandshake(bool request, BitStream* stream)
{
   GameConnection* connection = new GameConnection;
   if (!connection->registerObject())
   {
      delete connection;
      return;
   }
   const char* error = "";
   if (request)
      connection->readConnectRequest(stream, &error);
   else
      connection->readConnectAccept(stream, &error);
   connection->deleteObject();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   GameSession* session = gameSessionShared();
   if (!session) return 0;
   SimObjectPtr<GameConnection> client = session->client;
   SimObjectPtr<GameConnection> server = session->server;

   size_t at = 0;
   U8 tag = 0;
   int ticks = 0;
   std::vector<U8> bytes;
   while (gameSessionNextRecord(data, size, at, tag, bytes))
   {
      const U8 kind = tag % 5;
      BitStream stream(bytes.data(), S32(bytes.size() - 1));
      NetConnection::clearLastError();
      switch (kind)
      {
      case 0:
         if (client) client->readPacket(&stream);
         break;
      case 1:
         if (server) server->readPacket(&stream);
         break;
      case 2:
      case 3:
         readHandshake(kind == 2, &stream);
         break;
      default:
      {
         U8 which = 0;
         stream.read(&which);
         NetObject* ghost = client && which < session->ghosts.size() ? session->ghosts[which] : nullptr;
         if (ShapeBase* shape = dynamic_cast<ShapeBase*>(ghost)) shape->readPacketData(client, &stream);
         break;
      }
      }
      // A reader's error would drop the connection: the rest of the input
      // is not read, and the session goes on with the next input.
      if (NetConnection::getLastError()[0])
      {
         NetConnection::clearLastError();
         break;
      }
      // The client ticks, as between packets, after what reached it; the
      // server's reads and the handshakes on their own connections leave
      // nothing a client tick would use. Past a few ticks the records come
      // as packets arriving within one frame: what they left is ticked at
      // the next input, which goes on with the session.
      Platform::advanceVirtualTime(32);
      if (client && (kind == 0 || kind == 4) && ticks < MaxTicksPerInput)
      {
         gClientProcessList.advanceClientTime(32);
         ticks++;
      }
   }
   gameSessionInputDone();
   return 0;
}
