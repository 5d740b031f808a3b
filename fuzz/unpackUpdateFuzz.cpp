// Fuzz target: ghost updates read by the client's ghosts of a local game
// session (gameSessionFuzz.h): every object's unpackUpdate with its data
// block attached (player, vehicles, item, projectile, cameras, weather,
// zones, emitters...), each followed by one client tick, as updates arrive
// between ticks. The session carries over from one input to the next,
// through readers' errors, until a connection or a ghost is gone.
//
// Input: records of [class][length, 2 bytes little-endian][length bytes];
// class picks the ghost (gameSessionClasses order, modulo their count).
// Seeds: every object's update as its packUpdate writes it
// (gameSessionSeeds.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bitStream.h"
#include "game/gameProcess.h"
#include "platform/platformTime.h"

#include "gameSessionFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
   gameSessionFuzzFlags(argc, argv);
   gameSessionInit(std::filesystem::temp_directory_path() / "kgUnpackUpdateFuzz");
   gameSessionWarmUp();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   GameSession* session = gameSessionShared();
   if (!session) return 0;
   SimObjectPtr<GameConnection> client = session->client;

   size_t at = 0;
   U8 tag = 0;
   std::vector<U8> bytes;
   while (client && gameSessionNextRecord(data, size, at, tag, bytes))
   {
      const size_t which = tag % session->ghosts.size();
      BitStream stream(bytes.data(), S32(bytes.size() - 1));
      NetObject* ghost = session->ghosts[which];
      if (!ghost) continue;
      NetConnection::clearLastError();
      ghost->unpackUpdate(client, &stream);
      // A reader's error would drop the connection: the rest of the input
      // is not read, and the session goes on with the next input.
      if (NetConnection::getLastError()[0])
      {
         NetConnection::clearLastError();
         break;
      }
      Platform::advanceVirtualTime(32);
      gClientProcessList.advanceClientTime(32);
   }
   gameSessionInputDone();
   return 0;
}
