// Fuzz target: a data-block event as a client receives it from its server on
// a game connection: the id, the class, the transfer counters and the class's
// own unpackData, then the event's processing (preload, in-place update or
// clobbering an earlier block).
//
// Input: the event as SimDataBlockEvent::pack writes it. Seeds: one block of
// every data-block class, written by fuzz/dataBlockSeeds.cpp.
//
// Memory: replaying the same inputs over and over holds the heap level; what
// grows over a long run is the string table, which keeps every new name a
// block carries (file and texture names, up to 255 bytes) for the life of the
// program, plus the fuzzer's own corpus. Most of the resident size is the
// sanitizer's quarantine of freed blocks (256 MB once full).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bitStream.h"
#include "game/gameConnectionEvents.h"

#include "gameFuzzSetup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   gameFuzzInit();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   GameConnection* client = gameFuzzConnect();
   if (!client) return 0;
   // An exact-size copy, so the sanitizer sees any byte read past it.
   std::vector<U8> bytes(data, data + size);
   bytes.push_back(0);
   BitStream stream(bytes.data(), S32(size));
   NetConnection::clearLastError();
   SimDataBlockEvent* event = new SimDataBlockEvent;
   event->incRef();
   event->unpack(client, &stream);
   if (!NetConnection::getLastError()[0] && stream.isValid()) event->process(client);
   event->decRef();
   gameFuzzDisconnect();
   return 0;
}
