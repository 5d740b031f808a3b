// Fuzz target: the answers the client's server query reads: game and
// mission type lists and server lists from the master server, ping and info
// answers from servers, through the packet interface's dispatch as they
// arrive, with the query's passes run between them (pings, info requests,
// list packets asked for again, filters, time-outs).
//
// Input: [query][records...]. query % 3: 0 a master-server query, 1 one
// server (127.0.0.1:28001), 2 a LAN query. Records: [sender][length][packet];
// sender & 7 picks 127.0.0.1:28000 + (sender & 7), where 28000 is the master
// server; unless sender has bit 7 set, the packet's key (bytes 2..5) becomes
// the one the query awaits from that sender. 100 ms pass after each record.
// Seeds: serverQuerySeeds.cpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/version.h"
#include "game/net/serverQuery.h"
#include "platform/event.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"

#include "gameFuzzSetup.h"

namespace
{
NetAddress sender(U8 index)
{
   char text[32];
   std::snprintf(text, sizeof(text), "IP:127.0.0.1:%u", 28000u + (index & 7u));
   NetAddress address = {};
   Net::stringToAddress(text, &address);
   return address;
}

void pass(U32 ms)
{
   Platform::advanceVirtualTime(ms);
   Sim::advanceTime(ms);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   gameFuzzInit();
   initServerQueryVariables();
   VersionStrings::setNetworkVersion("kg-fuzz-1");
   Con::setVariable("MasterServer0", "2:IP:127.0.0.1:28000");
   Con::setVariable("pref::Client::ServerFavoriteCount", "0");
   Con::setVariable("Server::ServerType", "MultiPlayer");
   Con::evaluate("function onServerQueryStatus(%state, %text, %value) {}"
                 "function onClearGameTypes() {} function onAddGameType(%t) {}"
                 "function onClearMissionTypes() {} function onAddMissionType(%t) {}");
   GNet->setAllowsConnections(true);
   // The scripts and objects go at exit, so the leak check sees only what an
   // input lost.
   std::atexit([]() {
      cancelServerQuery();
      Sim::shutdown();
      Con::shutdown();
   });
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   ServerFilterValues filter;
   filter.gameType = "Any";
   filter.missionType = "Any";
   switch (data[0] % 3)
   {
   case 0:
      queryMasterServer(filter);
      break;
   case 1:
      querySingleServer(sender(1));
      break;
   default:
      queryLanServers(28001, filter, true);
      break;
   }
   pass(1);

   size_t at = 1;
   while (at + 2 <= size)
   {
      const U8 from = data[at];
      size_t length = data[at + 1];
      at += 2;
      if (length > size - at) length = size - at;
      PacketReceiveEvent packet;
      packet.sourceAddress = sender(from);
      std::memcpy(packet.data, data + at, length);
      at += length;
      if (!(from & 0x80) && length >= 6)
      {
         const U32 key = ServerQuery::getAnswerKey(packet.sourceAddress);
         for (U32 i = 0; i < 4; i++)
            packet.data[2 + i] = U8(key >> (8 * i));
      }
      packet.size = U16(PacketReceiveEvent::HeaderSize + length);
      GNet->processPacketReceive(&packet);
      pass(100);
   }
   cancelServerQuery();
   pass(1);
   return 0;
}
