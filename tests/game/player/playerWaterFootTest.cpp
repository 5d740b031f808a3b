// A client's player effects on OpenAL Soft's null output: footstep sounds,
// dust puffs in the ground's colours and footprints; the splash sound,
// bubbles and wake on entering water; the looping under-water sounds; the
// sound of coming out fast; the jetpack's nozzle particles and sound; the
// weapon's pull-back from walls.

#include "../../audio/audioTestUtil.h"
#include "../playedSounds.h"
#include "playerTestFixture.h"
#include "../clientFxHelpers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "shapeWriter.h"
#include "audio/audioDataBlock.h"
#include "core/bitStream.h"
#include "dgl/materialPropertyMap.h"
#include "game/fx/particleEmitter.h"
#include "game/shapeBase/shapeImage.h"
#include "../gameTestObjects.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/waterBlock.h"

namespace
{
// The client copy of a server water block in the same process.
struct FootWater : WaterBlock
{
   // Points the client copy at the server block in the same process.
   void linkServer(NetObject* server) { mServerObject = server; }
   void setLiquid(const char* type)
   {
      // Lets setDataField write the static liquidType field by name, as the console would.
      setModStaticFields(true);
      setDataField(gStringTable->insert("liquidType"), nullptr, type);
   }
};

// A client floor of the given types standing on the ground.
class ClientFloor : public LedgeBox
{
public:
   ClientFloor(const Box3F& box, U32 types) : LedgeBox(box)
   {
      // Replaces the whole mask LedgeBox built with the given types; the ghost flag makes the box
      // client-side.
      mTypeMask = types;
      setNetFlags(NetObject::GhostFlag);
   }
};

} // namespace

class PlayerClientFxTest : public PlayerTest
{
protected:
   // Swapped into gDecalManager for each test and restored in TearDown, so prints land here.
   DecalManager mDecals;
   DecalManager* mSavedDecals = nullptr;
   DecalData* mPrint = nullptr;
   ParticleEmitterData* mPuff = nullptr;

   void SetUp() override
   {
      PlayerTest::SetUp();
      // Destroy, then init, so each test starts with an empty particle store.
      ParticleStore::destroy();
      ParticleStore::init();
      gClientSceneGraph = new SceneGraph(true);
      mSavedDecals = gDecalManager;
      gDecalManager = &mDecals;
      // Null output lets OpenAL initialise without a device.
      AudioTest::useOutput("null");
      ASSERT_TRUE(Audio::OpenALInit());

      // Snow (sound type 3, tinted puffs) west of x = 0, rock without an
      // entry east of it; the client's terrain is centred on the origin.
      MaterialPropertyMap* map = new MaterialPropertyMap;
      ASSERT_TRUE(map->registerObject("MaterialPropertyMap"));
      Sim::getRootGroup()->addObject(map);
      const char* snow[] = {"snowfield", "sound: 3", "color: 0.9 0.8 0.7 0.6 0.2"};
      map->addMapping(3, snow);
      terrainTest::FileLayout layout;
      layout.names = {"snowfield", "rock"};
      layout.height = [](S32, S32) { return U16(3200); };
      // Columns below 128 use the first name (snowfield), and the rest use rock, which has no map
      // entry.
      layout.materialByte = [](S32 x, S32) { return U8(x < 128 ? 0 : 1); };
      addFile("t/ground.ter", terrainTest::makeBytes(layout));
      TerrainBlock* server = addBlock("t/ground.ter");
      ASSERT_NE(server, nullptr);
      Sim::getRootGroup()->addObject(server);
      // A client copy of the terrain, so ghost players find the ground material beneath them.
      clientFx::addClientCopy(server);

      // FxPuff ejects every millisecond in the emitter's colours, so a burst's tint shows the
      // ground's colour entry. FxOnce and FxLoop are non-3D descriptions for one-shot and looping
      // profiles.
      Con::evaluate("datablock AudioDescription(FxOnce) { is3D = false; };"
                    "datablock AudioDescription(FxLoop) { is3D = false; isLooping = true; };"
                    "datablock ParticleData(FxBit) { lifetimeMS = 2000; windCoefficient = 0;"
                    "   times[0] = 0; times[1] = 0.5; times[2] = 0.75; times[3] = 1; };"
                    "datablock ParticleEmitterData(FxPuff) { particles = \"FxBit\"; ejectionPeriodMS = 1;"
                    "   periodVarianceMS = 0; useEmitterColors = true; };"
                    "datablock DecalData(FxPrint) { textureName = \"print\"; sizeX = 0.5; sizeY = 0.25; };");
      mPuff = dynamic_cast<ParticleEmitterData*>(Sim::findObject("FxPuff"));
      mPrint = dynamic_cast<DecalData*>(Sim::findObject("FxPrint"));
      ASSERT_TRUE(mPuff && mPrint);
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      // Emptying the root group leaves puff emitters without owners; they are deleted next, and
      // the clock advances 1 ms before audio shuts down.
      while (root->size())
         root->last()->deleteObject();
      // Puffs left to empty themselves go now.
      for (ParticleEmitter* emitter : clientFx::clientEmitters())
         emitter->deleteObject();
      Sim::advanceTime(1);
      // Undoes SetUp in reverse: audio, decal manager, client scene graph, particles, then the
      // base fixture.
      Audio::OpenALShutdown();
      gDecalManager = mSavedDecals;
      delete gClientSceneGraph;
      gClientSceneGraph = nullptr;
      ParticleStore::destroy();
      PlayerTest::TearDown();
   }

   // A one-shot (or looping) sound of its own length.
   AudioProfile* sound(const std::string& name, U32 ms, bool looping = false)
   {
      // Mono, 22050 Hz, 16-bit, 440 Hz sine lasting ms; 1200 gives 1.2 s. Tests compare
      // playedSounds::since() against these lengths, so each sound is known by its length.
      addFile(name + ".wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, ms / 1000.0, 440)));
      Con::evaluate(("datablock AudioProfile(" + name + ") { description = " +
                     (looping ? "FxLoop" : "FxOnce") + "; filename = \"" + name + ".wav\"; };")
                        .c_str());
      return dynamic_cast<AudioProfile*>(Sim::findObject(name.c_str()));
   }

   // Same as makePlayer, but the ghost flag is set before registerObject, so the player is a
   // client object that runs client effects.
   Player* makeGhost(const Point3F& at, F32 heading = 0)
   {
      Player* player = new Player;
      player->setNetFlags(NetObject::GhostFlag);
      player->setDataBlock(mData);
      MatrixF mat;
      mat.set(Point3F(0, 0, heading));
      mat.setPosition(at);
      player->setWorldTransform(mat);
      EXPECT_TRUE(player->registerObject());
      Sim::getRootGroup()->addObject(player);
      return player;
   }

   // A server water block over the whole field, surface 4 above the
   // ground, and its client copy.
   FootWater* makeWater()
   {
      WaterBlock* server = new WaterBlock;
      MatrixF at(true);
      // With origin z mGround - 10 and height scale 14, the top lies at mGround + 4.
      at.setPosition(Point3F(-1024, -1024, mGround - 10));
      server->setWorldTransform(at);
      server->setObjectScale(Point3F(2048, 2048, 14));
      EXPECT_TRUE(server->registerObject());
      Sim::getRootGroup()->addObject(server);
      // packUpdate with UpdateMask writes the block's state into the buffer. The reader gets the
      // bytes written so far, and the client unpacks them after linking its server object and
      // before registering.
      static U8 buffer[8192];
      BitStream out(buffer, sizeof(buffer));
      server->packUpdate(nullptr, WaterBlock::UpdateMask, &out);
      BitStream in(buffer, out.getPosition());
      FootWater* client = new FootWater;
      client->linkServer(server);
      client->setNetFlags(NetObject::GhostFlag);
      client->unpackUpdate(nullptr, &in);
      EXPECT_TRUE(client->registerObject());
      Sim::getRootGroup()->addObject(client);
      return client;
   }
};

TEST_F(PlayerClientFxTest, FootstepsSoundPuffAndPrintByGround)
{
   // Each ground kind has a different sound length, so the one played names the ground the step
   // was taken on.
   mData->sound[PlayerData::FootSnow] = sound("FxSnowStep", 1200);
   mData->sound[PlayerData::FootHard] = sound("FxHardStep", 1400);
   mData->sound[PlayerData::FootMetal] = sound("FxMetalStep", 1600);
   mData->footPuffEmitter = mPuff;
   mData->footPuffNumParts = 6;
   mData->footPuffRadius = 0.25f;
   mData->decalData = mPrint;
   mData->decalOffset = 0.3f;
   // A 10 × 10, 0.5-high floor at (300, 300), east of x = 0 over rock. The third case stands on
   // its top at mGround + 0.5 and expects the metal step with no puff or print.
   ClientFloor* floor = new ClientFloor(Box3F(Point3F(-5, -5, 0), Point3F(5, 5, 0.5f)), 0x8);
   MatrixF floorAt(true);
   floorAt.setPosition(Point3F(300, 300, mGround));
   floor->setWorldTransform(floorAt);
   ASSERT_TRUE(floor->registerObject());
   Sim::getRootGroup()->addObject(floor);

   struct Case
   {
      const char* name;
      Point3F at;
      F32 heading;
      S32 soundMs;
      bool puff;   // a dust burst and a footprint
      bool tinted; // in the material's colours
   };
   const Case cases[] = {
       {"snow", Point3F(-500, 10, mGround), 0, 1200, true, true},
       {"rock without an entry", Point3F(500, 10, mGround), M_PI_F / 2, 1400, true, false},
       {"interior floor", Point3F(300, 300, mGround + 0.5f), 0, 1600, false, false},
   };
   for (const Case& c : cases)
   {
      Player* player = makeGhost(c.at, c.heading);
      const U32 decals = mDecals.getDecalCount();
      const std::vector<ParticleEmitter*> before = clientFx::clientEmitters();
      playedSounds::mark();
      player->playFootstep(true);
      EXPECT_EQ(playedSounds::since(), std::vector<S32>{c.soundMs}) << c.name;

      const std::vector<ParticleEmitter*> after = clientFx::clientEmitters();
      // A puffing step adds exactly one emitter and one decal; the other steps add neither.
      ASSERT_EQ(after.size(), before.size() + (c.puff ? 1 : 0)) << c.name;
      ASSERT_EQ(mDecals.getDecalCount(), decals + (c.puff ? 1 : 0)) << c.name;
      // The player is deleted before its puff is examined; the puff emitter is still read
      // afterwards.
      player->deleteObject();
      if (!c.puff) continue;

      ParticleEmitter* puff = nullptr;
      // The new emitter is the one that appears in after but not in before.
      for (ParticleEmitter* e : after)
         if (std::find(before.begin(), before.end(), e) == before.end()) puff = e;
      ASSERT_NE(puff, nullptr) << c.name;
      // Six particles, from footPuffNumParts.
      EXPECT_EQ(puff->getParticleCount(), 6u) << c.name;
      // Only snow, which has a colour entry, tints the burst.
      EXPECT_EQ(clientFx::tintedLike(puff, ColorF(0.9f, 0.8f, 0.7f, 0.6f)), c.tinted) << c.name;
      // The print lies along the player's facing.
      const DecalInstance* print = mDecals.getDecal(mDecals.getDecalCount() - 1);
      // An edge of the print. A heading h faces (-sin h, cos h, 0): (0, 1, 0) at 0 and (-1, 0, 0)
      // at π/2. The absolute dot accepts the edge in either direction.
      Point3F along = print->corners[0] - print->corners[1];
      along.normalize();
      const Point3F facing(-std::sin(c.heading), std::cos(c.heading), 0);
      EXPECT_NEAR(std::fabs(mDot(along, facing)), 1.0f, 1e-3f) << c.name;
   }
}

TEST_F(PlayerClientFxTest, EnteringWaterSplashesByAngleSpeedAndLiquid)
{
   // Expected outcomes by case: slow has speed 2, below 3. Shallow has -v.z/|v| = 1/20.02 ≈ 0.05,
   // below 0.125. Easy has speed √17 ≈ 4.12, between 3 and 5. Medium has 6, between 5 and 10. Hard
   // has 12, at least 10. Lava, at the same speed, plays nothing.
   mData->splashVelocity = 3;
   mData->splashAngle = 45; // -v.z / |v| of at least 0.125
   mData->medSplashSoundVel = 5;
   mData->hardSplashSoundVel = 10;
   mData->bubbleEmitTime = 0.5f;
   mData->sound[PlayerData::ImpactWaterEasy] = sound("FxEasy", 1200);
   mData->sound[PlayerData::ImpactWaterMedium] = sound("FxMedium", 1400);
   mData->sound[PlayerData::ImpactWaterHard] = sound("FxHard", 1600);
   mData->splashEmitterList[2] = mPuff; // bubbles
   FootWater* water = makeWater();
   const F32 surface = water->getSurfaceHeight();

   struct Case
   {
      const char* name;
      Point3F velocity;
      const char* liquid;
      S32 soundMs; // 0: no splash
   };
   const Case cases[] = {
       {"slow", Point3F(0, 0, -2), "Water", 0},
       {"shallow angle", Point3F(20, 0, -1), "Water", 0},
       {"easy", Point3F(1, 0, -4), "Water", 1200},
       {"medium", Point3F(0, 0, -6), "RiverWater", 1400},
       {"hard", Point3F(0, 0, -12), "StagnantWater", 1600},
       {"into lava", Point3F(0, 0, -12), "Lava", 0},
   };
   for (const Case& c : cases)
   {
      // All cases share one water block with its liquid changed each time.
      water->setLiquid(c.liquid);
      Player* player = makeGhost(Point3F(50, 50, surface + 1));
      player->setVelocity(c.velocity);
      // The first update, one unit above the surface, records the player as out of the water; the
      // move to half a unit below then counts as entering.
      player->updateClientEffects(0.032f); // above the water
      MatrixF mat(true);
      mat.setPosition(Point3F(50, 50, surface - 0.5f));
      player->setWorldTransform(mat);
      playedSounds::mark();
      player->updateClientEffects(0.032f);
      const std::vector<S32> expected = c.soundMs ? std::vector<S32>{c.soundMs} : std::vector<S32>{};
      EXPECT_EQ(playedSounds::since(), expected) << c.name;
      // Bubbles follow a splash only.
      ParticleEmitter* bubbles = player->getSplashEmitter(2);
      ASSERT_NE(bubbles, nullptr);
      EXPECT_EQ(bubbles->getParticleCount() > 0, c.soundMs != 0) << c.name;
      // 10.064 is two 0.032 steps above 10; after a splash, only the single step since entry
      // remains.
      EXPECT_FLOAT_EQ(player->getBubbleTimer(), c.soundMs ? 0.032f : 10.064f) << c.name;
      player->deleteObject();
   }
}

TEST_F(PlayerClientFxTest, WakeNeedsSpeedAndWaterAndUnderWaterSoundsLoop)
{
   // Wading speed 2 is above the 0.25 epsilon, and 0.2 is below it.
   mData->splashVelEpsilon = 0.25f;
   mData->splashFreqMod = 300;
   mData->splashEmitterList[0] = mData->splashEmitterList[1] = mPuff;
   mData->sound[PlayerData::MoveBubbles] = sound("FxMoving", 1200, true);
   mData->sound[PlayerData::WaterBreath] = sound("FxBreath", 1400, true);
   FootWater* water = makeWater();
   const F32 surface = water->getSurfaceHeight();

   struct Case
   {
      const char* name;
      F32 speed;
      const char* liquid;
      bool wake;
   };
   const Case cases[] = {
       {"wading", 2, "OceanWater", true},
       {"below the epsilon", 0.2f, "Water", false},
       {"lava", 2, "Lava", false},
   };
   for (const Case& c : cases)
   {
      water->setLiquid(c.liquid);
      // One unit below the surface: partly in the water, as when wading.
      Player* player = makeGhost(Point3F(50, 50, surface - 1));
      player->setVelocity(Point3F(c.speed, 0, 0));
      player->updateClientEffects(0.032f);
      for (U32 i = 0; i < 2; i++)
         EXPECT_EQ(player->getSplashEmitter(i)->getParticleCount() > 0, c.wake) << c.name << " " << i;
      player->deleteObject();
   }

   // Fully under: breathing always, the moving bubbles above speed 1.
   water->setLiquid("Water");
   Player* diver = makeGhost(Point3F(50, 50, surface - 5));
   // Coverage is refreshed from the container before it is checked and before effects run.
   diver->updateContainer();
   ASSERT_GE(diver->getWaterCoverage(), 1.0f);
   diver->setVelocity(Point3F(2, 0, 0));
   diver->updateClientEffects(0.032f);
   // Handle 0 is the moving-bubbles loop and handle 1 is the breathing loop.
   const AudioHandle moving = diver->getWaterSoundHandle(0), breath = diver->getWaterSoundHandle(1);
   ASSERT_NE(moving, NULL_AUDIOHANDLE);
   ASSERT_NE(breath, NULL_AUDIOHANDLE);
   EXPECT_TRUE(alxIsPlaying(moving));
   EXPECT_TRUE(alxIsPlaying(breath));
   diver->updateClientEffects(0.032f); // started once
   EXPECT_EQ(diver->getWaterSoundHandle(0), moving);
   EXPECT_EQ(diver->getWaterSoundHandle(1), breath);
   // 0.5 is below speed 1, so the moving loop stops while breathing continues.
   diver->setVelocity(Point3F(0.5f, 0, 0));
   diver->updateClientEffects(0.032f);
   EXPECT_FALSE(alxIsPlaying(moving));
   EXPECT_TRUE(alxIsPlaying(breath));
   // Surfacing stops both.
   MatrixF up(true);
   up.setPosition(Point3F(50, 50, surface + 3));
   diver->setWorldTransform(up);
   // Three units above the surface, with the container refreshed so the next update sees the
   // player out of the water.
   diver->updateContainer();
   diver->updateClientEffects(0.032f);
   EXPECT_FALSE(alxIsPlaying(breath));
   EXPECT_EQ(diver->getWaterSoundHandle(1), NULL_AUDIOHANDLE);
}

TEST_F(PlayerClientFxTest, ComingOutOfWaterFastPlaysTheExitSoundOnce)
{
   mData->exitSplashSoundVel = 3;
   mData->sound[PlayerData::ExitWater] = sound("FxExit", 1800);
   FootWater* water = makeWater();
   const F32 surface = water->getSurfaceHeight();
   // Case depths are relative to the player's box height.
   const F32 height = mData->boxSize.z;

   struct Case
   {
      const char* name;
      F32 from, to; // feet below (-) or above the surface, before and after
      F32 speed;    // upward
      bool sound;
   };
   const Case cases[] = {
       {"fast out from under", -5, 3, 6, true},
       {"slow out from under", -5, 3, 1, false},
       {"fast out from wading", -0.5f * height, 3, 6, false},
       {"fast to nine tenths under", -5, -0.9f * height, 6, false},
       {"fast but staying under", -5, -4, 6, false},
   };
   for (const Case& c : cases)
   {
      Player* player = makeGhost(Point3F(50, 50, surface + c.from));
      player->setVelocity(Point3F(0, 0, c.speed));
      player->updateContainer();
      playedSounds::mark();
      // The first update only records the starting state and must play nothing.
      player->updateMove(&NullMove);
      EXPECT_TRUE(playedSounds::since().empty()) << c.name;

      MatrixF to(true);
      to.setPosition(Point3F(50, 50, surface + c.to));
      player->setWorldTransform(to);
      // Velocity is set again after the move, and the container is refreshed before updateMove
      // reads it.
      player->setVelocity(Point3F(0, 0, c.speed));
      player->updateContainer();
      playedSounds::mark();
      player->updateMove(&NullMove);
      const std::vector<S32> expected = c.sound ? std::vector<S32>{1800} : std::vector<S32>{};
      EXPECT_EQ(playedSounds::since(), expected) << c.name;
      // Out of the water it is not played again.
      playedSounds::mark();
      // A third update in the same state stays silent.
      player->updateMove(&NullMove);
      EXPECT_TRUE(playedSounds::since().empty()) << c.name;
      player->deleteObject();
   }
}

namespace
{
// A cube of sides 2 round the image's origin with two extra nodes at the
// given places.
void writeImageShape(const std::filesystem::path& path, const char* first, const Point3F& firstAt,
                     const char* second, const Point3F& secondAt)
{
   shapeWriter::Shape s = shapeWriter::cubeShape();
   // Nodes use names 0, 1, 3 and 4; name 2, detail2, is used by the detail level.
   s.names = {"Root", "Cube", "detail2", first, second};
   s.nodes = {{0, -1}, {1, 0}, {3, 0}, {4, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 0), firstAt, secondAt};
   s.objects = {{1, 1, 0, 1}};
   s.subShapes = {{0, 0, 0, 4, 1, 0}};
   s.meshes = {shapeWriter::cubeMesh()};
   s.details = {{2, 0, 0, 10.0f}};
   s.smallestVisibleDL = 0;
   // Animation data is emptied, so the image shape has no sequences.
   s.triggers.clear();
   s.groundRotations.clear();
   s.groundTranslations.clear();
   s.nodeRotations.clear();
   s.nodeTranslations.clear();
   s.sequences.clear();
   AudioTest::writeFile(path, shapeWriter::write(s, 24));
}
} // namespace

TEST_F(PlayerClientFxTest, JetNozzlesEmitByTypeAndTheLocalPlayerHearsTheJet)
{
   // Two nozzles, half a unit either side of the image's x origin and one unit behind it.
   writeImageShape(mFolder / "jetpack.dts", "jetNozzle1", Point3F(-0.5f, -1, 0), "jetNozzle2",
                   Point3F(0.5f, -1, 0));
   Con::evaluate(
       "datablock ParticleEmitterData(FxJetB) { particles = \"FxBit\"; ejectionPeriodMS = 1;"
       "   periodVarianceMS = 0; };"
       "datablock ShapeBaseImageData(FxJetpack) { shapeFile = \"jetpack.dts\"; stateName[0] = \"Idle\"; };");
   ShapeBaseImageData* pack = dynamic_cast<ShapeBaseImageData*>(Sim::findObject("FxJetpack"));
   ASSERT_NE(pack, nullptr);
   // Jetpack type 0 uses FxPuff, and type 1 uses FxJetB.
   mData->jetPackEmitter[0] = mPuff;
   mData->jetPackEmitter[1] = dynamic_cast<ParticleEmitterData*>(Sim::findObject("FxJetB"));
   mData->sound[PlayerData::JetSound] = sound("FxJet", 1200, true);
   mData->maxEnergy = 100;
   mData->jetPackEnergyDrain = 0.1f;

   // Twenty units above the ground, so the player jets in the air.
   Player* player = makeGhost(Point3F(-500, 10, mGround + 20));
   // Making this player the control object of the connection to the server makes it the local
   // player, whose jet is heard.
   CraftedGameConnection* connection = new CraftedGameConnection;
   ASSERT_TRUE(connection->registerObject());
   Sim::getRootGroup()->addObject(connection);
   connection->setTypeFlag(NetConnection::ConnectionToServer);
   NetConnection::setConnectionToServer(connection);
   connection->setControlObject(player);
   player->setJetpackEnabled(true);
   player->setEnergyLevel(100);
   Move jet = NullMove;
   jet.trigger[3] = true;
   auto particles = [&]()
   {
      std::vector<U32> counts;
      for (U32 i = 0; i < 4; i++)
         counts.push_back(player->getJetEmitter(i) ? player->getJetEmitter(i)->getParticleCount() : 99);
      return counts;
   };

   // Without a pack in slot 3: the sound, no particles.
   player->processTick(&jet);
   ASSERT_TRUE(player->isJetting());
   player->updateClientEffects(0.032f);
   const AudioHandle jetSound = player->getJetSoundHandle();
   ASSERT_NE(jetSound, NULL_AUDIOHANDLE);
   EXPECT_TRUE(alxIsPlaying(jetSound));
   EXPECT_EQ(particles(), (std::vector<U32>{0, 0, 0, 0}));

   // Each nozzle of the chosen type's pair emits.
   player->mountImage(pack, 3, true, 0);
   player->processTick(&jet);
   player->updateClientEffects(0.032f);
   std::vector<U32> counts = particles();
   EXPECT_GT(counts[0], 0u);
   EXPECT_GT(counts[1], 0u);
   EXPECT_EQ(counts[2] + counts[3], 0u);
   player->setJetpackType(1);
   player->processTick(&jet);
   player->updateClientEffects(0.032f);
   counts = particles();
   EXPECT_GT(counts[2], 0u);
   EXPECT_GT(counts[3], 0u);
   EXPECT_EQ(player->getJetSoundHandle(), jetSound); // started once

   // A move without the jet trigger stops jetting and its sound.
   player->processTick(&NullMove);
   ASSERT_FALSE(player->isJetting());
   player->updateClientEffects(0.032f);
   EXPECT_FALSE(alxIsPlaying(jetSound));

   // Someone else's jetpack is not heard through this path.
   connection->setControlObject(nullptr);
   player->processTick(&jet);
   player->updateClientEffects(0.032f);
   EXPECT_EQ(player->getJetSoundHandle(), NULL_AUDIOHANDLE);
   NetConnection::setConnectionToServer(nullptr);
}

TEST_F(PlayerClientFxTest, WeaponPullsBackFromAWallBetweenMuzzleAndGrip)
{
   // Muzzle two units along y from the image origin, with ejectPoint at the origin.
   writeImageShape(mFolder / "rifle.dts", "muzzlePoint", Point3F(0, 2, 0), "ejectPoint", Point3F(0, 0, 0));
   Con::evaluate(
       "datablock ShapeBaseImageData(FxRifle) { shapeFile = \"rifle.dts\"; stateName[0] = \"Idle\"; };");
   ShapeBaseImageData* rifle = dynamic_cast<ShapeBaseImageData*>(Sim::findObject("FxRifle"));
   ASSERT_NE(rifle, nullptr);
   Player* player = makeGhost(Point3F(-500, 10, mGround + 5));
   player->updateWeaponRetraction();
   EXPECT_EQ(player->getWeaponRetraction(), 0.0f); // no image

   player->mountImage(rifle, 0, true, 0);
   MatrixF grip, muzzle;
   player->getImageTransform(0, &grip);
   player->getMuzzleTransform(0, &muzzle);
   // The muzzle must be more than a unit from the grip so a wall fits between them.
   ASSERT_GT((muzzle.getPosition() - grip.getPosition()).len(), 1.0f);
   player->updateWeaponRetraction();
   EXPECT_EQ(player->getWeaponRetraction(), 0.0f); // clear air

   // A thin wall across the barrel a quarter of the way from the muzzle.
   const Point3F at = muzzle.getPosition() + (grip.getPosition() - muzzle.getPosition()) * 0.25f;
   ClientFloor* wall = new ClientFloor(Box3F(Point3F(-3, -0.01f, -3), Point3F(3, 0.01f, 3)), 0x8);
   MatrixF wallAt(true);
   wallAt.setPosition(at);
   wall->setWorldTransform(wallAt);
   ASSERT_TRUE(wall->registerObject());
   Sim::getRootGroup()->addObject(wall);
   player->updateWeaponRetraction();
   EXPECT_NEAR(player->getWeaponRetraction(), 0.75f, 0.02f);
}
