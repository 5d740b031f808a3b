#include "game/net/banList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(BanList);
ConsoleClassDoc(BanList,
                "The server's list of banned players and addresses with the time each ban ends; scripts use "
                "it as BanList::add(...), BanList::isBanned(...) and so on, and save it with export.");

Vector<BanList::BanInfo> BanList::sList;
S32 BanList::sTimeOverride = -1;

S32 BanList::now()
{
   return sTimeOverride >= 0 ? sTimeOverride : S32(Platform::getTime());
}

void BanList::addBanAbsolute(S32 uniqueId, const char* address, S64 banTime)
{
   if (banTime != 0 && banTime < now()) return;
   // The stored end is 32-bit: a later one is kept as the last time it holds.
   const S32 until = banTime > S32_MAX ? S32_MAX : S32(banTime);
   for (BanInfo& info : sList)
      if (info.uniqueId == uniqueId)
      {
         info.bannedUntil = until;
         return;
      }

   BanInfo info;
   info.uniqueId = uniqueId;
   info.bannedUntil = until;
   if (!address) address = "";
   // Longer texts are cut to fit the field; an "IP:" address then loses its
   // port, so one ban covers every port of the host.
   size_t length = std::strlen(address);
   const char* portColon = nullptr;
   if (Platform::stringCompareNoCaseN(address, "ip:", 3) == 0) portColon = std::strchr(address + 3, ':');
   if (portColon) length = size_t(portColon - address) + 1;
   if (length > AddressSize - 1) length = AddressSize - 1;
   std::memcpy(info.transportAddress, address, length);
   if (portColon && length < AddressSize - 1) info.transportAddress[length++] = '*';
   info.transportAddress[length] = 0;
   sList.push_back(info);
}

void BanList::addBan(S32 uniqueId, const char* address, S64 banLength)
{
   if (banLength == -1)
   {
      addBanAbsolute(uniqueId, address, 0);
      return;
   }
   // An end before now changes nothing, even one that works out to 0 ("for
   // ever").
   const S64 end = S64(now()) + banLength;
   if (end < now()) return;
   addBanAbsolute(uniqueId, address, end);
}

void BanList::removeBan(S32 uniqueId)
{
   for (U32 i = 0; i < sList.size(); i++)
      if (sList[i].uniqueId == uniqueId)
      {
         sList.erase(i);
         return;
      }
}

bool BanList::isBanned(S32 uniqueId)
{
   const S32 time = now();
   bool found = false;
   for (U32 i = 0; i < sList.size();)
   {
      if (sList[i].bannedUntil != 0 && sList[i].bannedUntil < time)
      {
         sList.erase(i);
         continue;
      }
      if (sList[i].uniqueId == uniqueId) found = true;
      i++;
   }
   return found;
}

bool BanList::exportToFile(const char* fileName)
{
   char path[1024];
   if (!Con::expandFilename(fileName, path, sizeof(path))) return false;
   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, path))
   {
      Con::errorf("BanList::export - cannot open '%s' for write.", path);
      return false;
   }
   for (const BanInfo& info : sList)
   {
      // The file is executed later: the address goes in as an escaped
      // string literal (up to four bytes per byte).
      char escaped[AddressSize * 4];
      Con::expandEscape(escaped, info.transportAddress);
      char line[sizeof(escaped) + 64];
      std::snprintf(line, sizeof(line), "BanList::addAbsolute(%d, \"%s\", %d);", info.uniqueId, escaped,
                    info.bannedUntil);
      stream.writeLine(line);
   }
   stream.close();
   return true;
}

// The methods are called on the class name (BanList::add(...)) or on any
// BanList object; the arguments are the last ones either way.
namespace
{
const char** lastArguments(S32 argc, const char** argv, S32 count)
{
   return argv + (argc - count);
}

// Times and lengths in seconds may be beyond 32 bits, and script arithmetic
// prints large results in exponent form ("3.1536e+07"): read as a number,
// bounded well inside 64 bits. Text that is no number reads 0, as before.
S64 readTime(const char* text)
{
   const F64 value = std::strtod(text, nullptr);
   const F64 bound = 4e18;
   if (!(value == value)) return 0;
   return S64(value > bound ? bound : value < -bound ? -bound : value);
}

void banListAddAbsolute(SimObject*, S32 argc, const char** argv)
{
   const char** args = lastArguments(argc, argv, 3);
   BanList::addBanAbsolute(std::atoi(args[0]), args[1], readTime(args[2]));
}

void banListAdd(SimObject*, S32 argc, const char** argv)
{
   const char** args = lastArguments(argc, argv, 3);
   BanList::addBan(std::atoi(args[0]), args[1], readTime(args[2]));
}

void banListRemoveBan(SimObject*, S32 argc, const char** argv)
{
   BanList::removeBan(std::atoi(lastArguments(argc, argv, 2)[0]));
}

bool banListIsBanned(SimObject*, S32 argc, const char** argv)
{
   return BanList::isBanned(std::atoi(lastArguments(argc, argv, 2)[0]));
}

void banListExport(SimObject*, S32 argc, const char** argv)
{
   BanList::exportToFile(lastArguments(argc, argv, 1)[0]);
}

ConsoleRegistration
    gBanListAddAbsolute("( int ID, TransportAddress TA, int banTime )Ban a user until a given time.\n\n"
                        "@param   ID       Unique ID of the player.\n"
                        "@param   TA       Address from which the player connected.\n"
                        "@param   banTime  Time at which they will be allowed back in.",
                        "addAbsolute", "BanList", banListAddAbsolute, 4, 5);
ConsoleRegistration
    gBanListAdd("( int ID, TransportAddress TA, int banLength )Ban a user for banLength seconds.\n\n"
                "@param   ID       Unique ID of the player.\n"
                "@param   TA       Address from which the player connected.\n"
                "@param   banTime  Time at which they will be allowed back in.",
                "add", "BanList", banListAdd, 4, 5);
ConsoleRegistration gBanListRemoveBan("( int ID, TransportAddress TA )Unban someone.\n\n"
                                      "@param   ID       Unique ID of the player.\n"
                                      "@param   TA       Address from which the player connected.\n",
                                      "removeBan", "BanList", banListRemoveBan, 3, 4);
ConsoleRegistration gBanListIsBanned("( int ID, TransportAddress TA )Is someone banned?\n\n"
                                     "@param   ID       Unique ID of the player.\n"
                                     "@param   TA       Address from which the player connected.\n",
                                     "isBanned", "BanList", banListIsBanned, 3, 4);
ConsoleRegistration gBanListExport("(string filename)Dump the banlist to a file.", "export", "BanList",
                                   banListExport, 2, 3);
} // namespace
