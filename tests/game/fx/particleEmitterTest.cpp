// The particle emitter driven directly: ejection timing along a segment,
// bursts, advancing and re-keying, the particle store and the emitter's own
// deletion once its owner lets go.

#include <gtest/gtest.h>

#include <cmath>

#include "console/simSet.h"
#include "console/simTestFixture.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/particleEngine.h"
#include "game/gameProcess.h"
#include "math/mMath.h"
#include "terrain/sky.h"

namespace
{
class ParticleEmitterTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      gServerProcessList.reset();
      gClientProcessList.reset();
      ParticleStore::destroy();
      ParticleStore::init();
      gParticleRandom.setSeed(1);
      // Particles that fly straight at a known speed and live one second.
      Con::evaluate("datablock ParticleData(StraightBit) { lifetimeMS = 1000; windCoefficient = 0; };"
                    "datablock ParticleData(KeyedBit) { lifetimeMS = 1000; windCoefficient = 0;"
                    "   times[0] = 0; times[1] = 0.3; times[2] = 0.6; times[3] = 0.9;"
                    "   colors[0] = \"1 0 0 1\"; colors[1] = \"0 1 0 1\"; colors[2] = \"0 0 1 1\";"
                    "   colors[3] = \"0.5 0.5 0.5 0.25\";"
                    "   sizes[0] = 1; sizes[1] = 2; sizes[2] = 3; sizes[3] = 4; };"
                    "datablock ParticleData(SharpBit) { lifetimeMS = 1000; windCoefficient = 0;"
                    "   times[0] = 0; times[1] = 0; times[2] = 1; times[3] = 1;"
                    "   colors[0] = \"1 0 0 1\"; colors[1] = \"0 1 0 1\"; };"
                    "datablock ParticleData(ShortBit) { lifetimeMS = 100; windCoefficient = 0; };"
                    "datablock ParticleEmitterData(StraightEmitter) { particles = \"StraightBit\";"
                    "   ejectionVelocity = 10; velocityVariance = 0; thetaMax = 0; phiVariance = 0; };"
                    "datablock ParticleEmitterData(ConeEmitter) { particles = \"StraightBit\";"
                    "   thetaMin = 0; thetaMax = 90; phiVariance = 0; };"
                    "datablock ParticleEmitterData(KeyedEmitter) { particles = \"KeyedBit\";"
                    "   velocityVariance = 0; };"
                    "datablock ParticleEmitterData(SharpEmitter) { particles = \"SharpBit\"; };"
                    "datablock ParticleEmitterData(ShortEmitter) { particles = \"ShortBit\"; };");
   }

   void TearDown() override
   {
      SimTest::TearDown();
      gServerProcessList.reset();
      gClientProcessList.reset();
      ParticleStore::destroy();
   }

   ParticleEmitter* makeEmitter(const char* dataName)
   {
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(dataName)));
      EXPECT_TRUE(emitter->registerObject());
      // The simulation's shutdown deletes what is left in the root group.
      Sim::getRootGroup()->addObject(emitter);
      return emitter;
   }

   static const Point3F up;
   static const Point3F zero;
};
const Point3F ParticleEmitterTest::up(0, 0, 1);
const Point3F ParticleEmitterTest::zero(0, 0, 0);

TEST_F(ParticleEmitterTest, ShortCallsOweTimeUntilAPeriodIsFull)
{
   ParticleEmitter* emitter = makeEmitter("StraightEmitter");
   std::vector<U32> ejectedOn;
   U32 count = 0;
   for (U32 call = 1; call <= 10; call++)
   {
      emitter->emitParticlesBetween(zero, Point3F(3, 0, 0), up, zero, 30);
      if (emitter->getParticleCount() != count) ejectedOn.push_back(call);
      count = emitter->getParticleCount();
      if (call == 1)
      {
         EXPECT_EQ(emitter->getNextParticleTime(), 70u);
      }
   }
   EXPECT_EQ(ejectedOn, (std::vector<U32>{4, 7, 10}));
   EXPECT_EQ(emitter->getNextParticleTime(), 0u);
   EXPECT_EQ(emitter->getInternalClock(), 300u);
   // The tenth came at the very end of its segment and was not advanced.
   EXPECT_FLOAT_EQ(emitter->getParticles()->pos.x, 3.0f);
   EXPECT_FLOAT_EQ(emitter->getParticles()->pos.z, 0.0f);
   EXPECT_TRUE(emitter->hasLastPosition());
}

TEST_F(ParticleEmitterTest, OneLongCallEjectsEachParticleAdvancedByItsShare)
{
   ParticleEmitter* emitter = makeEmitter("StraightEmitter");
   emitter->emitParticlesBetween(zero, zero, up, zero, 250);
   ASSERT_EQ(emitter->getParticleCount(), 2u);
   // Newest first: ejected at 200 ms and moved 50 ms at 10 units/s; the
   // older one 150 ms.
   EXPECT_NEAR(emitter->getParticles()->pos.z, 0.5f, 1e-4f);
   EXPECT_NEAR(emitter->getParticles()->nextInList->pos.z, 1.5f, 1e-4f);
   EXPECT_EQ(emitter->getParticles()->currentAge, 0u);
   EXPECT_EQ(emitter->getNextParticleTime(), 50u);
   // It now ticks and draws from the client scene.
   EXPECT_TRUE(emitter->isInProcessList());
   EXPECT_NE(emitter->getContainer(), nullptr);
}

TEST_F(ParticleEmitterTest, SideAxesAndBursts)
{
   struct Case
   {
      Point3F axis, side;
   };
   const Case cases[] = {{Point3F(0, 0, 1), Point3F(-1, 0, 0)}, {Point3F(1, 0, 0), Point3F(0, -1, 0)}};
   for (const Case& c : cases)
   {
      const Point3F side = ParticleEmitter::sideAxisOf(c.axis);
      EXPECT_NEAR(side.x, c.side.x, 1e-6f);
      EXPECT_NEAR(side.y, c.side.y, 1e-6f);
      EXPECT_NEAR(side.z, c.side.z, 1e-6f);
   }

   ParticleEmitter* emitter = makeEmitter("StraightEmitter");
   emitter->emitParticlesBetween(Point3F(50, 0, 0), Point3F(50, 0, 0), up, zero, 100);
   const Point3F centre(0, 0, 10);
   emitter->emitParticleBurst(centre, zero, 2, zero, 20);
   EXPECT_EQ(emitter->getParticleCount(), 21u);
   // A zero axis is up: no burst particle lies below the centre.
   U32 burst = 0;
   for (Particle* p = emitter->getParticles(); p && burst < 20; p = p->nextInList, burst++)
   {
      EXPECT_GE(p->pos.z, centre.z - 1e-4f);
      EXPECT_LE((p->pos - centre).len(), 2 * std::sqrt(3.0f));
   }
   // The box is the burst's, though the first particle lies outside it.
   EXPECT_EQ(emitter->getObjBox().min, Point3F(-2, -2, 8));
   EXPECT_EQ(emitter->getObjBox().max, Point3F(2, 2, 12));
   EXPECT_FALSE(emitter->hasLastPosition());

   // Under a millisecond: nothing moves, not even the emitter's clock.
   const Point3F before = emitter->getParticles()->pos;
   emitter->advanceTime(0.0005f);
   EXPECT_EQ(emitter->getElapsedTimeMS(), 0);
   EXPECT_EQ(emitter->getParticles()->currentAge, 0u);
   EXPECT_EQ(emitter->getParticles()->pos, before);
}

TEST_F(ParticleEmitterTest, ConeDrawsAndKeysFollowTheParticlesAge)
{
   ParticleEmitter* cone = makeEmitter("ConeEmitter");
   gParticleRandom.setSeed(1);
   cone->emitParticlesBetween(zero, zero, up, zero, 100);
   ASSERT_EQ(cone->getParticleCount(), 1u);
   // theta is the first draw of the generator: 90 x 16807 x 2^-31 degrees.
   const Point3F dir = cone->getParticles()->orientDir;
   const F64 theta = std::asin(F64(mCross(dir, up).len())) * 180.0 / M_PI;
   EXPECT_NEAR(theta, 90.0 * 16807.0 / 2147483648.0, 1e-6);

   ParticleEmitter* keyed = makeEmitter("KeyedEmitter");
   keyed->emitParticlesBetween(zero, zero, up, zero, 100);
   keyed->advanceTime(0.2f);
   const Particle* p = keyed->getParticles();
   // 200 ms of 1000: two thirds of the way from key 0 to key 1.
   EXPECT_NEAR(p->color.red, 1.0f / 3, 1e-5f);
   EXPECT_NEAR(p->size, 1.0f + 2.0f / 3, 1e-5f);
   keyed->advanceTime(0.75f);
   EXPECT_EQ(p->color, ColorF(0.5f, 0.5f, 0.5f, 0.25f));
   EXPECT_FLOAT_EQ(p->size, 4.0f);

   // Equal key times at age 0: the later key, no 0/0.
   ParticleEmitter* sharp = makeEmitter("SharpEmitter");
   sharp->emitParticlesBetween(zero, zero, up, zero, 150);
   const Particle* fresh = sharp->getParticles();
   EXPECT_EQ(fresh->currentAge, 0u);
   EXPECT_FALSE(std::isnan(fresh->color.red));
   EXPECT_EQ(fresh->color, ColorF(0, 1, 0, 1));
}

TEST_F(ParticleEmitterTest, EmitterKeysStartAtTheDefaultParticlesKeys)
{
   Con::evaluate("datablock ParticleEmitterData(OwnKeysEmitter) { particles = \"KeyedBit\";"
                 "   useEmitterColors = true; useEmitterSizes = true; };");
   ParticleEmitter* emitter = makeEmitter("OwnKeysEmitter");
   emitter->emitParticlesBetween(zero, zero, up, zero, 100);
   emitter->advanceTime(0.2f);
   EXPECT_EQ(emitter->getParticles()->color, ColorF(1, 1, 1, 1));
   EXPECT_FLOAT_EQ(emitter->getParticles()->size, 1.0f);
}

TEST_F(ParticleEmitterTest, StoreBlocksAreReused)
{
   ParticleEmitter* emitter = makeEmitter("StraightEmitter");
   emitter->emitParticleBurst(zero, up, 1, zero, 600);
   EXPECT_EQ(ParticleStore::getBlockCount(), 2u);
   emitter->advanceTime(1.0f);
   EXPECT_EQ(emitter->getParticleCount(), 0u);
   emitter->emitParticleBurst(zero, up, 1, zero, 600);
   EXPECT_EQ(emitter->getParticleCount(), 600u);
   EXPECT_EQ(ParticleStore::getBlockCount(), 2u);
}

TEST_F(ParticleEmitterTest, HandedOverEmittersDeleteThemselves)
{
   SimObjectPtr<ParticleEmitter> emitter = makeEmitter("ShortEmitter");
   emitter->emitParticleBurst(zero, up, 1, zero, 1);
   emitter->deleteWhenEmpty();
   gClientProcessList.advanceClientTime(64);
   ASSERT_TRUE(emitter);
   gClientProcessList.advanceClientTime(64); // the particle's 100 ms run out
   ASSERT_TRUE(emitter);
   EXPECT_EQ(emitter->getParticleCount(), 0u);
   EXPECT_TRUE(emitter->isDeleteOnTick());
   gClientProcessList.advanceClientTime(32);
   EXPECT_FALSE(emitter);

   // Never held a particle, so never ticked: it goes at the next event pass,
   // not inside the owner's call.
   SimObjectPtr<ParticleEmitter> idle = makeEmitter("ShortEmitter");
   idle->deleteWhenEmpty();
   ASSERT_TRUE(idle);
   Sim::advanceTime(0);
   EXPECT_FALSE(idle);
}

// Emitters let go and in no group, as the game's effects leave them: the
// particle engine's end deletes those still waiting for their particles,
// and one let go after it (a ghost removed at shutdown) goes at once.
TEST_F(ParticleEmitterTest, LetGoEmittersGoWithTheParticleEngine)
{
   auto ungrouped = [](const char* dataName) {
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(dataName)));
      EXPECT_TRUE(emitter->registerObject());
      return emitter;
   };
   ParticleEngine::init();
   SimObjectPtr<ParticleEmitter> busy = ungrouped("StraightEmitter");
   busy->emitParticleBurst(zero, up, 1, zero, 10);
   busy->deleteWhenEmpty();
   SimObjectPtr<ParticleEmitter> idle = ungrouped("StraightEmitter");
   idle->deleteWhenEmpty();
   SimObjectPtr<ParticleEmitter> owned = makeEmitter("StraightEmitter");
   owned->emitParticleBurst(zero, up, 1, zero, 10);
   ParticleEngine::destroy();
   EXPECT_FALSE(busy);
   EXPECT_FALSE(idle);
   ASSERT_TRUE(owned);
   owned->deleteWhenEmpty();
   EXPECT_FALSE(owned);

   // Running again, a let-go emitter waits for its particles.
   ParticleEngine::init();
   SimObjectPtr<ParticleEmitter> again = makeEmitter("ShortEmitter");
   again->emitParticleBurst(zero, up, 1, zero, 1);
   again->deleteWhenEmpty();
   EXPECT_TRUE(again);
}
} // namespace
