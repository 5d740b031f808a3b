// The player's script methods: modifiers, the power-up cool-down, the
// jetpack, control objects, pushes and dismount points.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "playerTestFixture.h"

class PlayerScriptTest : public PlayerTest
{
protected:
   // The method's answer on the player, with up to two arguments.
   static std::string call(Player* player, const char* method, const char* a = nullptr,
                           const char* b = nullptr)
   {
      // The count given to Con::executef includes the method name, so it is 1 to 3.
      if (b) return Con::executef(player, 3, method, a, b);
      if (a) return Con::executef(player, 2, method, a);
      return Con::executef(player, 1, method);
   }
};

TEST_F(PlayerScriptTest, ModifiersAreStoredInTenths)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   struct Case
   {
      const char* value;
      S32 tenths;
   };
   // Values are stored as tenths by truncation: 1.25 gives 12.5 and is kept as 12, 0.05 gives 0.5
   // and becomes 0, 1 gives 10, and text that is not a number gives 0.
   const Case cases[] = {{"1.25", 12}, {"0.05", 0}, {"1", 10}, {"abc", 0}};
   for (const Case& c : cases)
   {
      call(player, "setMaxForwardSpeedMod", c.value);
      call(player, "setJetPackForceMod", c.value);
      EXPECT_EQ(player->getMaxForwardSpeedMod(), c.tenths) << c.value;
      EXPECT_EQ(player->getJetPackForceMod(), c.tenths) << c.value;
   }
   // 1.2 times the forward speed.
   call(player, "setMaxForwardSpeedMod", "1.25");
   Move run = NullMove;
   run.y = 1;
   for (int i = 0; i < 20; i++)
      player->processTick(&run);
   // Twelve tenths makes the top forward speed of 10 seen in the run test into 12.
   EXPECT_NEAR(player->getVelocity().y, 12.0f, 0.01f);

   // Through script the charge value 70 comes back whole; only the packet data cuts it to six
   // bits.
   call(player, "setChargeValue", "70");
   EXPECT_EQ(call(player, "getChargeValue"), "70");
   call(player, "setArtStatus", "0.75");
   EXPECT_EQ(call(player, "getArtStatus"), "0.75");
   // A player standing on the ground is in Move state and can jump.
   EXPECT_EQ(call(player, "getState"), "Move");
   EXPECT_EQ(call(player, "canJump"), "1");
}

TEST_F(PlayerScriptTest, CooldownDrainsOverTheDrainTime)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   player->processTick(&NullMove);
   EXPECT_EQ(call(player, "getPowerupCooldown"), "0") << "none before a start";
   call(player, "startPowerupCooldown");
   EXPECT_EQ(call(player, "getPowerupCooldown"), "1");
   // Half is left after 5000 ms of simulated time, so the drain runs over 10000 ms, and nothing is
   // left after another 5000.
   Sim::advanceTime(5000);
   player->processTick(&NullMove);
   EXPECT_NEAR(player->getPowerupCooldown(), 0.5f, 0.01f);
   Sim::advanceTime(5000);
   player->processTick(&NullMove);
   EXPECT_FLOAT_EQ(player->getPowerupCooldown(), 0.0f);

   // A drain time of 0 or less ends it at once.
   for (S32 drain : {0, -5})
   {
      // The data block is changed directly and the cool-down restarted for each drain time.
      mData->powerupCooldownDrainTime = drain;
      call(player, "startPowerupCooldown");
      player->processTick(&NullMove);
      EXPECT_FLOAT_EQ(player->getPowerupCooldown(), 0.0f) << drain;
   }
}

TEST_F(PlayerScriptTest, JetpackIsGivenTakenAndTyped)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   // The toggle answers the new state.
   EXPECT_EQ(call(player, "toggleJetPack"), "1");
   EXPECT_TRUE(player->isJetpackEnabled());
   EXPECT_EQ(call(player, "toggleJetPack"), "0");
   // Enabling with "1" also sets type 1.
   call(player, "enableJetPack", "1");
   EXPECT_TRUE(player->isJetpackEnabled());
   EXPECT_EQ(call(player, "getJetpackType"), "1");
   call(player, "disableJetPack");
   EXPECT_FALSE(player->isJetpackEnabled());

   struct Case
   {
      const char* type;
      const char* held;
      bool warns;
   };
   // Type 0 is kept, while 7 and −3 each warn and end up as 1 and 0.
   const Case cases[] = {{"0", "0", false}, {"7", "1", true}, {"-3", "0", true}};
   for (const Case& c : cases)
   {
      messages().clear();
      call(player, "enableJetPack", c.type);
      EXPECT_EQ(call(player, "getJetpackType"), c.held) << c.type;
      bool warned = false;
      // Only messages at warning level count.
      for (const CapturedMessage& m : messages())
         warned = warned || m.level == Con::Warning;
      EXPECT_EQ(warned, c.warns) << c.type;
   }

   for (const char* flag : {"Jetpack", "Run", "Force", "LongJump"})
   {
      const std::string set = std::string("setPowerup") + flag, get = std::string("getPowerup") + flag;
      call(player, set.c_str(), "1");
      EXPECT_EQ(call(player, get.c_str()), "1") << flag;
      call(player, set.c_str(), "0");
      EXPECT_EQ(call(player, get.c_str()), "0") << flag;
   }
}

TEST_F(PlayerScriptTest, ControlGoesOnlyToShapeObjects)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   Player* vehicle = makePlayer(Point3F(60, 40, mGround));
   EXPECT_EQ(call(player, "setControlObject", vehicle->getIdString()), "1");
   EXPECT_EQ(call(player, "getControlObject"), vehicle->getIdString());
   // A data block is not a shape, so the answer is 0, and the control set just before is dropped
   // as well.
   EXPECT_EQ(call(player, "setControlObject", mData->getIdString()), "0");
   EXPECT_EQ(call(player, "getControlObject"), "0");
   EXPECT_EQ(call(player, "setControlObject", vehicle->getIdString()), "1");
   call(player, "clearControlObject");
   EXPECT_EQ(call(player, "getControlObject"), "0");
   // Clearing also removes the link from the vehicle's side.
   EXPECT_EQ(vehicle->getControllingObject(), nullptr);
}

TEST_F(PlayerScriptTest, PushesHaveADirectionOrNothing)
{
   Player* player = makePlayer(Point3F(0, 0, mGround));
   // The point is 10 behind the player on y, so the push goes along +y at 500/9 ≈ 55.56, with no
   // sideways part.
   call(player, "repelPlayer", (std::string("0 -10 ") + std::to_string(mGround)).c_str());
   EXPECT_NEAR(player->getVelocity().y, 500.0f / 9.0f, 1e-3f);
   EXPECT_NEAR(player->getVelocity().x, 0.0f, 1e-5f);

   // At the player's own position: no direction, no push.
   Player* still = makePlayer(Point3F(40, 40, mGround));
   // At the player's own position the direction has zero length, so the player is not pushed.
   call(still, "repelPlayer", (std::string("40 40 ") + std::to_string(mGround)).c_str());
   EXPECT_EQ(still->getVelocity(), Point3F(0, 0, 0));

   // The force power-up pushes others away, and a player on the same spot not at all.
   Player* pusher = makePlayer(Point3F(80, 40, mGround));
   Player* nearPlayer = makePlayer(Point3F(82, 40, mGround));
   Player* same = makePlayer(Point3F(80, 40, mGround));
   call(pusher, "setPowerupForce", "1");
   // The force power-up acts during the pusher's own tick: the player 2 units away along +x gets
   // 10/9 ≈ 1.11 along +x, and the one on the same spot gets nothing.
   pusher->processTick(&NullMove);
   EXPECT_NEAR(nearPlayer->getVelocity().x, 10.0f / 9.0f, 1e-4f);
   EXPECT_EQ(same->getVelocity(), Point3F(0, 0, 0));
}

TEST_F(PlayerScriptTest, DismountPointsNeedAClearWayAndRoom)
{
   // The wall is a slab from x 44 to 45, running y 30 to 50, from below the ground to 5 above it.
   LedgeBox* wall = new LedgeBox(Box3F(Point3F(44, 30, mGround - 1), Point3F(45, 50, mGround + 5)));
   ASSERT_TRUE(wall->registerObject());
   Player* player = makePlayer(Point3F(40, 40, mGround + 0.5f));
   const std::string from = "40 40 " + std::to_string(mGround + 0.5f);
   struct Case
   {
      const char* name;
      Point3F to;
      const char* answer;
   };
   // The last point is only 0.3 from the wall face at x 44, which the test expects to be too close
   // for the player to stand.
   const Case cases[] = {{"open ground", Point3F(40, 36, mGround + 0.5f), "1"},
                         {"through the wall", Point3F(48, 40, mGround + 0.5f), "0"},
                         {"no room by the wall", Point3F(43.7f, 40, mGround + 0.5f), "0"}};
   for (const Case& c : cases)
   {
      // std::to_string writes six decimals, which the console reads back.
      const std::string to =
          std::to_string(c.to.x) + " " + std::to_string(c.to.y) + " " + std::to_string(c.to.z);
      EXPECT_EQ(call(player, "checkDismountPoint", from.c_str(), to.c_str()), c.answer) << c.name;
   }
   // Collisions are back on afterwards.
   EXPECT_TRUE(player->isCollisionEnabled());
   wall->deleteObject();
}

TEST_F(PlayerScriptTest, ClassesReachTheirParentsMethodsAndBindTheirVariables)
{
   // consoleInit binds the variables checked below.
   Player::consoleInit();
   Player* player = makePlayer(Point3F(40, 40, mGround));
   // A shape object's own method, and a data block script method of the parent class.
   EXPECT_EQ(call(player, "getDamageState"), "Enabled");
   // The function is defined on ShapeBaseData but reached by calling it on the PlayerData in
   // mData.
   Con::evaluate("function ShapeBaseData::describe(%db) { return \"shape data\"; }");
   EXPECT_STREQ(Con::executef(mData, 1, "describe"), "shape data");

   struct Case
   {
      const char* name;
      const char* value;
   };
   const Case cases[] = {{"$pref::Player::renderMyPlayer", "1"},
                         {"$pref::Player::renderMyItems", "1"},
                         {"$Player::minWarpTicks", "0.5"},
                         {"$Player::maxWarpTicks", "3"},
                         {"$Player::maxPredictionTicks", "30"}};
   for (const Case& c : cases)
      EXPECT_STREQ(Con::getVariable(c.name), c.value) << c.name;
   // Setting the console variable writes through to the static.
   Con::setVariable("$Player::maxWarpTicks", "5");
   EXPECT_EQ(Player::sMaxWarpTicks, 5);
   // The static outlives the test, and the warp test expects its default cap of 3, so it is put
   // back by hand.
   Player::sMaxWarpTicks = 3;
}
