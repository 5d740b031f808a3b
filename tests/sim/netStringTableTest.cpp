// Tagged strings: the global reference-counted table, per-connection slots
// learned by the peer, compact argument packing and formatting.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "netTestClasses.h"
#include "platform/platformTime.h"
#include "sim/connectionStringTable.h"
#include "sim/netInterface.h"
#include "sim/netStringTable.h"

// Each test starts from a freshly created global NetStringTable, with fixed packet rates and
// packet size set through prefs. makePair builds a local client and server pair with string
// translation on at both ends.
class NetStringTableTest : public SimTest
{
protected:
   TestNetConnection* mClient = nullptr;
   TestNetConnection* mServer = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      // Destroying first replaces any table left by earlier code, so each test starts from an
      // empty table.
      NetStringTable::destroy();
      NetStringTable::create();
      Con::setIntVariable("pref::Net::PacketRateToServer", 32);
      Con::setIntVariable("pref::Net::PacketRateToClient", 10);
      Con::setIntVariable("pref::Net::PacketSize", 200);
   }

   void TearDown() override
   {
      // Connections go first because they hold references in the global table, which is destroyed
      // only after the SimTest teardown.
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      SimTest::TearDown();
      NetStringTable::destroy();
   }

   void makePair()
   {
      mClient = new TestNetConnection;
      ASSERT_TRUE(mClient->registerObject());
      mClient->checkMaxRate();
      // connectLocal returns an empty string on success, and the server end is then found as the
      // local client connection.
      ASSERT_STREQ(mClient->connectLocal(), "");
      mServer = dynamic_cast<TestNetConnection*>(NetConnection::getLocalClientConnection());
      ASSERT_NE(mServer, nullptr);
      // With translation on, each end packs strings through its ConnectionStringTable slots.
      mClient->setTranslatesStrings(true);
      mServer->setTranslatesStrings(true);
   }

   // Each simulated millisecond advances virtual time by 1 and runs server then client processing.
   // So tick(500) gives 500 rounds for slot mappings to reach the peer and be confirmed.
   static void tick(U32 ms)
   {
      for (U32 i = 0; i < ms; i++)
      {
         Platform::advanceVirtualTime(1);
         GNet->processServer();
         GNet->processClient();
      }
   }
};

TEST_F(NetStringTableTest, ReferencesShareAndFreeIds)
{
   NetStringTable& table = *gNetStringTable;
   const U32 abc = table.addString("abc");
   ASSERT_NE(abc, 0u);
   // A duplicate add returns the same id and raises the count to 2 instead of making a new entry.
   EXPECT_EQ(table.addString("abc"), abc);
   EXPECT_EQ(table.getRefCount(abc), 2u);
   EXPECT_NE(table.addString("ABC"), abc); // case counts
   table.removeString(abc);
   EXPECT_STREQ(table.lookupString(abc), "abc");
   // The second release drops the count to zero and frees the id, and the next add reuses it for
   // different text.
   table.removeString(abc);
   EXPECT_EQ(table.lookupString(abc), nullptr);
   EXPECT_EQ(table.addString("new text"), abc);

   // A script reference keeps the text after the code references go; a
   // script release without one is refused while code still holds it.
   table.incStringRefScript(abc);
   table.removeString(abc);
   EXPECT_STREQ(table.lookupString(abc), "new text");
   table.removeString(abc, true);
   EXPECT_EQ(table.lookupString(abc), nullptr);
   const U32 held = table.addString("held");
   // "held" has only a code reference, so a script release is refused with the printed error and
   // leaves the count at 1.
   table.removeString(held, true);
   EXPECT_TRUE(printed("removeTaggedString failed!  Ref count is already 0 for string: held"));
   EXPECT_EQ(table.getRefCount(held), 1u);
   table.removeString(held);
   table.removeString(held); // a stray release of a free id does nothing
   // An id far beyond the table is ignored as well.
   table.removeString(100000);

   // Growing past the initial entries keeps every text at its id.
   std::vector<U32> ids;
   // A hundred adds force the table to grow, and every id must still look up its own text and be
   // found again by that text.
   for (int i = 0; i < 100; i++)
      ids.push_back(table.addString(("text" + std::to_string(i)).c_str()));
   for (int i = 0; i < 100; i++)
   {
      EXPECT_STREQ(table.lookupString(ids[i]), ("text" + std::to_string(i)).c_str());
      EXPECT_EQ(table.addString(("text" + std::to_string(i)).c_str()), ids[i]);
   }
}

TEST_F(NetStringTableTest, FormatTaggedString)
{
   // %1 is the first argument, and a missing %2 or %3 yields nothing. %% yields one percent sign
   // and %x keeps only the x. With one argument the output is "Ann has  of % x" after the format
   // id's own tag prefix.
   const U32 id = gNetStringTable->addString("%1 has %2 of %3%% %x");
   const U32 tagged = gNetStringTable->addString("flag");
   const std::string prefix = "\x01" + std::to_string(id) + " ";
   const std::string taggedArg = "\x01" + std::to_string(tagged) + " flag";
   const char* one[] = {"Ann"};
   // An argument that starts with \x01 contributes only the text after its first space. The tagged
   // flag argument gives "flag", and "\x0199", which has no space, gives nothing.
   const char* three[] = {taggedArg.c_str(),
                          "\x01"
                          "99",
                          "5"};

   EXPECT_EQ(NetStringTable::formatTaggedString(id, one, 1), prefix + "Ann has  of % x");
   EXPECT_EQ(NetStringTable::formatTaggedString(id, three, 3), prefix + "flag has  of 5% x");
   // Id 0, and an id with no entry, give "<NULL>" instead of prefixed text.
   EXPECT_STREQ(NetStringTable::formatTaggedString(0, one, 1), "<NULL>");
   EXPECT_STREQ(NetStringTable::formatTaggedString(4000, one, 1), "<NULL>");

   // A trailing percent sign ends the text; output stops at 1,024 characters.
   const U32 trailing = gNetStringTable->addString("end%");
   EXPECT_EQ(NetStringTable::formatTaggedString(trailing, nullptr, 0),
             "\x01" + std::to_string(trailing) + " end");
   // Six copies of a 250-character argument would be 1,500 characters, so the result is cut to
   // exactly 1,024.
   const U32 repeat = gNetStringTable->addString("%1%1%1%1%1%1");
   const std::string longArg(250, 'z');
   const char* big[] = {longArg.c_str()};
   EXPECT_EQ(strlen(NetStringTable::formatTaggedString(repeat, big, 1)), 1024u);
}

TEST_F(NetStringTableTest, PackStringKindsAndSizes)
{
   struct Case
   {
      const char* name;
      std::string text;
      S32 kind;
      S32 bits;
   };
   // The first two bits give the kind: 0 empty, 1 text, 2 slot tag, 3 integer. An integer takes
   // two more bits, then a 7-bit value when it fits; otherwise a further bit and 15 bits, then 31
   // bits. A slot tag takes 5 bits for slots 0 to 31. Strings such as 05, 5.0, -0 and -2147483648
   // stay text, and -1 skips the size check.
   const std::vector<Case> cases = {
       {"empty", "", 0, 2},
       {"small negative", "-5", 3, 2 + 1 + 1 + 7},
       {"leading zero is text", "05", 1, -1},
       {"decimal point is text", "5.0", 1, -1},
       {"minus zero is text", "-0", 1, -1},
       {"zero", "0", 3, 2 + 1 + 1 + 7},
       {"128 takes 15 bits", "128", 3, 2 + 1 + 1 + 1 + 15},
       {"32767 takes 15 bits", "32767", 3, 2 + 1 + 1 + 1 + 15},
       {"40000 takes 31 bits", "40000", 3, 2 + 1 + 1 + 1 + 31},
       {"largest int", "2147483647", 3, 2 + 1 + 1 + 1 + 31},
       {"smallest int is text", "-2147483648", 1, -1},
       {"past int range is text", "2147483648", 1, -1},
       {"slot tag",
        "\x01"
        "31",
        2, 2 + 5},
       {"tag past the slots is text",
        "\x01"
        "32",
        1, -1},
       {"plain text", "hello world", 1, -1},
   };
   makePair();
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      U8 buffer[512] = {};
      BitStream out(buffer, sizeof(buffer));
      // Each case is written once, then read back from the start twice: once for the kind bits,
      // and once for a full unpack by the server end that must return the text unchanged.
      mClient->packString(&out, c.text.c_str());
      if (c.bits >= 0)
      {
         EXPECT_EQ(out.getCurPos(), c.bits);
      }
      BitStream in(buffer, sizeof(buffer));
      EXPECT_EQ(in.readInt(2), c.kind);
      BitStream again(buffer, sizeof(buffer));
      EXPECT_EQ(std::string(mServer->unpackString(&again)), c.text);
   }
}

TEST_F(NetStringTableTest, SlotsEvictLeastRecentlyUsedAndReachThePeer)
{
   makePair();
   ConnectionStringTable* table = mClient->getStringTable();
   std::vector<U32> ids;
   // Thirty-three strings for 32 slots, so the last one forces an eviction.
   for (int i = 0; i < 33; i++)
      ids.push_back(gNetStringTable->addString(("s" + std::to_string(i)).c_str()));
   // An empty table hands out slots in order, 0 to 31.
   for (int i = 0; i < 32; i++)
      EXPECT_EQ(table->checkString(ids[i]), U32(i));
   EXPECT_EQ(gNetStringTable->getRefCount(ids[5]), 3u); // ours, the slot's, the event's
   EXPECT_EQ(table->checkString(ids[0]), 0u);           // now most recently used
   bool onOtherSide = true;
   // With all 32 slots full and s0 just refreshed, s1 is least recently used. So s32 takes slot 1
   // and is not yet known to the peer.
   EXPECT_EQ(table->checkString(ids[32], &onOtherSide), 1u);
   EXPECT_FALSE(onOtherSide);
   EXPECT_EQ(table->findIndex(ids[1]), 0u);
   EXPECT_EQ(gNetStringTable->getRefCount(ids[1]), 2u); // the slot let go

   // After the tick the peer maps slots 0, 1 and 31, and checking s32 again reports it as known on
   // the other side.
   tick(500);
   ConnectionStringTable* remote = mServer->getStringTable();
   EXPECT_EQ(remote->lookupRemote(0), ids[0]);
   EXPECT_EQ(remote->lookupRemote(1), ids[32]);
   EXPECT_EQ(remote->lookupRemote(31), ids[31]);
   EXPECT_TRUE(printed("Mapping string: s32 to index: 1"));
   table->checkString(ids[32], &onOtherSide);
   EXPECT_TRUE(onOtherSide);

   // Deleting the connections releases every slot and remote reference.
   while (NetConnection* connection = NetConnection::getConnectionList())
      connection->deleteObject();
   // Only the reference from each addString in this test remains.
   for (int i = 0; i < 33; i++)
      EXPECT_EQ(gNetStringTable->getRefCount(ids[i]), 1u) << i;
}

TEST_F(NetStringTableTest, HandleGoesAsTextUntilConfirmed)
{
   makePair();
   const U32 id = gNetStringTable->addString("Hello World!");
   // Each round packs the handle on the client and peeks two flags: a nonzero handle, and whether
   // it went as a slot. It then unpacks on the server into a variable that already holds another
   // handle.
   auto roundTrip = [&](bool expectSlot)
   {
      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      mClient->packNetStringHandle(&out, id);
      BitStream peek(buffer, sizeof(buffer));
      EXPECT_TRUE(peek.readFlag());
      EXPECT_EQ(peek.readFlag(), expectSlot);
      BitStream in(buffer, sizeof(buffer));
      U32 received = gNetStringTable->addString("previous");
      const U32 previous = received;
      // Unpacking replaces the held handle. "previous" had only that one reference, so its text is
      // gone afterwards, and the reference unpack added to id is released at the end of the round.
      mServer->unpackNetStringHandle(&in, &received);
      EXPECT_EQ(received, id);
      EXPECT_EQ(gNetStringTable->lookupString(previous), nullptr);
      gNetStringTable->removeString(received);
   };
   roundTrip(false);
   roundTrip(false); // a slot is assigned but not yet confirmed
   tick(500);
   // After the tick the slot is confirmed, so the handle goes as a slot.
   roundTrip(true);
   EXPECT_EQ(gNetStringTable->getRefCount(id), 3u); // ours, the slot's, the remote table's

   // Id 0 is one flag; a connection without a table always sends text.
   U8 buffer[64] = {};
   BitStream out(buffer, sizeof(buffer));
   mClient->packNetStringHandle(&out, 0);
   // A zero handle is a single bit.
   EXPECT_EQ(out.getCurPos(), 1);
   mClient->setTranslatesStrings(false);
   mClient->packNetStringHandle(&out, id);
   BitStream in(buffer, sizeof(buffer));
   U32 received = 0;
   // The stream holds the id-0 handle, then the handle packed without translation. The first
   // unpack yields 0; of the second, only its two leading flags are read, and the second flag is
   // false for text.
   mServer->unpackNetStringHandle(&in, &received);
   EXPECT_EQ(received, 0u);
   in.readFlag();
   EXPECT_FALSE(in.readFlag());
}

TEST_F(NetStringTableTest, ValidateSendStringAnnouncesTheTag)
{
   makePair();
   const U32 id = gNetStringTable->addString("announce");
   // Only the tag with a nonzero id takes a slot. The plain string and tag 0 add nothing, so slot
   // 1 stays unmapped on the peer.
   mClient->validateSendString(("\x01" + std::to_string(id)).c_str());
   mClient->validateSendString("plain");
   mClient->validateSendString("\x01"
                               "0");
   tick(500);
   EXPECT_EQ(mServer->getStringTable()->lookupRemote(mClient->getStringTable()->findIndex(id)), id);
   EXPECT_EQ(mServer->getStringTable()->lookupRemote(1), 0u);
}

TEST_F(NetStringTableTest, RemoteTableGoesThroughTheDemoStartBlock)
{
   makePair();
   const U32 a = gNetStringTable->addString("alpha");
   // Slot 3 is mapped directly on the server's remote table, with no packet exchange.
   mServer->getStringTable()->mapString(3, a);
   U8 buffer[1024] = {};
   BitStream out(buffer, sizeof(buffer));
   mServer->getStringTable()->writeDemoStartBlock(&out);
   // The copy has no connection and only reads the block back.
   ConnectionStringTable copy(nullptr);
   BitStream in(buffer, sizeof(buffer));
   copy.readDemoStartBlock(&in);
   EXPECT_TRUE(in.isValid());
   EXPECT_EQ(copy.lookupRemote(3), a);
   // Slots that were not mapped stay 0 in the copy.
   EXPECT_EQ(copy.lookupRemote(4), 0u);
}

TEST_F(NetStringTableTest, ScriptTaggedLiteralTakesTheTableId)
{
   // Ids taken first keep the table's numbering apart from any other.
   for (int i = 0; i < 5; i++)
      gNetStringTable->addString(("before" + std::to_string(i)).c_str());
   // The variable holds byte 1 followed by the decimal id, which atoi parses after that first byte
   // is skipped.
   Con::evaluate("$tagTest = 'a tagged literal';");
   const char* value = Con::getVariable("tagTest");
   ASSERT_EQ(value[0], 1);
   EXPECT_STREQ(gNetStringTable->lookupString(U32(atoi(value + 1))), "a tagged literal");
}

TEST_F(NetStringTableTest, RandomBytesUnpackSafely)
{
   makePair();
   // A fixed seed keeps the 2,000 rounds reproducible.
   std::mt19937 random(7);
   for (int round = 0; round < 2000; round++)
   {
      U8 buffer[48];
      for (U8& byte : buffer)
         byte = U8(random());
      // Stream lengths run from 0 to 47 bytes, so reads often run off the end, and unpack has to
      // cope with that.
      const S32 size = S32(random() % sizeof(buffer));
      BitStream stream(buffer, size);
      U32 id = 0;
      mServer->unpackNetStringHandle(&stream, &id);
      mServer->unpackString(&stream);
      // Any id the random bytes produced has its added reference released.
      if (gNetStringTable->lookupString(id)) gNetStringTable->removeString(id);
   }
}
