// Bot players on a flat terrain: walking to a goal, slowing down, being
// stuck, the lobbed aim and the line-of-sight callbacks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/bitStream.h"
#include "game/ai/aiPlayer.h"
#include "game/moveManager.h"
#include "../player/playerTestFixture.h"

// The SetUp defines the four Runner callbacks so that each appends its own word to $log, and tests
// read that sequence through log().
class AIPlayerTest : public PlayerTest
{
protected:
   void SetUp() override
   {
      PlayerTest::SetUp();
      Con::evaluate("function Runner::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; }"
                    "function Runner::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; }"
                    "function Runner::onTargetEnterLOS(%db, %obj) { $log = $log @ \"enter;\"; }"
                    "function Runner::onTargetExitLOS(%db, %obj) { $log = $log @ \"exit;\"; }");
   }

   // Sets the data block and position before registering, then adds the bot to the root group.
   AIPlayer* makeBot(const Point3F& at)
   {
      AIPlayer* bot = new AIPlayer;
      bot->setDataBlock(mData);
      MatrixF mat(true);
      mat.setPosition(at);
      bot->setWorldTransform(mat);
      EXPECT_TRUE(bot->registerObject());
      Sim::getRootGroup()->addObject(bot);
      return bot;
   }

   // Distances in these tests are measured from this eye position, because the goals are also
   // built from it.
   static Point3F eyeOf(ShapeBase* shape)
   {
      MatrixF eye;
      shape->getEyeTransform(&eye);
      return eye.getPosition();
   }
};

TEST_F(AIPlayerTest, WalksToTheGoalAndReportsArrivalOnce)
{
   AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
   EXPECT_NE(bot->getTypeMask() & Player::AIPlayerObjectType, 0u);
   Con::executef(bot, 2, "setMoveDestination", "14 4 0");
   EXPECT_STREQ(Con::executef(bot, 1, "getMoveDestination"), "14 4 0");
   // Ticks until the first log entry, up to 400 times, and passes no client move so the bot makes
   // its own.
   for (int tick = 0; tick < 400 && log().empty(); tick++)
      bot->processTick(nullptr);
   ASSERT_EQ(log(), "reach;");
   // Arrival is checked in x and y only, because the goal's z of 0 is not the eye's height.
   const Point3F eye = eyeOf(bot);
   EXPECT_LT(std::fabs(eye.x - 14), 0.25f);
   EXPECT_LT(std::fabs(eye.y - 4), 0.25f);
   EXPECT_EQ(bot->getMoveMode(), AIPlayer::ModeStop);
   // Twenty more ticks after stopping must not report arrival a second time.
   for (int tick = 0; tick < 20; tick++)
      bot->processTick(nullptr);
   EXPECT_EQ(log(), "reach;");
}

TEST_F(AIPlayerTest, SlowsDownInsideFiveUnitsAndClampsItsSettings)
{
   AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
   struct Case
   {
      F32 distance;
      bool slowDown;
      F32 expected;
   };
   // Within five units and with slow-down on, forward speed scales with distance: 2.5 / 5 = 0.5.
   // Without slow-down, or at 8 units, the move stays at full speed 1.
   const Case cases[] = {{2.5f, true, 0.5f}, {2.5f, false, 1.0f}, {8.0f, true, 1.0f}};
   for (const Case& c : cases)
   {
      // Straight ahead (+y) of the eye.
      bot->setMoveDestination(eyeOf(bot) + Point3F(0, c.distance, 0), c.slowDown);
      Move move;
      ASSERT_TRUE(bot->getAIMove(&move));
      EXPECT_NEAR(move.y, c.expected, 1e-3f) << c.distance << " " << c.slowDown;
      EXPECT_NEAR(move.x, 0.0f, 1e-3f);
   }

   // The tolerance has a floor of 0.1, and the speed is held within [0, 1], so 2 reads back as 1
   // and -1 as 0.
   Con::executef(bot, 2, "setMoveTolerance", "0.01");
   EXPECT_FLOAT_EQ(bot->getMoveTolerance(), 0.1f);
   Con::executef(bot, 2, "setMoveSpeed", "2");
   EXPECT_FLOAT_EQ(bot->getMoveSpeed(), 1.0f);
   Con::executef(bot, 2, "setMoveSpeed", "-1");
   EXPECT_FLOAT_EQ(bot->getMoveSpeed(), 0.0f);
}

TEST_F(AIPlayerTest, ARestartInPlaceIsStuckOnTheFirstTick)
{
   AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
   Move move;
   // A first destination followed by one move is a normal start and logs nothing.
   bot->setMoveDestination(Point3F(4, 20, 0), true);
   bot->getAIMove(&move);
   EXPECT_EQ(log(), "");
   // The bot has not moved between the two calls, so the new destination starts from the same
   // position. Its first move already counts as stuck: it logs once and switches to ModeStop.
   Con::executef(bot, 1, "stop");
   Con::executef(bot, 2, "setMoveDestination", "20 4 0");
   bot->getAIMove(&move);
   EXPECT_EQ(log(), "stuck;");
   EXPECT_EQ(bot->getMoveMode(), AIPlayer::ModeStop);
}

TEST_F(AIPlayerTest, LobsItsAimAndStaysFiniteWithoutASolution)
{
   AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
   const Point3F muzzle = bot->getMuzzlePoint(0);
   struct Case
   {
      const char* name;
      Point3F offset;
      F32 pitch;
   };
   // Upward pitch is negative.
   const F32 lob = -0.26180f; // 15 degrees up
   // The level target 10 units away gets the 15 degree lob. The target that is too high and the
   // muzzle itself have no solution, so their pitch is 0, and it must still be finite.
   const Case cases[] = {
       {"level", Point3F(0, 10, 0), lob},
       {"too high", Point3F(0, 1, 5), 0},
       {"at the muzzle", Point3F(0, 0, 0), 0},
   };
   for (const Case& c : cases)
   {
      bot->setAimLocation(muzzle + c.offset);
      Move move;
      bot->getAIMove(&move);
      EXPECT_TRUE(std::isfinite(move.pitch)) << c.name;
      EXPECT_NEAR(move.pitch, c.pitch, 1e-3f) << c.name;
      // The expected weapon velocity is sqrt(2 · 9.81 · distance): 10 units gives sqrt(196.2) ≈
      // 14.01, and the muzzle case gives 0.
      EXPECT_NEAR(bot->getWeaponVel(), std::sqrt(2 * 9.81f * c.offset.len()), 1e-3f) << c.name;
   }

   // One tick turns the head to within 0.02 of the lob, and the script getter reports the same
   // velocity as the C++ getter.
   bot->setAimLocation(muzzle + Point3F(0, 10, 0));
   bot->processTick(nullptr);
   EXPECT_NEAR(bot->getHeadRotation().x, lob, 0.02f);
   EXPECT_NEAR(std::atof(Con::executef(bot, 1, "getWeaponVel")), std::sqrt(196.2), 1e-3);
}

TEST_F(AIPlayerTest, SightCallbacksFireOnlyOnChanges)
{
   AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
   Player* target = makePlayer(Point3F(4, 16, mGround));
   // The wall is 6 wide, 1 deep and 6 high, and it starts 40 units off, out of the way.
   LedgeBox* wall = new LedgeBox(Box3F(Point3F(-3, -0.5f, 0), Point3F(3, 0.5f, 6)));
   MatrixF away(true);
   away.setPosition(Point3F(40, 40, mGround));
   wall->setWorldTransform(away);
   ASSERT_TRUE(wall->registerObject());
   Sim::getRootGroup()->addObject(wall);

   Con::executef(bot, 2, "setAimObject", target->getIdString());
   EXPECT_EQ(std::atoi(Con::executef(bot, 1, "getAimObject")), S32(target->getId()));
   MatrixF between(true);
   between.setPosition(Point3F(4, 10, mGround));
   struct Step
   {
      const MatrixF* wallAt;
      const char* log;
   };
   // The log grows only on changes. The first tick in sight logs enter and a second adds nothing.
   // Moving the wall to y 10, between the bot at y 4 and the target at y 16, adds exit once.
   // Moving it away adds enter again.
   const Step steps[] = {{&away, "enter;"}, {&away, "enter;"},           {&between, "enter;exit;"},
                         {&between, "enter;exit;"}, {&away, "enter;exit;enter;"}};
   for (const Step& s : steps)
   {
      wall->setWorldTransform(*s.wallAt);
      bot->processTick(nullptr);
      EXPECT_EQ(log(), s.log);
   }

   // A data block is no GameBase: the aim object is dropped.
   Con::executef(bot, 2, "setAimObject", "Runner");
   EXPECT_STREQ(Con::executef(bot, 1, "getAimObject"), "-1");
   // A deleted target clears the aim.
   Con::executef(bot, 2, "setAimObject", target->getIdString());
   target->deleteObject();
   EXPECT_STREQ(Con::executef(bot, 1, "getAimObject"), "-1");
}

// A target that goes while the bot sees it is heard as leaving sight, once;
// a script that drops the aim itself hears nothing.
TEST_F(AIPlayerTest, ATargetDeletedInSightIsHeardLeavingOnce)
{
   struct Row
   {
      const char* name;
      bool wallBetween; // the target is out of sight when it goes
      const char* end;  // script run on the bot ($b) and target ($t)
      const char* log;
   };
   // Each row gets a fresh bot and target, and after one tick the script ends the aim. Only a
   // deletion while the target is seen adds exit. Rows that clear or move the aim first, or that
   // were never in sight, add nothing more.
   const Row rows[] = {
       {"deleted in sight", false, "$t.delete();", "enter;exit;"},
       {"deleted out of sight", true, "$t.delete();", ""},
       {"aim cleared in sight", false, "$b.clearAim(); $t.delete();", "enter;"},
       {"aim moved to a point in sight", false, "$b.setAimLocation(\"0 0 0\"); $t.delete();", "enter;"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
      Player* target = makePlayer(Point3F(4, 16, mGround));
      // The wall is registered but never added to the root group, so it is deleted here by hand.
      LedgeBox* wall = nullptr;
      if (row.wallBetween)
      {
         wall = new LedgeBox(Box3F(Point3F(-3, -0.5f, 0), Point3F(3, 0.5f, 6)));
         MatrixF between(true);
         between.setPosition(Point3F(4, 10, mGround));
         wall->setWorldTransform(between);
         ASSERT_TRUE(wall->registerObject());
      }
      bot->setAimObject(target, Point3F(0, 0, 0));
      Con::setVariable("$log", "");
      // One tick establishes sight, which logs enter unless the wall blocks it.
      bot->processTick(nullptr);
      Con::setVariable("$b", bot->getIdString());
      Con::setVariable("$t", target->getIdString());
      Con::evaluate(row.end);
      // Every row ends with no aim object, whether the aim ended by deletion or by the script.
      EXPECT_EQ(bot->getAimObject(), nullptr);
      // Three more ticks would show an exit that is reported late or twice.
      for (int tick = 0; tick < 3; tick++)
         bot->processTick(nullptr);
      EXPECT_EQ(log(), row.log);
      bot->deleteObject();
      if (wall) wall->deleteObject();
   }
}

// Every script setter that feeds positions, velocities, rotations, move
// speeds, destinations and aim points refuses NaN and infinity with an error
// naming the method, and the value it would set stays as it was.
TEST_F(AIPlayerTest, SettersRefuseValuesThatAreNotFiniteNumbers)
{
   AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
   Con::setIntVariable("$bot", S32(bot->getId()));
   // The trigger gives setAimObject an object it can accept, so only the offset is refused, and
   // its polyhedron field feeds the last case.
   Con::evaluate("datablock TriggerData(Zone) { tickPeriodMS = 100; };"
                 "new Trigger(NanTestBox) { dataBlock = Zone; polyhedron = \"0 0 0 1 0 0 0 -1 0 0 0 1\"; };");
   // The setAimObject offset 1e39 is larger than the largest float, so it becomes infinity as an
   // F32 and must be refused like nan and inf.
   const struct
   {
      const char* name;
      const char* statement;
      const char* value; // a script expression whose text must not change
      const char* error;
   } cases[] = {
       {"setTransform", "$bot.setTransform(\"nan 0 0 0 0 1 0\");", "$bot.getTransform()",
        "SceneObject::setTransform - refused 'nan 0 0 0 0 1 0': not a finite number."},
       {"setVelocity", "$bot.setVelocity(\"nan 0 0\");", "$bot.getVelocity()",
        "ShapeBase::setVelocity - refused 'nan 0 0': not a finite number."},
       {"applyImpulse", "$bot.applyImpulse(\"0 0 0\", \"inf 0 0\");", "$bot.getVelocity()",
        "ShapeBase::applyImpulse - refused 'inf 0 0': not a finite number."},
       {"setMoveSpeed", "$bot.setMoveSpeed(\"nan\");", "$bot.getPosition()",
        "AIPlayer::setMoveSpeed - refused 'nan': not a finite number."},
       {"setMoveDestination", "$bot.setMoveDestination(\"nan nan 0\");", "$bot.getMoveDestination()",
        "AIPlayer::setMoveDestination - refused 'nan nan 0': not a finite number."},
       {"setMoveTolerance", "$bot.setMoveTolerance(\"-inf\");", "$bot.getMoveDestination()",
        "AIPlayer::setMoveTolerance - refused '-inf': not a finite number."},
       {"setAimLocation", "$bot.setAimLocation(\"nan 0 0\");", "$bot.getAimLocation()",
        "AIPlayer::setAimLocation - refused 'nan 0 0': not a finite number."},
       {"setAimObject", "$bot.setAimObject(NanTestBox, \"0 1e39 0\");", "$bot.getAimObject()",
        "AIPlayer::setAimObject - refused '0 1e39 0': not a finite number."},
       {"setHeadPitch", "$bot.setHeadPitch(\"nan\");", "$bot.getEyeVector()",
        "Player::setHeadPitch - refused 'nan': not a finite number."},
       {"setMaxForwardSpeedMod", "$bot.setMaxForwardSpeedMod(\"inf\");", "$bot.getPosition()",
        "Player::setMaxForwardSpeedMod - refused 'inf': not a finite number."},
       {"polyhedron", "NanTestBox.polyhedron = \"nan 0 0 10 0 0 0 -4 0 0 0 6\";", "NanTestBox.polyhedron",
        "(TypeTriggerPolyhedron) - refused 'nan 0 0 10 0 0 0 -4 0 0 0 6': not a finite number."},
   };
   for (const auto& c : cases)
   {
      // Each value is captured as text, and messages are cleared so only this statement's error is
      // looked for. The text is compared again afterwards.
      const std::string before = Con::evaluate((std::string("return ") + c.value + ";").c_str());
      messages().clear();
      Con::evaluate(c.statement);
      EXPECT_TRUE(printed(c.error)) << c.name;
      EXPECT_EQ(Con::evaluate((std::string("return ") + c.value + ";").c_str()), before) << c.name;
      // Three ticks after each refusal check that the bot's position stays finite.
      for (int tick = 0; tick < 3; tick++)
         bot->processTick(nullptr);
      const Point3F p = bot->getTransformPosition();
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
   }
}

// What the bot's ghost update packs for other clients unpacks to the
// motion the server ran, within a step of the packed form, and to standing
// still for an idle bot.
TEST_F(AIPlayerTest, MovesKeepTheirMotionThroughThePackedForm)
{
   AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
   const struct
   {
      const char* name;
      const char* goal;
   } cases[] = {{"idle", nullptr}, {"walking", "14 7 0"}};
   for (const auto& c : cases)
   {
      if (c.goal) Con::executef(bot, 2, "setMoveDestination", c.goal);
      Move move;
      ASSERT_TRUE(bot->getAIMove(&move));
      // The buffer starts zeroed, the reader goes only as far as the writer got, and the read
      // starts from NullMove so every field has a defined value.
      U8 buffer[64] = {};
      BitStream out(buffer, sizeof(buffer));
      move.pack(&out);
      BitStream in(buffer, S32(out.getPosition()));
      Move read = NullMove;
      read.unpack(&in);
      // After the round trip, x and y may differ by up to 1/16 and yaw by 0.0002. An idle bot must
      // unpack to exactly zero motion.
      EXPECT_NEAR(read.x, move.x, 0.0625f) << c.name;
      EXPECT_NEAR(read.y, move.y, 0.0625f) << c.name;
      EXPECT_NEAR(read.yaw, move.yaw, 0.0002f) << c.name;
      if (!c.goal)
      {
         EXPECT_EQ(read.x * read.x + read.y * read.y, 0.0f) << c.name;
      }
   }
}

// Sent off with the slow-down on, the bot comes within the tolerance and
// arrives: the shrinking move near the goal must not read as being stuck.
TEST_F(AIPlayerTest, ArrivesWithTheSlowDownAtEverySpeedAndTolerance)
{
   // Stroller is a slower body with drag and its own callbacks, so the same arrival checks cover a
   // second data block.
   Con::evaluate("datablock PlayerData(Stroller) { drag = 0.5; maxForwardSpeed = 4; maxSideSpeed = 3;"
                 "   shapeFile = \"shapes/player.dts\"; };"
                 "function Stroller::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; }"
                 "function Stroller::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; }");
   // aside has length 1 (0.36 + 0.64 = 1), so the distance stays the true distance while the bot
   // must also turn.
   const Point3F ahead(0, 1, 0), aside(0.6f, 0.8f, 0); // aside: the bot turns as well
   // Near cases start inside the five-unit slow-down range and far cases outside it. A tolerance
   // of 0.1 is the smallest that setMoveTolerance keeps.
   const struct
   {
      const char* name;
      const char* data;
      F32 distance, speed, tolerance;
      Point3F direction;
   } cases[] = {
       {"near, full speed", "Runner", 4, 1, 0.25f, ahead},
       {"near, two thirds", "Runner", 4, 0.667f, 0.25f, ahead},
       {"near, half speed", "Runner", 4, 0.5f, 0.25f, ahead},
       {"far, full speed", "Runner", 20, 1, 0.25f, ahead},
       {"far, two thirds", "Runner", 20, 0.667f, 0.25f, ahead},
       {"far, half speed", "Runner", 20, 0.5f, 0.25f, ahead},
       {"near, full speed, tight", "Runner", 4, 1, 0.1f, ahead},
       {"near, two thirds, tight", "Runner", 4, 0.667f, 0.1f, ahead},
       {"near, half speed, tight", "Runner", 4, 0.5f, 0.1f, ahead},
       {"far, full speed, tight", "Runner", 20, 1, 0.1f, ahead},
       {"far, two thirds, tight", "Runner", 20, 0.667f, 0.1f, ahead},
       {"far, half speed, tight", "Runner", 20, 0.5f, 0.1f, ahead},
       {"aside, half speed", "Runner", 20, 0.5f, 0.25f, aside},
       {"aside, half speed, tight", "Runner", 4, 0.5f, 0.1f, aside},
       {"slow and dragging, half speed", "Stroller", 20, 0.5f, 0.25f, aside},
       {"slow and dragging, tight", "Stroller", 4, 1, 0.1f, ahead},
   };
   for (const auto& c : cases)
   {
      Con::setVariable("$log", "");
      AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
      // Replaces the Runner data block that makeBot set.
      bot->setDataBlock(dynamic_cast<PlayerData*>(Sim::findObject(c.data)));
      bot->setMoveSpeed(c.speed);
      bot->setMoveTolerance(c.tolerance);
      const Point3F goal = eyeOf(bot) + c.direction * c.distance;
      bot->setMoveDestination(goal, true);
      // Runs up to 3000 ticks; the first log entry ends the loop and must be reach, not stuck.
      for (int tick = 0; tick < 3000 && log().empty(); tick++)
         bot->processTick(nullptr);
      EXPECT_EQ(log(), "reach;") << c.name;
      const Point3F eye = eyeOf(bot);
      EXPECT_LT(std::fabs(eye.x - goal.x), c.tolerance) << c.name;
      EXPECT_LT(std::fabs(eye.y - goal.y), c.tolerance) << c.name;
      EXPECT_EQ(bot->getMoveMode(), AIPlayer::ModeStop) << c.name;
      bot->deleteObject();
   }
}

// A wall between the bot and its goal stops it with onMoveStuck, whether
// the wall stands inside the slow-down range or far from the goal.
TEST_F(AIPlayerTest, AWallOnTheWayIsStuck)
{
   const struct
   {
      const char* name;
      F32 goalBeyondWall;
   } cases[] = {{"goal just behind the wall", 1.5f}, {"goal far behind the wall", 20}};
   for (const auto& c : cases)
   {
      Con::setVariable("$log", "");
      AIPlayer* bot = makeBot(Point3F(4, 4, mGround));
      const Point3F eye = eyeOf(bot);
      // The wall's near face lies 2.5 ahead of the eye and its far face 3.5 ahead. The goal sits
      // 1.5 or 20 beyond that, so 5 or 23.5 units from the eye.
      LedgeBox* wall = new LedgeBox(Box3F(Point3F(-3, -0.5f, 0), Point3F(3, 0.5f, 6)));
      MatrixF at(true);
      at.setPosition(Point3F(eye.x, eye.y + 3, mGround));
      wall->setWorldTransform(at);
      ASSERT_TRUE(wall->registerObject());
      Sim::getRootGroup()->addObject(wall);
      bot->setMoveDestination(Point3F(eye.x, eye.y + 3.5f + c.goalBeyondWall, eye.z), true);
      for (int tick = 0; tick < 3000 && log().empty(); tick++)
         bot->processTick(nullptr);
      EXPECT_EQ(log(), "stuck;") << c.name;
      // The bot must stop short of the wall's centre line.
      EXPECT_LT(eyeOf(bot).y, eye.y + 3) << c.name;
      EXPECT_EQ(bot->getMoveMode(), AIPlayer::ModeStop) << c.name;
      bot->deleteObject();
      wall->deleteObject();
   }
}

// The guide's runner (the demo's shape, its data block's speeds) on the
// guide's valley floor: sent off with the defaults at each speed, it arrives.
TEST_F(AIPlayerTest, TheGuidesRunnerArrivesOnTheValley)
{
   // Without the source directory the test is skipped, because the runner shape is copied from it
   // into the fixture's shapes folder.
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source) GTEST_SKIP() << "needs KG_TEST_SOURCE_DIR";
   std::filesystem::copy_file(std::filesystem::path(source) / "demo/art/scene/runner.dts",
                              mFolder / "shapes" / "runner.dts");
   // The valley in place of the fixture's flat field.
   SimGroup* root = Sim::getRootGroup();
   // Walks backwards so that deleting a terrain block does not shift the indices still to be
   // visited.
   for (S32 i = S32(root->size()) - 1; i >= 0; i--)
      if (dynamic_cast<TerrainBlock*>(root->at(U32(i)))) root->at(U32(i))->deleteObject();
   // Builds the valley terrain and loads it as Terrain, which is then added to the root group
   // alongside the GuideRunner data block and callbacks.
   Con::evaluate("makeTestTerrain(\"hills\", \"grass\");"
                 "new TerrainBlock(Terrain) { terrainFile = \"hills.ter\"; squareSize = 8; };"
                 "datablock PlayerData(GuideRunner) { shapeFile = \"shapes/runner.dts\";"
                 "   boundingBox = \"1.2 1.2 2.5\"; maxForwardSpeed = 7; jumpForce = 90; jumpDelay = 0; };"
                 "function GuideRunner::onReachDestination(%db, %obj) { $log = $log @ \"reach;\"; }"
                 "function GuideRunner::onMoveStuck(%db, %obj) { $log = $log @ \"stuck;\"; }");
   Sim::getRootGroup()->addObject(Sim::findObject("Terrain"));
   const struct
   {
      const char* name;
      F32 distance, speed;
   } cases[] = {
       {"near, full speed", 4, 1},   {"near, two thirds", 4, 0.667f}, {"near, half speed", 4, 0.5f},
       {"far, full speed", 20, 1},   {"far, two thirds", 20, 0.667f}, {"far, half speed", 20, 0.5f},
   };
   for (const auto& c : cases)
   {
      Con::setVariable("$log", "");
      AIPlayer* bot = new AIPlayer;
      bot->setDataBlock(dynamic_cast<PlayerData*>(Sim::findObject("GuideRunner")));
      ASSERT_TRUE(bot->registerObject());
      Sim::getRootGroup()->addObject(bot);
      RayInfo ground;
      // A ray from far above to far below at x -6, y 12 finds the ground, and the bot starts half
      // a unit above the hit.
      ASSERT_TRUE(gServerContainer.castRay(Point3F(-6, 12, 3000), Point3F(-6, 12, -3000), 0x4, &ground));
      MatrixF at;
      at.set(Point3F(0, 0, 0.27f));
      at.setPosition(ground.point + Point3F(0, 0, 0.5f));
      bot->setWorldTransform(at);
      // Gives the bot 60 ticks to fall and settle before the goal is taken from its eye.
      for (int tick = 0; tick < 60; tick++) // down onto the valley floor
         bot->processTick(nullptr);
      // The goal is straight along +y from the settled eye. Only the speed varies between cases,
      // and arrival is checked to within 0.25.
      const Point3F goal = eyeOf(bot) + Point3F(0, c.distance, 0);
      bot->setMoveSpeed(c.speed);
      bot->setMoveDestination(goal, true);
      for (int tick = 0; tick < 3000 && log().empty(); tick++)
         bot->processTick(nullptr);
      EXPECT_EQ(log(), "reach;") << c.name;
      const Point3F eye = eyeOf(bot);
      EXPECT_LT(std::fabs(eye.x - goal.x), 0.25f) << c.name;
      EXPECT_LT(std::fabs(eye.y - goal.y), 0.25f) << c.name;
      bot->deleteObject();
   }
}
