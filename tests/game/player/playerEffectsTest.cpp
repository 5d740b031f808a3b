// What a client plays and draws for a player: footstep sounds by ground,
// the splash and wake thresholds, the jetpack's emitters, the charge
// display's texture cell, the cloak alpha and the first-person rules.

#include <gtest/gtest.h>

#include "dgl/materialPropertyMap.h"
#include "playerTestFixture.h"

namespace
{
class TypedObject : public SceneObject
{
public:
   // Only adds the given bits to the type mask; groundSoundType classifies the hit object by these
   // bits.
   explicit TypedObject(U32 type) { mTypeMask |= type; }
};
} // namespace

class PlayerEffectsTest : public PlayerTest
{
};

TEST_F(PlayerEffectsTest, FootstepsSoundByGroundAndWater)
{
   MaterialPropertyMap* map = new MaterialPropertyMap;
   // The map is registered under the name "MaterialPropertyMap" before any terrain is made.
   ASSERT_TRUE(map->registerObject("MaterialPropertyMap"));
   Sim::getRootGroup()->addObject(map);
   const char* snow[] = {"snowfield", "sound: 3", "color: 0.9 0.9 1 1 0"};
   // Material index 3 maps "snowfield" to sound 3 and a puff colour, checked after the loop.
   map->addMapping(3, snow);

   terrainTest::FileLayout layout;
   // The two terrain files differ only in their material name: "snowfield" has an entry in the
   // map, "rock" has none.
   layout.names = {"snowfield"};
   addFile("t/snow.ter", terrainTest::makeBytes(layout));
   TerrainBlock* snowy = addBlock("t/snow.ter");
   ASSERT_NE(snowy, nullptr);
   Sim::getRootGroup()->addObject(snowy);
   layout.names = {"rock"};
   addFile("t/rock.ter", terrainTest::makeBytes(layout));
   TerrainBlock* bare = addBlock("t/rock.ter");
   ASSERT_NE(bare, nullptr);
   Sim::getRootGroup()->addObject(bare);
   // Each object carries one mask, passed as given.
   TypedObject interior(0x8), vehicle(0x10000), other(0x2000);

   struct Case
   {
      const char* name;
      SceneObject* ground;
      S32 type;
      S32 sound;
   };
   // Type 3 plays the snow sound, type 2 the metal sound and -1 the hard one, whatever the ground.
   const Case cases[] = {
       {"snow terrain", snowy, 3, PlayerData::FootSnow},
       {"terrain without an entry", bare, -1, PlayerData::FootHard},
       {"interior", &interior, 2, PlayerData::FootMetal},
       {"vehicle", &vehicle, 2, PlayerData::FootMetal},
       {"anything else", &other, -1, PlayerData::FootHard},
   };
   for (const Case& c : cases)
   {
      RayInfo hit;
      hit.object = c.ground;
      const S32 type = Player::groundSoundType(hit);
      EXPECT_EQ(type, c.type) << c.name;
      S32 sounds[2] = {-1, -1};
      // On dry ground (coverage 0) the first foot plays exactly one sound.
      ASSERT_EQ(Player::footstepSounds(mData, type, 0, true, sounds), 1u) << c.name;
      EXPECT_EQ(sounds[0], c.sound) << c.name;
   }
   // puffColor[0][2] is the blue of "0.9 0.9 1 1 0", so the terrain's material 0 resolves to the
   // snowfield entry.
   const MaterialPropertyMap::MapEntry* entry =
       map->getMapEntryFromIndex(snowy->getMaterialPropertyIndex(0));
   ASSERT_NE(entry, nullptr);
   EXPECT_FLOAT_EQ(entry->puffColor[0][2], 1.0f);

   // In water the coverage decides; under water only the first foot plays.
   struct Wet
   {
      F32 coverage;
      bool firstFoot;
      std::vector<S32> sounds;
   };
   // Coverage 0.05 is below this height, so it only splashes; 0.5 wades; full cover plays the
   // under-water sound and bubbles on the first foot and nothing on the second. Type 3 is passed
   // each time, yet no snow sound plays.
   mData->footSplashHeight = 0.1f;
   const Wet wet[] = {
       {0.05f, true, {PlayerData::FootShallowSplash}},
       {0.5f, false, {PlayerData::FootWading}},
       {1.0f, true, {PlayerData::FootUnderWater, PlayerData::FootBubbles}},
       {1.0f, false, {}},
   };
   for (const Wet& w : wet)
   {
      S32 sounds[2] = {-1, -1};
      const U32 count = Player::footstepSounds(mData, 3, w.coverage, w.firstFoot, sounds);
      // Only the first count slots are compared.
      EXPECT_EQ(std::vector<S32>(sounds, sounds + count), w.sounds) << w.coverage;
   }
}

TEST_F(PlayerEffectsTest, SplashesAndWakesNeedSpeed)
{
   Player* player = makePlayer(Point3F(4, 4, mGround));
   // A splash needs a speed of at least 3.
   mData->splashVelocity = 3;
   mData->splashAngle = 45; // -v.z of the unit velocity at least 0.125
   mData->splashVelEpsilon = 0.25f;
   struct Case
   {
      const char* name;
      Point3F velocity;
      bool mounted;
      bool splash;
   };
   // "slow" moves at 2, below 3; "shallow angle" moves at about 10.05 with -v.z of the unit vector
   // about 0.0995, under 0.125; "steep and fast" moves at about 5.83 with 5 / 5.83 ≈ 0.857; a
   // mounted player does not splash at any speed.
   const Case cases[] = {
       {"slow", Point3F(0, 0, -2), false, false},
       {"shallow angle", Point3F(10, 0, -1), false, false},
       {"steep and fast", Point3F(3, 0, -5), false, true},
       {"mounted", Point3F(0, 0, -10), true, false},
   };
   for (const Case& c : cases)
      EXPECT_EQ(player->wantsSplash(c.velocity, c.mounted), c.splash) << c.name;

   // 0.2 is below splashVelEpsilon 0.25, so the wake speed is 0; at 2 it is the speed itself.
   player->setVelocity(Point3F(0.2f, 0, 0));
   EXPECT_EQ(player->wakeSpeed(), 0.0f);
   player->setVelocity(Point3F(2, 0, 0));
   EXPECT_FLOAT_EQ(player->wakeSpeed(), 2.0f);
}

TEST_F(PlayerEffectsTest, ChargeDisplayCells)
{
   struct Case
   {
      S32 value;
      bool drawn;
      F32 s0, s1, t0, t1;
   };
   // The numbers follow cells 50 wide and 30 high, twelve to a row, for value v at column (v - 1)
   // % 12 and row (v - 1) / 12. For 41 that is column 4 and row 3, giving s 200..250 and t
   // 90..120. For 0 the division truncates to row 0 and the remainder is -1, hence s -50..0.
   // Values 0 to 41 draw; 42 and -1 do not.
   const Case cases[] = {
       {13, true, 0, 50, 30, 60},     // first cell of the second row
       {41, true, 200, 250, 90, 120}, // fifth cell of the fourth row
       {12, true, 550, 600, 0, 30},
       {0, true, -50, 0, 0, 30}, // left of the first column
       {42, false, 0, 0, 0, 0},
       {-1, false, 0, 0, 0, 0},
   };
   for (const Case& c : cases)
   {
      F32 cell[4] = {};
      ASSERT_EQ(Player::chargeDisplayCell(c.value, cell), c.drawn) << c.value;
      if (!c.drawn) continue;
      // The cell is {s0, s1, t0, t1}, scaled to a texture 1024 by 128.
      EXPECT_FLOAT_EQ(cell[0], c.s0 / 1024) << c.value;
      EXPECT_FLOAT_EQ(cell[1], c.s1 / 1024) << c.value;
      EXPECT_FLOAT_EQ(cell[2], c.t0 / 128) << c.value;
      EXPECT_FLOAT_EQ(cell[3], c.t1 / 128) << c.value;
   }
}

TEST_F(PlayerEffectsTest, JetTypesCloakAndFirstPersonRules)
{
   Player* player = makePlayer(Point3F(4, 4, mGround));
   // Only compared, never used: stand-ins for the two emitter data blocks.
   static int emitterSlots[2];
   ParticleEmitterData* first = reinterpret_cast<ParticleEmitterData*>(&emitterSlots[0]);
   ParticleEmitterData* second = reinterpret_cast<ParticleEmitterData*>(&emitterSlots[1]);
   mData->jetPackEmitter[0] = first;
   mData->jetPackEmitter[1] = second;
   struct Jet
   {
      S32 type;
      ParticleEmitterData* data;
   };
   // Types outside the two pairs are held to the nearer one.
   for (const Jet& j : {Jet{0, first}, Jet{1, second}, Jet{7, second}, Jet{-3, first}})
   {
      player->setJetpackType(j.type);
      EXPECT_EQ(player->getJetEmitterData(), j.data) << j.type;
   }
   // Cleared before the block is used further, so no other code reads these two addresses as
   // emitter data.
   mData->jetPackEmitter[0] = mData->jetPackEmitter[1] = nullptr;

   for (F32 cloak : {0.0f, 0.5f, 1.0f})
   {
      player->setCloakLevel(cloak);
      // Cloak 0 gives 1, 0.5 gives 0.52 and 1 gives 0.04. The shape and its images take the same
      // alpha.
      EXPECT_FLOAT_EQ(player->getCloakedAlpha(), (1 - cloak) * 0.96f + 0.04f) << cloak;
      EXPECT_FLOAT_EQ(player->getCloakedImageAlpha(), (1 - cloak) * 0.96f + 0.04f) << cloak;
   }

   struct View
   {
      bool firstPerson, renderFirstPerson, renderMyPlayer, renderMyItems;
      bool body, items;
   };
   // Outside first person both draw. In first person the body needs both renderFirstPerson and
   // sRenderMyPlayer, while the items follow sRenderMyItems alone.
   const View views[] = {
       {false, false, false, false, true, true},
       {true, true, true, true, true, true},
       {true, true, false, true, false, true},
       {true, false, true, false, false, false},
   };
   for (const View& v : views)
   {
      mData->renderFirstPerson = v.renderFirstPerson;
      Player::sRenderMyPlayer = v.renderMyPlayer;
      Player::sRenderMyItems = v.renderMyItems;
      EXPECT_EQ(player->rendersOwnShape(v.firstPerson), v.body);
      EXPECT_EQ(Player::rendersOwnImages(v.firstPerson), v.items);
   }
   // The two statics are global, so they are restored for later tests.
   Player::sRenderMyPlayer = Player::sRenderMyItems = true;
   mData->renderFirstPerson = true;
}
