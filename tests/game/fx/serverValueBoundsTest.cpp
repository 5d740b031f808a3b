// What a server sends bounds what its clients allocate: each effect gets a
// huge count, size or rate through a local pair, and the client copy stays
// within its bound and keeps running.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "console/simTestFixture.h"
#include "game/fx/fxFoliageReplicator.h"
#include "game/fx/lightning.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/precipitation.h"
#include "game/fx/splash.h"
#include "game/fx/weatherLightning.h"
#include "game/gameProcess.h"
#include "math/mRandom.h"
#include "platform/platformTime.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"
#include "replicatorWorld.h"

namespace
{
// Unlike the precipitation fixture, the pair is connected in SetUp: the server's control object is
// an eye at (1000, 0, 40), ghosting is on, and a client-only ground box catches the foliage rays.
// The engine-wide generator is saved first and restored last.
class ServerValueBoundsTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   // Holds the ground boxes; TearDown clears them before the connections are deleted.
   SurfaceBoxes mGround;
   // The strikes draw from the engine-wide generator: later tests get it
   // back as it was.
   MRandomLCG mSavedRandom;

   void SetUp() override
   {
      SimTest::SetUp();
      // Saved before anything in the test can draw from it.
      mSavedRandom = globalRandom;
      resetGameConnectionTestState();
      // Particle storage for the emitter and splash cases; it is destroyed last in TearDown, after
      // the process lists are reset.
      ParticleStore::init();
      Con::setVariable("$pref::precipitationDensity", "");
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      ShapeBaseData* eyeData = new ShapeBaseData;
      ASSERT_TRUE(eyeData->assignId());
      ASSERT_TRUE(eyeData->registerObject("BoundsEyeData"));
      // The eye of the narrow-box storm: far from the origin, where a step
      // of 0.00001 no longer changes a float.
      TestShape* eye = makeTestShape(eyeData);
      MatrixF at(true);
      at.setPosition(Point3F(1000, 0, 40));
      eye->setWorldTransform(at);
      mServer->setControlObject(eye);
      mServer->activateGhosting();
      // Ground for the foliage rays on the client.
      mGround.add(0x4, Box3F(Point3F(-300000, -300000, -10), Point3F(300000, 300000, 0)), true);
   }

   void TearDown() override
   {
      mGround.clear();
      deleteGameConnections();
      deleteClientEmitters();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
      Con::setVariable("$pref::precipitationDensity", "");
      // Puts back the generator the strikes drew from.
      globalRandom = mSavedRandom;
   }

   void exchange(int count) { exchangePackets(mServer, mClient, count); }

   // The client copy of the server object named name.
   template <class T> T* ghostOf(const char* name)
   {
      // Eight rounds let an object created just before the call ghost over.
      exchange(8);
      NetObject* server = dynamic_cast<NetObject*>(Sim::findObject(name));
      // No such object, or one that was never ghosted, gives -1 and so a null result.
      const S32 index = server ? mServer->getGhostIndex(server) : -1;
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   // Sends every data block again, as a server does when a client joins.
   void sendDataBlocks()
   {
      // The static counter gives every transmission a new sequence number, starting at 1.
      static U32 sequence = 0;
      mServer->transmitDataBlocks(++sequence);
      exchange(30);
   }

   // Finds any named object, not only blocks; the weather case also uses it to reach the server's
   // WeatherLightning.
   template <class T> T* block(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }

   // A client splash of the named block, as a player entering water makes.
   Splash* clientSplash(const char* dataName)
   {
      Splash* splash = new Splash;
      splash->setDataBlock(block<SplashData>(dataName));
      splash->setPosition(Point3F(0, 0, 0));
      // Starts at the origin facing straight up.
      splash->setInitialState(Point3F(0, 0, 0), Point3F(0, 0, 1));
      // On failure the splash is deleted and the case returns -1, which fails the non-negative
      // check.
      if (!splash->registerObject())
      {
         delete splash;
         return nullptr;
      }
      return splash;
   }

   static int warnings(const char* start)
   {
      int count = 0;
      for (const CapturedMessage& m : messages())
         count += m.text.rfind(start, 0) == 0;
      return count;
   }
};

// Each case returns what the client holds (-1 when its object is missing).
struct BoundCase
{
   const char* name;
   std::function<S64()> run;
   // An inclusive upper bound on what run returns.
   S64 bound;
   const char* warning; // the start of the one warning, or null
};

TEST_F(ServerValueBoundsTest, HugeValuesStayWithinTheirBoundsOnTheClient)
{
   Con::evaluate("datablock PrecipitationData(BoundsRain) { splashMS = 100; };"
                 "datablock ParticleData(BoundsBit) { lifetimeMS = 32736; };"
                 "datablock ParticleEmitterData(BoundsSpray) { particles = \"BoundsBit\"; ejectionPeriodMS = 1;"
                 "   periodVarianceMS = 0; };"
                 "datablock SplashData(BoundsWide) { lifetimeMS = 1000; ringLifetime = 1; };"
                 "datablock SplashData(BoundsRapid) { lifetimeMS = 100000; ringLifetime = 100; };"
                 "datablock LightningData(BoundsBolt) { strikeTextures[0] = \"\"; };"
                 "datablock WeatherLightningData(BoundsFlash) { strikeTextures[5] = \"\"; };");
   // A server that sends its blocks unchecked.
   block<SplashData>("BoundsWide")->numSegments = 100000000;
   block<SplashData>("BoundsRapid")->ejectionFreq = 1e30f;
   block<PrecipitationData>("BoundsRain")->dropTexture = gStringTable->insert(std::string(1000, 'a').c_str());
   messages().clear();
   sendDataBlocks();
   // Each clamp warning quotes the received value, so 1e30 shows up as "1e+30"; exactly two are
   // expected.
   int clamps = 0;
   for (const char* start : {"SplashData(BoundsWide) numSegments 100000000 is more than",
                             "SplashData(BoundsRapid) ejectionFreq 1e+30 is more than"})
      clamps += warnings(start);
   EXPECT_EQ(clamps, 2);
   const BoundCase cases[] = {
       {"drops",
        [&]
        {
           // 2000000000 requested drops must leave the client at most MaxDrops, with one
           // "Precipitation: " warning.
           Con::evaluate("new Precipitation(CountRain) { dataBlock = BoundsRain; numDrops = 2000000000;"
                         "   doCollision = false; };");
           Precipitation* ghost = ghostOf<Precipitation>("CountRain");
           return ghost ? S64(ghost->getDropCount()) : -1;
        },
        Precipitation::MaxDrops, "Precipitation: "},
       {"drop percentage",
        [&]
        {
           Con::evaluate("new Precipitation(PercentRain) { dataBlock = BoundsRain; numDrops = 5000;"
                         "   doCollision = false; };"
                         "PercentRain.setPercentange(1e30);");
           Precipitation* ghost = ghostOf<Precipitation>("PercentRain");
           return ghost ? S64(ghost->getDropCount()) : -1;
        },
        Precipitation::MaxDrops, "Precipitation: "},
       {"drop box width and height",
        [&]
        {
           // At x 1000 a step of 0.00001 no longer changes a float; the bound of 100 equals
           // numDrops, so what counts is that the ticks and the direct step finish.
           Con::evaluate("new Precipitation(NarrowRain) { dataBlock = BoundsRain; numDrops = 100;"
                         "   boxWidth = 0.00001; boxHeight = 0.00001; };");
           Precipitation* ghost = ghostOf<Precipitation>("NarrowRain");
           if (!ghost) return S64(-1);
           for (int i = 0; i < 3; i++)
           {
              Platform::advanceVirtualTime(32);
              ghost->processTick(nullptr);
           }
           // The same step with the eye given outright.
           MatrixF eye(true);
           eye.setPosition(Point3F(1000, 0, 40));
           ghost->simulate(eye, 90, Platform::getVirtualTimeMs());
           const Box3F& box = ghost->getDropBox();
           S64 inside = 0;
           for (PrecipitationDrop* d = ghost->getDrops(); d; d = d->next)
              inside += d->position.x >= box.min.x && d->position.x <= box.max.x;
           return inside;
        },
        100, nullptr},
       {"foliage items",
        [&]
        {
           // Replication runs on the ghost, so the client has to cap the received count at
           // MaxItems.
           Con::evaluate("new fxFoliageReplicator(ManyGrass) { FoliageFile = \"foliage/grass.png\";"
                         "   FoliageCount = 2000000000; OuterRadiusX = 64; OuterRadiusY = 64; };");
           fxFoliageReplicator* ghost = ghostOf<fxFoliageReplicator>("ManyGrass");
           if (!ghost) return S64(-1);
           ghost->beginReplication();
           return S64(ghost->getBillboards().size());
        },
        ReplicatorUtil::MaxItems, "fxFoliageReplicator - FoliageCount of 2000000000 is more than"},
       {"foliage retries",
        [&]
        {
           // Out over the void: every attempt misses.
           Con::evaluate("new fxFoliageReplicator(SkyGrass) { FoliageFile = \"foliage/grass.png\";"
                         "   position = \"900000 0 0\"; FoliageCount = 3; FoliageRetries = 2000000000; };");
           // Every ray misses the ground, so the count stays 0 however many retries were sent.
           fxFoliageReplicator* ghost = ghostOf<fxFoliageReplicator>("SkyGrass");
           if (!ghost) return S64(-1);
           ghost->beginReplication();
           return S64(ghost->getBillboards().size());
        },
        0, "fxFoliageReplicator - FoliageRetries of 2000000000 is more than"},
       {"foliage cells",
        [&]
        {
           // Billboards wider than the ring over the deepest tree there is.
           Con::evaluate("new fxFoliageReplicator(WideGrass) { FoliageFile = \"foliage/grass.png\";"
                         "   FoliageCount = 200; OuterRadiusX = 200000; OuterRadiusY = 200000;"
                         "   CullResolution = 8; FixSizeToMax = true; MaxWidth = 1e9; MaxHeight = 1e9; };");
           fxFoliageReplicator* ghost = ghostOf<fxFoliageReplicator>("WideGrass");
           if (!ghost) return S64(-1);
           ghost->beginReplication();
           return S64(ghost->getCells().size());
        },
        S64(fxFoliageReplicator::MaxCells) + 4 * S64(fxFoliageReplicator::MaxTreeLevels),
        "fxFoliageReplicator - more than"},
       {"splash segments",
        [&]
        {
           Splash* splash = clientSplash("BoundsWide");
           if (!splash) return S64(-1);
           // One short step makes the first ring; -1 if no ring exists.
           splash->advanceTime(0.016f);
           const S64 points = splash->getRings().empty() ? -1 : S64(splash->getRings()[0]->points.size());
           splash->deleteObject();
           return points;
        },
        SplashData::MaxSegments + 1, nullptr},
       {"splash ejections",
        [&]
        {
           Splash* splash = clientSplash("BoundsRapid");
           if (!splash) return S64(-1);
           // 20 steps of 0.5 s give 10 s of ejection at the clamped frequency.
           for (int i = 0; i < 20; i++)
              splash->advanceTime(0.5f);
           const S64 rings = S64(splash->getRings().size());
           splash->deleteObject();
           return rings;
        },
        SplashData::MaxRings, "SplashData(BoundsRapid) more than"},
       {"particles per emitter",
        [&]
        {
           // A local emitter, never ghosted: the cap comes from its received block alone.
           ParticleEmitter* emitter = new ParticleEmitter;
           emitter->setDataBlock(block<ParticleEmitterData>("BoundsSpray"));
           if (!emitter->registerObject())
           {
              delete emitter;
              return S64(-1);
           }
           // 20 s at one particle a millisecond, each living 32.7 s.
           for (int i = 0; i < 20; i++)
              emitter->emitParticles(Point3F(0, 0, 0), Point3F(0, 0, 1), Point3F(0, 0, 0), 1000);
           const S64 count = S64(emitter->getParticleCount());
           emitter->deleteObject();
           return count;
        },
        ParticleEmitter::MaxParticles, "ParticleEmitterData(BoundsSpray) more than"},
       {"lightning strikes",
        [&]
        {
           Con::evaluate("new Lightning(BoundsStorm) { dataBlock = BoundsBolt; };");
           Lightning* ghost = ghostOf<Lightning>("BoundsStorm");
           if (!ghost) return S64(-1);
           // 200 strikes called from script, then 80 rounds to carry them to the ghost.
           for (int i = 0; i < 200; i++)
              Con::evaluate("BoundsStorm.strikeRandomPoint();");
           exchange(80);
           return S64(ghost->getStrikes().size());
        },
        MaxLiveStrikes, "Lightning: more than"},
       {"weather strikes",
        [&]
        {
           Con::evaluate("new WeatherLightning(BoundsWeather) { dataBlock = BoundsFlash; };");
           WeatherLightning* ghost = ghostOf<WeatherLightning>("BoundsWeather");
           WeatherLightning* server = block<WeatherLightning>("BoundsWeather");
           if (!ghost || !server) return S64(-1);
           // Struck directly on the server object instead of from script.
           for (int i = 0; i < 200; i++)
              server->strikeRandomPoint();
           exchange(80);
           return S64(ghost->getStrikes().size());
        },
        MaxLiveStrikes, "WeatherLightning: more than"},
       {"strings",
        [&]
        {
           // Reads the block after it was sent; its 1000-character texture must come back at most
           // 255 characters long.
           return S64(std::strlen(block<PrecipitationData>("BoundsRain")->dropTexture));
        },
        255, nullptr},
   };
   for (const BoundCase& c : cases)
   {
      // Cleared for each case so warnings count only what that case produced.
      messages().clear();
      const S64 held = c.run();
      // -1 stands for an object that could not be found, and fails this check.
      EXPECT_GE(held, 0) << c.name;
      EXPECT_LE(held, c.bound) << c.name;
      if (c.warning)
      {
         EXPECT_EQ(warnings(c.warning), 1) << c.name;
      }
      // The client is still connected after each case.
      ASSERT_TRUE(mClient && mServer) << c.name;
   }
}
} // namespace
