#ifndef GAME_NET_BANLIST_H
#define GAME_NET_BANLIST_H

// The server's list of banned players with expiry times, one table for the
// whole process. Scripts call its methods as BanList::add(...) and so on, and
// save it with export as a script of addAbsolute calls.

#include "console/simObject.h"
#include "core/tVector.h"

class BanList : public SimObject
{
   typedef SimObject Parent;

public:
   enum
   {
      AddressSize = 128,
   };

   struct BanInfo
   {
      S32 uniqueId;
      // An "IP:" address keeps "*" in place of its port.
      char transportAddress[AddressSize];
      // Calendar seconds when the ban ends; 0 = never.
      S32 bannedUntil;
   };

   DeclareConsoleClass(BanList);

   // Nothing happens for a non-zero banTime before now; a known id only gets
   // the new end time. An end past the largest stored time is stored as it.
   static void addBanAbsolute(S32 uniqueId, const char* address, S64 banTime);
   // banLength -1 bans for ever; any other length ending before now does
   // nothing.
   static void addBan(S32 uniqueId, const char* address, S64 banLength);
   static void removeBan(S32 uniqueId);
   // Drops every expired entry, then looks the id up; the address is not used.
   static bool isBanned(S32 uniqueId);
   // One "BanList::addAbsolute(...);" line per entry; false when the file
   // cannot be opened.
   static bool exportToFile(const char* fileName);

   static const Vector<BanInfo>& getList() { return sList; }
   static void clear() { sList.clear(); }

   // Calendar seconds; a test may fix the clock (a negative value clears it).
   static S32 now();
   static void setTimeOverride(S32 seconds) { sTimeOverride = seconds; }

private:
   static Vector<BanInfo> sList;
   static S32 sTimeOverride;
};

#endif
