// The player's animations on the server: which action plays as it moves,
// lands and jumps, script animations by name, the look threads, and the
// ground motion and lean of a dead body.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "math/mMath.h"
#include "playerTestFixture.h"
#include "shapes/tsShapeInstance.h"

namespace
{
// A neutral move with x and y set and trigger 2 set from jump.
Move moveXY(F32 x, F32 y, bool jump = false)
{
   Move m = NullMove;
   m.x = x;
   m.y = y;
   m.trigger[2] = jump;
   return m;
}

// The action thread's time scale in the shape instance; it is negative when the action plays
// backward.
F32 actionTimeScale(Player* player)
{
   return player->getShapeInstance()->getTimeScale(player->getActionAnimation().thread);
}

// The thread's position in its sequence, as the look tests compare against 0 to 1.
F32 threadPos(Player* player, TSThread* thread)
{
   return player->getShapeInstance()->getPos(thread);
}
} // namespace

// No members of its own; it groups these tests on the PlayerTest setup.
class PlayerAnimTest : public PlayerTest
{
};

TEST_F(PlayerAnimTest, ActionsFollowTheMotion)
{
   struct Case
   {
      const char* name;
      Move move;
      U32 action;
      bool forward;
   };
   const Case cases[] = {
       {"standing", NullMove, PlayerData::RootAnim, true},
       {"strafing left", moveXY(-1, 0), PlayerData::SideLeftAnim, true},
       {"strafing right", moveXY(1, 0), PlayerData::SideLeftAnim, false},
       {"running", moveXY(0, 1), PlayerData::RunForwardAnim, true},
   };
   for (const Case& c : cases)
   {
      // A fresh player for each case, so one case's motion never carries into the next.
      Player* player = makePlayer(Point3F(40, 40, mGround));
      for (int i = 0; i < 12; i++)
         player->processTick(&c.move);
      EXPECT_EQ(player->getAction(), c.action) << c.name;
      EXPECT_EQ(player->getActionAnimation().forward, c.forward) << c.name;
      player->deleteObject();
   }
}

TEST_F(PlayerAnimTest, RunPlaysAtTheGroundSpeedUpToTheLimit)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   const Move run = moveXY(0, 1);
   for (int tick = 1; tick <= 12; tick++)
   {
      player->processTick(&run);
      ASSERT_EQ(player->getAction(), U32(PlayerData::RunForwardAnim)) << tick;
      // "run" moves 5 units/s; maxTimeScale 1.5.
      EXPECT_NEAR(actionTimeScale(player), std::fmin(player->getVelocity().y / 5.0f, 1.5f), 1e-4f) << tick;
   }
}

TEST_F(PlayerAnimTest, InTheAirFallOrJetOrAfterThirtyTicksRoot)
{
   // Held level in the air: "side" backward from the velocity, then "root".
   Player* floating = makePlayer(Point3F(40, 40, mGround + 50));
   for (int tick = 1; tick <= 40; tick++)
   {
      // The velocity is reset every tick, so the body neither falls nor slows.
      floating->setVelocity(Point3F(5, 0, 0));
      floating->processTick(&NullMove);
      if (tick == 20)
      {
         // Moving along +x while facing +y, so the side sequence is expected at tick 20.
         EXPECT_EQ(floating->getAction(), U32(PlayerData::SideLeftAnim));
      }
   }
   // After 40 ticks in the air the test expects "root".
   EXPECT_EQ(floating->getAction(), U32(PlayerData::RootAnim));

   // Falling faster than 10.
   Player* faller = makePlayer(Point3F(80, 40, mGround + 200));
   // 25 ticks of free fall from 200 units up, past the speed the comment above gives.
   for (int tick = 0; tick < 25; tick++)
      faller->processTick(&NullMove);
   EXPECT_EQ(faller->getAction(), U32(PlayerData::FallAnim));

   // Jetting.
   Player* jetter = makePlayer(Point3F(120, 40, mGround + 50));
   jetter->setJetpackEnabled(true);
   jetter->setEnergyLevel(60);
   Move jet = NullMove;
   // Trigger 3 held with the jetpack enabled and energy set; the player is expected to be jetting
   // after 8 ticks.
   jet.trigger[3] = true;
   for (int tick = 0; tick < 8; tick++)
      jetter->processTick(&jet);
   EXPECT_TRUE(jetter->isJetting());
   EXPECT_EQ(jetter->getAction(), U32(PlayerData::FallAnim));
}

TEST_F(PlayerAnimTest, JumpsAndLandings)
{
   Player* still = makePlayer(Point3F(40, 40, mGround));
   // One standing tick first, so the jump starts from the ground.
   still->processTick(&NullMove);
   const Move jump = moveXY(0, 0, true);
   still->processTick(&jump);
   EXPECT_EQ(still->getAction(), U32(PlayerData::StandJumpAnim));

   Player* runner = makePlayer(Point3F(80, 40, mGround));
   const Move run = moveXY(0, 1);
   // Ten running ticks, so the jump starts from a run and picks "jump" rather than the standing
   // jump.
   for (int i = 0; i < 10; i++)
      runner->processTick(&run);
   const Move runJump = moveXY(0, 1, true);
   runner->processTick(&runJump);
   EXPECT_EQ(runner->getAction(), U32(PlayerData::JumpAnim));

   // A hard landing plays "land" for its recover ticks, then backs out of it.
   Player* lander = makePlayer(Point3F(120, 40, mGround + 0.5f));
   // Half a unit above ground with a large downward speed, so the next tick lands hard.
   lander->setVelocity(Point3F(0, 0, -(50 - 0.64f)));
   lander->processTick(&NullMove);
   ASSERT_EQ(lander->getAction(), U32(PlayerData::LandAnim));
   EXPECT_TRUE(lander->getActionAnimation().forward);
   // After 31 more ticks the land action is still current but reversed, at a time scale of -0.25,
   // with 120 recover ticks reported.
   for (int i = 0; i < 31; i++)
      lander->processTick(&NullMove);
   EXPECT_EQ(lander->getAction(), U32(PlayerData::LandAnim));
   EXPECT_FALSE(lander->getActionAnimation().forward);
   EXPECT_FLOAT_EQ(actionTimeScale(lander), -0.25f);
   EXPECT_EQ(lander->getRecoverTicks(), 120);
}

TEST_F(PlayerAnimTest, MountedPlayersPlayRoot)
{
   Player* carrier = makePlayer(Point3F(40, 40, mGround));
   Player* rider = makePlayer(Point3F(42, 40, mGround));
   const Move run = moveXY(0, 1);
   // Six running ticks put the rider into the run action before it is mounted.
   for (int i = 0; i < 6; i++)
      rider->processTick(&run);
   ASSERT_EQ(rider->getAction(), U32(PlayerData::RunForwardAnim));
   carrier->mountObject(rider, 0);
   rider->processTick(&run);
   // Once mounted, the run move no longer sets the action; "root" plays.
   EXPECT_EQ(rider->getAction(), U32(PlayerData::RootAnim));

   // Off the mount it stands upright where it was, facing as the seat did.
   rider->unmount();
   EXPECT_EQ(rider->getObjectMount(), nullptr);
   // The up column is exactly +z, so no tilt from the seat remains.
   EXPECT_EQ(rider->getTransform().getColumn(2), Point3F(0, 0, 1));
   EXPECT_GE(rider->getRotation().z, 0.0f);
   EXPECT_EQ(rider->getAction(), U32(PlayerData::RootAnim));
}

TEST_F(PlayerAnimTest, ScriptAnimationsByNameHoldOrReportTheirEnd)
{
   // The data block's animationDone callback appends to $log, so each report of an action's end
   // can be counted.
   Con::evaluate("function Runner::animationDone(%db, %obj) { $log = $log @ \"done;\"; }");
   Player* player = makePlayer(Point3F(40, 40, mGround));
   const std::string id = player->getIdString();
   player->processTick(&NullMove);

   struct Case
   {
      const char* name;
      const char* result;
   };
   // Lookup ignores case ("Wave" is found, and "wave" is used later), yet "root" is refused in any
   // case and unknown names give "0".
   const Case names[] = {{"Wave", "1"}, {"ROOT", "0"}, {"root", "0"}, {"nosuch", "0"}, {"run", "1"}};
   for (const Case& c : names)
      EXPECT_STREQ(Con::executef(player, 2, "setActionThread", c.name), c.result) << c.name;

   // Held: stays at its end, no report.
   EXPECT_STREQ(Con::executef(player, 3, "setActionThread", "wave", "1"), "1");
   const U32 wave = player->getAction();
   for (int i = 0; i < 60; i++)
      player->processTick(&NullMove);
   EXPECT_EQ(player->getAction(), wave);
   EXPECT_TRUE(player->getActionAnimation().atEnd);
   EXPECT_EQ(log(), "");

   // Without hold: reported once, then the table takes over.
   EXPECT_STREQ(Con::executef(player, 2, "setActionThread", "death1"), "1");
   EXPECT_STREQ(Con::executef(player, 2, "setActionThread", "wave"), "1");
   for (int i = 0; i < 60; i++)
      player->processTick(&NullMove);
   EXPECT_EQ(log(), "done;");
   EXPECT_EQ(player->getAction(), U32(PlayerData::RootAnim));

   // Indices past the table: 511 silently, others with the message.
   messages().clear();
   // 600 and 515 each print one message; the third call prints none, so exactly two messages are
   // counted.
   player->setActionThread(600, true);
   player->setActionThread(515, true);
   player->setActionThread(PlayerData::NullAnimation, true);
   EXPECT_TRUE(printed("Player::setActionThread(600): Player action out of range"));
   EXPECT_TRUE(printed("Player::setActionThread(515): Player action out of range"));
   EXPECT_EQ(messages().size(), 2u);
   // Out-of-range calls leave the current action as it was.
   EXPECT_EQ(player->getAction(), U32(PlayerData::RootAnim));
   EXPECT_FALSE(player->setArmThread(515));
   EXPECT_FALSE(player->setArmThread(U32(PlayerData::NullAnimation)));
}

TEST_F(PlayerAnimTest, LookThreadsFollowTheHeadPitch)
{
   Player* player = makePlayer(Point3F(40, 40, mGround));
   ASSERT_NE(player->getArmThread(), nullptr);
   ASSERT_NE(player->getHeadPitchThread(), nullptr);
   EXPECT_EQ(player->getHeadYawThread(), nullptr) << "no headside sequence";
   struct Case
   {
      const char* degrees;
      F32 pos;
   };
   // Each 40 degrees moves the position by 0.25 from 0.5 at level: 80 gives 1, and -40 gives 0.25.
   const Case cases[] = {{"0", 0.5f}, {"80", 1.0f}, {"-40", 0.25f}};
   for (const Case& c : cases)
   {
      Con::executef(player, 2, "setHeadPitch", c.degrees);
      // One tick applies the pitch to both threads before they are read.
      player->processTick(&NullMove);
      EXPECT_NEAR(threadPos(player, player->getArmThread()), c.pos, 1e-4f) << c.degrees;
      EXPECT_NEAR(threadPos(player, player->getHeadPitchThread()), c.pos, 1e-4f) << c.degrees;
   }
}

TEST_F(PlayerAnimTest, DeadBodiesMoveByTheirDeathAnimation)
{
   // Turned a quarter: the sequence's 2 units along y go along the heading.
   Player* runner = makePlayer(Point3F(40, 40, mGround), M_PI_F / 2);
   const Move run = moveXY(0, 1);
   for (int i = 0; i < 6; i++)
      runner->processTick(&run);
   const U32 running = runner->getAction();
   // Disabled during a run with no death action chosen, so the run action stays.
   runner->setDamageState(ShapeBase::Disabled);
   runner->processTick(&run);
   EXPECT_EQ(runner->getAction(), running) << "the engine picks no death action";

   Player* body = makePlayer(Point3F(80, 40, mGround), M_PI_F / 2);
   body->processTick(&NullMove);
   body->setDamageState(ShapeBase::Disabled);
   // death1 is held, so its ground motion plays out over the 40 ticks.
   ASSERT_STREQ(Con::executef(body, 3, "setActionThread", "death1", "1"), "1");
   ASSERT_TRUE(body->isInDeathAnimation());
   const Point3F start = body->getTransformPosition();
   for (int i = 0; i < 40; i++)
      body->processTick(&NullMove);
   MatrixF heading;
   heading.set(Point3F(0, 0, M_PI_F / 2));
   // Column 1 of the heading matrix is the turned forward axis; the body should move 2 units along
   // it and none in z.
   const Point3F along = heading.getColumn(1);
   const Point3F moved = body->getTransformPosition() - start;
   EXPECT_NEAR(mDot(moved, along), 2.0f, 0.05f);
   EXPECT_NEAR(moved.z, 0.0f, 0.05f);
}

class PlayerDeathSlopeTest : public PlayerTest
{
protected:
   // The flat block replaced by one rising along x at degrees.
   void useSlope(F32 degrees)
   {
      // At 30 degrees tan is about 0.577, so each x step rises about 147.8 height units.
      const F32 perSquare = std::tan(degrees * M_PI_F / 180.0f) * 8.0f * 32.0f;
      terrainTest::FileLayout slope;
      // x % 40 drops the height back to zero every 40 steps, and fmin keeps the value inside U16.
      slope.height = [perSquare](S32 x, S32) { return U16(std::fmin(F32(x % 40) * perSquare, 65535.0f)); };
      addFile("t/ramp.ter", terrainTest::makeBytes(slope));
      // Only the first terrain block found in the root group is removed before the ramp is added.
      for (SimObject* o : *Sim::getRootGroup())
         if (TerrainBlock* old = dynamic_cast<TerrainBlock*>(o))
         {
            old->deleteObject();
            break;
         }
      TerrainBlock* block = addBlock("t/ramp.ter");
      ASSERT_NE(block, nullptr);
      Sim::getRootGroup()->addObject(block);
   }
};

TEST_F(PlayerDeathSlopeTest, DeadBodiesLeanToTheSlopeOnWarpsOnly)
{
   useSlope(30);
   RayInfo ray;
   // A vertical ray at x 84, y 4 gives the slope's surface point and normal.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(84, 4, 60000), Point3F(84, 4, -100), 0x4, &ray));
   const Point3F ground = ray.point;
   const Point3F normal = ray.normal;
   Player* body = makePlayer(ground + Point3F(0, 0, 0.01f));
   body->setDamageState(ShapeBase::Disabled);
   ASSERT_STREQ(Con::executef(body, 3, "setActionThread", "death1", "1"), "1");

   // Frames between warps start again from the stored lean.
   body->setRenderPosition(body->getTransformPosition(), Point3F(0, 0, 0), 0.5f);
   EXPECT_EQ(body->getDeathNormal(), Point3F(0, 0, 1));
   // Repeated calls with -1 bring both the render up axis and the stored death normal to the slope
   // normal within 1e-3.
   for (int i = 0; i < 300; i++)
      body->setRenderPosition(body->getTransformPosition(), Point3F(0, 0, 0), -1);
   const Point3F up = body->getRenderTransform().getColumn(2);
   EXPECT_NEAR(mDot(up, normal), 1.0f, 1e-3f);
   EXPECT_NEAR(mDot(body->getDeathNormal(), normal), 1.0f, 1e-3f);
   EXPECT_GT(body->getDeathTilt(), 0.0f);

   // High above the ground it stays upright.
   Player* high = makePlayer(ground + Point3F(0, 0, 2.3f));
   high->setDamageState(ShapeBase::Disabled);
   ASSERT_STREQ(Con::executef(high, 3, "setActionThread", "death1", "1"), "1");
   for (int i = 0; i < 50; i++)
      high->setRenderPosition(high->getTransformPosition(), Point3F(0, 0, 0), -1);
   EXPECT_EQ(high->getRenderTransform().getColumn(2), Point3F(0, 0, 1));
   EXPECT_EQ(high->getDeathNormal(), Point3F(0, 0, 1));
}

// The demo's runner, as its tool writes it: its idle is the "root" action,
// which scripts cannot ask for by name, and it plays the runner's own idle
// sequence.
TEST_F(PlayerAnimTest, DemoRunnerIdlesWithItsOwnAnimation)
{
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   // Skipped, not failed, when the source folder is not given.
   if (!source) GTEST_SKIP() << "needs KG_TEST_SOURCE_DIR";
   std::filesystem::copy_file(std::filesystem::path(source) / "demo/art/scene/runner.dts",
                              mFolder / "shapes" / "runner.dts");
   Con::evaluate("datablock PlayerData(DemoRunner) { shapeFile = \"shapes/runner.dts\"; };");
   mData = dynamic_cast<PlayerData*>(Sim::findObject("DemoRunner"));
   ASSERT_NE(mData, nullptr);
   // preload needs the shape loaded to look up the runner's sequences; any error text goes into
   // the assertion message.
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   ASSERT_TRUE(mData->preload(true, error)) << error;
   const S32 idle = mData->shape->findSequence(mData->shape->findName("root"));
   ASSERT_GE(idle, 0);
   // The table's root action uses the shape's own "root" sequence.
   EXPECT_EQ(mData->actionList[PlayerData::RootAnim].sequence, idle);

   Player* player = makePlayer(Point3F(40, 40, mGround));
   // Even with the runner, scripts cannot request "root" by name; the player reaches it by
   // standing for four ticks.
   EXPECT_STREQ(Con::executef(player, 2, "setActionThread", "root"), "0");
   for (int i = 0; i < 4; i++)
      player->processTick(&NullMove);
   EXPECT_EQ(player->getAction(), U32(PlayerData::RootAnim));
   TSThread* thread = player->getActionAnimation().thread;
   ASSERT_NE(thread, nullptr);
   EXPECT_EQ(player->getShapeInstance()->getSequence(thread), idle);
   const F32 before = threadPos(player, thread);
   // Advancing the thread a quarter second must change its position, so the idle is animated.
   player->getShapeInstance()->advanceTime(thread, 0.25f);
   EXPECT_NE(threadPos(player, thread), before) << "the idle moves";
}
