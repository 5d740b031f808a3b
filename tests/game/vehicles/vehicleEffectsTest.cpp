// A client's car effects: dust and tyre particles in the colours of the
// ground's material, and the one-shot impact and water sounds on OpenAL
// Soft's null output.

#include "../../audio/audioTestUtil.h"
#include "../playedSounds.h"
#include "vehicleFixture.h"
#include "../clientFxHelpers.h"

#include <string>
#include <vector>

#include "audio/audioDataBlock.h"
#include "core/bitStream.h"
#include "dgl/materialPropertyMap.h"
#include "game/fx/particleEmitter.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/waterBlock.h"

namespace
{
// Exposes the protected mServerObject so a client water copy can be linked to its server block
// without a connection.
struct ClientWater : WaterBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

// Matches the first four numbers of the dirt entry's colour below, which is the tint the dust is
// expected to take.
const ColorF Dirt(0.9f, 0.8f, 0.7f, 0.6f);

} // namespace

class VehicleFxTest : public VehicleTest
{
protected:
   ParticleEmitterData* mDust = nullptr;

   void SetUp() override
   {
      VehicleTest::SetUp();
      // The particle store is rebuilt so each test starts with none left over from earlier ones.
      ParticleStore::destroy();
      ParticleStore::init();
      gClientSceneGraph = new SceneGraph(true);
      AudioTest::useOutput("null");
      ASSERT_TRUE(Audio::OpenALInit());

      // The client's field: dirt (tinted dust) west of x = 0, gravel
      // without a material entry east of it.
      MaterialPropertyMap* map = new MaterialPropertyMap;
      ASSERT_TRUE(map->registerObject("MaterialPropertyMap"));
      Sim::getRootGroup()->addObject(map);
      // Three strings, hence the count of 3 passed to addMapping. Only dirt gets an entry.
      const char* dirt[] = {"dirt", "sound: 0", "color: 0.9 0.8 0.7 0.6 0.1"};
      map->addMapping(3, dirt);
      terrainTest::FileLayout layout;
      layout.names = {"dirt", "gravel"};
      layout.height = [](S32, S32) { return U16(3200); };
      // Material 0 is dirt and 1 is gravel, by their order in names.
      layout.materialByte = [](S32 x, S32) { return U8(x < 128 ? 0 : 1); };
      addFile("ground.ter", terrainTest::makeBytes(layout));
      TerrainBlock* server = addBlock("ground.ter");
      ASSERT_NE(server, nullptr);
      Sim::getRootGroup()->addObject(server);
      clientFx::addClientCopy(server);

      // FxDust takes its colours from the emitter (useEmitterColors), which is how a ground tint
      // can reach its particles. A 1 ms period with no variance emits within even the shortest
      // advance the tests use.
      Con::evaluate("datablock AudioDescription(FxOnce) { is3D = false; };"
                    "datablock ParticleData(FxGrain) { lifetimeMS = 2000; windCoefficient = 0;"
                    "   times[0] = 0; times[1] = 0.5; times[2] = 0.75; times[3] = 1; };"
                    "datablock ParticleEmitterData(FxDust) { particles = \"FxGrain\"; ejectionPeriodMS = 1;"
                    "   periodVarianceMS = 0; useEmitterColors = true; };");
      mDust = dynamic_cast<ParticleEmitterData*>(Sim::findObject("FxDust"));
      ASSERT_NE(mDust, nullptr);
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      // Objects go newest first, then the client emitters, then audio, the client scene graph and
      // the particle store, in reverse of SetUp.
      while (root->size())
         root->last()->deleteObject();
      for (ParticleEmitter* emitter : clientFx::clientEmitters())
         emitter->deleteObject();
      Sim::advanceTime(1);
      Audio::OpenALShutdown();
      delete gClientSceneGraph;
      gClientSceneGraph = nullptr;
      ParticleStore::destroy();
      VehicleTest::TearDown();
   }

   AudioProfile* sound(const std::string& name, U32 ms)
   {
      // Each sound's length in ms tells it apart: the played lists the tests compare hold these
      // lengths.
      addFile(name + ".wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, ms / 1000.0, 440)));
      Con::evaluate(
          ("datablock AudioProfile(" + name + ") { description = FxOnce; filename = \"" + name + ".wav\"; };")
              .c_str());
      return dynamic_cast<AudioProfile*>(Sim::findObject(name.c_str()));
   }

   // Water over the whole field up to `surface`, on the server and the client.
   void addWater(F32 surface)
   {
      WaterBlock* server = new WaterBlock;
      MatrixF at(true);
      // The block starts 10 under the ground and its z scale is the depth up to the surface. For a
      // surface at mGround + 20 that depth is 30.
      at.setPosition(Point3F(-1024, -1024, mGround - 10));
      server->setWorldTransform(at);
      server->setObjectScale(Point3F(2048, 2048, surface - (mGround - 10)));
      ASSERT_TRUE(server->registerObject());
      Sim::getRootGroup()->addObject(server);
      static U8 buffer[8192];
      BitStream out(buffer, sizeof(buffer));
      server->packUpdate(nullptr, WaterBlock::UpdateMask, &out);
      // The reader sees only what the pack wrote.
      BitStream in(buffer, out.getPosition());
      ClientWater* water = new ClientWater;
      // Linked and flagged as a ghost before unpacking, so the client copy reads the server's
      // update the way a client would.
      water->linkServer(server);
      water->setNetFlags(NetObject::GhostFlag);
      water->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(water->registerObject());
      Sim::getRootGroup()->addObject(water);
   }

   // The emitter data of the client's emitters that hold particles.
   static std::vector<ParticleEmitterData*> emitting()
   {
      std::vector<ParticleEmitterData*> out;
      for (ParticleEmitter* e : clientFx::clientEmitters())
         if (e->getParticleCount()) out.push_back(e->getEmitterData());
      return out;
   }

   static void clearParticles()
   {
      for (ParticleEmitter* e : clientFx::clientEmitters())
         e->deleteObject();
   }

   // Falls onto the client's field at `speed` and reports the sounds of the tick.
   std::vector<S32> landAt(F32 speed)
   {
      // A bare client copy 0.45 under the ground height. Momentum is set to -speed times mass, so
      // the downward velocity is speed whatever the mass.
      WheeledVehicle* car = makeCar(Point3F(-500, 100, mGround - 0.45f), true, true);
      car->getRigid().linMomentum.set(0, 0, -speed * car->getRigid().mass);
      car->getRigid().updateVelocity();
      // Marks the sound log so since() returns only what this one tick played.
      playedSounds::mark();
      car->processTick(&NullMove);
      const std::vector<S32> played = playedSounds::since();
      car->deleteObject();
      return played;
   }
};

TEST_F(VehicleFxTest, DustAndTyreParticlesTakeTheGroundsColours)
{
   WheeledVehicleData* data = carData();
   data->dustEmitter = mDust;
   // Dust is expected only under triggerDustHeight 3: the cases at 1 over the ground emit, the one
   // at 4 does not.
   data->triggerDustHeight = 3;
   data->dustHeight = 1;
   struct Case
   {
      const char* name;
      Point3F at;
      bool dust;
      bool tinted;
   };
   const Case cases[] = {
       {"dirt", Point3F(-500, 100, mGround + 1), true, true},
       {"gravel without an entry", Point3F(500, 100, mGround + 1), true, false},
       {"above the trigger height", Point3F(-500, 100, mGround + 4), false, false},
   };
   for (const Case& c : cases)
   {
      const std::vector<ParticleEmitter*> before = clientFx::clientEmitters();
      WheeledVehicle* car = makeCar(c.at, true, true);
      car->advanceTime(0.05f);
      ParticleEmitter* dust = nullptr;
      for (ParticleEmitter* e : clientFx::clientEmitters())
         if (e->getEmitterData() == mDust && e->getParticleCount()) dust = e;
      // The car is bare, so any dust found here comes without wheels.
      ASSERT_EQ(dust != nullptr, c.dust) << c.name;
      if (dust)
      {
         // Dirt has a mapping and so a tint; gravel has no entry, so its dust stays untinted.
         EXPECT_EQ(clientFx::tintedLike(dust, Dirt), c.tinted) << c.name;
         EXPECT_NEAR(dust->getParticles()->pos.z, mGround + 1, 0.5f) << c.name;
      }
      car->deleteObject();
      for (ParticleEmitter* e : clientFx::clientEmitters())
         e->deleteObject();
   }
   // Cleared so that in the second part, mDust particles come only from the wheels.
   data->dustEmitter = nullptr;

   // Tyres spinning up on dirt throw dirt-coloured grit.
   data->tireEmitter = mDust;
   // This car has wheels (not bare), starts 0.6 over the dirt and idles twenty ticks before the
   // throttle is floored.
   WheeledVehicle* car = makeCar(Point3F(-500, 100, mGround + 0.6f), false, true);
   for (int i = 0; i < 20; i++)
      car->processTick(&NullMove);
   Move floored = NullMove;
   floored.y = 1;
   bool thrown = false;
   // Runs up to thirty ticks until any wheel's emitter holds particles. Every wheel must have an
   // emitter, and every one that emits must be dirt-coloured.
   for (int i = 0; i < 30 && !thrown; i++)
   {
      car->processTick(&floored);
      car->advanceTime(0.032f);
      for (S32 w = 0; w < car->getWheelCount(); w++)
      {
         ParticleEmitter* grit = car->getWheel(w)->emitter;
         ASSERT_NE(grit, nullptr);
         if (!grit->getParticleCount()) continue;
         thrown = true;
         EXPECT_TRUE(clientFx::tintedLike(grit, Dirt)) << w;
      }
   }
   EXPECT_TRUE(thrown);
}

TEST_F(VehicleFxTest, ImpactAndWaterSoundsByVelocity)
{
   WheeledVehicleData* data = carData();
   data->integration = 1;
   data->softImpactSpeed = 5;
   data->hardImpactSpeed = 15;
   data->softImpactSound = sound("FxSoftBump", 1200);
   data->hardImpactSound = sound("FxHardBump", 1400);
   struct Landing
   {
      F32 speed;
      std::vector<S32> sounds;
   };
   // The bounce changes the velocity by about 1.2 times the speed.
   const Landing landings[] = {{1, {}}, {6, {1200}}, {20, {1400}}};
   for (const Landing& l : landings)
      EXPECT_EQ(landAt(l.speed), l.sounds) << l.speed;
   // Cleared so no landing sound mixes into the water lists.
   data->softImpactSound = data->hardImpactSound = nullptr;

   data->waterSound[VehicleData::ImpactSoft] = sound("FxEasy", 1600);
   data->waterSound[VehicleData::ImpactMedium] = sound("FxMedium", 1800);
   data->waterSound[VehicleData::ImpactHard] = sound("FxHard", 2000);
   data->waterSound[VehicleData::ExitWater] = sound("FxExit", 2200);
   data->softSplashSoundVelocity = 1;
   data->mediumSplashSoundVelocity = 4;
   data->hardSplashSoundVelocity = 8;
   data->exitSplashSoundVelocity = 2;
   addWater(mGround + 20);

   struct Entry
   {
      F32 speed;
      std::vector<S32> in, out;
   };
   // Entering below the easy speed plays nothing but still counts, so the
   // exit can follow.
   const Entry entries[] = {
       {0.5f, {}, {2200}}, {3, {1600}, {2200}}, {6, {1800}, {2200}}, {12, {2000}, {2200}}};
   // Against easy 1, medium 4 and hard 8: speed 3 is easy, 6 is medium and 12 is hard. Each leaves
   // at its own speed, at least the exit's 2, except 0.5, which leaves at 3 so the exit still
   // plays.
   for (const Entry& e : entries)
   {
      // The car starts 8 over the ground, under the surface at mGround + 20, so the first drift is
      // in the water.
      WheeledVehicle* car = makeCar(Point3F(-500, 100, mGround + 8), true, true);
      const auto drift = [&](const Point3F& velocity)
      {
         car->updateContainer(); // the tick's sounds use the coverage found before it
         car->getRigid().linMomentum = velocity * car->getRigid().mass;
         car->getRigid().updateVelocity();
         playedSounds::mark();
         car->processTick(&NullMove);
         return playedSounds::since();
      };
      EXPECT_EQ(drift(Point3F(0, 0, -e.speed)), e.in) << e.speed;
      MatrixF dry(true);
      // Lifted to 40 over the ground, above the surface, so the second drift is out of the water.
      dry.setPosition(Point3F(-500, 100, mGround + 40));
      car->setWorldTransform(dry);
      EXPECT_EQ(drift(Point3F(0, 0, e.speed < 1 ? 3.0f : e.speed)), e.out) << e.speed;
      car->deleteObject();
   }
}

TEST_F(VehicleFxTest, DamageSmokeByLevelAndWaterAndSplashesBySpeed)
{
   Con::evaluate(
       "datablock ParticleEmitterData(FxSmokeLight) { particles = \"FxGrain\"; ejectionPeriodMS = 1; };"
       "datablock ParticleEmitterData(FxSmokeHeavy) { particles = \"FxGrain\"; ejectionPeriodMS = 1; };"
       "datablock ParticleEmitterData(FxSmokeWet) { particles = \"FxGrain\"; ejectionPeriodMS = 1; };"
       "datablock ParticleEmitterData(FxWake) { particles = \"FxGrain\"; ejectionPeriodMS = 1; };");
   ParticleEmitterData* light = dynamic_cast<ParticleEmitterData*>(Sim::findObject("FxSmokeLight"));
   ParticleEmitterData* heavy = dynamic_cast<ParticleEmitterData*>(Sim::findObject("FxSmokeHeavy"));
   ParticleEmitterData* wet = dynamic_cast<ParticleEmitterData*>(Sim::findObject("FxSmokeWet"));
   ParticleEmitterData* wake = dynamic_cast<ParticleEmitterData*>(Sim::findObject("FxWake"));
   WheeledVehicleData* data = carData();
   // With maxDamage 1 the damage level reads as a fraction. Under 0.2 there is no smoke, from 0.2
   // the light emitter, from 0.6 the heavy one. Entry 2 is what heavy damage under water expects.
   data->maxDamage = 1;
   data->damageLevelTolerance[0] = 0.2f;
   data->damageLevelTolerance[1] = 0.6f;
   data->numDmgEmitterAreas = 1;
   // The smoke point sits 3 over the car's origin. At 30 over the ground it is above the water at
   // 1.2; at -5 it is at -2, under the water.
   data->damageEmitterOffset[0].set(0, 0, 3);
   data->damageEmitterList[0] = light;
   data->damageEmitterList[1] = heavy;
   data->damageEmitterList[2] = wet;
   // Both splash slots hold FxWake, so a splash shows as two FxWake emitters.
   data->splashEmitterList[0] = data->splashEmitterList[1] = wake;
   data->splashVelEpsilon = 0.5f;
   data->splashFreqMod = 300;
   // Water up to 1.2 above the ground, over the car's floor but below
   // the smoke point.
   addWater(mGround + 1.2f);

   struct Case
   {
      const char* name;
      F32 damage;
      F32 height; // of the car above the ground
      std::vector<ParticleEmitterData*> smoke;
   };
   const std::vector<ParticleEmitterData*> none;
   const Case cases[] = {
       {"undamaged", 0.1f, 30, none},
       {"light", 0.3f, 30, {light}},
       {"heavy", 0.7f, 30, {heavy}},
       {"heavy under water", 0.7f, -5, {wet}},
   };
   for (const Case& c : cases)
   {
      WheeledVehicle* car = makeCar(Point3F(-500, 100, mGround + c.height), true, true);
      car->setDamageLevel(c.damage);
      car->advanceTime(0.05f);
      EXPECT_EQ(emitting(), c.smoke) << c.name;
      car->deleteObject();
      clearParticles();
   }

   // Splashes where the car meets the surface, once it moves fast enough.
   data->maxDamage = 0;
   // 0.2 is under splashVelEpsilon 0.5 and makes no splash; 3 is over it and fills both slots.
   for (F32 speed : {0.2f, 3.0f})
   {
      WheeledVehicle* car = makeCar(Point3F(-500, 100, mGround + 0.5f), true, true);
      car->getRigid().linMomentum.set(speed * car->getRigid().mass, 0, 0);
      car->getRigid().updateVelocity();
      car->advanceTime(0.05f);
      const std::vector<ParticleEmitterData*> splashing = emitting();
      EXPECT_EQ(splashing.size(), speed > 1 ? 2u : 0u) << speed;
      for (ParticleEmitterData* e : splashing)
         EXPECT_EQ(e, wake);
      car->deleteObject();
      clearParticles();
   }
}

// Packet data of a car moving or spinning past all measure (finite numbers
// a server never sends) is taken bounded: the copy moves and spins no faster
// than the network limits, and its splashes in the water are counted from
// that speed (a count cast from 1e28 units a second was out of any range).
TEST_F(VehicleFxTest, PacketDataPastAllMeasureIsBoundedAndSplashes)
{
   Con::evaluate(
       "datablock ParticleEmitterData(FxFastWake) { particles = \"FxGrain\"; ejectionPeriodMS = 1; };");
   WheeledVehicleData* data = carData();
   data->splashEmitterList[0] = data->splashEmitterList[1] =
       dynamic_cast<ParticleEmitterData*>(Sim::findObject("FxFastWake"));
   data->splashVelEpsilon = 0.5f;
   data->splashFreqMod = 300;
   addWater(mGround + 1.2f);
   // Mass is 100, so momentum 1e30 is a velocity of 1e28. In the spin case, momentum 300 is only 3
   // a second, so the check for over 100 can pass only through the bounded spin.
   const struct
   {
      const char* name;
      Point3F linear, angular;
   } cases[] = {
       {"momentum 1e30", Point3F(1e30f, 0, 0), Point3F(0, 0, 0)},
       {"momentum near the float range", Point3F(3e38f, -3e38f, 3e38f), Point3F(0, 0, 0)},
       {"spin 1e30", Point3F(300, 0, 0), Point3F(0, 0, 1e30f)},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Both cars are bare. The server car writes and the client copy reads, with no connection
      // between them.
      WheeledVehicle* server = makeCar(Point3F(-500, 100, mGround + 0.5f), true);
      WheeledVehicle* client = makeCar(Point3F(-500, 100, mGround + 0.5f), true, true);
      server->getRigid().linMomentum = c.linear;
      server->getRigid().angMomentum = c.angular;
      U8 buffer[512];
      BitStream out(buffer, sizeof(buffer));
      server->writePacketData(nullptr, &out);
      BitStream in(buffer, out.getPosition());
      // Cleared so getLastError reports only this read.
      NetConnection::clearLastError();
      client->readPacketData(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      const RigidBody& body = client->getRigid();
      // The factor 1.001 leaves room for float rounding at the limit.
      EXPECT_LE(body.linVelocity.len(), Vehicle::MaxNetSpeed * 1.001f);
      EXPECT_LE(body.angVelocity.len(), Vehicle::MaxNetSpin * 1.001f);
      // Bounded, not zeroed: a result of 0 would also pass the two limits above.
      EXPECT_GT(body.linVelocity.len() + body.angVelocity.len(), 100.0f) << "the motion was not kept";
      client->advanceTime(0.05f);
      // Both splash slots are expected to emit, with the splash counted from the bounded speed.
      EXPECT_EQ(emitting().size(), 2u);
      server->deleteObject();
      client->deleteObject();
      clearParticles();
   }
   // The shared error state is cleared again for the tests that follow.
   NetConnection::clearLastError();
}
