// Players on the server over a flat terrain: running within the force
// budget, jumping and its delays, landings, jetting, damage locations, rays
// and control links.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "../../interior/buildingFiles.h"
#include "shapeWriter.h"
#include "playerTestFixture.h"
#include "../../terrain/terrainTestFixture.h"
#include "collision/abstractPolyList.h"
#include "collision/boxConvex.h"
#include "collision/collision.h"
#include "console/console.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "game/world/item.h"
#include "game/player/player.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRes.h"
#include "shapes/tsShape.h"
#include "math/mMath.h"
#include "sceneGraph/sceneObject.h"
#include "sim/netConnection.h"

TEST_F(PlayerTest, RunReachesTopSpeedWithinTheForceBudget)
{
   Player* player = makePlayer(Point3F(4, 4, mGround));
   const Move run = moveWith(1);
   // 360 / 9 x 0.032 = 1.28 per tick.
   for (int tick = 1; tick <= 12; tick++)
   {
      player->processTick(&run);
      // Speed grows by 1.28 each tick until the cap of 10: 8.96 at tick 7, then 10 from tick 8,
      // where 10.24 would overshoot.
      EXPECT_NEAR(player->getVelocity().y, std::fmin(1.28f * tick, 10.0f), 0.01f) << tick;
      EXPECT_NEAR(player->getVelocity().z, 0.0f, 0.01f) << tick;
   }
   // Running never lifts the player off the ground.
   EXPECT_NEAR(player->getTransformPosition().z, mGround, 0.02f);
   EXPECT_TRUE(player->hasRunSurface());

   // Below minRunEnergy moves do nothing on the ground.
   mData->minRunEnergy = 10;
   // A new player is made after the minimum is raised.
   Player* tired = makePlayer(Point3F(40, 4, mGround));
   for (int tick = 0; tick < 5; tick++)
      tired->processTick(&run);
   EXPECT_NEAR(tired->getVelocity().y, 0.0f, 1e-4f);
   EXPECT_NEAR(tired->getTransformPosition().z, mGround, 0.02f);
}

TEST_F(PlayerTest, JumpLeavesAtTheJumpImpulseAndHeldJumpWaitsOnTheGround)
{
   Player* player = makePlayer(Point3F(4, 4, mGround));
   // Jump is held with no forward input.
   const Move hold = moveWith(0, true);
   player->processTick(&hold);
   // The first jump leaves at 75/9 ≈ 8.33 upward and starts a 30-tick delay.
   EXPECT_NEAR(player->getVelocity().z, 75.0f / 9.0f, 0.01f);
   EXPECT_EQ(player->getAction(), U32(PlayerData::StandJumpAnim));
   EXPECT_EQ(player->getJumpDelayTicks(), 30);

   int groundTicks = 0, tick = 0;
   bool jumpedAgain = false;
   // The loop runs until a second jump, up to 200 ticks; a second jump is a tick that starts
   // nearly still (under 0.5 up) and ends above 5 up.
   for (; tick < 200 && !jumpedAgain; tick++)
   {
      const F32 before = player->getVelocity().z;
      player->processTick(&hold);
      if (before < 0.5f && player->getVelocity().z > 5)
         jumpedAgain = true;
      else if (player->hasJumpSurface())
         groundTicks++;
   }
   EXPECT_TRUE(jumpedAgain);
   // The held jump waits on the ground for exactly the 30 ticks of delay.
   EXPECT_EQ(groundTicks, 30);
}

TEST_F(PlayerTest, JumpStillWorksSevenTicksAfterLeavingTheGround)
{
   struct Case
   {
      int airTicks;
      bool jumps;
   };
   // Jumping still works after 7 ticks in the air but not after 8.
   const Case cases[] = {{7, true}, {8, false}};
   for (const Case& c : cases)
   {
      Player* player = makePlayer(Point3F(4, 4, mGround));
      const Move idle = moveWith(0), jump = moveWith(0, true);
      // One idle tick on the ground gives the player a jump surface to lose.
      player->processTick(&idle);
      ASSERT_TRUE(player->hasJumpSurface());
      MatrixF up(true);
      up.setPosition(Point3F(4, 4, mGround + 200));
      // Moving the player 200 up leaves every following tick in the air.
      player->setWorldTransform(up);
      for (int i = 0; i < c.airTicks; i++)
         player->processTick(&idle);
      const F32 before = player->getVelocity().z;
      player->processTick(&jump);
      // Gravity takes only 0.64 per tick, so a rise of more than 5 in one tick can only be the
      // jump.
      EXPECT_EQ(player->getVelocity().z > before + 5, c.jumps) << c.airTicks;
      // Each case's player is deleted, so the next case starts with only its own.
      player->deleteObject();
   }
}

TEST_F(PlayerTest, HardLandingsRecoverForTicksByImpactSpeed)
{
   struct Case
   {
      F32 speed;
      S32 ticks;
   };
   // minImpactSpeed 25, recoverDelay 30.
   const Case cases[] = {{50.0f, 30}, {37.5f, 17}, {25.1f, 1}};
   // The full delay comes at twice minImpactSpeed, 17 ticks at 37.5, and 1 tick just above the
   // minimum.
   for (const Case& c : cases)
   {
      // The log is cleared so each case sees only its own impact callback.
      Con::setVariable("$log", "");
      Player* player = makePlayer(Point3F(4, 4, mGround + 0.5f));
      // Gravity adds 0.64 in the tick: the impact speed is c.speed.
      player->setVelocity(Point3F(0, 0, -(c.speed - 0.64f)));
      player->processTick(&NullMove);
      EXPECT_EQ(player->getState(), Player::RecoverState) << c.speed;
      EXPECT_EQ(player->getRecoverTicks(), c.ticks) << c.speed;
      EXPECT_EQ(player->getAction(), U32(PlayerData::LandAnim)) << c.speed;
      EXPECT_EQ(log(), "impact;") << c.speed;
      // The player lands on the ground rather than passing through it.
      EXPECT_NEAR(player->getTransformPosition().z, mGround, 0.05f) << c.speed;
      player->deleteObject();
   }
}

TEST_F(PlayerTest, JettingStopsRechargeAndRunningDryWaitsForMinimumEnergy)
{
   mData->maxEnergy = 60;
   mData->jetPackEnergyDrain = 2;
   mData->jetPackMinEnergy = 10;
   Player* player = makePlayer(Point3F(4, 4, mGround + 100));
   player->setJetpackEnabled(true);
   player->setRechargeRate(1);
   player->setEnergyLevel(5);
   const Move jet = moveWith(0, false, true);
   // The player is high in the air, so every tick of this test is spent jetting or falling.
   player->processTick(&jet);
   EXPECT_TRUE(player->isJetting());
   EXPECT_NEAR(player->getEnergyLevel(), 4.0f, 1e-4f); // recharged before the jet started
   player->processTick(&jet);
   EXPECT_NEAR(player->getEnergyLevel(), 2.0f, 1e-4f); // no recharge while jetting
   player->processTick(&jet);
   // By the third tick the energy cannot keep the jet going, and the jet counts as exhausted.
   EXPECT_FALSE(player->isJetting());
   EXPECT_TRUE(player->isJetExhausted());
   // For nine more ticks at a recharge of 1 per tick the jet stays off; it comes on again on the
   // tick after.
   for (int i = 0; i < 9; i++)
   {
      player->processTick(&jet);
      EXPECT_FALSE(player->isJetting()) << i;
   }
   player->processTick(&jet);
   EXPECT_TRUE(player->isJetting());

   // A force modifier of 0 leaves the drag undivided and the velocity finite.
   mData->drag = 1;
   // A new player picks up the changed drag.
   Player* stalled = makePlayer(Point3F(40, 4, mGround + 100));
   stalled->setJetpackEnabled(true);
   stalled->setEnergyLevel(60);
   stalled->setJetPackForceMod(0);
   stalled->setVelocity(Point3F(3, 0, 0));
   stalled->processTick(&jet);
   EXPECT_TRUE(stalled->isJetting());
   EXPECT_TRUE(std::isfinite(stalled->getVelocity().x));
   EXPECT_TRUE(std::isfinite(stalled->getTransformPosition().x));
}

TEST_F(PlayerTest, DamageLocationsAndRaysUseTheHitBox)
{
   Player* player = makePlayer(Point3F(0, 0, 0));
   struct Case
   {
      Point3F point;
      const char *zone, *quadrant;
   };
   // The player stands unturned at the origin, so the points are relative to it: the zone follows
   // height (1.0 legs, 1.5 torso, 2.2 head), the quadrant follows the sideways and forward
   // offsets, and a point straight over the middle gives middle_middle.
   const Case cases[] = {
       {Point3F(0.2f, 0.3f, 1.0f), "legs", "front_right"},
       {Point3F(-0.2f, -0.3f, 1.5f), "torso", "back_left"},
       {Point3F(0.6f, -0.6f, 2.2f), "head", "right_back"},
       {Point3F(0, 0, 2.2f), "head", "middle_middle"},
   };
   for (const Case& c : cases)
   {
      // Both start empty, so an answer that is never set shows up as a mismatch.
      const char *zone = "", *quadrant = "";
      player->getDamageLocation(c.point, zone, quadrant);
      EXPECT_STREQ(zone, c.zone);
      EXPECT_STREQ(quadrant, c.quadrant);
   }

   Player* turned = makePlayer(Point3F(20, 20, mGround), M_PI_F / 2);
   RayInfo ray;
   const Point3F from(10, 22, mGround + 1), to(30, 18, mGround + 1);
   // The ray from (10, 22) to (30, 18) crosses the turned player's box at a slant.
   ASSERT_TRUE(gServerContainer.castRay(from, to, Player::PlayerObjectType, &ray));
   EXPECT_EQ(ray.object, turned);
   // The expected normal points straight back along the ray, not along a face of the box.
   VectorF back = from - to;
   back.normalize();
   EXPECT_NEAR(ray.normal.x, back.x, 1e-4f);
   EXPECT_NEAR(ray.normal.y, back.y, 1e-4f);
   EXPECT_NEAR(ray.normal.z, back.z, 1e-4f);
}

TEST_F(PlayerTest, ControlCyclesAreRefused)
{
   Player* a = makePlayer(Point3F(4, 4, mGround));
   Player* b = makePlayer(Point3F(8, 4, mGround));
   a->setControlObject(b);
   EXPECT_EQ(a->getControlObject(), b);
   EXPECT_EQ(b->getControllingObject(), a);
   // This would close a loop of control, so it is refused and leaves both links as they were.
   b->setControlObject(a);
   EXPECT_EQ(b->getControlObject(), nullptr);
   EXPECT_EQ(a->getControllingObject(), nullptr);
   a->processTick(&NullMove); // ticks b once, without recursing
   // Clearing a's control frees b.
   a->setControlObject(nullptr);
   EXPECT_EQ(b->getControllingObject(), nullptr);
}

TEST_F(PlayerTest, TheEyeAndTheCameraTurnWithTheHead)
{
   // The test shape with its hand named "eye": at rest 1.5 right, 2 up.
   shapeWriter::Shape eyed = playerTestShape::shape();
   eyed.names[2] = "eye";
   const std::vector<U8> bytes = shapeWriter::write(eyed, 24);
   std::ofstream(mFolder / "shapes" / "eyed.dts", std::ios::binary)
       .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
   Con::evaluate("datablock PlayerData(Looker) { shapeFile = \"shapes/eyed.dts\";"
                 " cameraMinDist = 1; cameraMaxDist = 5; };");
   PlayerData* data = dynamic_cast<PlayerData*>(Sim::findObject("Looker"));
   ASSERT_NE(data, nullptr);
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   // Preloading loads the shape so that its eye node can be found.
   ASSERT_TRUE(data->preload(true, error)) << error;

   // Facing +x, twice the size: the eye is 3 to the right (-y) and 4 up.
   const Point3F at(40, 40, mGround);
   Player* player = makePlayer(at, M_PI_F / 2);
   // This data block replaces the fixture's.
   player->setDataBlock(data);
   // Doubling the scale turns the rest offsets of 1.5 and 2 into 3 and 4.
   player->setObjectScale(Point3F(2, 2, 2));
   const Point3F eye = at + Point3F(0, -3, 4);

   for (F32 pitch : {0.0f, 0.5f, -0.3f})
   {
      player->setHeadPitch(pitch);
      const Point3F look(std::cos(pitch), 0, -std::sin(pitch)); // down for a positive pitch
      MatrixF mat;
      player->getEyeTransform(&mat);
      // The eye's position does not change with pitch; only its direction does.
      EXPECT_LT((mat.getPosition() - eye).len(), 1e-4f) << pitch;
      EXPECT_LT((mat.getColumn(1) - look).len(), 1e-4f) << pitch;
      player->getRenderEyeTransform(&mat);
      EXPECT_LT((mat.getColumn(1) - look).len(), 1e-4f) << pitch;

      // Third person: the camera backs away from the eye along the view by
      // the scaled distances (10 - 2), looking where the eye looks.
      F32 pos = 1;
      // Given pos 1, the camera sits at the full distance of 10 − 2 = 8 behind the eye.
      player->getCameraTransform(&pos, &mat);
      EXPECT_LT((mat.getPosition() - (eye - look * 8)).len(), 1e-3f) << pitch;
      EXPECT_LT((mat.getColumn(1) - look).len(), 1e-4f) << pitch;
   }
}

TEST_F(PlayerTest, TheMuzzleFollowsTheHeadAndStaysOutOfWalls)
{
   // A gun whose muzzle is the test shape's hand: 1.5 right of where the
   // gun is held, 2 up.
   shapeWriter::Shape gun = playerTestShape::shape();
   gun.names[2] = "muzzlePoint";
   const std::vector<U8> bytes = shapeWriter::write(gun, 24);
   std::ofstream(mFolder / "shapes" / "gun.dts", std::ios::binary)
       .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
   Con::evaluate("datablock ShapeBaseImageData(HeadGun) { shapeFile = \"shapes/gun.dts\"; stateName[0] = \"Idle\"; };");
   ShapeBaseImageData* data = dynamic_cast<ShapeBaseImageData*>(Sim::findObject("HeadGun"));
   ASSERT_NE(data, nullptr);
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   ASSERT_TRUE(data->preload(true, error)) << error;

   const Point3F at(40, 40, mGround);
   Player* player = makePlayer(at);
   // The gun is mounted in image slot 0.
   ASSERT_TRUE(player->mountImage(data, 0, true, 0));
   MatrixF image, muzzle;
   player->getImageTransform(0, &image);
   // The player is unturned, so its right is +x, and the tip is 1.5 along x and 2 up from where
   // the gun is held.
   const Point3F held = image.getPosition(), tip = held + Point3F(1.5f, 0, 2);

   // The muzzle's direction is the head's, whatever the gun's pose.
   player->setHeadPitch(0.5f);
   // At a pitch of 0.5 the muzzle's position stays at the tip.
   player->getMuzzleTransform(0, &muzzle);
   EXPECT_LT((muzzle.getPosition() - tip).len(), 1e-4f);
   // The muzzle's direction follows the head, tilted down by the pitch.
   EXPECT_LT((muzzle.getColumn(1) - Point3F(0, std::cos(0.5f), -std::sin(0.5f))).len(), 1e-4f);

   // A wall between the hand and the muzzle: the shot leaves from its face.
   LedgeBox* wall = new LedgeBox(Box3F(held + Point3F(1, -1, -1), held + Point3F(1.2f, 1, 5)));
   // The wall is a slab from 1 to 1.2 along x from the hand.
   ASSERT_TRUE(wall->registerObject());
   player->getMuzzleTransform(0, &muzzle);
   // The line from the hand to the tip reaches x 1 at 1/1.5 of the way, where z is 2/1.5 ≈ 1.33.
   EXPECT_LT((muzzle.getPosition() - (held + Point3F(1, 0, 2.0f / 1.5f))).len(), 1e-3f);
   player->getRenderMuzzleTransform(0, &muzzle);
   EXPECT_LT((muzzle.getPosition() - (held + Point3F(1, 0, 2.0f / 1.5f))).len(), 1e-3f);
   wall->deleteObject();
}

TEST_F(PlayerTest, ContactsEnterTriggersTouchItemsAndWatchTheMissionArea)
{
   // The .dts extension is registered so the item's box shape can load.
   gResourceManager->registerExtension(".dts", constructTSShape);
   const std::vector<U8> box = shapeWriter::write(shapeWriter::cubeShape(), 24);
   std::filesystem::create_directories(mFolder / "shapes");
   std::ofstream(mFolder / "shapes" / "box.dts", std::ios::binary)
       .write(reinterpret_cast<const char*>(box.data()), std::streamsize(box.size()));
   gResourceManager->addPath(mFolder.string().c_str());
   // The mission area is given as x, y, width and height, so it covers −100 to 100 on both axes.
   Con::evaluate("datablock TriggerData(Gate) { tickPeriodMS = 100; };"
                 "function Gate::onEnterTrigger(%db, %t, %o) { $log = $log @ \"trigger;\"; }"
                 "datablock ItemData(Coin) { drag = 0; shapeFile = \"shapes/box.dts\"; };"
                 "function Coin::onCollision(%db, %obj, %other) { $log = $log @ \"coin;\"; }"
                 "function Runner::onCollision(%db, %obj, %other) { $log = $log @ \"runner;\"; }"
                 "function Runner::onLeaveMissionArea(%db, %obj) { $log = $log @ \"leave;\"; }"
                 "function Runner::onEnterMissionArea(%db, %obj) { $log = $log @ \"enter;\"; }"
                 "new MissionArea(MissionArea) { area = \"-100 -100 200 200\"; };");
   const std::string z = std::to_string(mGround);
   Con::evaluate(("new Trigger(Door) { dataBlock = Gate; polyhedron = \"-2 2 -1 4 0 0 0 -4 0 0 0 4\";"
                  "position = \"30 30 " +
                  z +
                  "\"; };"
                  "new Item(Gold) { dataBlock = Coin; static = true; position = \"60 30 " +
                  z + "\"; };")
                     .c_str());
   Item* gold = dynamic_cast<Item*>(Sim::findObject("Gold"));
   ASSERT_NE(gold, nullptr);

   Player* player = makePlayer(Point3F(30, 30, mGround));
   // One tick inside the trigger at (30, 30) calls its enter callback.
   player->processTick(&NullMove);
   EXPECT_EQ(log(), "trigger;");

   Con::setVariable("$log", "");
   MatrixF at(true);
   at.setPosition(Point3F(60, 30, mGround));
   player->setWorldTransform(at);
   player->processTick(&NullMove);
   // The Runner callback is logged before the coin's.
   EXPECT_EQ(log(), "runner;coin;");

   Con::setVariable("$log", "");
   // At x 150 the player is outside the area; it is ticked twice there, then twice back at x 50.
   at.setPosition(Point3F(150, 30, mGround));
   player->setWorldTransform(at);
   player->processTick(&NullMove);
   player->processTick(&NullMove);
   at.setPosition(Point3F(50, 30, mGround));
   player->setWorldTransform(at);
   player->processTick(&NullMove);
   player->processTick(&NullMove);
   // One leave and one enter are logged, however many ticks are spent on each side.
   EXPECT_EQ(log(), "leave;enter;");
}

// Slopes rising along x by angle degrees over separate terrain blocks.
class PlayerSlopeTest : public PlayerTest
{
};

TEST_F(PlayerSlopeTest, SlopesGiveRunAndJumpSurfacesByAngle)
{
   struct Case
   {
      F32 degrees;
      bool run, jump;
   };
   // At 30° the slope gives both surfaces, at 79° only a run surface, and at 81° neither.
   const Case cases[] = {{30, true, true}, {79, true, false}, {81, false, false}};
   for (const Case& c : cases)
   {
      // Heights are 1/32 unit steps over 8-unit squares.
      const F32 perSquare = std::tan(c.degrees * M_PI_F / 180.0f) * 8.0f * 32.0f;
      // At 30°, tan 30° × 8 × 32 ≈ 147.8 height steps per 8-unit square.
      terrainTest::FileLayout slope;
      // The x % 40 term restarts the slope every 40 squares, and the height is capped at 65535,
      // the most a U16 can hold.
      slope.height = [perSquare](S32 x, S32) { return U16(std::fmin(F32(x % 40) * perSquare, 65535.0f)); };
      const std::string name = "t/slope" + std::to_string(S32(c.degrees)) + ".ter";
      addFile(name, terrainTest::makeBytes(slope));
      // The previous case's block is deleted so the ray below hits only the new slope.
      for (SimObject* o : *Sim::getRootGroup())
         if (TerrainBlock* old = dynamic_cast<TerrainBlock*>(o))
         {
            old->deleteObject();
            break;
         }
      TerrainBlock* block = addBlock(name.c_str());
      ASSERT_NE(block, nullptr);
      Sim::getRootGroup()->addObject(block);
      RayInfo ray;
      ASSERT_TRUE(gServerContainer.castRay(Point3F(84, 4, 60000), Point3F(84, 4, -100), 0x4, &ray));
      // The player is placed 0.01 over the hit point, so its first tick rests it on the slope.
      Player* player = makePlayer(ray.point + Point3F(0, 0, 0.01f));
      player->processTick(&NullMove);
      EXPECT_EQ(player->hasRunSurface(), c.run) << c.degrees;
      EXPECT_EQ(player->hasJumpSurface(), c.jump) << c.degrees;
      player->deleteObject();
   }
}

namespace
{
// A player carrying the AI players' bit.
class AIStandIn : public Player
{
public:
   AIStandIn() { mTypeMask |= Player::AIPlayerObjectType; }
};
} // namespace

TEST_F(PlayerTest, PlayersCollideButAIPlayersPassThroughThem)
{
   gResourceManager->registerExtension(".dts", constructTSShape);
   const std::vector<U8> box = shapeWriter::write(shapeWriter::cubeShape(), 24);
   std::filesystem::create_directories(mFolder / "shapes");
   std::ofstream(mFolder / "shapes" / "box.dts", std::ios::binary)
       .write(reinterpret_cast<const char*>(box.data()), std::streamsize(box.size()));
   gResourceManager->addPath(mFolder.string().c_str());
   // A box-shaped data block with no drag replaces the fixture's mData for both cases.
   Con::evaluate("datablock PlayerData(Solid) { drag = 0; shapeFile = \"shapes/box.dts\"; };");
   mData = dynamic_cast<PlayerData*>(Sim::findObject("Solid"));
   ASSERT_NE(mData, nullptr);
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   ASSERT_TRUE(mData->preload(true, error)) << error;

   struct Case
   {
      const char* name;
      bool aiMover;
      bool passes;
   };
   const Case cases[] = {{"two players", false, false}, {"AI player", true, true}};
   for (const Case& c : cases)
   {
      // A standing player at (8, 4) is in the path of the mover coming from (4, 4).
      makePlayer(Point3F(8, 4, mGround));
      Player* mover = c.aiMover ? new AIStandIn : new Player;
      mover->setDataBlock(mData);
      MatrixF at(true);
      at.setPosition(Point3F(4, 4, mGround));
      mover->setWorldTransform(at);
      ASSERT_TRUE(mover->registerObject());
      Sim::getRootGroup()->addObject(mover);
      Move right = NullMove;
      right.x = 1;
      for (int i = 0; i < 30; i++)
         mover->processTick(&right);
      // The mover gets past x 9 only if it went through the standing player.
      EXPECT_EQ(mover->getTransformPosition().x > 9, c.passes)
          << c.name << " " << mover->getTransformPosition().x;
      // Players are collected first and deleted afterwards, since deleting one removes it from the
      // group being walked.
      std::vector<SimObject*> players;
      for (SimObject* o : *Sim::getRootGroup())
         if (dynamic_cast<Player*>(o)) players.push_back(o);
      for (SimObject* o : players)
         o->deleteObject();
   }
}

TEST_F(PlayerTest, LowLedgesAreSteppedUpAndHighOnesStopThePlayer)
{
   struct Case
   {
      F32 height;
      bool climbs;
   };
   // A 0.9 ledge is stepped up, while a 1.1 ledge stops the player.
   const Case cases[] = {{0.9f, true}, {1.1f, false}};
   for (const Case& c : cases)
   {
      LedgeBox* ledge =
          new LedgeBox(Box3F(Point3F(6, -20, mGround - 1), Point3F(12, 20, mGround + c.height)));
      ASSERT_TRUE(ledge->registerObject());
      Player* player = makePlayer(Point3F(4, 0, mGround));
      Move right = NullMove;
      right.x = 1;
      for (int i = 0; i < 30; i++)
         player->processTick(&right);
      const Point3F at = player->getTransformPosition();
      if (c.climbs)
      {
         // A player that climbed is past x 7 and at the ledge's height.
         EXPECT_GT(at.x, 7.0f) << c.height;
         EXPECT_NEAR(at.z, mGround + c.height, 0.05f) << c.height;
      }
      else
      {
         // A player that was stopped stays short of 5.6 and on the ground.
         EXPECT_LT(at.x, 5.6f) << c.height;
         EXPECT_NEAR(at.z, mGround, 0.05f) << c.height;
      }
      player->deleteObject();
      ledge->deleteObject();
   }
}

// A player running at the wall of a building from a .map file stops in
// front of it, as at any other solid: the structure's type is in the moving
// mask.
TEST_F(PlayerTest, RunningPlayerStopsAtTheWallOfAMapBuilding)
{
   gResourceManager->registerExtension(".map", constructInteriorMapResource);
   // One brush: the box x 6..8, y -10..10, z from a unit under the ground
   // to 3 over it; each face by three points, as the format writes them.
   const F32 lo[3] = {6, -10, mGround - 1}, hi[3] = {8, 10, mGround + 3};
   // On each axis 0, 1 and 2 give the low end, the middle and the high end; for example, an x of 1
   // gives 6 + 1 × 2 × 0.5 = 7.
   auto point = [&](S32 x, S32 y, S32 z)
   {
      const S32 v[3] = {x, y, z};
      std::string text = "(";
      for (S32 a = 0; a < 3; a++)
         text += " " + std::to_string(lo[a] + F32(v[a]) * (hi[a] - lo[a]) * 0.5f);
      return text + " )";
   };
   // Each row holds the three corners of one face of the brush.
   const S32 faces[6][9] = {{1, 0, 2, 0, 0, 2, 0, 1, 2}, {0, 1, 0, 0, 0, 0, 1, 0, 0},
                            {2, 1, 0, 2, 0, 0, 2, 0, 1}, {0, 0, 1, 0, 0, 0, 0, 1, 0},
                            {0, 2, 1, 0, 2, 0, 1, 2, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 1}};
   std::string map = "{\n\"classname\" \"worldspawn\"\n{\n";
   for (const auto& f : faces)
      map += point(f[0], f[1], f[2]) + " " + point(f[3], f[4], f[5]) + " " + point(f[6], f[7], f[8]) +
             " stone 0 0 0 1 1\n";
   map += "}\n}\n";
   // After each face come the texture name and then its offsets, rotation and scales, as the .map
   // format writes them.
   addFile("wall.map", std::vector<U8>(map.begin(), map.end()));
   Con::evaluate("new InteriorMap(Wall) { File = \"wall.map\"; };");
   SceneObject* wall = dynamic_cast<SceneObject*>(Sim::findObject("Wall"));
   ASSERT_NE(wall, nullptr);
   RayInfo ray;
   // A ray at 1 over the ground finds the wall's face at x 6, so the building is in the server
   // container before any player runs.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 0, mGround + 1), Point3F(20, 0, mGround + 1),
                                        0x100, &ray));
   EXPECT_NEAR(ray.point.x, 6.0f, 0.01f);

   Player* player = makePlayer(Point3F(3, 0, mGround));
   Move right = NullMove;
   right.x = 1;
   for (int i = 0; i < 60; i++)
      player->processTick(&right);
   const Point3F at = player->getTransformPosition();
   // The player stops short of the face at 6, yet has run past 4.5.
   EXPECT_LT(at.x, 6.0f);
   EXPECT_GT(at.x, 4.5f);
}

// Players running at the walls of .dif buildings stop in front of them, at
// the wall of the two-room test building and at the four walls of the demo
// house (its file in the demo folder), from outside and from inside; by the
// house's doorway a player runs in.
TEST_F(PlayerTest, RunningPlayerStopsAtTheWallsOfADifBuilding)
{
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source) GTEST_SKIP() << "needs KG_TEST_SOURCE_DIR for the demo house";
   std::ifstream in(std::string(source) + "/demo/art/scene/building.dif", std::ios::binary);
   const std::vector<U8> house((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   // The vector is empty if the file could not be read.
   ASSERT_FALSE(house.empty());
   gResourceManager->registerExtension(".dif", constructInteriorResource);
   addFile("house.dif", house);
   // The two-room building is written by interiorWriter rather than read from disk.
   addFile("rooms.dif", interiorWriter::write(buildingFiles::building()));
   // The house (x -6..6, y -4..4, walls 0.3 thick, the doorway in the east
   // wall at y -1.5..1.5) at the origin; the rooms (their wall y 4..5) 100
   // units east. Both stand on the ground.
   const std::string z = std::to_string(mGround);
   Con::evaluate(("new InteriorInstance(House) { interiorFile = \"house.dif\"; position = \"0 0 " + z +
                  "\"; };"
                  "new InteriorInstance(Rooms) { interiorFile = \"rooms.dif\"; position = \"100 0 " +
                  z + "\"; };")
                     .c_str());
   ASSERT_NE(Sim::findObject("House"), nullptr);
   ASSERT_NE(Sim::findObject("Rooms"), nullptr);

   // Runs along one axis (x or y, by the sign given) from the start; the
   // player must end between the two coordinates on that axis.
   struct
   {
      const char* name;
      F32 x, y;
      U32 axis;
      F32 direction, low, high;
   } cases[] = {
       {"rooms: the wall from room 1", 100, 1.5f, 1, 1, 2, 4},
       {"house: west wall from outside", -10, 0, 0, 1, -9, -6},
       {"house: front wall from outside", 0, -8, 1, 1, -7, -4},
       {"house: back wall from outside", 0, 8, 1, -1, 4, 7},
       {"house: east wall beside the doorway", 10, -2.8f, 0, -1, 6, 9},
       {"house: west wall from inside", 0, 0, 0, -1, -5.7f, -4},
       {"house: into the doorway and on inside", 10, 0, 0, -1, -5.7f, 4},
   };
   for (const auto& c : cases)
   {
      Player* player = makePlayer(Point3F(c.x, c.y, mGround));
      Move run = NullMove;
      (c.axis == 0 ? run.x : run.y) = c.direction;
      // Each player runs for 90 ticks.
      for (int i = 0; i < 90; i++)
         player->processTick(&run);
      const Point3F at = player->getTransformPosition();
      EXPECT_GT(at[c.axis], c.low) << c.name;
      EXPECT_LT(at[c.axis], c.high) << c.name;
      // The player stays on the ground, neither climbing the walls nor falling through the floor.
      EXPECT_NEAR(at.z, mGround, 0.1f) << c.name;
      player->deleteObject();
   }
}
