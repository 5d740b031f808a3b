/*
 * Runs the client side of a server browser and the server side that answers it. A query fills
 * gServerList from LAN broadcast answers, favorites and master server lists. The master pass
 * requests a list, the packet pass re-requests missing list packets, and the ping pass pings each
 * address and then queries the servers that answered. The single gQuery state is shared by all of
 * these. Its session number, together with a per-request sequence, forms the key that every answer
 * must match, so a new query makes old events and answers stale. The same packet handler answers
 * ping and info requests from other clients, and a heartbeat chain reports this server to each
 * master.
 */
#include "game/net/serverQuery.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/consoleDoc.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/version.h"
#include "platform/platformProcessor.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"

// Results of the current query, one entry per address. A pointer from findServerInfo holds only
// until the vector next grows or loses an entry, as with any std::vector.
std::vector<ServerInfo> gServerList;
// Set here whenever an entry is added, removed or changed; nothing in this file clears it.
bool gServerBrowserDirty = false;

namespace
{
// Type byte at the start of each packet; handleInfoPacket dispatches on it.
enum PacketType
{
   GameTypesResponse = 4,
   MasterServerListRequest = 6,
   MasterServerListResponse = 8,
   GameMasterInfoRequest = 10,
   GameMasterInfoResponse = 12,
   GamePingRequest = 14,
   GamePingResponse = 16,
   GameInfoRequest = 18,
   GameInfoResponse = 20,
   GameHeartbeat = 22,
};

// Header flag bits, filter bits, limits and timings share one enum.
enum Constants
{
   // A request carrying this flag gets no ping or info answer.
   OfflineQuery = BIT(0),
   // Set by the requester: strings are then written and read as a length byte plus raw bytes
   // instead of with writeString.
   NoStringCompress = BIT(1),

   // A server passes the check in handleGamePingResponse when its protocol is at least
   // MinRequiredProtocolVersion and its own minimum is at most CurrentProtocolVersion.
   CurrentProtocolVersion = 13,
   MinRequiredProtocolVersion = 13,

   // Filter bits of filterFlags; each applies only to master queries.
   FilterDedicated = BIT(0),
   FilterNoPassword = BIT(1),
   FilterCurrentVersion = BIT(7),

   // Entries looked at per ping pass; MaxQueriesAtOnce does the same for the query phase, which
   // starts once all pings are done.
   MaxPingsAtOnce = 10,
   MaxQueriesAtOnce = 2,
   // A ping or query sent longer ago than this, in milliseconds, gets another try or times out.
   PingRetryTime = 1000, // ms, virtual clock
   MasterRetryTime = 2000,
   // Requests per master before processMasterPass drops it and picks another.
   MasterTries = 3,
   PacketRetryTime = 1000,
   // Re-requests per missing list packet, at least PacketRetryTime apart.
   PacketTries = 4,
   // Milliseconds of Sim time between packet passes.
   PacketPassInterval = 30,
   // Heartbeats go out every 120000 ms, that is every two minutes.
   HeartbeatInterval = 120000,

   // The ping answer cuts the server name to this many bytes.
   ServerNameLength = 24,
   // Cuts applied to the name and address parts of a favorite entry.
   FavoriteNameLength = 24,
   FavoriteAddressLength = 255,
   // Four address bytes and a U16 port.
   ListEntrySize = 6,
};

// Filters apply only under MasterQuery; LanQuery answers are kept unfiltered.
enum QueryKind
{
   MasterQuery = 0,
   LanQuery = 2,
};

// A ping or query still to be answered.
struct Ping
{
   // The sender of an answer is matched against this with Net::compareAddresses.
   NetAddress address;
   // gQuery.session when the entry was pushed; it forms the high half of the expected key.
   U16 session;
   // Replaced by nextSequence at each try, so an answer to an earlier try no longer matches the
   // key.
   U16 sequence;
   // Virtual time of the last send; the ping time of a server is measured from it.
   U32 time;
   // Sends still allowed; pushPingRequest and the ping-to-query step both start at 1.
   U32 tries;
   // The first send is due at once, whatever the virtual clock reads.
   bool sent;
   // The LAN broadcast entry: it is left out of progress counts and is not added to finished when
   // it runs out.
   bool broadcast;
};

// A master list packet not yet received after the first one.
struct PacketStatus
{
   // Packet index to re-request from listMaster.
   U8 index;
   U16 sequence;
   U32 time;
   U32 tries;
};

// State of the one running query, shared by the passes, the answer handlers and the console entry
// points.
struct QueryState
{
   // Incremented by newQuery; pass events and answer keys carry it, so anything from an earlier
   // session is ignored.
   U16 session = 0;
   // One counter for every request of the query; being U16, it goes from 65535 back to 0.
   U16 sequence = 0;
   // Cleared only by cancelServerQuery; finishing a query leaves it set.
   bool active = false;
   U32 kind = LanQuery;

   // Flags byte written into master list requests.
   U8 queryFlags = 0;
   // "Any" (compared case-insensitively with "any") means no game type filter; missionType works
   // the same way.
   std::string gameType = "Any";
   std::string missionType = "Any";
   U8 minPlayers = 0;
   U8 maxPlayers = 255;
   U8 maxBots = 255;
   U32 regionMask = 0xFFFFFFFF;
   // 0 means no ping limit.
   U32 maxPing = 0;
   U16 minCPU = 0;
   U8 filterFlags = 0;

   std::vector<Ping> pings;
   std::vector<Ping> queries;
   // Addresses already answered or timed out; pushPingRequest skips them until newQuery clears the
   // list.
   std::vector<NetAddress> finished;
   // Non-broadcast pings pushed in this session; the progress fractions divide by it.
   U32 pingsStarted = 0;
   U32 queriesStarted = 0;

   // Candidate masters; one is removed each time all its tries run out.
   std::vector<MasterInfo> masters;
   MasterInfo master = {};
   U32 masterTries = 0;
   // Sequence of the latest list request; it also becomes the first sequence of every packet that
   // is still missing.
   U16 masterSequence = 0;
   U32 masterSendTime = 0;
   bool masterSent = false;
   // Once set, the master pass stops and the packet and ping passes take over.
   bool gotFirstListPacket = false;
   // Sender of the first list packet; re-requests go only there.
   NetAddress listMaster = {};
   std::vector<PacketStatus> packets;

   // Pending pass events; one chain of each runs at a time.
   U32 pingEvent = 0;
   // An id is 0 when no event of that pass is pending.
   U32 masterEvent = 0;
   U32 packetEvent = 0;
};

// The single query state.
QueryState gQuery;
// Each start or stop increments it; a HeartbeatEvent holding an older number neither sends nor
// reposts, which ends that chain.
U32 gHeartbeatSequence = 0;
bool gRedirectBroadcast = false;
U8 gRedirectHost[4] = {};
// Bound to a console variable; this file does not read it otherwise.
const char* gMasterServerAddress = "";

// Session in the high 16 bits and sequence in the low 16 bits, e.g. session 3 with sequence 7
// gives 0x00030007.
U32 makeKey(U16 session, U16 sequence)
{
   return (U32(session) << 16) | sequence;
}

// Pre-increment: the first sequence of a fresh state is 1.
U16 nextSequence()
{
   return ++gQuery.sequence;
}

// Buffer for a printable address used in log lines.
struct AddressText
{
   char text[Net::AddressStringSize];
   explicit AddressText(const NetAddress& address) { Net::addressToString(&address, text); }
};

// Only the all-255 IP address counts; subnet broadcasts do not.
bool isBroadcast(const NetAddress& address)
{
   const U8* n = address.netNum;
   return address.type == NetAddress::IPAddress && n[0] == 255 && n[1] == 255 && n[2] == 255 && n[3] == 255;
}

bool sameAddress(const NetAddress& a, const NetAddress& b)
{
   return Net::compareAddresses(a, b);
}

// ---- packets ------------------------------------------------------------------------

BitStream* beginPacket(U8 type, U8 flags, U32 key)
{
   // Starts the shared packet stream with the type, flags and key header. The body must be written
   // and sent before anything else begins a packet, which is why ServerDetails reads script values
   // first.
   BitStream* stream = BitStream::getPacketStream();
   stream->write(type);
   stream->write(flags);
   stream->write(key);
   return stream;
}

void sendPacket(const NetAddress& address)
{
   // Works on a copy, so the caller's address is not changed by the redirect.
   NetAddress target = address;
   if (gRedirectBroadcast && isBroadcast(address)) std::memcpy(target.netNum, gRedirectHost, 4);
   BitStream::sendPacketStream(&target);
}

// A null text is written as empty. The length is cut to maxLength, which must stay at most 255 to
// fit the length byte; e.g. a 300-byte text with the default limit writes 255 and then the first
// 255 bytes.
void writeShortString(BitStream* stream, const char* text, U32 maxLength = 255)
{
   U32 length = U32(std::strlen(text ? text : ""));
   if (length > maxLength) length = maxLength;
   stream->write(U8(length));
   stream->write(length, text);
}

// The short form is used when the requester set NoStringCompress; the reader must pick the same
// form through readAnswerString.
void writeAnswerString(BitStream* stream, const char* text, bool shortForm, U32 maxLength = 255)
{
   if (shortForm)
      writeShortString(stream, text, maxLength);
   else
      stream->writeString(text ? text : "", S32(maxLength));
}

// U16 length and the bytes, cut to what the packet still holds.
void writeLongString(BitStream* stream, const char* text)
{
   // Bits still writable. After 16 bits for the length prefix the rest is counted in whole bytes,
   // e.g. 100 bits left gives (100 - 16) / 8 = 10 bytes; 16 bits or fewer gives 0.
   const S32 roomBits = stream->getMaxWriteBitNum() - stream->getCurPos();
   const U32 room = roomBits > 16 ? U32(roomBits - 16) / 8 : 0;
   U32 length = U32(std::strlen(text ? text : ""));
   if (length > room) length = room;
   // The U16 prefix cannot hold more.
   if (length > 0xFFFF) length = 0xFFFF;
   stream->write(U16(length));
   stream->write(length, text);
}

// Whole bytes left to read; 0 once a read has failed.
U32 bytesLeft(BitStream* stream)
{
   return stream->isValid() ? stream->getReadByteSize() : 0;
}

// out must hold 256 bytes; the length byte is at most 255, so out[length] is in range. A length
// longer than the bytes left is rejected before any read.
bool readShortString(BitStream* stream, char out[256])
{
   out[0] = 0;
   U8 length = 0;
   stream->read(&length);
   if (!stream->isValid() || length > bytesLeft(stream)) return false;
   stream->read(length, out);
   out[length] = 0;
   return stream->isValid();
}

bool readAnswerString(BitStream* stream, bool shortForm, char out[256])
{
   if (shortForm) return readShortString(stream, out);
   out[0] = 0;
   stream->readString(out);
   return stream->isValid();
}

// Same check as readShortString with a U16 length; out is sized before the read, so any length
// fits.
bool readLongString(BitStream* stream, std::string& out)
{
   out.clear();
   U16 length = 0;
   stream->read(&length);
   if (!stream->isValid() || length > bytesLeft(stream)) return false;
   out.resize(length);
   stream->read(length, &out[0]);
   // Text ends at an embedded zero, as it would in a C string.
   out.resize(std::strlen(out.c_str()));
   return stream->isValid();
}

// ---- script side --------------------------------------------------------------------

void queryStatus(const char* state, const char* text, const char* value)
{
   // Scripts may start, stop or cancel a query inside this callback, so callers check stillRunning
   // afterward.
   Con::executeFunctionf(4, "onServerQueryStatus", state, text, value);
}

// Linear search; returns the first match or null.
ServerInfo* findServerInfo(const NetAddress& address)
{
   for (ServerInfo& info : gServerList)
      if (sameAddress(info.address, address)) return &info;
   return nullptr;
}

// A new entry has default fields and only the address set; it is appended, which can move every
// existing entry.
ServerInfo* findOrCreateServerInfo(const NetAddress& address)
{
   if (ServerInfo* info = findServerInfo(address)) return info;
   ServerInfo info;
   info.address = address;
   gServerList.push_back(info);
   return &gServerList.back();
}

// Removes every entry with this address and marks the browser dirty even if none matched.
void removeServerInfo(const NetAddress& address)
{
   for (size_t i = 0; i < gServerList.size();)
   {
      if (sameAddress(gServerList[i].address, address))
         gServerList.erase(gServerList.begin() + std::ptrdiff_t(i));
      else
         i++;
   }
   gServerBrowserDirty = true;
}

// Clears the querying and updating bits, adds timed out and keeps every other bit.
void markTimedOut(ServerInfo* info)
{
   info->status = (info->status & ~(ServerInfo::StatusQuerying | ServerInfo::StatusUpdating)) |
                  ServerInfo::StatusTimedOut;
   gServerBrowserDirty = true;
}

// Index of the first entry for the address, or -1.
S32 findEntry(const std::vector<Ping>& list, const NetAddress& address)
{
   for (size_t i = 0; i < list.size(); i++)
      if (sameAddress(list[i].address, address)) return S32(i);
   return -1;
}

bool isFinished(const NetAddress& address)
{
   for (const NetAddress& finished : gQuery.finished)
      if (sameAddress(finished, address)) return true;
   return false;
}

// Removes every matching address, so it may be pushed again.
void removeFinished(const NetAddress& address)
{
   for (size_t i = 0; i < gQuery.finished.size();)
   {
      if (sameAddress(gQuery.finished[i], address))
         gQuery.finished.erase(gQuery.finished.begin() + std::ptrdiff_t(i));
      else
         i++;
   }
}

void pushPingRequest(const NetAddress& address, bool broadcast = false)
{
   // An address already waiting is pinged once.
   if (isFinished(address) || findEntry(gQuery.pings, address) >= 0) return;
   // One try, not yet sent, so the next ping pass sends it at once.
   Ping ping = {address, gQuery.session, 0, 0, 1, false, broadcast};
   gQuery.pings.push_back(ping);
   // Broadcast entries stay out of the count so progress tracks addressed servers only.
   if (!broadcast) gQuery.pingsStarted++;
}

// True during a master query until the first list packet arrives; progress and "done" are held
// back meanwhile.
bool waitingForMaster()
{
   return gQuery.kind == MasterQuery && !gQuery.gotFirstListPacket && gQuery.active;
}

// Maps query progress into 0.5 to 1, e.g. 4 started with 1 left gives (4 - 1) / 8 + 0.5 = 0.875;
// with none started it reports 0.5.
void updateQueryProgress()
{
   const U32 left = U32(gQuery.queries.size());
   const U32 started = gQuery.queriesStarted;
   const F32 progress = started ? F32(S32(started) - S32(left)) / F32(2 * started) + 0.5f : 0.5f;
   char text[64];
   std::snprintf(text, sizeof(text), "Querying servers: %u left...", left);
   queryStatus("query", text, Con::getFloatArg(progress));
}

// Ping progress covers 0 to 0.5, e.g. 10 started with 5 left gives 5 / 20 = 0.25. Once pings are
// empty, query progress is reported instead.
void updatePingProgress()
{
   if (gQuery.pings.empty())
   {
      updateQueryProgress();
      return;
   }
   U32 left = 0;
   for (const Ping& ping : gQuery.pings)
      if (!ping.broadcast) left++;
   const U32 started = gQuery.pingsStarted;
   const F32 progress = started ? F32(S32(started) - S32(left)) / F32(2 * started) : 0.0f;
   char text[64];
   // Only the broadcast entry is left, so no count is shown.
   if (left == 0)
      std::snprintf(text, sizeof(text), "Waiting for lan servers...");
   else
      std::snprintf(text, sizeof(text), "Pinging servers: %u left...", left);
   queryStatus("ping", text, Con::getFloatArg(progress));
}

// ---- passes -------------------------------------------------------------------------

void processPingPass();
void processMasterPass();
void processPacketPass();

// A pass posted for one session does nothing in a later one, so passes of a replaced query end by
// themselves.
class QueryPassEvent : public SimEvent
{
public:
   enum Pass
   {
      PingPass,
      MasterPass,
      PacketPass,
   };

   QueryPassEvent(Pass pass, U16 session) : mPass(pass), mSession(session) {}

   void process(SimObject*) override
   {
      if (mSession != gQuery.session) return;
      switch (mPass)
      {
      case PingPass:
         // Cleared first so the pass's own cancelPass does not cancel the event now being
         // processed.
         gQuery.pingEvent = 0;
         processPingPass();
         break;
      case MasterPass:
         gQuery.masterEvent = 0;
         processMasterPass();
         break;
      case PacketPass:
         gQuery.packetEvent = 0;
         processPacketPass();
         break;
      }
   }

private:
   Pass mPass;
   U16 mSession;
};

// Returns the event id; callers store it in the matching gQuery field.
U32 schedulePass(QueryPassEvent::Pass pass, U32 time)
{
   return Sim::postEvent(new QueryPassEvent(pass, gQuery.session), time, Sim::getRootGroup());
}

// Safe to call with 0; the id is always left at 0.
void cancelPass(U32& eventId)
{
   if (eventId) Sim::cancelEvent(eventId);
   eventId = 0;
}

// Runs the pass at once and drops its pending event, so only one chain of that pass remains.
void runPingPass()
{
   cancelPass(gQuery.pingEvent);
   processPingPass();
}

void runMasterPass()
{
   cancelPass(gQuery.masterEvent);
   processMasterPass();
}

void runPacketPass()
{
   cancelPass(gQuery.packetEvent);
   processPacketPass();
}

// Script callbacks may start, stop or cancel a query: a pass goes on only
// while its query is still the running one.
bool stillRunning(U16 session)
{
   return gQuery.session == session && gQuery.active;
}

// Writes the master list request body. Re-requests pass withFilter false and send zeros and empty
// texts in place of every filter.
void sendMasterListRequest(const NetAddress& address, U8 packetIndex, U16 sequence, bool withFilter)
{
   BitStream* stream =
       beginPacket(MasterServerListRequest, gQuery.queryFlags, makeKey(gQuery.session, sequence));
   stream->write(packetIndex);
   writeShortString(stream, withFilter ? gQuery.gameType.c_str() : "");
   writeShortString(stream, withFilter ? gQuery.missionType.c_str() : "");
   const U8 filterFlags = withFilter ? gQuery.filterFlags : 0;
   stream->write(withFilter ? gQuery.minPlayers : U8(0));
   stream->write(withFilter ? gQuery.maxPlayers : U8(0));
   stream->write(withFilter ? gQuery.regionMask : 0u);
   // The build number is sent only when the current-version filter is on.
   stream->write(U32((filterFlags & FilterCurrentVersion) ? getBuildVersionNumber() : 0));
   stream->write(filterFlags);
   stream->write(withFilter ? gQuery.maxBots : U8(0));
   stream->write(withFilter ? gQuery.minCPU : U16(0));
   // The count byte of a buddy list, written as an empty list.
   stream->write(U8(0)); // no buddies
   sendPacket(address);
}

// Resets the try state and then chooses. The search starts at Sim time modulo the master count and
// takes the first master whose region equals pref::Net::RegionMask, else the starting one; e.g. 3
// masters at time 1000 start at 1 and check 1, 2, 0. Returns false only when no masters are left.
bool pickMasterServer()
{
   gQuery.masterTries = MasterTries;
   gQuery.masterSent = false;
   gQuery.masterSendTime = 0;
   if (gQuery.masters.empty()) return false;
   const U32 count = U32(gQuery.masters.size());
   const U32 start = Sim::getCurrentTime() % count;
   const U32 region = U32(Con::getIntVariable("pref::Net::RegionMask"));
   for (U32 i = 0; i < count; i++)
   {
      const MasterInfo& candidate = gQuery.masters[(start + i) % count];
      if (candidate.region == region)
      {
         gQuery.master = candidate;
         Con::printf("Found master server %s in same region.", AddressText(candidate.address).text);
         return true;
      }
   }
   gQuery.master = gQuery.masters[start];
   Con::printf("No master servers found in this region, trying %s.", AddressText(gQuery.master.address).text);
   return true;
}

// Polls every tick until the first list packet arrives. It sends when nothing was sent yet or the
// last send is older than MasterRetryTime.
void processMasterPass()
{
   if (!gQuery.active || gQuery.gotFirstListPacket) return;
   const U16 session = gQuery.session;
   const U32 now = Platform::getVirtualTimeMs();
   if (!gQuery.masterSent || now - gQuery.masterSendTime > MasterRetryTime)
   {
      // All tries of this master are used: it is dropped and the next one gets a fresh set of
      // tries.
      if (gQuery.masterTries == 0)
      {
         Con::printf("Server list request to %s timed out.", AddressText(gQuery.master.address).text);
         for (size_t i = 0; i < gQuery.masters.size(); i++)
            if (sameAddress(gQuery.masters[i].address, gQuery.master.address))
            {
               gQuery.masters.erase(gQuery.masters.begin() + std::ptrdiff_t(i));
               break;
            }
         if (!pickMasterServer())
         {
            Con::errorf("There are no more master servers to try!");
            queryStatus("done", "No master servers found.", "0");
            // Returns without rescheduling, so the master pass ends here.
            return;
         }
         queryStatus("update", "Switching master servers...", "0");
         if (!stillRunning(session)) return;
      }
      gQuery.masterTries--;
      gQuery.masterSequence = nextSequence();
      gQuery.masterSendTime = now;
      gQuery.masterSent = true;
      sendMasterListRequest(gQuery.master.address, 255, gQuery.masterSequence, true);
      Con::printf("Requesting the server list from master server %s (%d tries left)...",
                  AddressText(gQuery.master.address).text, S32(gQuery.masterTries));
      // After the first request masterTries is 2, so the retry status is reported for the second
      // and third requests.
      if (gQuery.masterTries < 2)
      {
         queryStatus("update", "Retrying the master server...", "0");
         if (!stillRunning(session)) return;
      }
   }
   cancelPass(gQuery.masterEvent);
   // Target time plus 1 reposts the pass for the next millisecond of Sim time.
   gQuery.masterEvent = schedulePass(QueryPassEvent::MasterPass, Sim::getTargetTime() + 1);
}

// Each missing list packet older than PacketRetryTime is re-requested from listMaster under a
// fresh sequence, or dropped once its tries are used. Missing packets start with the arrival time
// of the first packet, so their first re-request comes a second later.
void processPacketPass()
{
   if (!gQuery.active) return;
   const U32 now = Platform::getVirtualTimeMs();
   for (size_t i = 0; i < gQuery.packets.size();)
   {
      PacketStatus& packet = gQuery.packets[i];
      if (now - packet.time <= PacketRetryTime)
      {
         i++;
         continue;
      }
      if (packet.tries > 0)
      {
         packet.tries--;
         packet.sequence = nextSequence();
         packet.time = now;
         sendMasterListRequest(gQuery.listMaster, packet.index, packet.sequence, false);
         Con::printf("Rerequesting server list packet #%d...", packet.index + 1);
         // Only a kept entry advances i; erasing shifts the next one into place.
         i++;
      }
      else
      {
         Con::printf("Server list packet #%d timed out.", packet.index + 1);
         gQuery.packets.erase(gQuery.packets.begin() + std::ptrdiff_t(i));
      }
   }
   // Once every packet has arrived or timed out, the ping pass starts on the collected addresses.
   if (gQuery.packets.empty())
      runPingPass();
   else
   {
      cancelPass(gQuery.packetEvent);
      gQuery.packetEvent =
          schedulePass(QueryPassEvent::PacketPass, Sim::getCurrentTime() + PacketPassInterval);
   }
}

// Spends one try: the request goes out again under a fresh sequence.
void sendTry(Ping& entry, U8 type, U32 now)
{
   entry.tries--;
   entry.sent = true;
   entry.time = now;
   entry.sequence = nextSequence();
   // Ping and info requests carry only the header; the key lets the answer be matched to this try.
   beginPacket(type, 0, makeKey(entry.session, entry.sequence));
   sendPacket(entry.address);
}

// Pings come first, then queries once no ping remains, then either "done" or another pass on the
// next tick.
void processPingPass()
{
   if (!gQuery.active) return;
   const U16 session = gQuery.session;
   const U32 now = Platform::getVirtualTimeMs();

   // examined grows for every entry looked at, whether it is sent, skipped or erased, so a pass
   // handles at most MaxPingsAtOnce entries; i advances only past entries that stay.
   for (size_t i = 0, examined = 0; i < gQuery.pings.size() && examined < MaxPingsAtOnce; examined++)
   {
      Ping& ping = gQuery.pings[i];
      // Sent recently: its answer is still awaited.
      if (ping.sent && now - ping.time <= PingRetryTime)
      {
         i++;
         continue;
      }
      const AddressText address(ping.address);
      if (ping.tries > 0)
      {
         sendTry(ping, GamePingRequest, now);
         if (ping.broadcast)
            Con::printf("LAN server ping: %s...", address.text);
         else
            Con::printf("Pinging Server %s (%d)...", address.text, S32(ping.tries));
         i++;
         continue;
      }
      // An addressed ping that ran out marks its server as timed out and is not pinged again; the
      // broadcast entry is simply dropped.
      if (!ping.broadcast)
      {
         Con::printf("Ping to server %s timed out.", address.text);
         if (ServerInfo* info = findServerInfo(ping.address)) markTimedOut(info);
         gQuery.finished.push_back(ping.address);
      }
      gQuery.pings.erase(gQuery.pings.begin() + std::ptrdiff_t(i));
      if (!waitingForMaster())
      {
         updatePingProgress();
         // A status callback replaced or ended the query; this pass stops.
         if (!stillRunning(session)) return;
      }
   }

   // Queries start only after every ping is answered or dropped.
   if (gQuery.pings.empty())
   {
      for (size_t i = 0, examined = 0; i < gQuery.queries.size() && examined < MaxQueriesAtOnce; examined++)
      {
         Ping& query = gQuery.queries[i];
         ServerInfo* info = findServerInfo(query.address);
         // The server was removed, for example by a filter, so its query is dropped without a
         // send.
         if (!info)
         {
            gQuery.queries.erase(gQuery.queries.begin() + std::ptrdiff_t(i));
            continue;
         }
         if (query.sent && now - query.time <= PingRetryTime)
         {
            i++;
            continue;
         }
         const AddressText address(query.address);
         if (query.tries > 0)
         {
            sendTry(query, GameInfoRequest, now);
            Con::printf("Querying Server %s (%d)...", address.text, S32(query.tries));
            // Shown in the browser until the answer replaces the status byte or markTimedOut
            // clears it.
            info->status |= ServerInfo::StatusQuerying;
            i++;
         }
         else
         {
            Con::printf("Query to server %s timed out.", address.text);
            markTimedOut(info);
            gQuery.queries.erase(gQuery.queries.begin() + std::ptrdiff_t(i));
         }
      }
   }

   // Done: counts the servers that sent an info answer and returns without rescheduling, which
   // ends the ping chain; active stays set.
   if (gQuery.pings.empty() && gQuery.queries.empty() && !waitingForMaster())
   {
      U32 found = 0;
      for (const ServerInfo& info : gServerList)
         if (info.status & ServerInfo::StatusResponded) found++;
      char text[64];
      if (found == 0)
         std::snprintf(text, sizeof(text), "No servers found.");
      else if (found == 1)
         std::snprintf(text, sizeof(text), "One server found.");
      else
         std::snprintf(text, sizeof(text), "%u servers found.", found);
      queryStatus("done", text, "1");
      return;
   }
   cancelPass(gQuery.pingEvent);
   gQuery.pingEvent = schedulePass(QueryPassEvent::PingPass, Sim::getTargetTime() + 1);
}

// The new session makes pending pass events and answers of the old one stale, so they need no
// cancel. It does not change active, kind or the filters.
void newQuery()
{
   gQuery.session++;
   gQuery.pingsStarted = 0;
   gQuery.queriesStarted = 0;
   gServerList.clear();
   gQuery.pings.clear();
   gQuery.queries.clear();
   gQuery.finished.clear();
   gQuery.packets.clear();
   gServerBrowserDirty = true;
}

// Copies only the numeric filters; callers set gameType, missionType and queryFlags.
void takeFilter(const ServerFilterValues& filter)
{
   gQuery.minPlayers = filter.minPlayers;
   gQuery.maxPlayers = filter.maxPlayers;
   gQuery.maxBots = filter.maxBots;
   gQuery.regionMask = filter.regionMask;
   gQuery.maxPing = filter.maxPing;
   gQuery.minCPU = filter.minCPU;
   gQuery.filterFlags = filter.filterFlags;
}

// Each favorite is "name<TAB>address". Entries without a tab, with an empty name or with an
// address that does not parse are skipped. A negative count is stored back as 0.
void pushFavorites()
{
   S32 count = Con::getIntVariable("pref::Client::ServerFavoriteCount");
   if (count < 0)
   {
      Con::setIntVariable("pref::Client::ServerFavoriteCount", 0);
      count = 0;
   }
   for (S32 i = 0; i < count; i++)
   {
      char variable[64];
      std::snprintf(variable, sizeof(variable), "pref::Client::ServerFavorite%d", i);
      const char* text = Con::getVariable(variable);
      const char* tab = text ? std::strchr(text, '\t') : nullptr;
      if (!tab || tab == text) continue;
      const std::string name(text, std::min<size_t>(size_t(tab - text), FavoriteNameLength));
      const std::string addressText(tab + 1, std::min<size_t>(std::strlen(tab + 1), FavoriteAddressLength));
      NetAddress address;
      if (!Net::stringToAddress(addressText.c_str(), &address)) continue;
      // The entry is created and named before the ping, so the favorite name wins over the name in
      // the ping answer.
      ServerInfo* info = findOrCreateServerInfo(address);
      info->name = name;
      info->isFavorite = true;
      pushPingRequest(address);
   }
}

// ---- answers to the query engine -----------------------------------------------------

void handleGameTypesResponse(BitStream* stream)
{
   Con::printf("Received game type list from the master server.");
   std::vector<std::string> gameTypes;
   std::vector<std::string> missionTypes;
   char name[256];
   bool complete = true;
   U8 count = 0;
   stream->read(&count);
   for (U32 i = 0; i < count && (complete = readShortString(stream, name)); i++)
      gameTypes.push_back(name);
   if (complete && stream->isValid())
   {
      stream->read(&count);
      for (U32 i = 0; stream->isValid() && i < count && readShortString(stream, name); i++)
         missionTypes.push_back(name);
   }
   Con::executeFunctionf(1, "onClearGameTypes");
   for (const std::string& type : gameTypes)
      Con::executeFunctionf(2, "onAddGameType", type.c_str());
   Con::executeFunctionf(1, "onClearMissionTypes");
   for (const std::string& type : missionTypes)
      Con::executeFunctionf(2, "onAddMissionType", type.c_str());
}

// The body holds packetIndex, packetTotal and serverCount, then ListEntrySize bytes per server.
void handleMasterServerListResponse(const NetAddress& sender, U32 key, BitStream* stream)
{
   if (!gQuery.active) return;
   U8 packetIndex = 0, packetTotal = 0;
   U16 serverCount = 0;
   stream->read(&packetIndex);
   stream->read(&packetTotal);
   stream->read(&serverCount);
   if (!stream->isValid()) return;

   S32 listed = -1;
   for (size_t i = 0; i < gQuery.packets.size(); i++)
      if (gQuery.packets[i].index == packetIndex) listed = S32(i);
   // A packet still listed as missing must carry its latest re-request sequence; any other packet
   // must carry the sequence of the last master request.
   const U16 sequence = listed >= 0 ? gQuery.packets[size_t(listed)].sequence : gQuery.masterSequence;
   if (key != makeKey(gQuery.session, sequence)) return;

   // A count beyond the packet's end adds only the servers it holds.
   const U32 held = std::min<U32>(serverCount, bytesLeft(stream) / ListEntrySize);
   Con::printf("Received server list packet %d of %d from the master server (%d servers).", packetIndex + 1,
               packetTotal, S32(held));
   // With serverCount 50 and 120 bytes left, held is 120 / 6 = 20 addresses.
   for (U32 i = 0; i < held; i++)
   {
      NetAddress address = {};
      address.type = NetAddress::IPAddress;
      // Four address bytes, then the port.
      for (U8& byte : address.netNum)
         stream->read(&byte);
      stream->read(&address.port);
      if (!stream->isValid()) break;
      pushPingRequest(address);
   }
   if (listed >= 0) gQuery.packets.erase(gQuery.packets.begin() + listed);

   // On the first list packet the sender becomes listMaster and every other index below
   // packetTotal is listed as missing with PacketTries tries; e.g. packet 0 of 3 lists indices 1
   // and 2.
   if (!gQuery.gotFirstListPacket)
   {
      gQuery.listMaster = sender;
      gQuery.gotFirstListPacket = true;
      const U32 now = Platform::getVirtualTimeMs();
      for (U32 index = 0; index < packetTotal; index++)
         if (index != packetIndex)
            gQuery.packets.push_back({U8(index), gQuery.masterSequence, now, PacketTries});
   }
   // With nothing missing, this goes straight on to the ping pass.
   runPacketPass();
}

// The body holds a version text, protocol, minimum protocol, build number and name.
void handleGamePingResponse(const NetAddress& sender, U8 flags, U32 key, BitStream* stream)
{
   if (!gQuery.active) return;
   const S32 entry = findEntry(gQuery.pings, sender);
   if (entry < 0)
   {
      // Answers to the LAN broadcast come from addresses not pinged yet.
      pushPingRequest(sender);
      return;
   }
   const Ping ping = gQuery.pings[size_t(entry)];
   if (key != makeKey(ping.session, ping.sequence)) return;

   const bool shortForm = (flags & NoStringCompress) != 0;
   char version[256];
   char name[256];
   U32 protocol = 0, minProtocol = 0, build = 0;
   if (!readAnswerString(stream, shortForm, version)) return;
   stream->read(&protocol);
   stream->read(&minProtocol);
   stream->read(&build);
   if (!stream->isValid() || !readAnswerString(stream, shortForm, name)) return;

   const AddressText address(sender);
   ServerInfo* info = findServerInfo(sender);
   // Filters apply only to master queries, and not to a server being refreshed.
   const bool applyFilter =
       gQuery.kind == MasterQuery && !(info && (info->status & ServerInfo::StatusUpdating));
   // Records the sender as finished and erases its ping; entry stays valid because nothing else
   // changes pings before this runs.
   const auto finish = [&]()
   {
      gQuery.finished.push_back(sender);
      gQuery.pings.erase(gQuery.pings.begin() + entry);
   };

   // The version text must match exactly.
   if (std::strcmp(version, currentNetworkVersionString()) != 0)
   {
      Con::printf("Server %s is a different version.", address.text);
      if (info) markTimedOut(info);
      finish();
      return;
   }
   if (protocol < MinRequiredProtocolVersion || minProtocol > CurrentProtocolVersion)
   {
      if (protocol < MinRequiredProtocolVersion)
         Con::printf("Protocol for server %s does not meet minimum protocol.", address.text);
      else
         Con::printf("You do not meet the minimum protocol for server %s.", address.text);
      if (info) markTimedOut(info);
      finish();
      return;
   }
   // Measured from the last send; a negative difference counts as 0.
   const S32 elapsed = S32(Platform::getVirtualTimeMs() - ping.time);
   const U32 pingTime = elapsed < 0 ? 0 : U32(elapsed);
   // A maxPing of 0 means no limit.
   if (applyFilter && gQuery.maxPing && pingTime > gQuery.maxPing)
   {
      Con::printf("Server %s filtered out by maximum ping.", address.text);
      removeServerInfo(sender);
      finish();
      return;
   }
   if (applyFilter && (gQuery.filterFlags & FilterCurrentVersion) && build != U32(getBuildVersionNumber()))
   {
      Con::printf("Server %s filtered out by version number.", address.text);
      removeServerInfo(sender);
      finish();
      return;
   }

   info = findOrCreateServerInfo(sender);
   info->ping = pingTime;
   info->version = build;
   if (info->name.empty()) info->name = name;
   // The query reuses the ping's address and session with one unsent try, so it goes out at the
   // first query phase.
   Ping query = ping;
   query.time = 0;
   query.sent = false;
   query.sequence = 0;
   query.tries = 1;
   finish();
   gQuery.queries.push_back(query);
   gQuery.queriesStarted++;
   gServerBrowserDirty = true;
   if (!waitingForMaster()) updatePingProgress();
}

// The answer is matched to a queued query by sender address. Filters run in a fixed order; a
// server failing any of them is removed from the list.
void handleGameInfoResponse(const NetAddress& sender, U8 flags, BitStream* stream)
{
   if (!gQuery.active) return;
   const S32 entry = findEntry(gQuery.queries, sender);
   if (entry < 0) return;

   // The whole answer is read first: a packet cut short changes nothing.
   const bool shortForm = (flags & NoStringCompress) != 0;
   char gameType[256], missionType[256], missionName[256], info[256];
   U8 status = 0, players = 0, maxPlayers = 0, observers = 0;
   U32 worldId = 0, packId = 0, topicId = 0;
   U16 cpuSpeed = 0;
   std::string statusText;
   if (!readAnswerString(stream, shortForm, gameType) || !readAnswerString(stream, shortForm, missionType) ||
       !readAnswerString(stream, shortForm, missionName))
      return;
   stream->read(&status);
   stream->read(&players);
   stream->read(&maxPlayers);
   stream->read(&observers);
   stream->read(&worldId);
   stream->read(&packId);
   stream->read(&topicId);
   stream->read(&cpuSpeed);
   if (!stream->isValid() || !readAnswerString(stream, shortForm, info) ||
       !readLongString(stream, statusText))
      return;

   const U16 session = gQuery.session;
   // The query is removed and progress reported before the fields are stored, so the callback may
   // end the query first.
   gQuery.queries.erase(gQuery.queries.begin() + entry);
   updateQueryProgress();
   if (!stillRunning(session)) return;

   ServerInfo* server = findServerInfo(sender);
   // The server was removed meanwhile, so there is nothing to update.
   if (!server) return;
   const AddressText address(sender);
   const bool updating = (server->status & ServerInfo::StatusUpdating) != 0;
   const bool applyFilter = gQuery.kind == MasterQuery && !updating;
   gServerBrowserDirty = true;

   if (server->gameType.empty() || Platform::stringCompareNoCase(server->gameType.c_str(), gameType) != 0)
      server->gameType = gameType;
   if (applyFilter && Platform::stringCompareNoCase(gQuery.gameType.c_str(), "any") != 0 &&
       Platform::stringCompareNoCase(gQuery.gameType.c_str(), gameType) != 0)
   {
      Con::printf("Server %s filtered out by rules set. (%s:%s)", address.text, gQuery.gameType.c_str(),
                  gameType);
      removeServerInfo(sender);
      return;
   }

   if (server->missionType != missionType) server->missionType = missionType;
   if (applyFilter && Platform::stringCompareNoCase(gQuery.missionType.c_str(), "any") != 0 &&
       Platform::stringCompareNoCase(gQuery.missionType.c_str(), missionType) != 0)
   {
      Con::printf("Server %s filtered out by mission type. (%s:%s)", address.text, gQuery.missionType.c_str(),
                  missionType);
      removeServerInfo(sender);
      return;
   }

   // Cuts at the first ".mis", e.g. "arena.mis" becomes "arena".
   if (char* extension = std::strstr(missionName, ".mis")) *extension = 0;
   if (server->missionName != missionName) server->missionName = missionName;

   // The server's own status byte replaces the stored bits, which clears querying and updating;
   // responded is added after the password check.
   server->status = status;
   if (applyFilter && (gQuery.filterFlags & FilterDedicated) && !(status & ServerInfo::StatusDedicated))
   {
      Con::printf("Server %s filtered out by dedicated flag.", address.text);
      removeServerInfo(sender);
      return;
   }
   if (applyFilter && (gQuery.filterFlags & FilterNoPassword) && (status & ServerInfo::StatusPassworded))
   {
      Con::printf("Server %s filtered out by no-password flag.", address.text);
      removeServerInfo(sender);
      return;
   }
   server->status |= ServerInfo::StatusResponded;

   if (applyFilter && (players < gQuery.minPlayers || players > gQuery.maxPlayers))
   {
      Con::printf("Server %s filtered out by player count.", address.text);
      removeServerInfo(sender);
      return;
   }
   server->numPlayers = players;
   server->maxPlayers = maxPlayers;
   // The observer count is tested against maxBots.
   if (applyFilter && observers > gQuery.maxBots)
   {
      Con::printf("Server %s filtered out by maximum bot count.", address.text);
      removeServerInfo(sender);
      return;
   }
   server->numObservers = observers;

   server->worldId = S32(worldId);
   server->packId = S32(packId);
   server->topicId = S32(topicId);
   if (applyFilter && cpuSpeed < gQuery.minCPU)
   {
      Con::printf("Server %s filtered out by minimum CPU speed.", address.text);
      removeServerInfo(sender);
      return;
   }
   server->cpuSpeed = cpuSpeed;

   // Info and status texts are set when empty, or replaced on a refresh when they differ.
   if (server->infoString.empty() || (updating && server->infoString != info)) server->infoString = info;
   if (server->statusString.empty() || (updating && server->statusString != statusText))
      server->statusString = statusText;
}

// ---- server answers -----------------------------------------------------------------

bool isMasterServerAddress(const NetAddress& address)
{
   // Compares only the four address bytes, not the port; the result is used only in the log line.
   for (const MasterInfo& master : getMasterServerList())
      if (std::memcmp(master.address.netNum, address.netNum, 4) == 0) return true;
   return false;
}

// Dedicated from Server::Dedicated; passworded when Pref::Server::Password is non-empty.
U8 serverStatusByte()
{
   U8 status = 0;
   if (Con::getBoolVariable("Server::Dedicated")) status |= ServerInfo::StatusDedicated;
   const char* password = Con::getVariable("Pref::Server::Password");
   if (password && password[0]) status |= ServerInfo::StatusPassworded;
   return status;
}

// The fields of info and master info answers; the script values are read
// before the shared packet stream is begun, since scripts may send packets.
struct ServerDetails
{
   std::string gameType, missionType, missionName, info, statusText;
   U8 status, players, maxPlayers, observers;
   U32 worldId, packId, topicId, cpuSpeed;

   // Calls the scripts getServerListObserverCount and onServerInfoQuery. Counts are cut to U8,
   // e.g. a player count of 300 becomes 44.
   ServerDetails()
   {
      gameType = Con::getVariable("Server::GameType");
      missionType = Con::getVariable("Server::MissionType");
      missionName = Con::getVariable("Server::MissionName");
      info = Con::getVariable("Pref::Server::Info");
      status = serverStatusByte();
      players = U8(Con::getIntVariable("Server::PlayerCount"));
      maxPlayers = U8(Con::getIntVariable("Pref::Server::MaxPlayers"));
      observers = U8(std::atoi(Con::executeFunctionf(1, "getServerListObserverCount")));
      worldId = U32(Con::getIntVariable("Server::WorldId"));
      packId = U32(Con::getIntVariable("Server::PackId"));
      topicId = U32(Con::getIntVariable("Server::TopicId"));
      cpuSpeed = Platform::getProcessorInfo().mhz;
      statusText = Con::evaluate("onServerInfoQuery();");
   }
};

// Always writes short strings and a full U32 CPU speed, whatever the request flags; the
// requester's flags and key are echoed.
void answerMasterInfoRequest(const NetAddress& sender, U8 flags, U32 key)
{
   const AddressText address(sender);
   Con::printf("Received info request from %s [%s].",
               isMasterServerAddress(sender) ? "a master server" : "a machine", address.text);
   const ServerDetails details;
   BitStream* stream = beginPacket(GameMasterInfoResponse, flags, key);
   writeShortString(stream, details.gameType.c_str());
   writeShortString(stream, details.missionType.c_str());
   writeShortString(stream, details.missionName.c_str());
   stream->write(details.status);
   stream->write(details.players);
   stream->write(details.maxPlayers);
   stream->write(details.observers);
   stream->write(details.worldId);
   stream->write(details.packId);
   stream->write(details.topicId);
   stream->write(details.cpuSpeed);
   writeShortString(stream, details.info.c_str());
   writeLongString(stream, details.statusText.c_str());
   sendPacket(sender);
}

// Nothing is sent for a SinglePlayer server type or an offline query. The requester's flags and
// key are echoed so its key check matches.
void answerPingRequest(const NetAddress& sender, U8 flags, U32 key)
{
   if (Platform::stringCompareNoCase(Con::getVariable("Server::ServerType"), "SinglePlayer") == 0) return;
   if (flags & OfflineQuery) return;
   const std::string name = Con::getVariable("Pref::Server::Name");
   const bool shortForm = (flags & NoStringCompress) != 0;
   BitStream* stream = beginPacket(GamePingResponse, flags, key);
   writeAnswerString(stream, currentNetworkVersionString(), shortForm);
   stream->write(U32(CurrentProtocolVersion));
   stream->write(U32(MinRequiredProtocolVersion));
   stream->write(U32(getBuildVersionNumber()));
   writeAnswerString(stream, name.c_str(), shortForm, ServerNameLength);
   sendPacket(sender);
}

// Uses the layout that handleGameInfoResponse reads; the CPU speed is cut to U16.
void answerInfoRequest(const NetAddress& sender, U8 flags, U32 key)
{
   if (flags & OfflineQuery) return;
   const ServerDetails details;
   const bool shortForm = (flags & NoStringCompress) != 0;
   BitStream* stream = beginPacket(GameInfoResponse, flags, key);
   writeAnswerString(stream, details.gameType.c_str(), shortForm);
   writeAnswerString(stream, details.missionType.c_str(), shortForm);
   writeAnswerString(stream, details.missionName.c_str(), shortForm);
   stream->write(details.status);
   stream->write(details.players);
   stream->write(details.maxPlayers);
   stream->write(details.observers);
   stream->write(details.worldId);
   stream->write(details.packId);
   stream->write(details.topicId);
   stream->write(U16(details.cpuSpeed));
   writeAnswerString(stream, details.info.c_str(), shortForm);
   writeLongString(stream, details.statusText.c_str());
   sendPacket(sender);
}

// ---- heartbeat ----------------------------------------------------------------------

void sendHeartbeat(U32 sequence);

class HeartbeatEvent : public SimEvent
{
public:
   explicit HeartbeatEvent(U32 sequence) : mSequence(sequence) {}
   void process(SimObject*) override { sendHeartbeat(mSequence); }

private:
   U32 mSequence;
};

// Each master gets a header-only heartbeat, then the event reposts itself. A stale sequence
// returns before the repost, so stopHeartbeat ends the chain.
void sendHeartbeat(U32 sequence)
{
   if (sequence != gHeartbeatSequence) return;
   for (const MasterInfo& master : getMasterServerList())
   {
      Con::printf("Sending heartbeat to master server [%s]", AddressText(master.address).text);
      beginPacket(GameHeartbeat, 0, makeKey(gQuery.session, 0));
      sendPacket(master.address);
   }
   Sim::postEvent(new HeartbeatEvent(sequence), Sim::getCurrentTime() + HeartbeatInterval,
                  Sim::getRootGroup());
}

// argv needs at least 10 entries. Casts truncate, e.g. a maxPlayers of "300" becomes 44.
ServerFilterValues filterFromArguments(const char** argv)
{
   // argv: flags, gameType, missionType, minPlayers, maxPlayers, maxBots,
   // regionMask, maxPing, minCPU, filterFlags.
   ServerFilterValues filter;
   filter.queryFlags = U8(std::atoi(argv[0]));
   filter.gameType = argv[1];
   filter.missionType = argv[2];
   filter.minPlayers = U8(std::atoi(argv[3]));
   filter.maxPlayers = U8(std::atoi(argv[4]));
   filter.maxBots = U8(std::atoi(argv[5]));
   filter.regionMask = U32(std::strtoul(argv[6], nullptr, 10));
   filter.maxPing = U32(std::strtoul(argv[7], nullptr, 10));
   filter.minCPU = U16(std::atoi(argv[8]));
   filter.filterFlags = U8(std::atoi(argv[9]));
   return filter;
}
} // namespace

// ---- public interface -----------------------------------------------------------------

void initServerQueryVariables()
{
   Con::addVariable("MasterServerAddress", TypeString, &gMasterServerAddress);
}

// Reads MasterServer0 to MasterServer9, each "region:address". The region must be all digits
// before the first colon and above 0. Without a colon, region stays 0, so the check fails before
// colon + 1 is used.
std::vector<MasterInfo> getMasterServerList()
{
   std::vector<MasterInfo> list;
   for (S32 i = 0; i < 10; i++)
   {
      char variable[32];
      std::snprintf(variable, sizeof(variable), "MasterServer%d", i);
      const char* text = Con::getVariable(variable);
      if (!text || !text[0]) continue;
      const char* colon = std::strchr(text, ':');
      bool digits = colon && colon > text;
      for (const char* c = text; digits && c < colon; c++)
         digits = *c >= '0' && *c <= '9';
      MasterInfo master = {};
      master.region = digits ? U32(std::strtoul(text, nullptr, 10)) : 0;
      if (master.region == 0 || !Net::stringToAddress(colon + 1, &master.address))
      {
         Con::errorf("Bad master server address: %s", text);
         continue;
      }
      list.push_back(master);
   }
   if (list.empty()) Con::errorf("No master servers found");
   return list;
}

// Favorites and a broadcast entry on the given port are pinged. The numeric filters are stored,
// but as a LAN query they are not applied.
void queryLanServers(U32 port, const ServerFilterValues& filter, bool clearServerInfo)
{
   gQuery.active = true;
   if (clearServerInfo) newQuery();
   pushFavorites();
   gQuery.kind = LanQuery;
   gQuery.gameType = "Any";
   gQuery.missionType = "Any";
   takeFilter(filter);
   gQuery.queryFlags = 0;

   char text[32];
   std::snprintf(text, sizeof(text), "IP:BROADCAST:%u", port);
   NetAddress broadcast;
   if (Net::stringToAddress(text, &broadcast)) pushPingRequest(broadcast, true);
   const U16 session = gQuery.session;
   queryStatus("start", "Querying LAN servers", "0");
   // The start callback may have replaced or ended the query.
   if (stillRunning(session)) runPingPass();
}

void queryMasterServer(const ServerFilterValues& filter)
{
   // Copied first: the texts may live in script argument buffers that the
   // status callback reuses.
   const std::string gameType = filter.gameType ? filter.gameType : "";
   const std::string missionType = filter.missionType ? filter.missionType : "";
   const ServerFilterValues values = filter;
   // Reset before anything runs, so waitingForMaster holds from the start of the query.
   gQuery.gotFirstListPacket = false;
   gQuery.active = true;
   newQuery();
   const U16 session = gQuery.session;
   queryStatus("start", "Querying master server", "0");
   if (!stillRunning(session)) return;
   gQuery.kind = MasterQuery;
   gQuery.queryFlags = values.queryFlags;
   gQuery.gameType = gameType;
   gQuery.missionType = missionType;
   takeFilter(values);
   gQuery.masters = getMasterServerList();
   // With no usable master, nothing is sent.
   if (!pickMasterServer())
   {
      Con::errorf("No master servers found!");
      return;
   }
   runMasterPass();
}

void querySingleServer(const NetAddress& address)
{
   // Starts a fresh session for one address: the list is cleared, and the address gets a single
   // ping and then a query.
   newQuery();
   gQuery.kind = LanQuery;
   gQuery.active = true;
   if (ServerInfo* info = findServerInfo(address)) info->status |= ServerInfo::StatusUpdating;
   removeFinished(address);
   const U16 session = gQuery.session;
   queryStatus("start", "Refreshing server...", "0");
   if (!stillRunning(session)) return;
   pushPingRequest(address);
   runPingPass();
}

// Servers still pinged or queried that never answered are marked timed out. All pass events are
// cancelled and the query becomes inactive.
void cancelServerQuery()
{
   if (!gQuery.active) return;
   Con::printf("Server query canceled.");
   gQuery.packets.clear();
   for (const std::vector<Ping>* list : {&gQuery.pings, &gQuery.queries})
      for (const Ping& entry : *list)
         if (ServerInfo* info = findServerInfo(entry.address))
            if (!(info->status & ServerInfo::StatusResponded)) markTimedOut(info);
   gQuery.pings.clear();
   gQuery.queries.clear();
   gQuery.active = false;
   cancelPass(gQuery.pingEvent);
   cancelPass(gQuery.masterEvent);
   cancelPass(gQuery.packetEvent);
   gServerBrowserDirty = true;
}

// Drops missing list packets and pending pings, but queued queries go on. With no pings left, the
// whole query is cancelled.
void stopServerQuery()
{
   if (!gQuery.active) return;
   gQuery.packets.clear();
   if (gQuery.pings.empty())
   {
      cancelServerQuery();
      return;
   }
   for (const Ping& ping : gQuery.pings)
      gQuery.finished.push_back(ping.address);
   gQuery.pings.clear();
}

bool isServerQueryActive()
{
   return gQuery.active;
}

void startHeartbeat()
{
   sendHeartbeat(++gHeartbeatSequence);
}

void stopHeartbeat()
{
   ++gHeartbeatSequence;
}

// A null pointer turns the redirect off; otherwise the four host bytes are copied.
void ServerQuery::setBroadcastRedirect(const U8* hostBytes)
{
   gRedirectBroadcast = hostBytes != nullptr;
   if (hostBytes) std::memcpy(gRedirectHost, hostBytes, 4);
}

// Key of the pending ping or query for the address, else the key of the last master request.
U32 ServerQuery::getAnswerKey(const NetAddress& address)
{
   for (const std::vector<Ping>* list : {&gQuery.pings, &gQuery.queries})
      for (const Ping& entry : *list)
         if (sameAddress(entry.address, address)) return makeKey(entry.session, entry.sequence);
   return makeKey(gQuery.session, gQuery.masterSequence);
}

// Reads the flags and key header of an info packet. Requests are answered only while connections
// are allowed; unknown types are ignored.
void DemoNetInterface::handleInfoPacket(const NetAddress& address, U8 packetType, BitStream* stream)
{
   U8 flags = 0;
   U32 key = 0;
   stream->read(&flags);
   stream->read(&key);
   if (!stream->isValid()) return;
   switch (packetType)
   {
   case GameTypesResponse:
      handleGameTypesResponse(stream);
      break;
   case MasterServerListResponse:
      handleMasterServerListResponse(address, key, stream);
      break;
   case GamePingResponse:
      handleGamePingResponse(address, flags, key, stream);
      break;
   case GameInfoResponse:
      handleGameInfoResponse(address, flags, stream);
      break;
   case GameMasterInfoRequest:
      if (doesAllowConnections()) answerMasterInfoRequest(address, flags, key);
      break;
   case GamePingRequest:
      if (doesAllowConnections()) answerPingRequest(address, flags, key);
      break;
   case GameInfoRequest:
      if (doesAllowConnections()) answerInfoRequest(address, flags, key);
      break;
   default:
      break;
   }
}

// ---- console functions ----------------------------------------------------------------

ConsoleFunctionGroupBegin(ServerQuery,
                          "Functions which allow you to query the LAN or a master server for online games.");

// argv[1] is the LAN port and argv[2] to argv[11] are the filter arguments.
ConsoleFunction(queryLanServers, void, 12, 12, "queryLanServers(...);")
{
   // flags, gameType and missionType are read but a LAN query does not filter on them.
   const ServerFilterValues filter = filterFromArguments(argv + 2);
   queryLanServers(U32(std::atoi(argv[1])), filter, true);
}

// argv[1] to argv[10] are the filter arguments, argv[11] the LAN port and argv[12] the offline
// flag. Offline, only a fresh LAN query runs; otherwise the LAN query follows the master query
// without clearing, so the results of both share one list.
ConsoleFunction(queryMasterServer, void, 13, 13, "queryMasterServer(...);")
{
   // Read before the master query's callbacks reuse the argument buffers.
   const ServerFilterValues filter = filterFromArguments(argv + 1);
   const U32 lanPort = U32(std::atoi(argv[11]));
   const bool offline = Platform::stringToBool(argv[12]);
   if (!offline) queryMasterServer(filter);
   queryLanServers(lanPort, filter, offline);
}

// The flags argument is not read.
ConsoleFunction(querySingleServer, void, 3, 3, "querySingleServer(address, flags);")
{
   NetAddress address;
   if (!Net::stringToAddress(argv[1], &address))
   {
      Con::errorf("querySingleServer - bad address '%s'.", argv[1]);
      return;
   }
   querySingleServer(address);
}

ConsoleFunction(cancelServerQuery, void, 1, 1, "cancelServerQuery()")
{
   cancelServerQuery();
}

ConsoleFunction(stopServerQuery, void, 1, 1, "stopServerQuery()")
{
   stopServerQuery();
}

ConsoleFunction(startHeartbeat, void, 1, 1, "startHeartbeat()")
{
   startHeartbeat();
}

ConsoleFunction(stopHeartbeat, void, 1, 1, "stopHeartbeat();")
{
   stopHeartbeat();
}

// Entry indices for setServerInfo run from 0 to this count minus 1.
ConsoleFunction(getServerCount, S32, 1, 1, "getServerCount();")
{
   return S32(gServerList.size());
}

// Copies the entry at index into ServerInfo:: variables; returns false for an index out of range.
ConsoleFunction(setServerInfo, bool, 2, 2, "setServerInfo(index);")
{
   const S32 index = std::atoi(argv[1]);
   if (index < 0 || size_t(index) >= gServerList.size()) return false;
   const ServerInfo& info = gServerList[size_t(index)];
   char number[16];
   const auto setUnsigned = [&](const char* name, U32 value)
   {
      std::snprintf(number, sizeof(number), "%u", value);
      Con::setVariable(name, number);
   };
   Con::setVariable("ServerInfo::Address", AddressText(info.address).text);
   Con::setVariable("ServerInfo::Name", info.name.c_str());
   Con::setVariable("ServerInfo::GameType", info.gameType.c_str());
   Con::setVariable("ServerInfo::MissionName", info.missionName.c_str());
   Con::setVariable("ServerInfo::MissionType", info.missionType.c_str());
   Con::setVariable("ServerInfo::State", info.statusString.c_str());
   Con::setVariable("ServerInfo::Info", info.infoString.c_str());
   setUnsigned("ServerInfo::PlayerCount", info.numPlayers);
   setUnsigned("ServerInfo::MaxPlayers", info.maxPlayers);
   setUnsigned("ServerInfo::ObserverCount", info.numObservers);
   setUnsigned("ServerInfo::Version", info.version);
   setUnsigned("ServerInfo::Ping", info.ping);
   setUnsigned("ServerInfo::CPUSpeed", info.cpuSpeed);
   Con::setBoolVariable("ServerInfo::Favorite", info.isFavorite);
   setUnsigned("ServerInfo::Status", info.status);
   Con::setBoolVariable("ServerInfo::Dedicated", (info.status & ServerInfo::StatusDedicated) != 0);
   Con::setBoolVariable("ServerInfo::Password", (info.status & ServerInfo::StatusPassworded) != 0);
   Con::setIntVariable("ServerInfo::WorldId", info.worldId);
   Con::setIntVariable("ServerInfo::PackId", info.packId);
   Con::setIntVariable("ServerInfo::TopicId", info.topicId);
   return true;
}

ConsoleFunctionGroupEnd(ServerQuery);

// Script callbacks made here, for the scripting reference.
ConsoleFunctionCallbackDoc(
    onServerQueryStatus, "%state, %message, %value",
    "While servers are queried: %state \"start\", \"update\", \"query\", \"ping\" or \"done\", with a line "
    "to show; %value is the progress (0 to 1) of \"query\" and \"ping\", 1 for \"done\" after a query and 0 "
    "for \"done\" when no master server was found.");
ConsoleFunctionCallbackDoc(
    onClearGameTypes, "",
    "When the master server's list of game and mission types arrives, before the game types are added.");
ConsoleFunctionCallbackDoc(onAddGameType, "%type", "For each game type of the master server's list.");
ConsoleFunctionCallbackDoc(
    onClearMissionTypes, "",
    "After the game types, before the mission types of the master server's list are added.");
ConsoleFunctionCallbackDoc(onAddMissionType, "%type", "For each mission type of the master server's list.");
ConsoleFunctionCallbackDoc(getServerListObserverCount, "",
                           "On a server, when it answers a client's info query: returns the number of "
                           "observers to report (0 when undefined).");
ConsoleFunctionCallbackDoc(onServerInfoQuery, "",
                           "On a server, when it answers a client's info query: returns the status text to "
                           "send (empty when undefined).");

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$MasterServerAddress",
                   "Not read by the engine: master servers come from $MasterServer0 to $MasterServer9 "
                   "(\"region:address\", region a number above 0); kept for old scripts.");
