// The ban list: end times, expiry at lookup, and the exported script.

#include <gtest/gtest.h>

#include <string>

#include "console/simTestFixture.h"
#include "core/resManager.h"
#include "core/zipTestArchive.h"
#include "game/net/banList.h"

// Each test starts from an empty list with the clock pinned to now, inside a working folder where
// the export can be read back. TearDown undoes these steps in reverse order.
class BanListTest : public SimTest
{
protected:
   ZipTest::WorkingFolder* folder = nullptr;
   const S32 now = 1700000000;

   void SetUp() override
   {
      SimTest::SetUp();
      folder = new ZipTest::WorkingFolder;
      ResourceManager::create();
      BanList::clear();
      BanList::setTimeOverride(now);
   }

   void TearDown() override
   {
      BanList::setTimeOverride(-1);
      BanList::clear();
      ResourceManager::destroy();
      delete folder;
      SimTest::TearDown();
   }

   // Writes the list with exportToFile and returns the file as text, one BanList::addAbsolute line
   // per entry, each ending in CR LF.
   std::string exported()
   {
      EXPECT_TRUE(BanList::exportToFile("prefs/banlist.cs"));
      const ZipTest::Bytes bytes = ZipTest::readFile(folder->file("prefs/banlist.cs"));
      return std::string(bytes.begin(), bytes.end());
   }
};

TEST_F(BanListTest, BansForEverAndUpdatesTheEndTimeOnly)
{
   // A length of -1 bans for ever and is stored and exported as end time 0, with the port replaced
   // by '*'. isBanned matches on the id alone: id 7 is banned under any address, and id 8 is not
   // banned under id 7's address.
   Con::evaluate("BanList::add(7, \"IP:1.2.3.4:28000\", -1);");
   EXPECT_TRUE(BanList::isBanned(7));
   EXPECT_STREQ(Con::evaluate("return BanList::isBanned(7, \"IP:9.9.9.9:1\");"), "1");
   EXPECT_STREQ(Con::evaluate("return BanList::isBanned(8, \"IP:1.2.3.4:28000\");"), "0");
   EXPECT_EQ(exported(), "BanList::addAbsolute(7, \"IP:1.2.3.4:*\", 0);\r\n");

   // Adding an id that is already listed keeps the first address and only moves the end time, here
   // to now + 60.
   BanList::addBan(7, "IP:5.6.7.8:1", 60);
   ASSERT_EQ(BanList::getList().size(), 1u);
   EXPECT_STREQ(BanList::getList()[0].transportAddress, "IP:1.2.3.4:*");
   EXPECT_EQ(BanList::getList()[0].bannedUntil, now + 60);

   // A time already past changes nothing, even for a listed id.
   BanList::addBanAbsolute(7, "IP:5.6.7.8:1", now - 1);
   // An unlisted id with an end time in the past is not added either, so the list keeps its single
   // entry.
   BanList::addBanAbsolute(9, "IP:5.6.7.8:1", now - 1);
   ASSERT_EQ(BanList::getList().size(), 1u);
   EXPECT_EQ(BanList::getList()[0].bannedUntil, now + 60);

   // removeBan is reached through a script object, and the empty address still removes the entry
   // by its id.
   Con::evaluate(
       "$banListObject = new BanList(); $banListObject.removeBan(7, \"\"); $banListObject.delete();");
   EXPECT_FALSE(BanList::isBanned(7));
}

TEST_F(BanListTest, ExpiredEntryLeavesAtTheNextLookup)
{
   BanList::addBan(3, "IP:10.0.0.3:5", 10);
   BanList::addBan(4, "IP:10.0.0.4:5", 100);
   // With the clock 11 seconds later, id 3's end of now + 10 has passed, while id 4's end of now +
   // 100 has not.
   BanList::setTimeOverride(now + 11);
   // Still listed and exported until a lookup sweeps it out.
   EXPECT_EQ(BanList::getList().size(), 2u);
   EXPECT_NE(exported().find("addAbsolute(3,"), std::string::npos);
   // A lookup sweeps out expired entries before it answers, which is why the size drops from 2 to
   // 1 right after it.
   EXPECT_TRUE(BanList::isBanned(4));
   ASSERT_EQ(BanList::getList().size(), 1u);
   EXPECT_EQ(BanList::getList()[0].uniqueId, 4);
   EXPECT_FALSE(BanList::isBanned(3));
}

TEST_F(BanListTest, AddressesAreStoredWithinTheField)
{
   const std::string longHost(200, 'h');
   const struct
   {
      std::string address;
      std::string stored;
   } cases[] = {
       {"ip:1.2.3.4:28000", "ip:1.2.3.4:*"},
       {"IP:1.2.3.4", "IP:1.2.3.4"},
       {"IPX:1:2:3", "IPX:1:2:3"},
       {"IP:" + longHost + ":28000", "IP:" + longHost.substr(0, 124)},
       {"IP:" + std::string(122, 'h') + ":1", "IP:" + std::string(122, 'h') + ":*"}, // 127 bytes
       {longHost, longHost.substr(0, 127)},
   };
   // Each address is stored as at most 127 bytes, and an "IP:" address of any letter case has its
   // port replaced by '*'. For example, "IP:" plus 122 h's plus ":*" is exactly 127 bytes and
   // keeps the '*'. The 200-byte host is cut to 124 h's after "IP:", so no port is left to
   // replace.
   S32 id = 100;
   for (const auto& c : cases)
   {
      BanList::addBan(id, c.address.c_str(), -1);
      EXPECT_EQ(std::string(BanList::getList().last().transportAddress), c.stored) << c.address;
      id++;
   }
}

TEST_F(BanListTest, ExportedAddressStaysAStringWhenExecuted)
{
   // The address holds a quote. The export escapes it with a backslash, so running the file passes
   // the whole text back as one string argument.
   const char* hostile = "x\", 0); quit(); //";
   BanList::addBan(8, hostile, -1);
   EXPECT_EQ(exported(), "BanList::addAbsolute(8, \"x\\\", 0); quit(); //\", 0);\r\n");
   BanList::clear();
   // exec runs the exported line, which re-adds the entry through addAbsolute with end 0.
   Con::evaluate("exec(\"prefs/banlist.cs\");");
   ASSERT_EQ(BanList::getList().size(), 1u);
   EXPECT_STREQ(BanList::getList()[0].transportAddress, hostile);
   EXPECT_EQ(BanList::getList()[0].bannedUntil, 0);
}

TEST_F(BanListTest, LongBansLastToTheLastStoredTime)
{
   // End times are stored in 32 bits: a later end is kept as the largest.
   const S32 clock = 1800000000;
   // room is the number of seconds from clock to S32_MAX, worked out in 64 bits so that clock +
   // room cannot overflow.
   const S64 room = S64(S32_MAX) - clock;
   BanList::setTimeOverride(clock);
   const struct
   {
      const char* name;
      std::string call;
      bool listed;
      S32 stored;
   } cases[] = {
       {"one second short of the largest time", "add(1, \"\", " + std::to_string(room - 1) + ")", true,
        S32_MAX - 1},
       {"ending at the largest time", "add(2, \"\", " + std::to_string(room) + ")", true, S32_MAX},
       {"one second past the largest time", "add(3, \"\", " + std::to_string(room + 1) + ")", true, S32_MAX},
       {"a length of about thirteen years", "add(4, \"IP:1.2.3.4:1\", 400000000)", true, S32_MAX},
       // Script arithmetic prints a year's seconds in exponent form.
       {"a year as a script prints it", "add(10, \"\", 365 * 86400)", true, clock + 31536000},
       {"a length beyond 32 bits", "add(5, \"\", \"5000000000\")", true, S32_MAX},
       {"an absolute time beyond 32 bits", "addAbsolute(6, \"\", \"2147483648\")", true, S32_MAX},
       // now - now is 0, which would read as "for ever".
       {"a length that ends at time 0", "add(7, \"\", -" + std::to_string(clock) + ")", false, 0},
       {"a length that ends before now", "add(8, \"\", \"-5000000000\")", false, 0},
   };
   // Each case starts from an empty list and runs its call as script, so lengths arrive as script
   // values, including strings beyond 32 bits. Any end past S32_MAX is stored as S32_MAX; for
   // example, 1800000000 + 400000000 = 2200000000 becomes 2147483647. The two calls whose end
   // comes out at 0 or below add nothing.
   for (const auto& c : cases)
   {
      BanList::clear();
      Con::evaluate(("BanList::" + c.call + ";").c_str());
      ASSERT_EQ(BanList::getList().size(), c.listed ? 1u : 0u) << c.name;
      if (!c.listed) continue;
      EXPECT_EQ(BanList::getList()[0].bannedUntil, c.stored) << c.name;
      EXPECT_TRUE(BanList::isBanned(BanList::getList()[0].uniqueId)) << c.name;
   }

   // A ban to the largest time holds until the clock passes it.
   BanList::clear();
   // room + 100 ends past S32_MAX and is stored as S32_MAX. With the clock at exactly that value
   // the ban still holds, and the export writes it out.
   BanList::addBan(9, "", room + 100);
   BanList::setTimeOverride(S32_MAX);
   EXPECT_TRUE(BanList::isBanned(9));
   EXPECT_EQ(exported(), "BanList::addAbsolute(9, \"\", 2147483647);\r\n");
}
