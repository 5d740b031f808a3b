// The lightning storm: its strike rate, which exposed object a strike takes,
// the bolts a client builds and their fading, thunder delayed by distance,
// and a crafted strike event naming a target with no ghost.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "collision/collision.h"
#include "sceneGraph/sceneObject.h"
#include "core/stringTable.h"
#include "game/fx/lightning.h"
#include "game/fx/weatherLightning.h"
#include "game/gameProcess.h"
#include "math/mRandom.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"

namespace
{
// Type bits handed to strike targets. The tests expect players and vehicles to be candidates and a
// static box to act as a roof.
const U32 PlayerType = 0x4000;
const U32 VehicleType = 0x10000;
const U32 StaticType = 0x1;

// A shape whose rays stop at its box.
class StrikeTarget : public TestShape
{
public:
   // A cube of the given half size about the origin is set before the world transform, so the
   // world box follows the new centre.
   void place(U32 mask, const Point3F& centre, F32 halfSize)
   {
      mTypeMask = mask;
      mObjectBox.min.set(-halfSize, -halfSize, -halfSize);
      mObjectBox.max.set(halfSize, halfSize, halfSize);
      MatrixF at(true);
      at.setPosition(centre);
      setWorldTransform(at);
   }
   // Rays stop at the box, which lets the static roof shade the player below it.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
};

class LightningTest : public SimTest
{
protected:
   ShapeBaseData* mShapeData = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      // Seed 7 fixes the random draws that strike times and positions depend on, such as ticks 157
      // and 313 below.
      globalRandom.setSeed(7);
      mShapeData = new ShapeBaseData;
      ASSERT_TRUE(mShapeData->assignId());
      ASSERT_TRUE(mShapeData->registerObject("StrikeShapeData"));
      // Bolt::applyDamage counts hits in $hits and records the target, position and direction as
      // 'id|pos|dir' in $hit.
      Con::evaluate("datablock AudioProfile(Clap) { filename = \"clap.wav\"; };"
                    "datablock LightningData(Bolt) { thunderSounds[0] = Clap; };"
                    "function Bolt::applyDamage(%this, %storm, %target, %pos, %dir)"
                    "{ $hits = $hits + 1; $hit = %target @ \"|\" @ %pos @ \"|\" @ %dir; }");
      Con::setVariable("$hits", "0");
      Con::setVariable("$hit", "");
   }

   void TearDown() override
   {
      // Connections are deleted before the simulation teardown, and the process lists are cleared
      // after it.
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   // Returns null if the script failed or the name belongs to an object of another class.
   Lightning* makeStorm(const char* name, const char* fields = "")
   {
      Con::evaluate(
          (std::string("new Lightning(") + name + ") { dataBlock = Bolt; " + fields + " };").c_str());
      return dynamic_cast<Lightning*>(Sim::findObject(name));
   }

   StrikeTarget* makeTarget(U32 mask, const Point3F& centre, F32 halfSize = 1)
   {
      StrikeTarget* target = new StrikeTarget;
      target->setDataBlock(mShapeData);
      EXPECT_TRUE(target->registerObject());
      // Added to the root group so the simulation teardown deletes it. place runs after
      // registration, and the target joins the scene only if placing did not add it.
      Sim::getRootGroup()->addObject(target);
      target->place(mask, centre, halfSize);
      if (!target->getContainer()) target->addToScene();
      return target;
   }

   Lightning* ghostOf(Lightning* storm)
   {
      // A negative ghost index means the storm is not ghosted, and gives null.
      const S32 index = mServer->getGhostIndex(storm);
      return index < 0 ? nullptr : dynamic_cast<Lightning*>(mClient->resolveGhost(index));
   }
};

TEST_F(LightningTest, StrikesComeAtTheirRate)
{
   struct Case
   {
      const char* name;
      const char* fields;
      std::vector<U32> strikeTicks;
   };
   std::vector<U32> everyTick;
   for (U32 tick = 1; tick <= 320; tick++)
      everyTick.push_back(tick);
   // Faster than one a tick still strikes once a tick; 0 and below mean none.
   // Those strikes draw from the engine-wide generator; later tests get it
   // back as it was.
   const MRandomLCG savedRandom = globalRandom;
   // Twelve a minute strikes on ticks 157 and 313 with seed 7. The most negative 32-bit value ends
   // at 0 like -1.
   const Case cases[] = {{"Twelve", "strikesPerMinute = 12;", {157, 313}},
                         {"Calm", "strikesPerMinute = 0;", {}},
                         {"Downpour", "strikesPerMinute = 100000;", everyTick},
                         {"Negative", "strikesPerMinute = -1;", {}},
                         {"MostNegative", "strikesPerMinute = -2147483648;", {}}};
   for (const Case& c : cases)
   {
      Lightning* storm = makeStorm(c.name, c.fields);
      ASSERT_NE(storm, nullptr) << c.name;
      // With no scale given the storm covers 512 by 512 by 300.
      EXPECT_EQ(storm->getScale(), Point3F(512, 512, 300));
      std::vector<U32> ticks;
      for (U32 tick = 1; tick <= 320; tick++)
      {
         const U32 before = storm->getStrikesMade();
         storm->processTick(nullptr);
         if (storm->getStrikesMade() != before) ticks.push_back(tick);
      }
      EXPECT_EQ(ticks, c.strikeTicks) << c.name;
      // Negative rates are stored raised to 0, not just skipped.
      EXPECT_GE(storm->mStrikesPerMinute, 0) << c.name;
   }
   EXPECT_TRUE(printed("Lightning::onAdd - strikesPerMinute of -1 raised to 0."));
   globalRandom = savedRandom;
}

TEST_F(LightningTest, OnlyExposedControlledTargetsAreStruck)
{
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   Lightning* storm = makeStorm("Overhead");
   ASSERT_NE(storm, nullptr);
   // A 1 by 1 column at height 100 puts every strike directly above the targets.
   storm->setObjectScale(Point3F(1, 1, 300));
   storm->setPosition(Point3F(0, 0, 100));

   // A controlled player under a roof, an AI player in the open, and a
   // vehicle in the open lower than the AI.
   StrikeTarget* sheltered = makeTarget(PlayerType, Point3F(5, 0, 10));
   sheltered->setControllingClient(mServer);
   // The roof cube of half size 3 spans x 2 to 8 and z 17 to 23, over the controlled player at (5,
   // 0, 10).
   makeTarget(StaticType, Point3F(5, 0, 20), 3);
   StrikeTarget* ai = makeTarget(PlayerType, Point3F(-5, 0, 30));
   StrikeTarget* vehicle = makeTarget(VehicleType, Point3F(0, 5, 8));

   // The AI is the highest exposed candidate, but never struck.
   storm->mChanceToHitTarget = 1;
   storm->strikeRandomPoint();
   EXPECT_EQ(Con::getIntVariable("$hits"), 0);

   // With the AI gone the vehicle is taken.
   EXPECT_EQ(storm->findTarget(Point3F(0, 0, 100)), ai);
   ai->deleteObject();
   // The sheltered player stands higher than the vehicle but under the roof.
   EXPECT_EQ(storm->findTarget(Point3F(0, 0, 100)), vehicle);
   storm->strikeRandomPoint();
   EXPECT_EQ(Con::getIntVariable("$hits"), 1);
   // The hit lands at the vehicle's centre, pointing straight up.
   EXPECT_EQ(std::string(Con::getVariable("$hit")), std::string(vehicle->getIdString()) + "|0 5 8|0 0 1");

   storm->mChanceToHitTarget = 0;
   // Chance 0 means no target is struck.
   storm->strikeRandomPoint();
   EXPECT_EQ(Con::getIntVariable("$hits"), 1);
}

TEST_F(LightningTest, ClientBoltsBranchFlickerAndFade)
{
   Lightning* storm = makeStorm("Bolts");
   ASSERT_NE(storm, nullptr);
   // Strikes at the middle of the storm's area on the client side, with no connection.
   storm->processStrike(nullptr, 0.5f, 0.5f);
   ASSERT_EQ(storm->getStrikes().size(), 1u);
   LightningStrike* strike = storm->getStrikes()[0];
   for (LightningBolt& bolt : strike->bolts)
   {
      EXPECT_EQ(bolt.major.numNodes, 10u);
      ASSERT_EQ(bolt.minor.size(), 9u);
      for (const LightningPolyline& line : bolt.minor)
         EXPECT_EQ(line.numNodes, 4u);
      EXPECT_EQ(bolt.major.nodes[0].point.z, 150.0f);
      EXPECT_EQ(bolt.major.nodes[9].point, bolt.endPoint);
      // Start delays reach up to 0.25 s. They are zeroed so every bolt starts on the same step.
      EXPECT_LE(bolt.startDelay, 0.25f);
      bolt.startDelay = 0;
   }
   storm->advanceTime(0.001f); // starts every bolt
   struct Step
   {
      F32 dt;
      bool fading;
      F32 alpha;
   };
   // Times add up from the 0.001 s start: the bolt is solid at 0.101 s, fading at 0.2011 s, and
   // gone at 0.801 s.
   const Step steps[] = {{0.1f, false, 1}, {0.1001f, true, 0.5999f}, {0.5999f, true, 0.0f}};
   for (const Step& s : steps)
   {
      storm->advanceTime(s.dt);
      const LightningBolt& bolt = strike->bolts[0];
      EXPECT_TRUE(bolt.started);
      EXPECT_EQ(bolt.fading, s.fading) << bolt.elapsed;
      EXPECT_NEAR(bolt.alpha(), s.alpha, 1e-3f) << bolt.elapsed;
   }
   storm->advanceTime(1.0f);
   // A strike whose bolts have all faded is dropped from the storm.
   EXPECT_TRUE(storm->getStrikes().empty());
}

TEST_F(LightningTest, ThunderWaitsForTheSoundToTravel)
{
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   TestShape* viewer = makeTestShape(mShapeData);
   // The viewer becomes the control object, so after ghosting the client has a camera whose
   // distance sets the thunder delay.
   viewer->state = 1;
   mServer->setControlObject(viewer);
   Lightning* storm = makeStorm("Thunder");
   ASSERT_NE(storm, nullptr);
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 8);
   Lightning* ghost = ghostOf(storm);
   ASSERT_NE(ghost, nullptr);
   ShapeBase* camera = mClient->getCameraObject();
   ASSERT_NE(camera, nullptr);

   struct Case
   {
      F32 distance;
      size_t pending;
      F32 delay;
   };
   // At 9.9 units nothing is queued. At 330 units the thunder waits 1.0 s.
   for (const Case& c : {Case{9.9f, 0, 0}, Case{330, 1, 1.0f}})
   {
      MatrixF at(true);
      at.setPosition(Point3F(c.distance, 0, 40));
      camera->setWorldTransform(at);
      ghost->processStrike(nullptr, 0.5f, 0.5f);
      ASSERT_EQ(ghost->getThunders().size(), c.pending) << c.distance;
      if (c.pending)
      {
         EXPECT_NEAR(ghost->getThunders()[0], c.delay, 1e-4f);
      }
   }
   // Passing the 1 s delay plays the queued thunder and removes it.
   ghost->advanceTime(1.001f);
   EXPECT_TRUE(ghost->getThunders().empty());
}

TEST_F(LightningTest, TargetWithoutGhostIsReportedAndTheStrikeStillLands)
{
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   Lightning* storm = makeStorm("Crafted");
   ASSERT_NE(storm, nullptr);
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 8);
   Lightning* ghost = ghostOf(storm);
   ASSERT_NE(ghost, nullptr);

   // The bits follow the event's read order: a flag, the 13-bit storm ghost index, two 10-bit unit
   // floats, then a target flag and a 13-bit index of 8000, beyond the ghost table.
   U8 buffer[64] = {};
   BitStream out(buffer, sizeof(buffer));
   out.writeFlag(true);
   out.writeInt(mServer->getGhostIndex(storm), 13);
   out.writeUnitFloat(0.5f, 10);
   out.writeUnitFloat(0.5f, 10);
   out.writeFlag(true);
   out.writeInt(8000, 13); // past the ghost table
   LightningStrikeEvent event;
   BitStream in(buffer, sizeof(buffer));
   event.unpack(mClient, &in);
   EXPECT_TRUE(printed("LightningStrikeEvent::unpack: could not resolve target ghost properly"));
   // The unresolved target is only reported: the strike is still added to the ghost.
   event.process(mClient);
   EXPECT_EQ(ghost->getStrikes().size(), 1u);
}
} // namespace

TEST_F(LightningTest, TextureNamesFromOutsideTheTreeMarkThePacketInvalid)
{
   struct Case
   {
      const char* name;
      std::function<void(BitStream*)> pack;
      std::function<void(BitStream*)> unpack;
   };
   // A name that climbs out of the resource tree. Unpacking must null it and mark the packet
   // invalid.
   const char* outside = "../../etc/bolt.png";
   const Case cases[] = {
       {"lightning",
        [&](BitStream* out)
        {
           LightningData data;
           data.strikeTextureNames[3] = gStringTable->insert(outside);
           data.packData(out);
        },
        [](BitStream* in)
        {
           LightningData copy;
           copy.unpackData(in);
           EXPECT_EQ(copy.strikeTextureNames[3], nullptr);
        }},
       {"weather lightning",
        [&](BitStream* out)
        {
           WeatherLightningData data;
           data.fuzzyTextureNames[1] = gStringTable->insert(outside);
           data.packData(out);
        },
        [](BitStream* in)
        {
           WeatherLightningData copy;
           copy.unpackData(in);
           EXPECT_EQ(copy.fuzzyTextureNames[1], nullptr);
        }},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Cleared before each case so the error read afterwards comes from that case. The final
      // clear leaves no error for later tests.
      NetConnection::clearLastError();
      U8 buffer[1024] = {};
      BitStream out(buffer, sizeof(buffer));
      c.pack(&out);
      BitStream in(buffer, sizeof(buffer));
      c.unpack(&in);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
   }
   NetConnection::clearLastError();
}

TEST_F(LightningTest, ApplyDamageMayDeleteTheStormOrItsTarget)
{
   struct Case
   {
      const char* name;
      const char* deletes; // in Bolt::applyDamage
      bool stormGone, targetGone;
   };
   const Case cases[] = {{"the target", "%target.delete();", false, true},
                         {"the storm", "%storm.delete();", true, false},
                         {"both", "%target.delete(); %storm.delete();", true, true}};
   ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // applyDamage is redefined for each case so it deletes the storm, its target, or both.
      Con::evaluate((std::string("function Bolt::applyDamage(%this, %storm, %target, %pos, %dir)"
                                 "{ $hits = $hits + 1; ") +
                     c.deletes + " }")
                        .c_str());
      Con::setVariable("$hits", "0");
      // SimObjectPtr becomes null when the object is deleted, which the checks below rely on.
      SimObjectPtr<Lightning> storm = makeStorm("Deleter");
      ASSERT_TRUE(storm);
      storm->setObjectScale(Point3F(1, 1, 300));
      storm->setPosition(Point3F(0, 0, 100));
      StrikeTarget* struck = makeTarget(PlayerType, Point3F(0, 0, 10));
      struck->setControllingClient(mServer);
      SimObjectPtr<StrikeTarget> target = struck;
      storm->mChanceToHitTarget = 1;
      storm->strikeRandomPoint();
      EXPECT_EQ(Con::getIntVariable("$hits"), 1);
      EXPECT_EQ(storm.isNull(), c.stormGone);
      EXPECT_EQ(target.isNull(), c.targetGone);
      // What was posted reaches the client.
      exchangePackets(mServer, mClient, 3);
      ASSERT_TRUE(mClient);
      // Survivors are deleted so the next case can reuse the name 'Deleter'.
      if (storm) storm->deleteObject();
      if (target) target->deleteObject();
   }
}
