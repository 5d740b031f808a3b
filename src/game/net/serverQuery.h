#ifndef GAME_NET_SERVERQUERY_H
#define GAME_NET_SERVERQUERY_H

// Finding servers. A running server answers pings (14), info requests (18)
// and master info requests (10) and sends heartbeats (22) to the master
// servers. The client's query engine asks master servers for lists (6 -> 8),
// broadcasts on the local network or pings one address, pings every server
// found (14 -> 16), asks those that answer for details (18 -> 20), filters
// them and reports progress through the script callback onServerQueryStatus.
// Every step runs in Sim events on the main thread; its timers read the
// virtual clock.
//
// Every info packet starts with U8 type, U8 query flags (bit 0 offline: a
// server does not answer; bit 1 short strings in the answer) and U32 key
// (query serial << 16 | packet sequence, echoed by the answer).

#include <string>
#include <vector>

#include "platform/platformNet.h"
#include "platform/types.h"

// Registers the server-query script variables.
void initServerQueryVariables();

struct MasterInfo
{
   NetAddress address;
   U32 region;
};

// From $MasterServer0..9 ("region:address"), read anew on every call; bad
// entries are reported and left out.
std::vector<MasterInfo> getMasterServerList();

struct ServerInfo
{
   enum StatusFlags
   {
      StatusDedicated = 0x1,
      StatusPassworded = 0x2,
      StatusQuerying = 0x10000000,
      StatusUpdating = 0x20000000,
      StatusResponded = 0x40000000,
      StatusTimedOut = 0x80000000,
   };

   U8 numPlayers = 0;
   U8 maxPlayers = 0;
   U8 numObservers = 0;
   std::string name;
   std::string gameType;
   std::string missionName;
   std::string missionType;
   std::string statusString;
   std::string infoString;
   NetAddress address = {};
   U32 version = 0;
   U32 ping = 0;
   U32 cpuSpeed = 0;
   bool isFavorite = false;
   U32 status = 0;
   S32 worldId = -1;
   S32 packId = -1;
   S32 topicId = -1;
};

// The servers found, in the order found (the script-visible server list).
extern std::vector<ServerInfo> gServerList;
// Set whenever an entry changes, for the GUI to refresh.
extern bool gServerBrowserDirty;

struct ServerFilterValues
{
   U8 queryFlags = 0;
   const char* gameType = "";
   const char* missionType = "";
   U8 minPlayers = 0;
   U8 maxPlayers = 255;
   U8 maxBots = 255;
   U32 regionMask = 0xFFFFFFFF;
   U32 maxPing = 0; // ms; 0 = none
   U16 minCPU = 0;
   U8 filterFlags = 0; // bit 0 dedicated only, bit 1 no password, bit 7 current version only
};

void queryLanServers(U32 port, const ServerFilterValues& filter, bool clearServerInfo);
void queryMasterServer(const ServerFilterValues& filter);
void querySingleServer(const NetAddress& address);
void cancelServerQuery();
void stopServerQuery();
bool isServerQueryActive();

void startHeartbeat();
void stopHeartbeat();

namespace ServerQuery
{
// Test hook: packets the query engine sends to the broadcast address go to
// this host instead (same port); null restores broadcasting.
void setBroadcastRedirect(const U8* hostBytes);
// Test hook: the key an answer from address must carry now (its ping or info
// request's; the master list's for any other address).
U32 getAnswerKey(const NetAddress& address);
} // namespace ServerQuery

#endif
