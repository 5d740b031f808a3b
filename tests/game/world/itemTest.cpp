// Items over a flat terrain: bounces and friction, coming to rest and waking,
// sticking, triggers, liquid, collision timeouts, and the client's glide to
// corrected positions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../terrain/terrainTestFixture.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/gameProcess.h"
#include "game/world/item.h"
#include "game/world/trigger.h"
#include "sceneGraph/sceneObject.h"
#include "sim/netConnection.h"
#include "terrain/waterBlock.h"

#include "../gameTestBox.h"

namespace
{
// A shape carrying the player bit that answers rays with its box.
class PlayerStandIn : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   // The box runs 2 units up from the feet, the same box the sticky test gives it again.
   PlayerStandIn()
   {
      mTypeMask |= 0x4000;
      mObjectBox.min.set(-1, -1, 0);
      mObjectBox.max.set(1, 1, 2);
   }
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      // Added to the scene so the container queries of a moving item can find it.
      addToScene();
      return true;
   }
   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      // Rays hit its object box, so items can land on top of it.
      return collideBox(start, end, info);
   }
};

// The box base is at z 0, so an item's position z is the height of its bottom.
const Box3F kItemBox(Point3F(-0.25f, -0.25f, 0.0f), Point3F(0.25f, 0.25f, 0.5f));
} // namespace

class ItemTest : public TerrainTest
{
protected:
   // The terrain height, found by a ray straight down at (4, 4). Items are placed relative to it.
   F32 mGround = 0;

   void SetUp() override
   {
      TerrainTest::SetUp();
      gServerProcessList.reset();
      gClientProcessList.reset();
      NetConnection::clearLastError();
      Item::consoleInit();
      terrainTest::FileLayout flat;
      // Every sample has the same height, so the ground is flat and mGround holds everywhere.
      flat.height = [](S32, S32) { return U16(3200); };
      addFile("t/flat.ter", terrainTest::makeBytes(flat));
      TerrainBlock* terrain = addBlock("t/flat.ter");
      ASSERT_NE(terrain, nullptr);
      // In the root group so TearDown deletes it with the items.
      Sim::getRootGroup()->addObject(terrain);
      RayInfo ray;
      ASSERT_TRUE(gServerContainer.castRay(Point3F(4, 4, 1000), Point3F(4, 4, -1000), 0x4, &ray));
      mGround = ray.point.z;

      // Ball has no drag and no gravity, so only contacts change its velocity. Heavy falls. Glue
      // sticks with elasticity 0.5. Each callback appends a word to $log, so tests can check order
      // and count.
      Con::evaluate(
          "datablock ItemData(Ball) { drag = 0; gravityMod = 0; };"
          "datablock ItemData(Heavy) { drag = 0; };"
          "datablock ItemData(Glue) { drag = 0; sticky = true; elasticity = 0.5; };"
          "function Glue::onStickyCollision(%db, %obj) { $log = $log @ \"stick;\"; }"
          "function Ball::onEnterLiquid(%db, %obj, %cov, %type) { $log = $log @ \"enter \" @ %type @ \";\"; }"
          "function Ball::onLeaveLiquid(%db, %obj, %type) { $log = $log @ \"leave \" @ %type @ \";\"; }"
          "datablock TriggerData(Gate) { tickPeriodMS = 100; };"
          "function Gate::onEnterTrigger(%db, %t, %o) { $log = $log @ \"trigger;\"; }");
      Con::setVariable("$log", "");
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      // Objects are deleted from the back until the root group is empty.
      while (root->size())
         root->last()->deleteObject();
      gServerProcessList.reset();
      gClientProcessList.reset();
      TerrainTest::TearDown();
   }

   Item* makeItem(const char* data, const Point3F& at, const Point3F& velocity, bool ghost = false)
   {
      Item* item = new Item;
      // The ghost flag makes this a client object for the network tests.
      if (ghost) item->setNetFlags(NetObject::GhostFlag);
      item->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(data)));
      item->setObjBox(kItemBox);
      MatrixF mat(true);
      mat.setPosition(at);
      item->setWorldTransform(mat);
      EXPECT_TRUE(item->registerObject());
      Sim::getRootGroup()->addObject(item);
      // A zero velocity is never passed, so the item's own starting state stays untouched.
      if (velocity != Point3F(0, 0, 0)) item->setVelocity(velocity);
      return item;
   }

   // A server item made by script with one more field, e.g. "static = true;".
   Item* scriptItem(const char* data, const Point3F& at, const std::string& field)
   {
      char position[96];
      // %g keeps the position text short and exact enough for these values.
      std::snprintf(position, sizeof(position), "%g %g %g", at.x, at.y, at.z);
      const char* id = Con::evaluate(("return new Item() { dataBlock = " + std::string(data) +
                                      "; position = \"" + position + "\"; " + field + " };")
                                         .c_str());
      Item* item = dynamic_cast<Item*>(Sim::findObject(id));
      EXPECT_NE(item, nullptr) << field;
      return item;
   }

   ItemData* data(const char* name) { return dynamic_cast<ItemData*>(Sim::findObject(name)); }
   static std::string log() { return Con::getVariable("$log"); }
};

TEST_F(ItemTest, BounceReflectsTheNormalSpeedAndFrictionTakesTheTangent)
{
   struct Case
   {
      const char* name;
      F32 elasticity, friction;
      Point3F in, out;
   };
   // Speeds in and out per case. Elasticity 0.5 turns a -4 normal speed into +2. Friction 0.5
   // times the normal speed 4 takes 2 off the tangent 3, leaving 1. Friction 5 would take 20, so
   // only the 3 is removed.
   const Case cases[] = {
       {"elastic drop", 0.5f, 0.0f, Point3F(0, 0, -4), Point3F(0, 0, 2.002f)},
       {"sliding hit", 0.0f, 0.5f, Point3F(3, 0, -4), Point3F(1, 0, 0.002f)},
       // Friction takes at most the tangent; what is left is slow enough to rest.
       {"friction capped at the tangent", 0.0f, 5.0f, Point3F(3, 0, -4), Point3F(0, 0, 0)},
   };
   for (const Case& c : cases)
   {
      data("Ball")->elasticity = c.elasticity;
      data("Ball")->friction = c.friction;
      // Starting 0.05 above the ground, one tick at these speeds reaches the ground.
      Item* item = makeItem("Ball", Point3F(4, 4, mGround + 0.05f), c.in);
      item->processTick(nullptr);
      const Point3F v = item->getVelocity();
      EXPECT_NEAR(v.x, c.out.x, 1e-4f) << c.name;
      EXPECT_NEAR(v.y, c.out.y, 1e-4f) << c.name;
      EXPECT_NEAR(v.z, c.out.z, 1e-4f) << c.name;
      // Whatever the bounce, the item must not end below the ground.
      EXPECT_GE(item->getTransformPosition().z, mGround - 0.01f) << c.name;
      item->deleteObject();
   }
}

TEST_F(ItemTest, SlowHitComesToRestAndWakesAfter65TicksUnlessStaticOrSticky)
{
   Item* item = makeItem("Heavy", Point3F(4, 4, mGround + 0.02f), Point3F(0, 0, -1));
   // Bits are cleared so the checks see only what the next tick marks.
   item->clearMaskBits(~0u);
   item->processTick(nullptr);
   ASSERT_TRUE(item->isAtRest());
   EXPECT_EQ(item->getVelocity(), Point3F(0, 0, 0));
   EXPECT_TRUE(item->getDirtyMask() & Item::PositionMask);
   item->clearMaskBits(~0u);
   for (int i = 0; i < 64; i++)
      item->processTick(nullptr);
   // 64 resting ticks are counted with no position update sent.
   EXPECT_EQ(item->getAtRestCounter(), 64);
   EXPECT_EQ(item->getDirtyMask() & Item::PositionMask, 0u);
   // Woken, it re-tests its support in the same tick and rests again.
   item->processTick(nullptr);
   EXPECT_EQ(item->getAtRestCounter(), 0);
   EXPECT_TRUE(item->getDirtyMask() & Item::PositionMask);

   Item* glued = makeItem("Glue", Point3F(8, 8, mGround + 0.02f), Point3F(0, 0, -1));
   glued->processTick(nullptr);
   Item* fixed = scriptItem("Heavy", Point3F(12, 4, mGround + 1), "static = true;");
   // 70 ticks pass the 65-tick wake point, yet the glued and static items stay at rest. The static
   // one never falls from 1 unit up.
   for (int i = 0; i < 70; i++)
   {
      glued->processTick(nullptr);
      fixed->processTick(nullptr);
   }
   EXPECT_TRUE(glued->isAtRest());
   EXPECT_TRUE(fixed->isAtRest());
   EXPECT_EQ(fixed->getTransformPosition().z, mGround + 1);
}

TEST_F(ItemTest, StickyItemHoldsToTerrainOnceButBouncesOffAPlayerNeverUpward)
{
   Item* item = makeItem("Glue", Point3F(4, 4, mGround + 0.05f), Point3F(1, 0, -4));
   item->processTick(nullptr);
   EXPECT_TRUE(item->isAtRest());
   EXPECT_EQ(item->getVelocity(), Point3F(0, 0, 0));
   // The contact point and upward normal are kept after the first stick.
   EXPECT_NEAR(item->getLastStickyPos().z, mGround, 0.01f);
   EXPECT_NEAR(item->getLastStickyNormal().z, 1.0f, 1e-4f);
   for (int i = 0; i < 5; i++)
      item->processTick(nullptr);
   // Five more resting ticks do not stick it again, so the callback ran once.
   EXPECT_EQ(log(), "stick;");
   EXPECT_STREQ(
       Con::evaluate(("return " + std::to_string(item->getId()) + ".getLastStickyNormal();").c_str()),
       "0 0 1");

   PlayerStandIn* player = new PlayerStandIn;
   player->setDataBlock(data("Heavy"));
   player->setObjBox(Box3F(Point3F(-1, -1, 0), Point3F(1, 1, 2)));
   player->setPosition(Point3F(20, 20, mGround));
   ASSERT_TRUE(player->registerObject());
   Sim::getRootGroup()->addObject(player);
   // The player's box top is 2 above the ground, and the item starts 0.05 above it.
   const F32 top = mGround + 2.05f;
   Item* onPlayer = makeItem("Glue", Point3F(20, 20, top), Point3F(0, 0, -4));
   onPlayer->processTick(nullptr);
   EXPECT_FALSE(onPlayer->isAtRest());
   // It does not stick to the player. The hit leaves it with zero upward speed and at its starting
   // height, and the log is unchanged.
   EXPECT_EQ(onPlayer->getVelocity().z, 0.0f);
   EXPECT_FLOAT_EQ(onPlayer->getTransformPosition().z, top);
   EXPECT_EQ(log(), "stick;");
}

TEST_F(ItemTest, CallbackDeletingTheItemEndsTheTick)
{
   Con::evaluate("function Glue::onStickyCollision(%db, %obj) { %obj.delete(); }");
   Item* item = makeItem("Glue", Point3F(4, 4, mGround + 0.05f), Point3F(0, 0, -4));
   SimObjectPtr<Item> watch(item);
   // One server tick runs the sticky callback, which deletes the item. The weak pointer going null
   // shows the object was deleted in that tick.
   gServerProcessList.advanceServerTime(ProcessList::TickMs);
   EXPECT_TRUE(watch.isNull());
}

TEST_F(ItemTest, TriggerIsEnteredAndDeflectsTheItemOnTheServerOnly)
{
   // The gate sits 1 unit above the ground, under the falling ball.
   Con::evaluate(("new Trigger(Door) { dataBlock = Gate; polyhedron = \"-2 2 0 4 0 0 0 -4 0 0 0 4\"; "
                  "position = \"30 30 " +
                  std::to_string(mGround + 1) + "\"; };")
                     .c_str());
   ASSERT_NE(Sim::findObject("Door"), nullptr);
   Item* item = makeItem("Ball", Point3F(30, 30, mGround + 5.05f), Point3F(0, 0, -4));
   item->processTick(nullptr);
   EXPECT_EQ(log(), "trigger;");
   EXPECT_GT(item->getVelocity().z, 0.0f);
}

TEST_F(ItemTest, WaterGivesEnterThenLeaveLiquid)
{
   // Water with its surface 4 units above the ground; the ball rises through it.
   WaterBlock* water = new WaterBlock;
   MatrixF at(true);
   // Placed 10 below the ground and scaled 14 high, the water's surface is 4 above the ground. The
   // ball starts 2 above the ground, inside it.
   at.setPosition(Point3F(-1024, -1024, mGround - 10));
   water->setWorldTransform(at);
   water->setObjectScale(Point3F(2048, 2048, 14));
   ASSERT_TRUE(water->registerObject());
   Sim::getRootGroup()->addObject(water);
   Item* item = makeItem("Ball", Point3F(0, 0, mGround + 2), Point3F(0, 0, 10));
   item->processTick(nullptr);
   EXPECT_EQ(log(), "enter 1;");
   // At most 30 ticks of rising, stopping as soon as the item leaves the water.
   for (int i = 0; i < 30 && item->isInLiquid(); i++)
      item->processTick(nullptr);
   EXPECT_EQ(log(), "enter 1;leave 0;"); // the type found now: none
   EXPECT_GT(item->getTransformPosition().z, mGround + 4);
   EXPECT_FALSE(item->isInLiquid());
}

TEST_F(ItemTest, CollisionTimeoutLastsFifteenTicksAndForgetsDeletedObjects)
{
   Item* item = makeItem("Ball", Point3F(4, 4, mGround + 50), Point3F(0, 0, 0));
   item->processTick(nullptr); // at rest from now on
   PlayerStandIn* player = new PlayerStandIn;
   player->setDataBlock(data("Heavy"));
   ASSERT_TRUE(player->registerObject());
   const std::string call = "return " + std::to_string(item->getId()) + ".setCollisionTimeout(";
   // A datablock is not a shape, so the call returns 0 and sets nothing.
   EXPECT_STREQ(Con::evaluate((call + "Ball);").c_str()), "0");
   EXPECT_EQ(item->getCollisionTimeoutObject(), nullptr);
   EXPECT_STREQ(Con::evaluate((call + std::to_string(player->getId()) + ");").c_str()), "1");
   // After 14 more ticks the timeout still names the player. The 15th tick clears it.
   for (int i = 0; i < 14; i++)
      item->processTick(nullptr);
   EXPECT_EQ(item->getCollisionTimeoutObject(), player);
   item->processTick(nullptr);
   EXPECT_EQ(item->getCollisionTimeoutObject(), nullptr);

   item->setCollisionTimeout(player);
   // Deleting the player clears both the object and its remaining ticks.
   player->deleteObject();
   EXPECT_EQ(item->getCollisionTimeoutObject(), nullptr);
   EXPECT_EQ(item->getCollisionTimeoutTicks(), 0);
}

TEST_F(ItemTest, MasslessItemIgnoresImpulses)
{
   data("Ball")->mass = 0;
   Item* item = makeItem("Ball", Point3F(4, 4, mGround + 50), Point3F(0, 0, 0));
   // With mass 0 the impulse is ignored and the position stays finite.
   item->applyImpulse(Point3F(0, 0, 0), Point3F(5, 0, 0));
   EXPECT_EQ(item->getVelocity(), Point3F(0, 0, 0));
   EXPECT_TRUE(std::isfinite(item->getTransformPosition().x));
}

// ---- network ---------------------------------------------------------------------------

class ItemNetTest : public ItemTest
{
protected:
   // One update of the server item's bits into the client item.
   static void send(Item* server, Item* client, U32 mask)
   {
      U8 buffer[512];
      BitStream out(buffer, sizeof(buffer));
      server->packUpdate(nullptr, mask, &out);
      // The reading stream is limited to the bits actually written.
      BitStream in(buffer, out.getPosition());
      client->unpackUpdate(nullptr, &in);
   }
};

TEST_F(ItemNetTest, RotatingItemSendsNoRotationAndSpinsOneTurnInThreeSeconds)
{
   Item* still = scriptItem("Ball", Point3F(4, 4, mGround + 50), "rotate = true;");
   Item* plain = makeItem("Ball", Point3F(8, 4, mGround + 50), Point3F(0, 0, 0));
   U8 a[128], b[128];
   BitStream sa(a, sizeof(a)), sb(b, sizeof(b));
   still->packUpdate(nullptr, Item::RotationMask, &sa);
   plain->packUpdate(nullptr, Item::RotationMask, &sb);
   // With rotate set, the rotation is not packed, so the plain item's update is more than 32 bits
   // longer.
   EXPECT_GT(sb.getCurPos(), sa.getCurPos() + 32);

   // 750 ms is a quarter of the 3000 ms turn. The matrix then maps x fully onto y.
   const MatrixF quarter = Item::spinRotation(750);
   EXPECT_NEAR(quarter(0, 0), 0.0f, 1e-5f);
   EXPECT_NEAR(std::fabs(quarter(0, 1)), 1.0f, 1e-5f);
}

TEST_F(ItemNetTest, ClientGlidesLongCorrectionsAndReaimsShortOnes)
{
   Item* server = makeItem("Ball", Point3F(4, 4, mGround + 50), Point3F(1, 0, 0));
   Item* client = makeItem("Ball", Point3F(4, 4, mGround + 50), Point3F(1, 0, 0), true);
   // The snap puts the client exactly on the server's state before the correction.
   send(server, client, Item::PositionMask | Item::SnapMask);
   // 0.32 units at 1 unit/s from both velocities is 10 ticks: glided over 3.
   MatrixF moved = server->getTransform();
   moved.setPosition(Point3F(4.32f, 4, mGround + 50));
   server->setWorldTransform(moved);
   send(server, client, Item::PositionMask);
   EXPECT_EQ(client->getWarpTicks(), 3);
   // Each of the 3 ticks moves 0.32 / 3 ≈ 0.107 units. Nothing has moved yet.
   EXPECT_NEAR(client->getWarpOffset().x, 0.32f / 3, 1e-5f);
   EXPECT_NEAR(client->getTransformPosition().x, 4.0f, 1e-5f);
   for (int i = 0; i < 3; i++)
      client->processTick(nullptr);
   EXPECT_NEAR(client->getTransformPosition().x, 4.32f, 1e-4f);
   EXPECT_EQ(client->getWarpTicks(), 0);

   // One moving tick, then a correction of 0.4 ticks' travel re-aims it.
   client->processTick(nullptr);
   client->interpolateTick(0.5f);
   const F32 drawn = client->getRenderPosition().x;
   // 0.4 of a 32 ms tick at 1 unit/s is 0.0128 units. This is too short to glide, so the motion is
   // re-aimed without warp ticks.
   moved.setPosition(client->getTransformPosition() + Point3F(0.0128f, 0, 0));
   server->setWorldTransform(moved);
   send(server, client, Item::PositionMask);
   EXPECT_EQ(client->getWarpTicks(), 0);
   client->interpolateTick(0.5f);
   // The drawn position at the same half tick is unchanged, so the correction does not jump on
   // screen.
   EXPECT_NEAR(client->getRenderPosition().x, drawn, 1e-4f);
}

TEST_F(ItemNetTest, TimeoutIndexNamingNoShapeIsAPacketError)
{
   Item* server = makeItem("Ball", Point3F(4, 4, mGround + 50), Point3F(0, 0, 0));
   Item* client = makeItem("Ball", Point3F(4, 4, mGround + 50), Point3F(0, 0, 0), true);
   // The update's own flags are its last four bits; forge the timeout one.
   U8 plain[256];
   BitStream out(plain, sizeof(plain));
   server->packUpdate(nullptr, 0, &out);
   // Only the bits before the item's four flags are copied. The forged flags replace them.
   const S32 parentBits = out.getCurPos() - 4;
   U8 forged[256];
   BitStream craft(forged, sizeof(forged));
   BitStream copy(plain, sizeof(plain));
   for (S32 i = 0; i < parentBits; i++)
      craft.writeFlag(copy.readFlag());
   craft.writeFlag(false);
   craft.writeFlag(true);
   // Ghost index 7 resolves to no shape on this connection.
   craft.writeInt(7, NetConnection::GhostIdBitSize);
   craft.writeFlag(false);
   craft.writeFlag(false);
   BitStream in(forged, craft.getPosition());
   client->unpackUpdate(nullptr, &in);
   // An error is recorded, and no timeout object is set.
   EXPECT_STRNE(NetConnection::getLastError(), "");
   EXPECT_EQ(client->getCollisionTimeoutObject(), nullptr);
}
