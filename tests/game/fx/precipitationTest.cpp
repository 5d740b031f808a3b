// Rain and snow: drop counts, the drop box that follows the camera, storms
// fading the percentage on a local pair, and the settings on the wire.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/stringTable.h"
#include "game/fx/precipitation.h"
#include "game/gameProcess.h"
#include "math/mRandom.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"

namespace
{
// Each test starts from platformRandom seeded to 1, an empty density preference, a registered
// shape block named RainViewerData for camera shapes, and a Drizzle precipitation block; TearDown
// drops the connections before the base teardown, then empties both process lists and clears the
// preference again.
class PrecipitationTest : public SimTest
{
protected:
   ShapeBaseData* mShapeData = nullptr;
   // Filled by connectLocalPair inside ghostStorm; tests that build a bare Precipitation never use
   // the pair.
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      // Drops draw their positions and speeds from platformRandom, so a fixed seed makes the drop
      // tests repeatable from run to run.
      platformRandom.setSeed(1);
      // The count table relies on an empty density meaning no scaling (5000 drops stay 5000), so a
      // value left by an earlier test must not carry over.
      Con::setVariable("$pref::precipitationDensity", "");
      mShapeData = new ShapeBaseData;
      ASSERT_TRUE(mShapeData->assignId());
      ASSERT_TRUE(mShapeData->registerObject("RainViewerData"));
      Con::evaluate("datablock PrecipitationData(Drizzle) { splashMS = 100; };");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
      Con::setVariable("$pref::precipitationDensity", "");
   }

   // A server storm ghosted to a client with a camera.
   Precipitation* ghostStorm(const char* fields, Precipitation** server)
   {
      // An empty string means the pair connected; any other text is reported, and the method still
      // goes on.
      EXPECT_EQ(connectLocalPair(mClient, mServer), "");
      TestShape* viewer = makeTestShape(mShapeData);
      viewer->state = 1;
      // Controlling the shape gives the client a camera; NoCameraNoMovement later clears it to
      // show that drops then stay still.
      mServer->setControlObject(viewer);
      // The fields text is pasted inside the braces, so callers pass assignments ending in
      // semicolons, such as "numDrops = 100;".
      Con::evaluate(
          (std::string("new Precipitation(Rain) { dataBlock = Drizzle; ") + fields + " };").c_str());
      *server = dynamic_cast<Precipitation*>(Sim::findObject("Rain"));
      // If the script made no object, *server is null and so is the result; callers assert on the
      // returned ghost.
      if (!*server) return nullptr;
      // Ghosting starts only once the object exists, and the tests then count on eight rounds
      // being enough for the ghost to reach the client.
      mServer->activateGhosting();
      exchange(8);
      // A negative index means the object was never ghosted, so null is returned instead of
      // resolving it.
      const S32 index = mServer->getGhostIndex(*server);
      return index < 0 ? nullptr : dynamic_cast<Precipitation*>(mClient->resolveGhost(index));
   }

   void exchange(int count) { exchangePackets(mServer, mClient, count); }

   // Ticks of the client ghost on the virtual clock.
   void tick(Precipitation* ghost, int count)
   {
      // Each tick adds 32 ms to the virtual clock before processTick, so 156 ticks cover 156 × 32
      // = 4992 ms of a storm.
      for (int i = 0; i < count; i++)
      {
         Platform::advanceVirtualTime(32);
         ghost->processTick(nullptr);
      }
   }
};

// Only the position is set on an identity matrix, so the eye keeps the default facing that the box
// test describes as looking along +y.
MatrixF eyeAt(const Point3F& position)
{
   MatrixF eye(true);
   eye.setPosition(position);
   return eye;
}

// Expected counts are numDrops × density × percentage, cut toward zero and floored at 0: 5000 ×
// 0.5 = 2500, and 100 × 0.333 = 33.3 gives 33; a negative count or percentage gives 0.
// fillDropList must then build exactly that many drops.
TEST_F(PrecipitationTest, TargetCountFollowsDensityAndNeverGoesNegative)
{
   struct Case
   {
      const char* name;
      const char* density;
      S32 numDrops;
      F32 percentage;
      S32 target;
   };
   const Case cases[] = {
       {"default density", "", 5000, 1.0f, 5000},    {"half density", "0.5", 5000, 1.0f, 2500},
       {"a third of a storm", "1", 100, 0.333f, 33}, {"negative count", "1", -40, 1.0f, 0},
       {"negative percentage", "1", 40, -0.5f, 0},
   };
   for (const Case& c : cases)
   {
      Precipitation p;
      Con::setVariable("$pref::precipitationDensity", c.density);
      p.mNumDrops = c.numDrops;
      p.setPercentage(c.percentage);
      EXPECT_EQ(p.getTargetDropCount(), c.target) << c.name;
      p.fillDropList();
      EXPECT_EQ(p.getDropCount(), U32(c.target)) << c.name;
   }
}

// Drops come from the platform generator: seeded, the same drops whatever
// drew from it before.
TEST_F(PrecipitationTest, SeededGeneratorGivesTheSameDrops)
{
   // Each call draws once before reseeding, and the two calls draw from different generator
   // states; equal results show that reseeding to 7 erases what came before.
   auto dropsAfterSeed = []
   {
      Platform::getRandomFloat();
      platformRandom.setSeed(7);
      Precipitation p;
      p.mNumDrops = 8;
      p.fillDropList();
      std::vector<F32> values;
      for (PrecipitationDrop* d = p.getDrops(); d; d = d->next)
         values.insert(values.end(), {d->position.x, d->position.y, d->position.z, d->velocity});
      return values;
   };
   const std::vector<F32> first = dropsAfterSeed();
   // 8 drops × 4 values each (x, y, z, speed) = 32.
   EXPECT_EQ(first.size(), 32u);
   EXPECT_EQ(dropsAfterSeed(), first);
}

TEST_F(PrecipitationTest, DropsStayInTheBoxAroundTheCamera)
{
   Precipitation p;
   p.mNumDrops = 50;
   p.mDoCollision = false;
   p.fillDropList();
   for (PrecipitationDrop* d = p.getDrops(); d; d = d->next)
   {
      EXPECT_GE(d->velocity, 1.5f);
      EXPECT_LE(d->velocity, 2.0f);
      EXPECT_LT(d->texCoordIndex, 16u);
   }
   // A camera at (1000, 0, 50) looking along +y: the box shifts a quarter
   // width ahead.
   PrecipitationDrop* first = p.getDrops();
   // FallingBelowTheBox shows a box 50 above and below the eye, so with the eye at z 50 the bottom
   // is z 0 and this drop sits 0.5 above it and falls out during the loop.
   first->position.set(1000, 0, 50 - 49.5f);
   const F32 oldSpeed = first->velocity;
   // now is the absolute time in ms, rising by 32 each step over 40 steps.
   for (U32 now = 32; now <= 32 * 40; now += 32)
   {
      p.simulate(eyeAt(Point3F(1000, 0, 50)), 90, now);
      const Box3F& box = p.getDropBox();
      for (PrecipitationDrop* d = p.getDrops(); d; d = d->next)
      {
         // A respawned drop may start up to half a width before the box's
         // low sides; the next tick wraps it in.
         ASSERT_GE(d->position.x, box.min.x - 100);
         ASSERT_LE(d->position.x, box.max.x);
         ASSERT_GE(d->position.y, box.min.y - 100);
         ASSERT_LE(d->position.y, box.max.y);
         ASSERT_GE(d->position.z, box.min.z);
         ASSERT_LE(d->position.z, box.max.z);
         // Without collision every drop is valid to the box bottom.
         ASSERT_TRUE(d->valid);
         ASSERT_EQ(d->hitPos.z, -1000.0f);
      }
   }
   // A 200-wide box centred a quarter width (50) ahead of y 0 spans y -50 to 150; the half width
   // of 100 is also the slack the lower-bound checks allow.
   EXPECT_FLOAT_EQ(p.getDropBox().min.y, -50.0f);
   EXPECT_FLOAT_EQ(p.getDropBox().max.y, 150.0f);
   EXPECT_NE(first->velocity, oldSpeed) << "the drop that fell out came back respawned";
   // Collision is off, so nothing splashes.
   EXPECT_EQ(p.getSplashes(), nullptr);
}

TEST_F(PrecipitationTest, FallingBelowTheBoxRespawnsNearTheTop)
{
   Precipitation p;
   p.mNumDrops = 1;
   p.fillDropList();
   PrecipitationDrop* drop = p.getDrops();
   // At z -49.9 with speed 2, one step takes the drop below the bottom at -50; mass 9 and index 99
   // are out of range, so finding them replaced proves a respawn.
   drop->position.set(0, 0, -49.9f);
   drop->velocity = 2.0f;
   drop->mass = 9;
   drop->texCoordIndex = 99;
   p.simulate(eyeAt(Point3F(0, 0, 0)), 90, 32);
   EXPECT_GT(drop->position.z, 40.0f);
   EXPECT_LE(drop->position.z, 50.0f);
   EXPECT_NE(drop->velocity, 2.0f);
   EXPECT_LT(drop->mass, 1.0f);
   EXPECT_LT(drop->texCoordIndex, 16u);
   EXPECT_TRUE(drop->valid) << "new cutoff: nothing below";
}

TEST_F(PrecipitationTest, StormsFadeThePercentageOnTheClient)
{
   Precipitation* server = nullptr;
   // 100 drops at the default density and full percentage.
   Precipitation* ghost = ghostStorm("numDrops = 100;", &server);
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->getDropCount(), 100u);

   // Fades to 0 over 10 s: after 4992 ms the percentage is 1 - 4992 / 10000 = 0.5008, and the
   // count follows it down to 50.
   Con::executef(server, 3, "modifyStorm", "0", "10");
   exchange(1);
   ASSERT_TRUE(ghost->isStormActive());
   tick(ghost, 156); // 4992 ms
   EXPECT_NEAR(ghost->getPercentage(), 1 - 4992.0f / 10000, 1e-4f);
   EXPECT_EQ(ghost->getDropCount(), U32(100 * ghost->getPercentage()));
   // 156 + 157 = 313 ticks = 10016 ms, past the 10000 ms storm, so it ends at exactly 0.
   tick(ghost, 157);
   EXPECT_FALSE(ghost->isStormActive());
   EXPECT_EQ(ghost->getPercentage(), 0.0f);
   EXPECT_EQ(ghost->getDropCount(), 0u);

   // Above 1 counts as 1; a storm of no length ends on the next tick.
   Con::executef(server, 3, "modifyStorm", "1.5", "1");
   exchange(1);
   // 32 ticks = 1024 ms, past the 1 s storm, leaving the clamped 1.
   tick(ghost, 32);
   EXPECT_EQ(ghost->getPercentage(), 1.0f);
   Con::executef(server, 3, "modifyStorm", "0.5", "0");
   exchange(1);
   // A zero-length storm sets 0.5 on its first tick: 100 × 0.5 = 50 drops.
   tick(ghost, 1);
   EXPECT_EQ(ghost->getPercentage(), 0.5f);
   EXPECT_EQ(ghost->getDropCount(), 50u);

   // Set on the client: no refill until the server speaks.
   Con::executef(ghost, 2, "setPercentange", "0.2");
   // The ghost takes the value at once but keeps its 50 drops; only the server's 0.3 arriving over
   // the wire refills it to 100 × 0.3 = 30.
   EXPECT_EQ(ghost->getPercentage(), 0.2f);
   EXPECT_EQ(ghost->getDropCount(), 50u);
   Con::executef(server, 2, "setPercentange", "0.3");
   exchange(1);
   EXPECT_EQ(ghost->getDropCount(), 30u);
}

TEST_F(PrecipitationTest, SettingsTravelAndTexturesOutsideTheTreeAreRefused)
{
   Precipitation* server = nullptr;
   Precipitation* ghost =
       ghostStorm("numDrops = 10; boxWidth = 40; doCollision = false; minSpeed = 0.5;", &server);
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->mBoxWidth, 40.0f);
   EXPECT_EQ(ghost->mMinSpeed, 0.5f);
   EXPECT_FALSE(ghost->mDoCollision);
   EXPECT_EQ(ghost->getDropCount(), 10u);

   // A storm sent along with other bits is dropped, as the ghost's first update shows.
   EXPECT_FALSE(ghost->isStormActive());

   // A parent-relative path and an absolute one; unpacking either must report "Invalid packet."
   // and leave the texture null.
   for (const char* name : {"../../outside.png", "/etc/rain.png"})
   {
      // Cleared before each unpack so the check sees only that unpack's error.
      NetConnection::clearLastError();
      PrecipitationData data;
      data.dropTexture = gStringTable->insert(name);
      U8 buffer[1024] = {};
      BitStream out(buffer, sizeof(buffer));
      data.packData(&out);
      PrecipitationData copy;
      BitStream in(buffer, sizeof(buffer));
      copy.unpackData(&in);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.") << name;
      EXPECT_EQ(copy.dropTexture, nullptr) << name;
   }
   // Cleared again so later tests do not see this case's error.
   NetConnection::clearLastError();
}

TEST_F(PrecipitationTest, NoCameraNoMovement)
{
   Precipitation* server = nullptr;
   Precipitation* ghost = ghostStorm("numDrops = 5;", &server);
   ASSERT_NE(ghost, nullptr);
   // Two rounds take the camera away from the client before its ghost ticks.
   mServer->setControlObject(nullptr);
   exchange(2);
   PrecipitationDrop* drop = ghost->getDrops();
   const Point3F before = drop->position;
   tick(ghost, 3);
   EXPECT_EQ(drop->position, before);
}
// The wind's push is divided by a drop's mass: a mass of 0 (or less) from a
// script, an editor change, the wire or a field set after add never reaches
// a drop, and the drops stay finite.
TEST_F(PrecipitationTest, MassesBelowTheLeastAreRaised)
{
   const F32 least = Precipitation::MinDropMass;
   // The negated >= test also fails on NaN masses.
   auto dropsAreFinite = [](Precipitation* p)
   {
      for (PrecipitationDrop* d = p->getDrops(); d; d = d->next)
         if (!std::isfinite(d->position.x) || !std::isfinite(d->position.y) ||
             !std::isfinite(d->position.z) || !(d->mass >= Precipitation::MinDropMass))
            return false;
      return true;
   };

   // Unchecked fields: every spawned drop still weighs at least the least mass.
   {
      // An unregistered object with zero masses never goes through the add-time checks, so
      // fillDropList and simulate must raise each drop's mass on their own.
      Precipitation p;
      p.mNumDrops = 20;
      p.mDoCollision = false;
      p.mMinMass = 0;
      p.mMaxMass = 0;
      p.fillDropList();
      for (U32 now = 32; now <= 32 * 5; now += 32)
         p.simulate(eyeAt(Point3F(0, 0, 0)), 90, now);
      EXPECT_TRUE(dropsAreFinite(&p));
   }

   struct Case
   {
      const char* name;
      const char* fields;
      F32 minMass, maxMass;
      int warnings;
   };
   // One warning per raised field: a lone minMass of -1 raises only the least and leaves maxMass
   // at 0.85, while 0.5 and 2 pass untouched.
   const Case cases[] = {
       {"both 0", "minMass = 0; maxMass = 0;", least, least, 2},
       {"negative least", "minMass = -1;", least, 0.85f, 1},
       {"both below the least", "minMass = -0.5; maxMass = 0.001;", least, least, 2},
       {"sound values kept", "minMass = 0.5; maxMass = 2;", 0.5f, 2.0f, 0},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      Precipitation* server = nullptr;
      Precipitation* ghost =
          ghostStorm((std::string("numDrops = 20; doCollision = false; ") + c.fields).c_str(), &server);
      ASSERT_NE(ghost, nullptr) << c.name;
      int raised = 0;
      for (const CapturedMessage& m : messages())
         raised += m.text.rfind("Precipitation(Rain): ", 0) == 0;
      EXPECT_EQ(raised, c.warnings) << c.name;
      EXPECT_EQ(server->mMinMass, c.minMass) << c.name;
      EXPECT_EQ(server->mMaxMass, c.maxMass) << c.name;
      EXPECT_EQ(ghost->mMinMass, c.minMass) << c.name;
      EXPECT_EQ(ghost->mMaxMass, c.maxMass) << c.name;
      tick(ghost, 3);
      EXPECT_TRUE(dropsAreFinite(ghost)) << c.name;

      // Changed in the editor: raised again.
      server->mMinMass = 0;
      // inspectPostApply raises the field again after an editor-style change.
      server->inspectPostApply();
      EXPECT_EQ(server->mMinMass, least) << c.name;

      // A peer that sends 0 anyway.
      server->mMinMass = 0;
      server->mMaxMass = 0;
      // Fields set after the checks, then pushed with DataMask, put zeros on the wire; the ghost
      // must raise them itself when it unpacks.
      server->setMaskBits(Precipitation::DataMask);
      exchange(2);
      EXPECT_EQ(ghost->mMinMass, least) << c.name;
      EXPECT_EQ(ghost->mMaxMass, least) << c.name;

      // The server object and the pair go so the next case can create Rain again under the same
      // name and connect a fresh pair in ghostStorm.
      server->deleteObject();
      deleteGameConnections();
   }
}
} // namespace
