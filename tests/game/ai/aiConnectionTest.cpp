// A bot's connection: scripts edit its one move, and every server tick hands
// that same move to its control object.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "console/simTestFixture.h"
#include "game/ai/aiConnection.h"
#include "game/gameProcess.h"
#include "game/net/net.h"
#include "sim/netEvent.h"
#include "../gameTestObjects.h"

namespace
{
// Records the move fields each tick brings.
class MoveRecorder : public TestShape
{
public:
   // Runs the base tick first, then keeps a copy of each non-null move so a test can check what
   // every tick delivered.
   void processTick(const Move* move) override
   {
      TestShape::processTick(move);
      if (move) seen.push_back(*move);
   }
   // Holds one entry per tick that came with a move, in tick order.
   std::vector<Move> seen;
};
} // namespace

class AIConnectionTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
   }
   // Connections are deleted before the base teardown, and the server process list is reset last
   // so the next test starts from an empty list.
   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      gServerProcessList.reset();
   }
};

TEST_F(AIConnectionTest, ReportsItselfAIControlledUnlikeAClientConnection)
{
   // A plain GameConnection is the contrast here: only the AIConnection answers 1.
   Con::evaluate("$fovAi = new AIConnection(); $fovPlain = new GameConnection();");
   EXPECT_STREQ(Con::evaluate("return $fovAi.isAIControlled();"), "1");
   EXPECT_STREQ(Con::evaluate("return $fovPlain.isAIControlled();"), "0");
   Con::evaluate("$fovAi.delete(); $fovPlain.delete();");
}

TEST_F(AIConnectionTest, AiConnectJoinsTheClientsAndCallsOnConnect)
{
   // The script onConnect appends "id:a,b;" on each call, so the log shows both which connection
   // connected and the arguments aiConnect passed on.
   Con::evaluate("function AIConnection::onConnect(%this, %a, %b)"
                 "{ $botLog = $botLog @ %this @ \":\" @ %a @ \",\" @ %b @ \";\"; }");
   Con::setVariable("$botLog", "");
   // aiConnect returns the new connection's id as text, and the cast checks that the id names an
   // AIConnection.
   const S32 id = std::atoi(Con::evaluate("return aiConnect(\"a\", \"b\");"));
   AIConnection* bot = dynamic_cast<AIConnection*>(Sim::findObject(SimObjectId(id)));
   ASSERT_NE(bot, nullptr);
   // The bot joins the client group like a real client, and its address reads as ai:local rather
   // than a network address.
   EXPECT_EQ(bot->getGroup(), Sim::getClientGroup());
   EXPECT_EQ(std::string(Con::getVariable("$botLog")), std::to_string(id) + ":a,b;");
   EXPECT_STREQ(Con::executef(bot, 1, "isAIControlled"), "1");
   EXPECT_STREQ(Con::executef(bot, 1, "getAddress"), "ai:local");

   // Without arguments onConnect sees only the connection.
   Con::setVariable("$botLog", "");
   // When aiConnect gets no arguments, onConnect receives empty strings, so the expected log is
   // "id:,;".
   const S32 bare = std::atoi(Con::evaluate("return aiConnect();"));
   EXPECT_EQ(std::string(Con::getVariable("$botLog")), std::to_string(bare) + ":,;");
}

TEST_F(AIConnectionTest, MoveFieldsClampWrapAndIgnoreUnknownNames)
{
   AIConnection* bot = new AIConnection;
   ASSERT_TRUE(bot->registerObject());
   Sim::getRootGroup()->addObject(bot);
   struct Case
   {
      const char* field;
      const char* value;
      F32 expected;
   };
   // Field names match without regard to case, and X 2.5 clamps to 1. The angle expectations fit a
   // clamp into [-π, π] followed by a wrap into [0, 2π): yaw -3.5 clamps to -π and reads back as
   // π, pitch -0.5 reads back as 2π - 0.5 ≈ 5.78319, and roll 4 clamps to π.
   const Case cases[] = {
       {"X", "2.5", 1.0f},       {"y", "-1", -1.0f},          {"z", "0.25", 0.25f},
       {"yaw", "-3.5", 3.14159f}, {"PITCH", "-0.5", 5.78319f}, {"roll", "4", 3.14159f},
   };
   for (const Case& c : cases)
   {
      Con::executef(bot, 3, "setMove", c.field, c.value);
      EXPECT_NEAR(std::atof(Con::executef(bot, 2, "getMove", c.field)), c.expected, 1e-4) << c.field;
   }
   // The raw bytes of the stored move are compared, so an unknown name like speed must leave every
   // field untouched, not just the named one, and it reads back as 0.
   const Move before = bot->getStoredMove();
   Con::executef(bot, 3, "setMove", "speed", "0.5");
   EXPECT_EQ(std::memcmp(&before, &bot->getStoredMove(), sizeof(Move)), 0);
   EXPECT_STREQ(Con::executef(bot, 2, "getMove", "speed"), "0");

   // Index 6 changes nothing while 5 is accepted. Reading -1 or 6 gives 0, so the accepted trigger
   // indices end at 5.
   Con::executef(bot, 3, "setTrigger", "6", "1");
   EXPECT_EQ(std::memcmp(&before, &bot->getStoredMove(), sizeof(Move)), 0);
   Con::executef(bot, 3, "setTrigger", "5", "1");
   EXPECT_STREQ(Con::executef(bot, 2, "getTrigger", "5"), "1");
   EXPECT_STREQ(Con::executef(bot, 2, "getTrigger", "-1"), "0");
   EXPECT_STREQ(Con::executef(bot, 2, "getTrigger", "6"), "0");
   Con::executef(bot, 2, "setFreeLook", "true");
   EXPECT_STREQ(Con::executef(bot, 1, "getFreeLook"), "1");
   bot->deleteObject();
}

TEST_F(AIConnectionTest, ControlObjectGetsTheSameMoveEveryTick)
{
   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->registerObject());
   Sim::getRootGroup()->addObject(data);
   MoveRecorder* shape = new MoveRecorder;
   shape->setDataBlock(data);
   ASSERT_TRUE(shape->registerObject());
   Sim::getRootGroup()->addObject(shape);

   AIConnection* bot = new AIConnection;
   ASSERT_TRUE(bot->registerObject());
   // The bot sits in the client group, where aiConnect also places bots, and the recorder becomes
   // its control object.
   Sim::getClientGroup()->addObject(bot);
   bot->setControlObject(shape);
   Con::executef(bot, 3, "setMove", "y", "0.75");
   Con::executef(bot, 3, "setTrigger", "0", "1");

   // Advancing 5 * 32 of server time yields exactly five ticks, as the size check asserts. Each
   // tick must carry the y of 0.75 and trigger 0 that were set only once, before the ticks.
   gServerProcessList.advanceServerTime(5 * 32);
   ASSERT_EQ(shape->seen.size(), 5u);
   for (const Move& move : shape->seen)
   {
      EXPECT_FLOAT_EQ(move.y, 0.75f);
      EXPECT_TRUE(move.trigger[0]);
   }
   bot->deleteObject();
   shape->deleteObject();
   data->deleteObject();
}

// A bot's connection sends nothing, so nothing it is given may wait for a
// packet: events posted to it are refused and freed at once, however many
// explosions the server spawns while it is connected.
TEST_F(AIConnectionTest, RefusesEventsSoNoneWaitForAPacket)
{
   Con::evaluate("datablock ExplosionData(BotBoom) { lifetimeMS = 100; };");
   ASSERT_NE(Sim::findObject("BotBoom"), nullptr);
   const S32 id = std::atoi(Con::evaluate("return aiConnect();"));
   AIConnection* bot = dynamic_cast<AIConnection*>(Sim::findObject(SimObjectId(id)));
   ASSERT_NE(bot, nullptr);
   EXPECT_FALSE(bot->isSendingEvents());

   // The count of live EventNote objects is taken first; if it is unchanged after 3000 explosions,
   // none was queued on the bot.
   const U32 before = EventNote::liveCount();
   for (S32 i = 0; i < 3000; i++)
      Con::evaluate("SpawnExplosion(BotBoom, \"1 2 3\");");
   EXPECT_EQ(EventNote::liveCount(), before) << "no event queued on the bot";

   GameConnection* client = new GameConnection;
   ASSERT_TRUE(client->registerObject());
   const struct
   {
      const char* name;
      GameConnection* connection;
      bool queued;
   } cases[] = {{"bot", bot, false}, {"client", client, true}};
   for (const auto& c : cases)
   {
      const U32 live = EventNote::liveCount();
      EXPECT_EQ(c.connection->postNetEvent(new SimpleMessageEvent("hello")), c.queued) << c.name;
      EXPECT_EQ(EventNote::liveCount(), live + (c.queued ? 1 : 0)) << c.name;
   }
   // Deleting the client frees its queued note, which brings the count back to where it started.
   client->deleteObject();
   EXPECT_EQ(EventNote::liveCount(), before);
}
