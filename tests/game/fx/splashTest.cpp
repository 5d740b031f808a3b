// Water splashes: ring timing, colours and shape, the emitters of a ghost,
// the end of a client splash and the guards against degenerate data.

#include <gtest/gtest.h>

#include <cmath>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/splash.h"
#include "game/gameProcess.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"

namespace
{
// Fixture that connects a local client/server pair and defines a splash data block with its
// particle emitter; each test makes splashes through makeSplash, and TearDown drops the
// connections, resets both process lists and destroys the particle store in turn.
class SplashTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      NetConnection::clearLastError();
      ParticleStore::init();
      // The pair must connect before any splash is made: the last test shows that makeSplash
      // returns null once the connections are gone.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      // RingSplash values the first test depends on: ejectionFreq 5 gives one ring per 0.2 s in
      // that test, ringLifetime 1 s, and numSegments 3 gives four points per ring.
      Con::evaluate("datablock ParticleData(SplashBit) { lifetimeMS = 500; };"
                    "datablock ParticleEmitterData(SplashSpray) { particles = \"SplashBit\"; };"
                    "datablock SplashData(RingSplash) { ejectionFreq = 5; ringLifetime = 1; numSegments = 3;"
                    "   velocity = 4; ejectionAngle = 45; lifetimeMS = 1000; };");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
   }

   // The dynamic_cast yields null for a missing name or for an object that is not a SplashData,
   // and setDataBlock then receives that null.
   SplashData* data(const char* name) { return dynamic_cast<SplashData*>(Sim::findObject(name)); }

   // The ghost flag is set before registration; if registerObject fails the unregistered object is
   // deleted here and null is returned, so callers only check for null.
   Splash* makeSplash(const char* dataName, bool ghost = false)
   {
      Splash* splash = new Splash;
      if (ghost) splash->setNetFlags(NetObject::GhostFlag);
      splash->setDataBlock(data(dataName));
      splash->setPosition(Point3F(0, 0, 0));
      // The normal points straight up (0, 0, 1), so ring velocities spread around the z axis; the
      // shape check therefore compares only their x and y parts.
      splash->setInitialState(Point3F(0, 0, 0), Point3F(0, 0, 1));
      if (!splash->registerObject())
      {
         delete splash;
         return nullptr;
      }
      return splash;
   }
};

TEST_F(SplashTest, RingsComeAtTheEjectionRateWithTheirShape)
{
   Splash* splash = makeSplash("RingSplash");
   ASSERT_NE(splash, nullptr);
   EXPECT_TRUE(splash->isInProcessList());
   EXPECT_NE(splash->getContainer(), nullptr);

   // 16 ms already yields the first ring; at 116 ms there is still one, and at 216 ms the second
   // has come, one ring per 0.2 s.
   splash->advanceTime(0.016f);
   ASSERT_EQ(splash->getRings().size(), 1u);
   splash->advanceTime(0.1f);
   EXPECT_EQ(splash->getRings().size(), 1u);
   splash->advanceTime(0.1f);
   EXPECT_EQ(splash->getRings().size(), 2u);

   // numSegments 3: four points whose outward motion is 90 degrees apart.
   const SplashRing* ring = splash->getRings()[0];
   ASSERT_EQ(ring->points.size(), 4u);
   // (j + 1) % 4 pairs the last point with the first; a zero dot product of the flattened
   // velocities means 90 degrees, and the length check stops a zero vector from passing.
   for (U32 j = 0; j < 4; j++)
   {
      const Point3F a = ring->points[j].velocity;
      const Point3F b = ring->points[(j + 1) % 4].velocity;
      const Point3F flatA(a.x, a.y, 0), flatB(b.x, b.y, 0);
      EXPECT_NEAR(mDot(flatA, flatB), 0.0f, 1e-4f) << j;
      EXPECT_GT(flatA.len(), 0.1f);
   }

   struct Case
   {
      F32 elapsed;
      F32 alpha;
   };
   // ringAlpha(elapsed, lifetime) for a 1 s ring is expected to be 0 at birth and at the end and
   // 0.5 at both 0.25 s and 0.5 s.
   for (const Case& c : {Case{0, 0}, Case{0.5f, 0.5f}, Case{1, 0}, Case{0.25f, 0.5f}})
      EXPECT_FLOAT_EQ(Splash::ringAlpha(c.elapsed, 1), c.alpha) << c.elapsed;
   // A zero lifetime must give alpha 0 rather than dividing by zero.
   EXPECT_FLOAT_EQ(Splash::ringAlpha(0.2f, 0), 0.0f);
}

TEST_F(SplashTest, GhostTakesEmittersFromTheSlotsThatAreSet)
{
   // Only slot 2 is set, so the ghost must leave slots 0 and 1 without an emitter.
   Con::evaluate("datablock SplashData(ThirdSlotSplash) { emitter[2] = SplashSpray; };");
   Splash* splash = makeSplash("ThirdSlotSplash", true);
   ASSERT_NE(splash, nullptr);
   EXPECT_EQ(splash->getEmitter(0), nullptr);
   EXPECT_EQ(splash->getEmitter(1), nullptr);
   ASSERT_NE(splash->getEmitter(2), nullptr);
   // SimObjectPtr becomes null when its object is deleted, which lets the test see whether the
   // emitter outlives the splash.
   SimObjectPtr<ParticleEmitter> emitter = splash->getEmitter(2);
   splash->advanceTime(0.25f);
   EXPECT_GT(emitter->getParticleCount(), 0u);
   // The splash goes; its emitter runs out on its own.
   splash->deleteObject();
   // Just after the splash is deleted, its emitter still exists.
   EXPECT_TRUE(emitter);
   // 600 ms is past SplashBit's 500 ms particle lifetime; one further 32 ms tick is advanced
   // before the emitter is expected to be gone.
   gClientProcessList.advanceClientTime(600);
   gClientProcessList.advanceClientTime(32);
   EXPECT_FALSE(emitter);
}

TEST_F(SplashTest, ClientSplashDeletesItselfAfterItsLastRing)
{
   // lifetimeMS 96 is three 32 ms ticks, and ringLifetime 0.5 s keeps the last ring alive well
   // past that.
   Con::evaluate("datablock SplashData(ShortSplash) { lifetimeMS = 96; ringLifetime = 0.5; };");
   SimObjectPtr<Splash> splash = makeSplash("ShortSplash");
   ASSERT_TRUE(splash);
   // Ticks 1 and 2 (32 and 64 ms) come before 96 ms; from tick 3 the splash reports dead, yet it
   // stays registered through tick 18 (576 ms) while its rings fade.
   for (U32 tick = 1; tick <= 18; tick++)
   {
      splash->processTick(nullptr);
      ASSERT_TRUE(splash) << tick;
      EXPECT_EQ(splash->isDead(), tick >= 3) << tick;
   }
   splash->processTick(nullptr); // 608 ms, the first tick past 596
   EXPECT_FALSE(splash);

   // Without a server connection no splash is added.
   deleteGameConnections();
   // Null because registerObject fails when no connection exists.
   EXPECT_EQ(makeSplash("ShortSplash"), nullptr);
}

TEST_F(SplashTest, DegenerateDataMakesNoRingsOrNoPoints)
{
   // Each block breaks one input: zero ejection rate, zero ring lifetime, a negative segment
   // count, and in SharpSplash two pairs of equal key times.
   Con::evaluate("datablock SplashData(NoRateSplash) { ejectionFreq = 0; };"
                 "datablock SplashData(NoLifeSplash) { ringLifetime = 0; };"
                 "datablock SplashData(NoPointsSplash) { numSegments = -4; };"
                 "datablock SplashData(SharpSplash) { times[0] = 0; times[1] = 0; times[2] = 1; times[3] = 1;"
                 "   colors[0] = \"1 0 0 1\"; colors[1] = \"0 1 0 1\"; };");
   struct Case
   {
      const char* name;
      U32 rings;
      U32 points;
   };
   // With a negative segment count two rings still come within 216 ms but carry no points; a zero
   // rate or a zero ring lifetime gives no rings at all.
   const Case cases[] = {{"NoRateSplash", 0, 0}, {"NoLifeSplash", 0, 0}, {"NoPointsSplash", 2, 0}};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Splash* splash = makeSplash(c.name);
      ASSERT_NE(splash, nullptr);
      splash->advanceTime(0.016f);
      splash->advanceTime(0.2f);
      ASSERT_EQ(splash->getRings().size(), c.rings);
      for (const SplashRing* ring : splash->getRings())
         EXPECT_EQ(ring->points.size(), c.points);
   }

   // Equal key times at a ring's birth: the later colour, no 0/0.
   Splash* sharp = makeSplash("SharpSplash");
   // After 17 ms the first ring is born where times[0] and times[1] are both 0.
   sharp->advanceTime(0.016f);
   sharp->advanceTime(0.001f);
   ASSERT_FALSE(sharp->getRings().empty());
   const ColorF colour = sharp->getRings()[0]->color;
   // Equal key times must not interpolate over a zero span; the ring takes the second key's
   // colour, green 1.
   EXPECT_FALSE(std::isnan(colour.red));
   EXPECT_FLOAT_EQ(colour.green, 1.0f);
}

TEST_F(SplashTest, DataTravelsAndForeignPathsAreRefused)
{
   Con::evaluate("datablock SplashData(SentSplash) { emitter[1] = SplashSpray; numSegments = 6;"
                 "   ringLifetime = 0.75; colors[1] = \"0.5 0.25 1 1\"; texture[0] = \"fx/ring\"; };");
   SplashData* block = data("SentSplash");
   ASSERT_NE(block, nullptr);
   U8 buffer[1024] = {};
   // A fresh stream over the same buffer reads from the start what packData wrote.
   BitStream out(buffer, sizeof(buffer));
   block->packData(&out);
   SplashData copy;
   BitStream in(buffer, sizeof(buffer));
   copy.unpackData(&in);
   EXPECT_EQ(copy.numSegments, 6);
   EXPECT_FLOAT_EQ(copy.ringLifetime, 0.75f);
   // An unset emitter slot travels as id 0; slot 1 carries the emitter's id.
   EXPECT_EQ(copy.emitterIDList[0], 0);
   EXPECT_EQ(copy.emitterIDList[1], S32(block->emitterList[1]->getId()));
   // Colours travel to within 1/255, so 0.25 comes back within one step.
   EXPECT_NEAR(copy.colors[1].green, 0.25f, 1.0f / 255);
   EXPECT_STREQ(copy.textureName[0], block->textureName[0]);
   EXPECT_STREQ(NetConnection::getLastError(), "");

   // A texture path from the filesystem root; unpacking it must set the connection's last error to
   // "Invalid packet."
   block->textureName[1] = "/etc/ring";
   BitStream out2(buffer, sizeof(buffer));
   block->packData(&out2);
   SplashData hostile;
   BitStream in2(buffer, sizeof(buffer));
   hostile.unpackData(&in2);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
}
} // namespace
