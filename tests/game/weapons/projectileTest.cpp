// Projectiles on a local pair over a floor and a water block: data-block
// fields and stream form, flight and the client's prediction, hits, bounces
// and the shooter's grace, explosions, water emission and splashes, fading.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/folderSimTestFixture.h"
#include "collision/collision.h"
#include "core/bitStream.h"
#include "game/fx/explosion.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/splash.h"
#include "game/gameProcess.h"
#include "game/weapons/projectile.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "terrain/waterBlock.h"

#include "game/gameTestBox.h"
#include "game/gameTestObjects.h"

namespace
{
// A box of given type bits and half size.
class SolidBox : public GameTestBox
{
public:
   // The given bits are added to whatever type mask the base already set, and the box is centred
   // on the object's origin, so a half size of (100, 100, 1) spans 200 × 200 × 2 units.
   SolidBox(U32 bits, const Point3F& half)
   {
      mTypeMask |= bits;
      mObjectBox.min = -half;
      mObjectBox.max = half;
   }
};

// A shape that answers rays with its box, with the player bit.
class Shooter : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   Shooter()
   {
      mTypeMask |= 0x4000;
      mObjectBox.min.set(-1, -1, -1);
      mObjectBox.max.set(1, 1, 1);
   }
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      addToScene();
      return true;
   }
   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }
   // Rays meet only the object box, so with the shape at the origin a shot travelling along +y
   // meets its face at y = -1.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
};
} // namespace

// Each test gets a connected local client and server pair, the global scene graphs and string
// table, and the script data blocks below. The Shot callbacks append records such as "hit 10 0 0|0
// 0 1;" to $log, so a test can read back the order of hits, explosions and expiries.
class ProjectileTest : public FolderSimTest
{
protected:
   ProjectileTest() : FolderSimTest("projectile") {}

   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   // These are set only when SetUp created the globals itself, so TearDown deletes nothing that
   // existed before the test.
   bool mOwnGraphs = false;
   bool mOwnStrings = false;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      resetGameConnectionTestState();
      NetConnection::clearLastError();
      ParticleStore::init();
      if (!gClientSceneGraph)
      {
         gClientSceneGraph = new SceneGraph(true);
         gServerSceneGraph = new SceneGraph(false);
         mOwnGraphs = true;
      }
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      // Any result other than an empty string stops the test before any data block is made.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      Con::setVariable("$log", "");
      // Lob's armingDelay of 320 ms is ten 32 ms ticks, so its first tick is unarmed and it
      // bounces instead of exploding.
      Con::evaluate("datablock GameBaseData(FloorData) { category = \"floor\"; };"
                    "datablock ShapeBaseData(ShooterData) { mass = 1; };"
                    "datablock ParticleData(Bit) { lifetimeMS = 2000; };"
                    "datablock ParticleEmitterData(AirTrail) { particles = Bit; ejectionPeriodMS = 1; };"
                    "datablock ParticleEmitterData(WaterTrail) { particles = Bit; ejectionPeriodMS = 1; };"
                    "datablock SplashData(Plash) { lifetimeMS = 1000; };"
                    "datablock ExplosionData(Boom) { lifetimeMS = 1024; };"
                    "datablock ExplosionData(WetBoom) { lifetimeMS = 1024; };"
                    "datablock ProjectileData(Shot) { explosion = Boom; };"
                    "datablock ProjectileData(Lob) { isBallistic = true; armingDelay = 320; bounceElasticity = 0.5;"
                    "   bounceFriction = 0.2; };"
                    "function Shot::onCollision(%db, %p, %o, %f, %pt, %n) { $log = $log @ \"hit \" @ %pt @ \"|\" @ %n @ \";\"; }"
                    "function Shot::onExplode(%db, %p, %pos, %f) { $log = $log @ \"explode \" @ %pos @ \";\"; }"
                    "function Shot::onExpired(%db, %p) { $log = $log @ \"expired;\"; }");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      // Deleting from the back shrinks the group by one each pass until the size check ends the
      // loop, removing the floors, water, shooters and projectiles the test added.
      while (root->size())
         root->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
      if (mOwnGraphs)
      {
         delete gClientSceneGraph;
         delete gServerSceneGraph;
         gClientSceneGraph = gServerSceneGraph = nullptr;
      }
      if (mOwnStrings) NetStringTable::destroy();
      FolderSimTest::TearDown();
   }

   // This gives nullptr for a name that is unknown or belongs to another class.
   static ProjectileData* data(const char* name) { return dynamic_cast<ProjectileData*>(Sim::findObject(name)); }
   static std::string log() { return Con::getVariable("$log"); }
   // This is true when any captured message contains the text anywhere, so a warning can be
   // matched without its prefix.
   static bool printedPart(const std::string& text)
   {
      for (const CapturedMessage& message : messages())
         if (message.text.find(text) != std::string::npos) return true;
      return false;
   }

   // A floor with its top at z = 0 on both sides.
   void addFloor(U32 bits = 0x4)
   {
      // The first copy is the server's object, and the ghost-flagged second copy is the client's.
      // Centred at z = -1 with half height 1, each spans z -2 to 0.
      for (bool ghost : {false, true})
      {
         SolidBox* floor = new SolidBox(bits, Point3F(100, 100, 1));
         if (ghost) floor->setNetFlags(NetObject::GhostFlag);
         floor->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("FloorData")));
         MatrixF at(true);
         at.setPosition(Point3F(0, 0, -1));
         floor->setWorldTransform(at);
         ASSERT_TRUE(floor->registerObject());
         Sim::getRootGroup()->addObject(floor);
      }
   }

   // Water from z = -50 up to its surface at z = 0, on both sides.
   void addWater()
   {
      for (bool ghost : {false, true})
      {
         WaterBlock* water = new WaterBlock;
         if (ghost) water->setNetFlags(NetObject::GhostFlag);
         MatrixF at(true);
         // From the corner (-100, -100, -50), a scale of (200, 200, 50) covers x and y from -100
         // to 100, so every test point near the origin lies over or in the water.
         at.setPosition(Point3F(-100, -100, -50));
         water->setWorldTransform(at);
         water->setObjectScale(Point3F(200, 200, 50));
         ASSERT_TRUE(water->registerObject());
         Sim::getRootGroup()->addObject(water);
      }
   }

   Shooter* addShooter(const Point3F& at)
   {
      Shooter* shooter = new Shooter;
      shooter->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("ShooterData")));
      MatrixF m(true);
      m.setPosition(at);
      shooter->setWorldTransform(m);
      EXPECT_TRUE(shooter->registerObject());
      Sim::getRootGroup()->addObject(shooter);
      return shooter;
   }

   // A server projectile made by script.
   Projectile* fire(const char* dataName, const Point3F& at, const Point3F& velocity, S32 source = -1)
   {
      char text[512];
      std::snprintf(text, sizeof(text),
                    "return new Projectile() { dataBlock = %s; initialPosition = \"%g %g %g\";"
                    " initialVelocity = \"%g %g %g\"; sourceObject = %d; sourceSlot = 0; };",
                    dataName, at.x, at.y, at.z, velocity.x, velocity.y, velocity.z, source);
      Projectile* projectile = dynamic_cast<Projectile*>(Sim::findObject(Con::evaluate(text)));
      EXPECT_NE(projectile, nullptr) << text;
      return projectile;
   }

   // A client-side projectile, as a ghost would be.
   Projectile* clientShot(const char* dataName, const Point3F& at, const Point3F& velocity)
   {
      // The ghost flag makes this a client-side object registered directly, with no server
      // counterpart. std::to_string writes six decimals, e.g. "-62.500000", which the field parses
      // back.
      Projectile* projectile = new Projectile;
      projectile->setNetFlags(NetObject::GhostFlag);
      projectile->setModStaticFields(true);
      projectile->setDataBlock(data(dataName));
      projectile->setDataField(gStringTable->insert("initialPosition"), nullptr,
                               (std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.z)).c_str());
      projectile->setDataField(
          gStringTable->insert("initialVelocity"), nullptr,
          (std::to_string(velocity.x) + " " + std::to_string(velocity.y) + " " + std::to_string(velocity.z)).c_str());
      EXPECT_TRUE(projectile->registerObject());
      mClient->addObject(projectile);
      return projectile;
   }

   template <class T> T* ghostOf(T* object)
   {
      // A negative index means the server object has no ghost on this connection yet, so callers
      // get nullptr instead of resolving a bad index.
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   // Only direct members of the group are counted, not members of nested groups.
   static U32 countIn(SimGroup* group, bool (*match)(SimObject*))
   {
      U32 count = 0;
      for (SimObject* object : *group)
         if (match(object)) count++;
      return count;
   }
};

TEST_F(ProjectileTest, DataBlockFieldsScaleClampAndTravel)
{
   struct Case
   {
      const char* fields;
      const char* field;
      const char* value;
      const char* warning; // "" none
   };
   // Time fields read back in 32 ms ticks. 20000 ms is 625 ticks, while 200000 ms would be 6250,
   // over the 4095 that 12 bits hold, so it is clamped with a warning. The colour is clamped to 1
   // per channel without a warning, and the category-only case shows the default lifetime of 625.
   const Case cases[] = {
       {"lifetime = 20000;", "lifetime", "625", ""},
       {"lifetime = 200000;", "lifetime", "4095", "Scaled value must be between 0 and 4095"},
       {"lightRadius = 30;", "lightRadius", "20", "Must be between 1 and 20"},
       {"lightColor = \"2 0 0 1\";", "lightColor", "1 0 0 1", ""},
       {"bounceElasticity = 2;", "bounceElasticity", "0.999", "Must be between 0 and 0.999"},
       {"category = \"x\";", "lifetime", "625", ""},
   };
   // Each case defines a fresh name, Field0, Field1 and so on, so no block inherits a value from
   // an earlier case.
   for (U32 i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
   {
      // The messages are cleared so the warning check sees only this case's output.
      messages().clear();
      const std::string name = "Field" + std::to_string(i);
      Con::evaluate(("datablock ProjectileData(" + name + ") { " + cases[i].fields + " };").c_str());
      EXPECT_STREQ(Con::evaluate(("return " + name + "." + cases[i].field + ";").c_str()), cases[i].value)
          << cases[i].fields;
      if (cases[i].warning[0])
      {
         EXPECT_TRUE(printedPart(cases[i].warning)) << cases[i].fields;
      }
   }

   // The stream: light radius in 8 bits, colours in 7, ticks in 12, ids in 10.
   Con::evaluate("datablock DecalData(Mark) { textureName = \"mark\"; };"
                 "datablock ProjectileData(Full) { hasLight = true; lightRadius = 7; lightColor = \"0.5 0.25 1 1\";"
                 "   hasWaterLight = true; waterLightColor = \"0 1 0 1\"; lifetime = 6400; armingDelay = 64;"
                 "   fadeDelay = 3200; isBallistic = true; gravityMod = 0.5; scale = \"2 2 2\";"
                 "   particleEmitter = AirTrail; explosion = Boom; decals[3] = Mark; };");
   ProjectileData* full = data("Full");
   ASSERT_NE(full, nullptr);
   U8 buffer[1024];
   BitStream out(buffer, sizeof(buffer));
   full->packData(&out);
   ProjectileData copy;
   BitStream in(buffer, sizeof(buffer));
   copy.unpackData(&in);
   // Equal positions show the reader consumed exactly the bits the writer produced, with no field
   // read short or long.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   // The tolerance is one step of 8 bits over the 0 to 20 range, and the colour checks below use
   // one step of 7 bits over 0 to 1.
   EXPECT_NEAR(copy.lightRadius, 7.0f, 20.0f / 255);
   EXPECT_NEAR(copy.lightColor.red, 0.5f, 1.0f / 127);
   EXPECT_NEAR(copy.lightColor.green, 0.25f, 1.0f / 127);
   EXPECT_EQ(copy.waterLightColor.green, 1.0f);
   // 6400, 64 and 3200 ms divided by 32 give 200, 2 and 100 ticks.
   EXPECT_EQ(copy.lifetime, 200);
   EXPECT_EQ(copy.armingDelay, 2);
   EXPECT_EQ(copy.fadeDelay, 100);
   EXPECT_TRUE(copy.isBallistic);
   EXPECT_EQ(copy.gravityMod, 0.5f);
   EXPECT_EQ(copy.scale, Point3F(2, 2, 2));
   // The unpacked copy holds only ids, since it has not been preloaded to turn them into pointers.
   EXPECT_EQ(copy.particleEmitterId, S32(Sim::findObject("AirTrail")->getId()));
   EXPECT_EQ(copy.explosionId, S32(data("Full")->explosion->getId()));
   EXPECT_EQ(copy.decalId[3], S32(Sim::findObject("Mark")->getId()));
   // Decal slots left unset travel as 0.
   EXPECT_EQ(copy.decalId[0], 0);

   // A client moves its decals to the front; a server counts none.
   char error[256] = "";
   // Mark was in slot 3; after a client preload it is in slot 0, slot 3 is empty, and decalCount
   // counts the one packed entry.
   EXPECT_TRUE(copy.preload(false, error)) << error;
   EXPECT_EQ(copy.decalCount, 1);
   EXPECT_EQ(static_cast<SimObject*>(copy.decals[0]), Sim::findObject("Mark"));
   EXPECT_EQ(copy.decals[3], nullptr);
   EXPECT_TRUE(full->preload(true, error));
   EXPECT_EQ(full->decalCount, 0);

   // The pointer type's messages.
   messages().clear();
   // A projectile field naming an unknown block must print this whole line.
   Con::evaluate("datablock ShapeBaseImageData(PelletGun) { projectile = NoSuchShot; };");
   EXPECT_TRUE(printed("<input> (1): Object 'NoSuchShot' is not a member of the 'ProjectileData' data block class: "
                       "no data block has that name."));
}

// A name leaving the shape tree fails with the same message as a shape that does not exist, so the
// two cannot be told apart.
TEST_F(ProjectileTest, ShapeNameFromAServerMustStayInTheTree)
{
   for (const char* name : {"../outside.dts", "shapes/missing.dts"})
   {
      ProjectileData block;
      block.projectileShapeName = gStringTable->insert(name);
      char error[256] = "";
      EXPECT_FALSE(block.preload(false, error)) << name;
      EXPECT_EQ(std::string(error), std::string("ProjectileData::load: Couldn't load shape \"") + name + "\"");
   }
}

TEST_F(ProjectileTest, FlightStraightAndBallisticWithTheClientPredicting)
{
   struct Case
   {
      const char* data;
      Point3F velocity;
      F32 zLossPerTick;
      Projectile* server;
   };
   Con::evaluate("datablock ProjectileData(Arc) { isBallistic = true; gravityMod = 1; };");
   // Shot at 50 units/s moves 1.6 units per tick (50 × 0.032) and keeps its z speed. Arc's z speed
   // drops by 0.31392 each tick, which is 9.81 × 0.032 at gravityMod 1.
   Case cases[] = {{"Shot", Point3F(0, 50, 0), 0.0f, nullptr}, {"Arc", Point3F(3, 40, 20), 0.31392f, nullptr}};
   for (Case& c : cases)
   {
      c.server = fire(c.data, Point3F(0, 0, 100), c.velocity);
      ASSERT_NE(c.server, nullptr);
      // Both shots are kept in scope whatever the client can see, so each gets a ghost.
      c.server->setScopeAlways();
   }
   mServer->activateGhosting();
   // These exchanges deliver the ghosts with their first updates.
   exchangePackets(mServer, mClient, 4);
   for (const Case& c : cases)
   {
      Projectile* server = c.server;
      Projectile* client = ghostOf(server);
      ASSERT_NE(client, nullptr) << c.data;
      // The client starts from the initial update: 10-bit direction, position to 0.01.
      for (int tick = 1; tick <= 20; tick++)
      {
         const Point3F before = server->getCurrPosition();
         const F32 vz = server->getCurrVelocity().z;
         // After the first update no packets are sent, so both sides tick on their own. A gap
         // under 0.1 after 20 ticks shows the client's prediction follows the server from its
         // quantized start.
         server->processTick(nullptr);
         client->processTick(nullptr);
         EXPECT_NEAR(vz - server->getCurrVelocity().z, c.zLossPerTick, 1e-5f) << c.data << " " << tick;
         if (c.zLossPerTick == 0)
         {
            // Only the straight shot has a fixed step length to check.
            EXPECT_NEAR((server->getCurrPosition() - before).len(), 1.6f, 1e-4f) << tick;
         }
         EXPECT_LT((server->getCurrPosition() - client->getCurrPosition()).len(), 0.1f) << c.data << " " << tick;
      }
   }
}

TEST_F(ProjectileTest, UnarmedHitsBounceOrPassAndArmedHitsExplode)
{
   addFloor();
   // Ballistic, unarmed: reflected, friction off the tangent, elasticity, 0.05 off the floor.
   Projectile* lob = fire("Lob", Point3F(0, 0, 0.5f), Point3F(10, 0, -20));
   // This is the velocity after one tick of gravity, the velocity at which the lob meets the
   // floor.
   const Point3F v = lob->getCurrVelocity() - Point3F(0, 0, 0.31392f);
   lob->processTick(nullptr);
   // Worked: (10, 0, -20.31392) keeps 0.8 of its tangent, giving 8, and flips its normal to
   // 20.31392. Both are then halved, giving (4, 0, 10.15696).
   const Point3F expected = Point3F(v.x * (1 - 0.2f), 0, -v.z) * 0.5f;
   EXPECT_NEAR(lob->getCurrVelocity().x, expected.x, 1e-4f);
   EXPECT_NEAR(lob->getCurrVelocity().z, expected.z, 1e-4f);
   EXPECT_GT(lob->getCurrPosition().z, 0.05f - 1e-4f);
   EXPECT_FALSE(lob->isHidden());

   // Straight, unarmed: passes through.
   Con::evaluate("datablock ProjectileData(Late) { armingDelay = 3200; };");
   Projectile* late = fire("Late", Point3F(5, 0, 0.5f), Point3F(0, 0, -50));
   late->processTick(nullptr);
   EXPECT_LT(late->getCurrPosition().z, -1.0f);
   EXPECT_FALSE(late->isHidden());
   EXPECT_EQ(log(), "");

   // Armed: onCollision, onExplode 0.01 off the surface, deleted 500 ms later.
   SimObjectPtr<Projectile> shot = fire("Shot", Point3F(10, 0, 0.5f), Point3F(0, 0, -50));
   shot->processTick(nullptr);
   EXPECT_EQ(log(), "hit 10 0 0|0 0 1;explode 10 0 0.01;");
   ASSERT_TRUE(shot);
   EXPECT_TRUE(shot->isHidden());
   // The collide type keeps the floor's bits.
   EXPECT_EQ(shot->getCollideType() & 0x4, 0x4u);
   // The dirty explosion bit lets the explosion reach clients in the next update.
   EXPECT_TRUE(shot->getDirtyMask() & Projectile::ExplosionMask);
   // The shot is still alive at 499 ms and gone by 501 ms.
   Sim::advanceTime(499);
   EXPECT_TRUE(shot);
   Sim::advanceTime(2);
   EXPECT_FALSE(shot);
}

TEST_F(ProjectileTest, ClientMakesOneExplosionPerProjectile)
{
   const U32 before = Explosion::getLiveCount();
   Projectile* shot = clientShot("Shot", Point3F(0, 0, 5), Point3F(0, 0, -50));
   // The second call must not add another explosion, so the live count rises by exactly one.
   shot->explode(Point3F(0, 0, 0), Point3F(0, 0, 1), 0x4);
   shot->explode(Point3F(0, 0, 0), Point3F(0, 0, 1), 0x4);
   EXPECT_EQ(Explosion::getLiveCount(), before + 1);
   EXPECT_TRUE(shot->isHidden());
}

// A shot that hits before its ghost reaches the client brings the explosion
// in its first update: the client, which never predicted the hit, makes the
// explosion once, whatever the distance.
TEST_F(ProjectileTest, ClientThatSeesTheShotLateStillExplodesOnce)
{
   addFloor();
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 4);
   const struct
   {
      const char* name;
      F32 height;
   } cases[] = {{"1 unit", 1}, {"3 units", 3}, {"6 units", 6}};
   for (const auto& c : cases)
   {
      Con::setVariable("$log", "");
      // At -200 units/s a tick covers 6.4 units, more than the highest case of 6, so every shot
      // meets the floor in its first tick.
      SimObjectPtr<Projectile> shot = fire("Shot", Point3F(0, 0, c.height), Point3F(0, 0, -200));
      shot->setScopeAlways();
      shot->processTick(nullptr);
      ASSERT_TRUE(shot->isHidden()) << c.name << ": the server's shot hit in its first tick";
      const U32 before = Explosion::getLiveCount();
      // The hit happened before the ghost existed, so the explosion must arrive with the ghost's
      // first update.
      exchangePackets(mServer, mClient, 4);
      Projectile* ghost = ghostOf(shot.getObject());
      ASSERT_NE(ghost, nullptr) << c.name;
      EXPECT_TRUE(ghost->isHidden()) << c.name;
      EXPECT_EQ(Explosion::getLiveCount(), before + 1) << c.name;
      EXPECT_EQ(log(), "hit 0 0 0|0 0 1;explode 0 0 0.01;") << c.name;
      // Further updates must not make the explosion again.
      exchangePackets(mServer, mClient, 4);
      EXPECT_EQ(Explosion::getLiveCount(), before + 1) << c.name << ": only once";
      // Each shot is deleted and its removal is delivered before the next case, so each case
      // counts only its own explosion.
      shot->deleteObject();
      exchangePackets(mServer, mClient, 2);
   }
}

TEST_F(ProjectileTest, ShooterIsSafeForSevenTicks)
{
   Shooter* shooter = addShooter(Point3F(0, 0, 0));
   Con::evaluate("datablock ProjectileData(Slow) { category = \"x\"; };"
                 "function Slow::onCollision(%db, %p, %o) { $log = $log @ \"hit \" @ %o.getId() @ \";\"; }");
   // At 31.25 units/s a tick moves exactly 1 unit, so starting at y -1.5 the shot ends at -0.5 and
   // crosses the shooter's face at y -1.
   Projectile* shot = fire("Slow", Point3F(0, -1.5f, 0), Point3F(0, 31.25f, 0), S32(shooter->getId()));
   ASSERT_EQ(shot->getSourceObject(), shooter);
   // Every tick the shot starts again 0.5 before the shooter's face and crosses it.
   for (int tick = 1; tick <= 8; tick++)
   {
      shot->setDataField(gStringTable->insert("initialPosition"), nullptr, "0 -1.5 0");
      shot->processTick(nullptr);
      // Ticks 1 to 7 log nothing and tick 8 logs the hit, so the source is passed over for seven
      // ticks.
      EXPECT_EQ(log().empty(), tick < 8) << tick;
   }
   EXPECT_EQ(log(), "hit " + std::to_string(shooter->getId()) + ";");
}

TEST_F(ProjectileTest, ScriptEndsAndLifetimeZero)
{
   addFloor();
   // lifetime 0: onExpired on the first server tick, then gone.
   Con::evaluate("datablock ProjectileData(Instant) { lifetime = 0; };"
                 "function Instant::onExpired(%db, %p) { $log = $log @ \"expired;\"; }");
   // A lifetime of 0 makes the first tick the last one, which ends with the shot deleted.
   SimObjectPtr<Projectile> instant = fire("Instant", Point3F(0, 0, 5), Point3F(0, 0, 1));
   instant->processTick(nullptr);
   EXPECT_EQ(log(), "expired;");
   EXPECT_FALSE(instant);

   // A script that deletes the projectile in onCollision stops its tick.
   Con::evaluate("datablock ProjectileData(Kill) { category = \"x\"; };"
                 "function Kill::onCollision(%db, %p) { %p.delete(); $log = $log @ \"deleted;\"; }"
                 "function Kill::onExplode(%db, %p) { $log = $log @ \"late explode;\"; }");
   Con::setVariable("$log", "");
   SimObjectPtr<Projectile> kill = fire("Kill", Point3F(0, 0, 0.5f), Point3F(0, 0, -50));
   // No "late explode" entry appears, so nothing ran after the script deleted the shot.
   kill->processTick(nullptr);
   EXPECT_FALSE(kill);
   EXPECT_EQ(log(), "deleted;");
}

TEST_F(ProjectileTest, WaterSplitsTheTrailAndPicksTheExplosion)
{
   addWater();
   Con::evaluate("datablock ProjectileData(BothTrails) { particleEmitter = AirTrail;"
                 "   particleWaterEmitter = WaterTrail; splash = Plash; };"
                 "datablock ProjectileData(AirOnly) { particleEmitter = AirTrail; splash = Plash; };"
                 "datablock ProjectileData(WetOnly) { waterExplosion = WetBoom; };");
   // The lambda captures nothing, so it converts to the plain function pointer that countIn takes.
   auto isSplash = [](SimObject* object) { return dynamic_cast<Splash*>(object) != nullptr; };

   // Into the water with both emitters: one splash at the surface, both emit.
   Projectile* both = clientShot("BothTrails", Point3F(0, 0, 1), Point3F(0, 0, -62.5f));
   const U32 splashes = countIn(mClient, isSplash);
   // From z 1 to -1 the path crosses the surface at z 0. At -62.5 units/s the 32 ms of this call
   // are exactly those 2 units.
   both->emitParticles(Point3F(0, 0, 1), Point3F(0, 0, -1), Point3F(0, 0, -62.5f), 32);
   EXPECT_EQ(countIn(mClient, isSplash), splashes + 1);
   ASSERT_NE(both->getEmitter(false), nullptr);
   ASSERT_NE(both->getEmitter(true), nullptr);
   EXPECT_GT(both->getEmitter(false)->getParticleCount(), 0u);
   EXPECT_GT(both->getEmitter(true)->getParticleCount(), 0u);

   // Only the air emitter: nothing for a crossing tick, a trail in the air.
   Projectile* air = clientShot("AirOnly", Point3F(0, 0, 1), Point3F(0, 0, -62.5f));
   // AirOnly has no water emitter, and this crossing tick adds neither trail particles nor a
   // second splash.
   air->emitParticles(Point3F(0, 0, 1), Point3F(0, 0, -1), Point3F(0, 0, -62.5f), 32);
   EXPECT_EQ(air->getEmitter(false)->getParticleCount(), 0u);
   EXPECT_EQ(countIn(mClient, isSplash), splashes + 1);
   // From z 3 to 1 the path stays above the water, so the air emitter runs.
   air->emitParticles(Point3F(0, 0, 3), Point3F(0, 0, 1), Point3F(0, 0, -62.5f), 32);
   EXPECT_GT(air->getEmitter(false)->getParticleCount(), 0u);

   // Only waterExplosion: a hit in water explodes, one on dry land does not.
   const U32 before = Explosion::getLiveCount();
   // WetOnly names only a water explosion. A hit at z 5, above the surface, makes none, while one
   // at z -5, inside the water, makes one.
   clientShot("WetOnly", Point3F(0, 0, 5), Point3F(0, 0, 1))
       ->explode(Point3F(0, 0, 5), Point3F(0, 0, 1), 0x4);
   EXPECT_EQ(Explosion::getLiveCount(), before);
   clientShot("WetOnly", Point3F(0, 0, -5), Point3F(0, 0, 1))
       ->explode(Point3F(0, 0, -5), Point3F(0, 0, 1), 0x4);
   EXPECT_EQ(Explosion::getLiveCount(), before + 1);

   // Gone, the shots leave their trails to run out.
   both->deleteObject();
   air->deleteObject();
   // 80 × 32 ms is 2560 ms, longer than Bit's 2000 ms particle lifetime.
   for (int i = 0; i < 80; i++)
      gClientProcessList.advanceClientTime(32);
}

TEST_F(ProjectileTest, FadeStartsAfterTheDelayAndNeverDividesByZero)
{
   struct Case
   {
      S32 tick;
      F32 delta;
      S32 fadeDelay, lifetime;
      F32 fade;
   };
   // Worked: 1 - (15 - 10) / 20 = 0.75. At tick 11 with a delta of 0.5, 11 - 0.5 = 10.5 must give
   // 1.0 like tick 10. A lifetime of 0 must give 0, not NaN.
   const Case cases[] = {
       {15, 0, 10, 20, 0.75f}, // 320 and 640 ms
       {10, 0, 10, 20, 1.0f},  // at the delay: not yet
       {11, 0.5f, 10, 20, 1.0f}, // 10.5 counts as 10
       {12, 0, 10, 0, 0.0f},   // no lifetime: gone at once
   };
   for (const Case& c : cases)
   {
      const F32 fade = Projectile::fadeAt(c.tick, c.delta, c.fadeDelay, c.lifetime);
      EXPECT_FALSE(std::isnan(fade));
      EXPECT_FLOAT_EQ(fade, c.fade) << c.tick << " " << c.lifetime;
   }
}

TEST_F(ProjectileTest, SkinTagsAreCheckedAndSent)
{
   Projectile* shot = fire("Shot", Point3F(0, 0, 5), Point3F(0, 0, 1));
   // This prefix is completed by each call below with the name and a closing quote.
   const std::string call = "return " + std::to_string(shot->getId()) + ".setSkinName(\"";
   Con::evaluate((call + "red\");").c_str());
   EXPECT_STREQ(shot->getSkinNameText(), "red");
   // A tag that names nothing live leaves the skin.
   Con::evaluate((call + "\\x0199999\");").c_str());
   EXPECT_STREQ(shot->getSkinNameText(), "red");
   // An empty name clears the skin, and the skin bit stays dirty so clients hear of the change.
   Con::evaluate((call + "\");").c_str());
   EXPECT_STREQ(shot->getSkinNameText(), "");
   EXPECT_TRUE(shot->getDirtyMask() & Projectile::SkinMask);
}

TEST_F(ProjectileTest, SourceGhostThatIsNoShapeCountsAsNone)
{
   // A floor box is a ghost on the client but no shape.
   SolidBox* box = new SolidBox(0x4, Point3F(1, 1, 1));
   box->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("FloorData")));
   ASSERT_TRUE(box->registerObject());
   box->setScopeAlways();
   Sim::getRootGroup()->addObject(box);
   // The shooter is placed far from the box so the two cannot be confused.
   Shooter* shooter = addShooter(Point3F(50, 50, 50));
   shooter->setScopeAlways();
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 4);
   // Through the normal path the ghost names the shooter's ghost and slot 0.
   Projectile* shot = fire("Shot", Point3F(0, 0, 5), Point3F(0, 0, 1), S32(shooter->getId()));
   shot->setScopeAlways();
   exchangePackets(mServer, mClient, 4);
   Projectile* ghost = ghostOf(shot);
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->getSourceObject(), ghostOf<ShapeBase>(shooter));
   EXPECT_EQ(ghost->getSourceSlot(), 0);

   // The same update naming the box's ghost index.
   const S32 boxIndex = mServer->getGhostIndex(box);
   ASSERT_GE(boxIndex, 0);
   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   out.writeFlag(false); // GameBase: scale
   out.writeFlag(false); // data block
   out.writeFlag(false); // control
   out.writeFlag(true);
   out.writeCompressedPoint(Point3F(0, 0, 5), 0.01f);
   out.writeFlag(false);
   out.writeInt(0, 12);
   // This flag, the 13-bit ghost index and the 2-bit slot of 2 name the source by the box's ghost
   // index.
   out.writeFlag(true);
   out.writeInt(boxIndex, 13);
   out.writeInt(2, 2);
   out.writeFlag(false);
   out.writeFlag(false);
   out.writeFlag(false);
   BitStream in(buffer, sizeof(buffer));
   ghost->unpackUpdate(mClient, &in);
   // The box's ghost is no ShapeBase, so the source, its id and even the slot sent as 2 are all
   // cleared.
   EXPECT_EQ(ghost->getSourceObject(), nullptr);
   EXPECT_EQ(ghost->getSourceObjectId(), -1);
   EXPECT_EQ(ghost->getSourceSlot(), -1);
}

// The shooter reaches the client after its shot: the shot's first update
// goes again until it can name the shooter's ghost.
TEST_F(ProjectileTest, LateSourceGhostIsNamedByTheResentFirstUpdate)
{
   // The shooter is not in scope yet, so it has no ghost when the shot's first update is sent.
   Shooter* shooter = addShooter(Point3F(50, 50, 50));
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 4);
   Projectile* shot = fire("Shot", Point3F(0, 0, 5), Point3F(0, 0, 1), S32(shooter->getId()));
   shot->setScopeAlways();
   exchangePackets(mServer, mClient, 4);
   Projectile* ghost = ghostOf(shot);
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->getSourceObject(), nullptr);
   EXPECT_EQ(ghost->getSourceSlot(), -1);
   // Only the client lacks the source; the server still holds it.
   EXPECT_TRUE(shot->getSourceObject());

   // Scoping the shooter lets its ghost go out, after which the resent first update can name it.
   shooter->setScopeAlways();
   exchangePackets(mServer, mClient, 4);
   ShapeBase* shooterGhost = ghostOf<ShapeBase>(shooter);
   ASSERT_NE(shooterGhost, nullptr);
   EXPECT_EQ(ghost->getSourceObject(), shooterGhost);
   EXPECT_EQ(ghost->getSourceObjectId(), S32(shooterGhost->getId()));
   EXPECT_EQ(ghost->getSourceSlot(), 0);
}
