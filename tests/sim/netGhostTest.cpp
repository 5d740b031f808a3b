// Ghosting over a local pair: objects in scope appear on the client, carry
// their dirty bits, leave again, and survive lost packets; malformed ghost
// sections end the connection.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/net/net.h"
#include "platform/platformTime.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"

#include "netGhostPair.h"

namespace
{
// Ghosts a text (bit 0x1) and a number (bit 0x2).
class GhostTestObject : public NetObject
{
   typedef NetObject Parent;

public:
   DeclareConsoleClass(GhostTestObject);
   enum
   {
      // Each mask bit guards one field in packUpdate, so setting one bit sends just that field.
      TextMask = 0x1,
      ValueMask = 0x2,
   };

   std::string text;
   U32 value = 0;
   // Counts calls to unpackUpdate, so a test can tell how many updates a ghost received.
   U32 updatesRead = 0;
   // Objects this one sees when it is a connection's scope object.
   std::vector<NetObject*> sees;

   // Every instance is ghostable from construction; the fixture clears the flag on its scope
   // object.
   GhostTestObject() { mNetFlags |= Ghostable; }

   // Each field goes behind a flag taken from the mask, so a field whose bit is clear costs one
   // bit. Returning 0 leaves no bits owed.
   U32 packUpdate(NetConnection*, U32 mask, BitStream* stream) override
   {
      if (stream->writeFlag(mask & TextMask)) stream->writeString(text.c_str());
      // Sixteen bits hold values up to 65535; the values used here (5, 9, 77) fit.
      if (stream->writeFlag(mask & ValueMask)) stream->writeInt(S32(value), 16);
      return 0;
   }
   // Fields are read in the order packUpdate writes them, and the two must change together or
   // later fields are read from the wrong bits.
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      updatesRead++;
      if (stream->readFlag())
      {
         // The texts used here are far shorter than this buffer.
         char buffer[256];
         stream->readString(buffer);
         text = buffer;
      }
      if (stream->readFlag()) value = U32(stream->readInt(16));
   }
   // The camera query is ignored: whatever is in sees is put in scope, so tests change scope by
   // editing that list.
   void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery*) override
   {
      for (NetObject* object : sees)
         connection->objectInScope(object);
   }
};

ImplementNetworkClass(GhostTestObject, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

// The pair's roles, with packets held back whenever dropAll is set.
class GhostTestConnection : public GhostPairConnection
{
   typedef GhostPairConnection Parent;

public:
   DeclareConsoleClass(GhostTestConnection);
   void sendPacket(BitStream* stream) override
   {
      // The packet is dropped before the parent sends it, so the peer never gets it, and it shows
      // up as lost only once a newer packet is acknowledged.
      if (dropAll) return;
      Parent::sendPacket(stream);
   }
   bool dropAll = false;
};

ImplementConsoleClass(GhostTestConnection);

// Registration lets connectLocal create the accepting half as this class too, which the fixture's
// dynamic_cast depends on.
const bool sGhostTestCreatable =
    (NetConnection::registerRemoteCreatable(GhostTestConnection::getStaticClassRep()), true);
} // namespace

class NetGhostTest : public SimTest
{
protected:
   GhostTestConnection* mClient = nullptr;
   GhostTestConnection* mServer = nullptr;
   // Whatever this object sees decides what the server ghosts.
   GhostTestObject* mScope = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      NetConnection::clearLastError();
      Con::setIntVariable("pref::Net::PacketSize", 450);
      mClient = new GhostTestConnection;
      ASSERT_TRUE(mClient->registerObject());
      ASSERT_STREQ(mClient->connectLocal(), "");
      // The accepting half ghosts from and acts as the server; the initiating half acts as the
      // client.
      mServer = dynamic_cast<GhostTestConnection*>(NetConnection::getLocalClientConnection());
      ASSERT_NE(mServer, nullptr);
      mScope = makeObject("scope");
      // The scope object is not ghostable, so ghost counts equal the number of test objects in
      // scope.
      mScope->clearNetFlags(NetObject::Ghostable);
      mServer->setScopeObject(mScope);
   }

   void TearDown() override
   {
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      SimTest::TearDown();
   }

   // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns
   // void.
   GhostTestObject* makeObject(const std::string& text)
   {
      GhostTestObject* object = new GhostTestObject;
      object->text = text;
      EXPECT_TRUE(object->registerObject());
      Sim::getRootGroup()->addObject(object);
      return object;
   }

   // Starts ghosting and lets the control messages go both ways.
   void activate()
   {
      mServer->activateGhosting();
      // Four rounds let the ghosting control messages travel both ways before isGhosting is
      // checked.
      exchange(4);
      ASSERT_TRUE(mServer->isGhosting());
   }

   // Server, then client, each sends one packet, count times.
   void exchange(int count)
   {
      for (int i = 0; i < count; i++)
      {
         // Dirty state is collapsed before each round, as tests also do before a bare sendNow, so
         // mask bits set since the last round go into this round's server packet.
         NetObject::collapseDirtyList();
         mServer->sendNow();
         // The client sends after the server, so its packet carries the verdict on the server
         // packet just sent.
         mClient->sendNow();
      }
   }

   GhostTestObject* ghostOf(NetObject* object)
   {
      const S32 index = mServer->getGhostIndex(object);
      // A negative index means the server holds no record for the object, and then there is no
      // ghost to look up.
      return index < 0 ? nullptr : dynamic_cast<GhostTestObject*>(mClient->resolveGhost(index));
   }
};

TEST_F(NetGhostTest, GhostsAppearFollowTheirBitsAndLeave)
{
   activate();
   EXPECT_TRUE(printed("Ghost Always objects received."));
   std::vector<GhostTestObject*> objects;
   for (int i = 0; i < 20; i++)
      objects.push_back(makeObject("object " + std::to_string(i)));
   mScope->sees.assign(objects.begin(), objects.end());
   // Six rounds of 450-byte packets are enough to create all 20 ghosts.
   exchange(6);
   ASSERT_EQ(mClient->getGhostsActive(), 20u);
   for (GhostTestObject* object : objects)
   {
      GhostTestObject* ghost = ghostOf(object);
      ASSERT_NE(ghost, nullptr);
      EXPECT_EQ(ghost->text, object->text);
      EXPECT_TRUE(ghost->isGhost());
      EXPECT_EQ(ghost->getGroup(), mClient);
      EXPECT_EQ(ghost->getServerObject(), object);
   }

   // Only the bits set travel.
   GhostTestObject* ghost = ghostOf(objects[3]);
   const U32 before = ghost->updatesRead;
   objects[3]->value = 77;
   objects[3]->text = "not sent";
   // Only ValueMask is set, so the new text stays on the server and the ghost reads exactly one
   // update.
   objects[3]->setMaskBits(GhostTestObject::ValueMask);
   exchange(2);
   EXPECT_EQ(ghost->value, 77u);
   EXPECT_EQ(ghost->text, "object 3");
   EXPECT_EQ(ghost->updatesRead, before + 1);

   // Deletion kills the ghost; leaving scope does once the record is
   // examined again, which takes pending bits.
   const S32 leaving = mServer->getGhostIndex(objects[0]);
   mScope->sees.erase(mScope->sees.begin());
   // pop_back takes objects[19] out of scope, and the next line deletes it; objects[0] only leaves
   // scope.
   mScope->sees.pop_back();
   objects[19]->deleteObject();
   exchange(4);
   EXPECT_EQ(mClient->getGhostsActive(), 19u);
   // objects[0]'s ghost is still there because its record has not been examined again.
   EXPECT_NE(mClient->resolveGhost(leaving), nullptr);
   // Giving objects[0] pending bits gets its record examined, and the out-of-scope ghost is then
   // killed: 20 minus 2 leaves 18.
   objects[0]->setMaskBits(GhostTestObject::ValueMask);
   exchange(4);
   EXPECT_EQ(mClient->getGhostsActive(), 18u);
   EXPECT_EQ(mClient->resolveGhost(leaving), nullptr);
   EXPECT_TRUE(mClient->errors.empty());

   // A reset removes every ghost on the client.
   mServer->resetGhosting();
   exchange(3);
   EXPECT_EQ(mClient->getGhostsActive(), 0u);
   // Ghosts are children of the client connection, so an empty group shows that none are left, not
   // just that the counter is zero.
   EXPECT_EQ(mClient->size(), 0u);
}

TEST_F(NetGhostTest, DefaultScopeInOneProcessGhostsEachServerObjectOnce)
{
   // The base scope query walks the whole root group, where the client's
   // ghosts live too in one process.
   NetObject* camera = new NetObject;
   ASSERT_TRUE(camera->registerObject());
   mServer->setScopeObject(camera);
   GhostTestObject* always = makeObject("always");
   always->setScopeAlways();
   GhostTestObject* first = makeObject("first");
   GhostTestObject* second = makeObject("second");
   activate();
   exchange(10);
   ASSERT_NE(ghostOf(first), nullptr);
   ASSERT_NE(ghostOf(second), nullptr);
   ASSERT_NE(ghostOf(always), nullptr);
   // Three ghosts for first, second and always: neither the camera nor any ghost of another object
   // is ghosted again.
   EXPECT_EQ(mClient->size(), 3u);
   // The count is saved to show that nothing new gets ghosted after the ghost's flags change.
   const U32 active = mClient->getGhostsActive();

   // A ghost stays unghosted whatever its flags or requests, and so does
   // an object the client's scripts add to the client's side.
   GhostTestObject* ghost = ghostOf(first);
   EXPECT_TRUE(ghost->isGhostable());
   ghost->setNetFlags(NetObject::ScopeAlways);
   ghost->setScopeAlways();
   Con::evaluatef("%d.scopeToClient(%d);", ghost->getId(), mServer->getId());
   // The script's object joins the client's group, so the size goes from 3 to 4 while the ghost
   // count stays the same.
   Con::evaluatef("%d.add(new GhostTestObject());", mClient->getId());
   exchange(10);
   EXPECT_EQ(mClient->size(), 4u);
   EXPECT_EQ(mClient->getGhostsActive(), active);
   EXPECT_EQ(mServer->getGhostIndex(ghost), -1);
   EXPECT_TRUE(mClient->errors.empty());
   // The camera was registered but never placed in the root group, so the test deletes it itself.
   camera->deleteObject();
}

TEST_F(NetGhostTest, LostCreationOutOfScopeIsFreedUnsent)
{
   activate();
   GhostTestObject* object = makeObject("short lived");
   mScope->sees = {object};
   mServer->dropAll = true;
   // In this round only the server's packet is dropped; the client still sends, but it has nothing
   // to acknowledge yet.
   exchange(1); // the creation is lost
   mServer->dropAll = false;
   GhostInfo* info = mServer->findGhostInfo(object);
   ASSERT_NE(info, nullptr);
   EXPECT_TRUE(info->flags & GhostInfo::Ghosting);
   mServer->sendNow();
   mClient->sendNow(); // acks the second packet: the first was lost
   // Once the loss is known the record is marked not yet ghosted, which is why dropping it from
   // scope needs no kill.
   EXPECT_TRUE(info->flags & GhostInfo::NotYetGhosted);
   mScope->sees.clear();
   exchange(3);
   EXPECT_EQ(mServer->findGhostInfo(object), nullptr);
   EXPECT_EQ(mClient->getGhostsActive(), 0u);
   // The record pointer stays readable after release; zero flags mark it as free again.
   EXPECT_EQ(info->flags, 0u); // back among the free records
}

TEST_F(NetGhostTest, KillWaitsForTheCreationToArrive)
{
   activate();
   GhostTestObject* object = makeObject("brief");
   mScope->sees = {object};
   NetObject::collapseDirtyList();
   mServer->sendNow(); // creation in flight
   // The index is read while the object still exists, because findGhostInfo looks records up by
   // object.
   const S32 index = S32(mServer->findGhostInfo(object)->index);
   object->deleteObject();
   mScope->sees.clear();
   mServer->sendNow(); // no kill while the creation is unconfirmed
   // The ghost is still there because the kill waits until the client confirms the creation, which
   // takes its next packet.
   EXPECT_NE(mClient->resolveGhost(index), nullptr);
   EXPECT_TRUE(mClient->errors.empty());
   exchange(3);
   EXPECT_EQ(mClient->resolveGhost(index), nullptr);
   EXPECT_EQ(mClient->getGhostsActive(), 0u);
   EXPECT_TRUE(mClient->errors.empty());
}

TEST_F(NetGhostTest, LostBitsSentAgainLaterAreNotResent)
{
   activate();
   GhostTestObject* object = makeObject("bits");
   mScope->sees = {object};
   exchange(3);
   GhostInfo* info = mServer->findGhostInfo(object);
   ASSERT_NE(info, nullptr);

   object->setMaskBits(GhostTestObject::TextMask);
   mServer->dropAll = true;
   exchange(1); // carries 0x1, lost
   mServer->dropAll = false;
   object->value = 5;
   // The second packet carries both bits; because it arrives, the earlier loss of 0x1 costs
   // nothing.
   object->setMaskBits(GhostTestObject::TextMask | GhostTestObject::ValueMask);
   NetObject::collapseDirtyList();
   mServer->sendNow(); // carries 0x3 and arrives
   mClient->sendNow(); // the verdicts: first lost, second received
   // The lost 0x1 is covered by the 0x3 that arrived, so no bits are owed.
   EXPECT_EQ(info->updateMask, 0u);

   // Lost with nothing newer: the bits are owed again.
   object->setMaskBits(GhostTestObject::ValueMask);
   mServer->dropAll = true;
   exchange(1);
   mServer->dropAll = false;
   // This packet arrives, but the client has not yet reported the dropped one, so nothing is owed
   // yet.
   mServer->sendNow();
   EXPECT_EQ(info->updateMask, 0u);
   // The client acknowledges the packet just received, which reveals the earlier one as lost, and
   // its 0x2 is owed again.
   mClient->sendNow();
   EXPECT_EQ(info->updateMask, U32(GhostTestObject::ValueMask));
}

TEST_F(NetGhostTest, IndexWidthFollowsTheLargestPendingIndex)
{
   activate();
   std::vector<GhostTestObject*> objects;
   // One object more than the table holds, so the last one can get no record.
   for (int i = 0; i < NetConnection::MaxGhostCount + 1; i++)
      objects.push_back(makeObject(""));
   mScope->sees.assign(objects.begin(), objects.end());
   // 4,096 records: the one past them is not ghosted.
   NetObject::collapseDirtyList();
   U8 buffer[1500];
   // The stream is limited to 8 bytes although the buffer has 1500, so only the section header is
   // written.
   BitStream stream(buffer, 8); // full at once: only the header is written
   NetConnection::PacketNotify notify;
   mServer->ghostWritePacket(&stream, &notify);
   BitStream in(buffer, sizeof(buffer));
   EXPECT_TRUE(in.readFlag());
   // The width is stored minus 3 in four bits: 9 + 3 = 12 bits, enough for indices 0 to 4095.
   EXPECT_EQ(in.readInt(4), 9); // 12-bit indices
   EXPECT_EQ(mServer->findGhostInfo(objects.back()), nullptr);
   // The notify is reported dropped, so no record stays tied to a packet that was never sent.
   mServer->ghostPacketDropped(&notify);
}

TEST_F(NetGhostTest, BadGhostSectionsEndTheConnection)
{
   struct Case
   {
      const char* name;
      S32 idBits;
      S32 index;
      bool kill;
   };
   // In order: an index past the 4,096-entry table, the largest index an 18-bit width can carry
   // (sent as a kill), and a kill of an index with no ghost. Eighteen is the widest width, since
   // 18 − 3 = 15 fills the four bits.
   const Case cases[] = {
       {"index past the ghost table", 18, 5000, false},
       {"largest 18-bit index", 18, (1 << 18) - 1, true},
       {"kill of an index without a ghost", 12, 7, true},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      mClient->errors.clear();
      // The buffer is zeroed, so any bits past what was written read as zero.
      U8 buffer[64] = {};
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(false); // no rate
      out.writeFlag(false); // no maximum rate
      out.writeFlag(false); // no unordered events
      out.writeFlag(false); // no ordered events
      out.writeFlag(true);  // ghosting
      // The same width encoding the server uses: the width minus 3, in four bits.
      out.writeInt(c.idBits - 3, 4);
      out.writeFlag(true);
      out.writeInt(c.index, c.idBits);
      out.writeFlag(c.kill);
      // A clear flag ends the ghost entries.
      out.writeFlag(false);
      BitStream in(buffer, out.getPosition());
      mClient->handlePacket(&in);
      // Each case must give exactly one error and leave no ghost; errors are cleared first so
      // earlier cases do not add to the count.
      EXPECT_EQ(mClient->errors, std::vector<std::string>{"Invalid packet."});
      EXPECT_EQ(mClient->getGhostsActive(), 0u);
   }
}

TEST_F(NetGhostTest, GhostAlwaysObjectsArriveBeforeNormalGhosting)
{
   std::vector<GhostTestObject*> always;
   for (int i = 0; i < 3; i++)
   {
      always.push_back(makeObject("always " + std::to_string(i)));
      always.back()->setScopeAlways();
   }
   GhostTestObject* gone = makeObject("gone");
   // gone is ghost-always too, making four ghost-always objects with normal as the only scoped
   // one.
   gone->setScopeAlways();
   GhostTestObject* normal = makeObject("normal");
   mScope->sees = {normal};
   Con::evaluatef("function onGhostAlwaysStarted(%%count) { $ghostAlwaysCount = %%count; }"
                  "function onGhostAlwaysObjectReceived() { $ghostAlwaysReceived++; }"
                  "function GhostTestConnection::onGhostAlwaysObjectsReceived(%%this)"
                  "{ $ghostsAtReady = %d.getGhostsActive(); }",
                  mClient->getId());
   // Console variables outlive the test that set them.
   Con::setIntVariable("$ghostAlwaysReceived", 0);

   mServer->activateGhosting();
   // Deleted after its event was posted: the client gets a placeholder.
   const S32 goneIndex = S32(mServer->findGhostInfo(gone)->index);
   gone->deleteObject();
   exchange(6);

   // All four count, gone included, because its placeholder still arrives.
   EXPECT_EQ(Con::getIntVariable("ghostAlwaysCount"), 4);
   EXPECT_EQ(Con::getIntVariable("ghostAlwaysReceived"), 4);
   EXPECT_EQ(Con::getIntVariable("ghostsAtReady"), 4);
   EXPECT_TRUE(mServer->isGhosting());
   for (int i = 0; i < 3; i++)
   {
      // Ghost-always objects hold the highest indices.
      EXPECT_GE(mServer->getGhostIndex(always[i]), NetConnection::MaxGhostCount - 4);
      GhostTestObject* ghost = ghostOf(always[i]);
      ASSERT_NE(ghost, nullptr);
      EXPECT_EQ(ghost->text, always[i]->text);
   }
   ASSERT_NE(ghostOf(normal), nullptr);
   // The placeholder was killed once normal ghosting began.
   EXPECT_EQ(mClient->resolveGhost(goneIndex), nullptr);
   // Three ghost-always ghosts plus normal: gone's placeholder no longer counts.
   EXPECT_EQ(mClient->getGhostsActive(), 4u);
   EXPECT_TRUE(mClient->errors.empty());

   // Changes to a ghost-always object travel as normal updates.
   always[1]->text = "changed";
   always[1]->setMaskBits(GhostTestObject::TextMask);
   exchange(2);
   EXPECT_EQ(ghostOf(always[1])->text, "changed");
}

TEST_F(NetGhostTest, SimpleNetObjectAndMessages)
{
   SimpleNetObject* object = new SimpleNetObject;
   ASSERT_TRUE(object->registerObject());
   Sim::getRootGroup()->addObject(object);
   activate();
   exchange(2);
   auto count = [](const std::string& text)
   {
      return std::count_if(messages().begin(), messages().end(),
                           [&](const CapturedMessage& m) { return m.text == text; });
   };
   // Exactly one print shows that the ghost's greeting appeared just once.
   EXPECT_EQ(count("Got message: Hello World!"), 1);

   Con::evaluatef("%d.setMessage(\"x\");", object->getId());
   exchange(2);
   EXPECT_EQ(count("Got message: x"), 1);
   // The original greeting is not printed again when the message changes.
   EXPECT_EQ(count("Got message: Hello World!"), 1);

   Con::evaluatef("msg(%d, \"hi\");", mServer->getId());
   // The target here is a net object, not a connection, so nothing containing "lost" may be
   // printed.
   Con::evaluatef("msg(%d, \"lost\");", object->getId()); // no connection
   exchange(2);
   EXPECT_TRUE(printed("RMSG " + std::to_string(mClient->getId()) + "  hi"));
   EXPECT_EQ(std::count_if(messages().begin(), messages().end(),
                           [](const CapturedMessage& m) { return m.text.find("lost") != std::string::npos; }),
             0);
}

TEST_F(NetGhostTest, LocalGhostsGoThroughTheDemoStartBlock)
{
   activate();
   GhostTestObject* a = makeObject("first");
   GhostTestObject* b = makeObject("second");
   b->value = 9;
   mScope->sees = {a, b};
   exchange(4);
   ASSERT_EQ(mClient->getGhostsActive(), 2u);

   std::vector<U8> buffer(4096);
   BitStream out(buffer.data(), S32(buffer.size()));
   // The start block is written from the client's side, the ghosts it holds.
   mClient->ghostWriteStartBlock(&out);
   const S32 size = out.getPosition();

   // The replay connection never connects; it fills its ghosts only from the block.
   GhostTestConnection* replay = new GhostTestConnection;
   ASSERT_TRUE(replay->registerObject());
   BitStream in(buffer.data(), size);
   ASSERT_TRUE(replay->ghostReadStartBlock(&in));
   EXPECT_EQ(replay->getGhostsActive(), 2u);
   EXPECT_EQ(replay->getGhostingSequence(), mClient->getGhostingSequence());
   // The replay uses the same indices as the server, so the server's index finds the copy.
   auto* copy = dynamic_cast<GhostTestObject*>(replay->resolveGhost(mServer->getGhostIndex(b)));
   ASSERT_NE(copy, nullptr);
   EXPECT_EQ(copy->text, "second");
   EXPECT_EQ(copy->value, 9u);
   EXPECT_EQ(copy->getGroup(), replay);

   // The same block again names indices already held.
   BitStream again(buffer.data(), size);
   NetConnection::clearLastError();
   EXPECT_FALSE(replay->ghostReadStartBlock(&again));
   // The failed read reports through the shared last error, and the count stays at two; the error
   // is cleared afterwards so later checks do not see it.
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
   EXPECT_EQ(replay->getGhostsActive(), 2u);
   NetConnection::clearLastError();
   replay->deleteObject();
}
