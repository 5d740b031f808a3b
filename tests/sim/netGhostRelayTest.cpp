// Ghosting over a local pair whose link loses a fifth of the packets and
// delivers others late and out of order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "game/net/net.h"
#include "netGhostPair.h"
#include "platform/platformTime.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"

// Each test leaves two connection halves and their ghosts behind, so TearDown deletes every
// connection before the base teardown runs.
class NetGhostRelayTest : public SimTest
{
protected:
   void TearDown() override
   {
      // The loop reads the list head again after each deletion, so it ends only because
      // deleteObject takes the connection off the list.
      while (NetConnection* connection = NetConnection::getConnectionList())
         connection->deleteObject();
      SimTest::TearDown();
   }

   // The main loop's sends, one virtual millisecond at a time.
   static void tick(U32 ms, LossyLink& link)
   {
      // Each millisecond advances virtual time by one, then lets the server side and the client
      // side send in that order.
      for (U32 i = 0; i < ms; i++)
      {
         Platform::advanceVirtualTime(1);
         GNet->processServer();
         GNet->processClient();
         // Held packets go out on milliseconds 0, 40, 80 and so on of each call, so a 32 ms tick
         // delivers only on its first millisecond, while a 3000 ms tick delivers 75 times.
         if (i % 40 == 0) link.deliverHeld();
      }
   }
};

TEST_F(NetGhostRelayTest, FiftyChangingTextsEndWithTheirLastValue)
{
   // Both rates and the packet size are set before checkMaxRate is called on either half.
   Con::setIntVariable("pref::Net::PacketRateToServer", 32);
   Con::setIntVariable("pref::Net::PacketRateToClient", 32);
   Con::setIntVariable("pref::Net::PacketSize", 450);
   NetConnection::clearLastError();

   // Simple net objects are ghost-always: they go ahead of normal ghosting.
   std::vector<SimpleNetObject*> objects;
   for (int i = 0; i < 50; i++)
   {
      SimpleNetObject* object = new SimpleNetObject;
      ASSERT_TRUE(object->registerObject());
      Sim::getRootGroup()->addObject(object);
      objects.push_back(object);
   }
   GhostPairConnection* client = new GhostPairConnection;
   ASSERT_TRUE(client->registerObject());
   client->checkMaxRate();
   // An empty string means the local connect worked; the accepting half is then found as the local
   // client connection.
   ASSERT_STREQ(client->connectLocal(), "");
   auto* server = dynamic_cast<GhostPairConnection*>(NetConnection::getLocalClientConnection());
   ASSERT_NE(server, nullptr);
   server->checkMaxRate();
   // The doubled percent survives evaluatef's formatting as a plain script parameter; the handler
   // stores the ghost count seen when the ghost-always phase ends.
   Con::evaluatef("function GhostPairConnection::onGhostAlwaysObjectsReceived(%%this)"
                  "{ $relayGhostsAtReady = %d.getGhostsActive(); }",
                  client->getId());

   // Rolls 0 to 19 lose a packet and rolls 20 to 29 hold it, so about a fifth are lost and a tenth
   // arrive late; the fixed seed makes every run roll the same.
   LossyLink link(20, 10);
   link.attach(client);
   link.attach(server);
   // Ghosting starts only after both halves are attached, so the first ghosting packets already
   // cross the lossy link.
   server->activateGhosting();

   // Every object's text changes every 32 ms tick for 10 s.
   for (U32 step = 0; step < 10000 / 32; step++)
   {
      for (size_t i = 0; i < objects.size(); i++)
         objects[i]->setMessage(("object " + std::to_string(i) + " tick " + std::to_string(step)).c_str());
      // 10000 / 32 gives 312 steps, so the texts change for 9,984 virtual milliseconds.
      tick(32, link);
   }
   tick(3000, link);
   // The extra call empties whatever is still held before the final quiet period.
   link.deliverHeld();
   tick(3000, link);

   // More than 100 losses show the link really dropped packets during the run.
   EXPECT_GT(link.lost, 100u);
   EXPECT_TRUE(server->isGhosting());
   EXPECT_EQ(Con::getIntVariable("relayGhostsAtReady"), 50);
   ASSERT_EQ(client->getGhostsActive(), 50u);
   for (SimpleNetObject* object : objects)
   {
      auto* ghost = dynamic_cast<SimpleNetObject*>(client->resolveGhost(server->getGhostIndex(object)));
      ASSERT_NE(ghost, nullptr);
      EXPECT_STREQ(ghost->getMessage(), object->getMessage());
   }
   EXPECT_TRUE(client->errors.empty());
   EXPECT_TRUE(server->errors.empty());
}
