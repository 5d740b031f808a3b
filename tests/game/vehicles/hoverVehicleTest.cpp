// Hovercraft over the flat field: what preload corrects, the stabiliser
// length, stabilisers on the ground and in deep water, floating gravity,
// braking, the client's dust trail, jets, thruster animation and sounds.

#include <cmath>

#include "../../audio/audioTestUtil.h"
#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "dgl/materialPropertyMap.h"
#include "game/fx/particleEmitter.h"
#include "shapes/tsShapeInstance.h"
#include "terrain/waterBlock.h"

#include "craftFixture.h"

namespace
{
// Values the tests trace: mass 100 with floatingGravMag 0.5 gives a floating force of 0.5 × 100 ×
// -20 = -1000. Thrusts are 300 main, 100 strafe and 200 reverse. The stabilisers run from 1 to 3,
// and braking is 50 below 4 units a second.
const char* const HoverBlock =
    "datablock HoverVehicleData(Hover) { shapeFile = \"craft.dts\"; mass = 100; drag = 0; integration = 4;"
    "   dragForce = 10; mainThrustForce = 300; strafeThrustForce = 100; reverseThrustForce = 200;"
    "   stabLenMin = 1; stabLenMax = 3; floatingGravMag = 0.5; brakingForce = 50;"
    "   brakingActivationSpeed = 4; maxEnergy = 10; };";
// Shared by the dust, jet and packing tests, which hook HoverDustEmitter into the Hover datablock
// by hand.
const char* const DustBlocks =
    "datablock ParticleData(HoverDust) { lifetimeMS = 1000; };"
    "datablock ParticleEmitterData(HoverDustEmitter) { particles = HoverDust; ejectionPeriodMS = 10; };";
} // namespace

class HoverTest : public CraftTest
{
protected:
   void SetUp() override
   {
      CraftTest::SetUp();
      Con::evaluate(HoverBlock);
   }

   // Null if no object is named Hover or it is of another type.
   HoverVehicleData* hoverData() { return dynamic_cast<HoverVehicleData*>(Sim::findObject("Hover")); }
   // ghost goes straight to place; the client-side dust, jet and animation tests pass true.
   HoverVehicle* makeHover(const Point3F& at, bool ghost = false)
   {
      return place<HoverVehicle>(hoverData(), at, ghost);
   }

   // The body's velocity is derived from its momentum by updateVelocity, so (3, 4, 0) at mass 100
   // is set as momentum (300, 400, 0), a speed of 5.
   static void setVelocity(HoverVehicle* craft, const Point3F& v)
   {
      RigidBody& rigid = craft->getRigid();
      rigid.linMomentum = v * rigid.mass;
      rigid.updateVelocity();
   }
};

TEST_F(HoverTest, PreloadCorrectsFactorsIgnoresMassCentreAndFindsNozzles)
{
   // A field assignment for the script, the float member it must end in, and the expected warning
   // as a format taking the block name for %s, or nullptr when nothing may be printed.
   struct Case
   {
      const char* fields;
      F32 HoverVehicleData::*member;
      F32 expected;
      const char* warning;
   };
   const Case cases[] = {
       {"dragForce = 0;", &HoverVehicleData::dragForce, 0.01f,
        "HoverVehicleData::preload: dragForce must be at least 0.01"},
       {"vertFactor = 2;", &HoverVehicleData::vertFactor, 1.0f,
        "HoverVehicleData::preload: vert factor must be [0, 1]"},
       {"vertFactor = -1;", &HoverVehicleData::vertFactor, 0.0f,
        "HoverVehicleData::preload: vert factor must be [0, 1]"},
       {"floatingThrustFactor = 5;", &HoverVehicleData::floatingThrustFactor, 1.0f,
        "HoverVehicleData::preload: floatingThrustFactor must be [0, 1]"},
       {"floatingThrustFactor = 0.5;", &HoverVehicleData::floatingThrustFactor, 0.5f, nullptr},
       // Emission times divide by the dust factor and multiply by the
       // wake factor before becoming unsigned counts.
       {"dustTrailFreqMod = 0;", &HoverVehicleData::dustTrailFreqMod, 0.01f,
        "HoverVehicleData::preload - %s: dustTrailFreqMod 0 is out of range, clamped to 0.01..10000."},
       {"dustTrailFreqMod = -15;", &HoverVehicleData::dustTrailFreqMod, 0.01f,
        "HoverVehicleData::preload - %s: dustTrailFreqMod -15 is out of range, clamped to 0.01..10000."},
       {"dustTrailFreqMod = 1e6;", &HoverVehicleData::dustTrailFreqMod, 1e4f,
        "HoverVehicleData::preload - %s: dustTrailFreqMod 1e+06 is out of range, clamped to 0.01..10000."},
       {"dustTrailFreqMod = 0.5;", &HoverVehicleData::dustTrailFreqMod, 0.5f, nullptr},
       {"splashFreqMod = -300;", &HoverVehicleData::splashFreqMod, 0.0f,
        "VehicleData::preload - %s: splashFreqMod -300 is out of range, clamped to 0..10000."},
       {"splashFreqMod = 0;", &HoverVehicleData::splashFreqMod, 0.0f, nullptr},
   };
   S32 n = 0;
   for (const Case& c : cases)
   {
      // Cleared per case so the checks below see only this block's output.
      messages().clear();
      char name[32];
      std::snprintf(name, sizeof(name), "HoverCase%d", n++);
      // dragForce = 1 keeps that field in range; the case's fields follow it in the script, so the
      // dragForce case's 0 wins. massCenter is given only to be checked below.
      Con::evaluate((std::string("datablock HoverVehicleData(") + name +
                     ") { shapeFile = \"craft.dts\"; dragForce = 1; massCenter = \"1 2 3\"; " + c.fields +
                     " };")
                        .c_str());
      HoverVehicleData* data = dynamic_cast<HoverVehicleData*>(Sim::findObject(name));
      ASSERT_NE(data, nullptr) << c.fields;
      EXPECT_EQ(data->*c.member, c.expected) << c.fields;
      if (c.warning)
      {
         // The block is made by a one-line script: its line is 1.
         char warning[180];
         // Formats without %s ignore the name; the rest get it, as in "HoverVehicleData::preload -
         // HoverCase5: dustTrailFreqMod 0 is out of range...".
         std::snprintf(warning, sizeof(warning), c.warning, name);
         EXPECT_TRUE(printed(std::string("<input> (1): ") + warning)) << c.fields;
      }
      else
         EXPECT_TRUE(messages().empty()) << c.fields;
      // The 1 2 3 given in every script ends as a zero centre, warned or not.
      EXPECT_EQ(data->massCenter, Point3F(0, 0, 0)) << c.fields;
   }

   // Slots 2 and 3 name "JetNozzleX", which the shape has not got.
   const S32 nodes[HoverVehicleData::MaxJetNodes] = {2, 3, -1, -1, 4, 5};
   for (S32 i = 0; i < HoverVehicleData::MaxJetNodes; i++)
      EXPECT_EQ(hoverData()->jetNode[i], nodes[i]) << i;
}

TEST_F(HoverTest, StabilisersStretchWithSpeedAndZeroThrustStaysFinite)
{
   HoverVehicleData* data = hoverData();
   // 40 matches (mainThrustForce + strafeThrustForce) / dragForce = (300 + 100) / 10; the zero
   // thrusts below give 0.
   ASSERT_FLOAT_EQ(data->maxThrustSpeed, 40.0f);
   const struct
   {
      F32 speed, length;
   } cases[] = {{0, 1}, {20, 2}, {40, 3}, {400, 3}};
   for (const auto& c : cases)
      EXPECT_FLOAT_EQ(data->stabilizerLength(c.speed), c.length) << c.speed;

   // Without thrust there is no top speed: the stabilisers stay short.
   data->mainThrustForce = data->strafeThrustForce = 0;
   char error[SimDataBlock::PreloadErrorBufferSize] = {};
   // preload runs again on the changed block so maxThrustSpeed is worked out afresh.
   ASSERT_TRUE(data->preload(true, error));
   EXPECT_EQ(data->maxThrustSpeed, 0.0f);
   // With a top speed of 0, speed 5 still gets stabLenMin.
   EXPECT_EQ(data->stabilizerLength(5), 1.0f);

   HoverVehicle* craft = makeHover(Point3F(100, 100, mGround + 0.5f));
   setVelocity(craft, Point3F(3, 4, 0));
   craft->updateForces(0.008f);
   EXPECT_TRUE(finite(craft->getRigid().force));
   EXPECT_TRUE(finite(craft->getRigid().torque));
   // Length 1 at speed 5 gives the same 0.5 compression as a craft at rest at this height in the
   // next test.
   EXPECT_NEAR(craft->getStabilizerCompression(0), 0.5f, 1e-4f);
}

TEST_F(HoverTest, StabilisersOnGroundInDeepWaterAndFloatingGravity)
{
   // The stabilisers hang at the box's mid-height, the origin; at rest they reach 2 down.
   HoverVehicle* craft = makeHover(Point3F(100, 100, mGround + 0.5f));
   craft->updateForces(0.008f);
   EXPECT_FALSE(craft->isFloating());
   for (S32 i = 0; i < 2; i++)
      EXPECT_NEAR(craft->getStabilizerCompression(i), 0.5f, 1e-4f) << i;

   // Out of reach the body falls at floatingGravMag times gravity, level.
   HoverVehicle* high = makeHover(Point3F(200, 200, mGround + 50));
   high->updateForces(0.008f);
   EXPECT_TRUE(high->isFloating());
   // Drag is 0 and no move is given, so gravity alone acts: 0.5 × 100 × -20 = -1000 along z,
   // compared exactly.
   EXPECT_EQ(high->getRigid().force, Point3F(0, 0, 0.5f * 100 * -20));
   EXPECT_EQ(high->getRigid().torque, Point3F(0, 0, 0));

   // Deep water: the rays find no bottom, the stabilisers push fully.
   WaterBlock* water = new WaterBlock;
   MatrixF at(true);
   at.setPosition(Point3F(0, 0, mGround + 20));
   water->setWorldTransform(at);
   water->setObjectScale(Point3F(400, 400, 100));
   ASSERT_TRUE(water->registerObject());
   Sim::getRootGroup()->addObject(water);
   HoverVehicle* sunk = makeHover(Point3F(150, 150, mGround + 80));
   sunk->updateForces(0.008f);
   // Eighty units up, out of any stabiliser's reach, the craft in water still does not count as
   // floating.
   EXPECT_FALSE(sunk->isFloating());
   for (S32 i = 0; i < 2; i++)
      EXPECT_EQ(sunk->getStabilizerCompression(i), 1.0f) << i;
   // The stabilisers' push lifts the net z force above the -1000 a floating craft gets.
   EXPECT_GT(sunk->getRigid().force.z, 0.5f * 100 * -20);
}

TEST_F(HoverTest, ReleasedControlsBrakeOnlyBelowTheActivationSpeed)
{
   HoverVehicle* craft = makeHover(Point3F(100, 100, mGround + 50));
   // Braking needs released controls and a speed strictly below brakingActivationSpeed 4: speed 4
   // does not brake, nor do rest or a held throttle.
   const struct
   {
      const char* name;
      F32 speed;
      F32 throttle;
      bool brakes;
   } cases[] = {
       {"at rest", 0, 0, false},
       {"below", 2, 0, true},
       {"exactly at the activation speed", 4, 0, false},
       {"above", 6, 0, false},
       {"throttle held", 2, 0.5f, false},
   };
   for (const auto& c : cases)
   {
      Move m = NullMove;
      m.y = c.throttle;
      craft->updateMove(&m);
      setVelocity(craft, Point3F(c.speed, 0, 0));
      // The forces are computed twice in the same state, with brakingForce 0 and then 50. The x
      // difference is braking alone, applied in full against the motion, so speed 2 along +x gives
      // -50 rather than a share scaled by speed.
      hoverData()->brakingForce = 0;
      craft->updateForces(0.008f);
      const Point3F free = craft->getRigid().force;
      hoverData()->brakingForce = 50;
      craft->updateForces(0.008f);
      const F32 braking = craft->getRigid().force.x - free.x;
      EXPECT_FLOAT_EQ(braking, c.brakes ? -50.0f : 0.0f) << c.name;
   }
}

TEST_F(HoverTest, MovesSetThrustsAndState)
{
   HoverVehicle* craft = makeHover(Point3F(100, 100, mGround + 50));
   // y = 1 gives mainThrustForce 300, y = -0.5 gives 0.5 × reverse 200 = 100, a pure strafe gives
   // strafe 100 but state ThrustNone, and (0.5, 0.5) gives 0.5 × 300 + 0.5 × 100 = 200.
   const struct
   {
      F32 x, y;
      S32 state;
      F32 level;
   } cases[] = {
       {0, 0, HoverVehicle::ThrustNone, 0},
       {0, 1, HoverVehicle::ThrustForward, 300},
       {0, -0.5f, HoverVehicle::ThrustBackward, 100},
       {-1, 0, HoverVehicle::ThrustNone, 100},
       {0.5f, 0.5f, HoverVehicle::ThrustForward, 200},
   };
   for (const auto& c : cases)
   {
      Move m = NullMove;
      m.x = c.x;
      m.y = c.y;
      craft->updateMove(&m);
      craft->updateForces(0.008f);
      EXPECT_EQ(craft->getThrustState(), c.state) << c.x << " " << c.y;
      EXPECT_FLOAT_EQ(craft->getThrustLevel(), c.level) << c.x << " " << c.y;
   }

   // Floating, a strafe pushes sideways by floatingThrustFactor of its force.
   Move strafe = NullMove;
   strafe.x = 1;
   craft->updateMove(&strafe);
   // At zero velocity drag adds nothing, leaving the strafe push alone in force.x.
   setVelocity(craft, Point3F(0, 0, 0));
   craft->updateForces(0.008f);
   // HoverBlock sets no floatingThrustFactor, so 0.15 is the block's own value: 100 × 0.15 = 15.
   EXPECT_FLOAT_EQ(craft->getRigid().force.x, 100 * 0.15f);
}

TEST_F(HoverTest, ClientDustTrailNeedsMoreThanTwoUnitsASecond)
{
   // Dust needs sand under the craft: the map names a "sand" material with a colour, and the
   // terrain layout uses it.
   MaterialPropertyMap* map = new MaterialPropertyMap;
   ASSERT_TRUE(map->registerObject("MaterialPropertyMap"));
   Sim::getRootGroup()->addObject(map);
   const char* sand[] = {"sand", "color: 0.8 0.6 0.2 1 0"};
   map->addMapping(2, sand);
   terrainTest::FileLayout layout;
   layout.names = {"sand"};
   layout.height = [](S32, S32) { return U16(3200); };
   addFile("sand.ter", terrainTest::makeBytes(layout));
   TerrainBlock* field = addBlock("sand.ter");
   ASSERT_NE(field, nullptr);
   Sim::getRootGroup()->addObject(field);
   // The craft below is a ghost, so the client copy of the field must exist.
   ASSERT_NE(clientCopy(field), nullptr);

   Con::evaluate(DustBlocks);
   hoverData()->dustTrailEmitter = dynamic_cast<ParticleEmitterData*>(Sim::findObject("HoverDustEmitter"));
   HoverVehicle* craft = makeHover(Point3F(100, 100, mGround + 1), true);
   ParticleEmitter* dust = craft->getDustTrailEmitter();
   ASSERT_NE(dust, nullptr);

   // The trail starts only above 2 units a second: 2 gives none, 2.5 does.
   const struct
   {
      F32 speed;
      bool emits;
   } cases[] = {{0, false}, {2, false}, {2.5f, true}, {20, true}};
   for (const auto& c : cases)
   {
      // Particles carry over between cases, so each case compares against its own starting count
      // after one second of steps.
      const U32 before = dust->getParticleCount();
      setVelocity(craft, Point3F(0, c.speed, 0));
      for (S32 i = 0; i < 10; i++)
         craft->advanceTime(0.1f);
      EXPECT_EQ(dust->getParticleCount() > before, c.emits) << c.speed;
   }

   // Too high above the ground for a trail.
   MatrixF high(true);
   high.setPosition(Point3F(100, 100, mGround + 10));
   craft->setWorldTransform(high);
   const U32 before = dust->getParticleCount();
   craft->advanceTime(0.1f);
   // Ten units up the count must not grow; it may fall as particles expire.
   EXPECT_LE(dust->getParticleCount(), before);
}

TEST_F(HoverTest, ClientJetsAnimateEmitAndSound)
{
   AudioTest::useOutput("null");
   ASSERT_TRUE(Audio::OpenALInit());
   // A mono, 16-bit, 22050 Hz sine of 440 Hz lasting 2 seconds.
   addFile("hum.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 2.0, 440)));
   Con::evaluate("datablock AudioDescription(HumLoop) { isLooping = true; is3D = false; };"
                 "datablock AudioProfile(Hum) { description = HumLoop; filename = \"hum.wav\"; };");
   Con::evaluate(DustBlocks);
   AudioProfile* hum = dynamic_cast<AudioProfile*>(Sim::findObject("Hum"));
   HoverVehicleData* data = hoverData();
   // Every sound slot plays Hum, so each sound that starts leaves a handle to check.
   for (AudioProfile*& sound : data->sound)
      sound = hum;
   data->jetEmitter[HoverVehicleData::ForwardJetEmitter] =
       dynamic_cast<ParticleEmitterData*>(Sim::findObject("HoverDustEmitter"));

   HoverVehicle* craft = makeHover(Point3F(100, 100, mGround + 50), true);
   ASSERT_NE(craft->getThrustThread(0), nullptr);
   craft->updateForces(0.008f);
   craft->advanceTime(0.1f);
   EXPECT_NE(craft->getSound(HoverVehicleData::EngineSound), NULL_AUDIOHANDLE);
   EXPECT_NE(craft->getSound(HoverVehicleData::FloatSound), NULL_AUDIOHANDLE);
   EXPECT_EQ(craft->getSound(HoverVehicleData::JetSound), NULL_AUDIOHANDLE);
   EXPECT_EQ(craft->getJetEmitter(0), nullptr);
   // Reads the engine source's gain; if the read fails, -1 stays and the checks fail.
   auto engineGain = [craft]()
   {
      ALfloat gain = -1;
      alxGetSourcef(craft->getSound(HoverVehicleData::EngineSound), AL_GAIN, &gain);
      return gain;
   };
   EXPECT_NEAR(engineGain(), 0.25f, 1e-4f) << "idle";

   Move jet = NullMove;
   jet.y = 1;
   jet.trigger[3] = true;
   // Energy 10 is maxEnergy, so the jet has energy to spend.
   craft->setEnergyLevel(10);
   craft->updateMove(&jet);
   ASSERT_TRUE(craft->isJetting());
   for (S32 i = 0; i < 12; i++)
      craft->advanceTime(0.1f);
   EXPECT_NE(craft->getSound(HoverVehicleData::JetSound), NULL_AUDIOHANDLE);
   // Forces update first so the gain follows the new thrust: throttle 1 gives 300 of the 400, so
   // 0.25 + 0.75 × 300 / 400 = 0.8125.
   craft->updateForces(0.008f);
   craft->advanceTime(0.01f);
   // The audio layer keeps gains on a table of 128 steps.
   EXPECT_NEAR(engineGain(), 300.0f / 400.0f * 0.75f + 0.25f, 0.02f) << "main thrust of 400 in all";
   // The forward nozzles emit; the slots of "JetNozzleX" and the states
   // without an emitter stay empty.
   ASSERT_NE(craft->getJetEmitter(0), nullptr);
   ASSERT_NE(craft->getJetEmitter(1), nullptr);
   EXPECT_GT(craft->getJetEmitter(0)->getParticleCount(), 0u);
   for (S32 slot = 2; slot < HoverVehicleData::MaxJetNodes; slot++)
      EXPECT_EQ(craft->getJetEmitter(slot), nullptr) << slot;
   // A second's activation ran out: the maintain sequence took over.
   EXPECT_TRUE(craft->isMaintaining());
   ASSERT_NE(craft->getThrustThread(1), nullptr);

   Move coast = NullMove;
   craft->updateMove(&coast);
   craft->advanceTime(0.1f);
   // A single 0.1 s step of coasting ends the maintain sequence, its thread, the jet sound and the
   // emitters.
   EXPECT_FALSE(craft->isMaintaining());
   EXPECT_EQ(craft->getThrustThread(1), nullptr);
   EXPECT_EQ(craft->getSound(HoverVehicleData::JetSound), NULL_AUDIOHANDLE);
   EXPECT_EQ(craft->getJetEmitter(0), nullptr);
   // The activation thread has left its end at 1.
   const F32 back = craft->getShapeInstance()->getPos(craft->getThrustThread(0));
   EXPECT_LT(back, 1.0f);

   // Without thrust forces there is nothing to scale by: the engine idles.
   data->mainThrustForce = data->strafeThrustForce = 0;
   craft->updateMove(&jet);
   craft->updateForces(0.008f);
   craft->advanceTime(0.01f);
   EXPECT_NEAR(engineGain(), 0.25f, 1e-4f) << "no thrust forces";

   // The craft is deleted while OpenAL is still open.
   craft->deleteObject();
   Audio::OpenALShutdown();
}

TEST_F(HoverTest, WithoutAMaintainSequenceTheActivationStaysAtItsEnd)
{
   // BareHover copies every Hover field but swaps in bare.dts.
   Con::evaluate("datablock HoverVehicleData(BareHover : Hover) { shapeFile = \"bare.dts\"; };");
   HoverVehicle* craft = place<HoverVehicle>(dynamic_cast<HoverVehicleData*>(Sim::findObject("BareHover")),
                                             Point3F(100, 100, 60), true);
   ASSERT_NE(craft->getThrustThread(0), nullptr);
   Move forward = NullMove;
   forward.y = 1;
   craft->updateMove(&forward);
   for (S32 i = 0; i < 15; i++)
      craft->advanceTime(0.1f);
   EXPECT_FALSE(craft->isMaintaining());
   EXPECT_EQ(craft->getThrustThread(1), nullptr);
   // After 1.5 s the thread rests exactly at its end.
   EXPECT_EQ(craft->getShapeInstance()->getPos(craft->getThrustThread(0)), 1.0f);
}

TEST_F(HoverTest, DataBlockTravelsWithItsReferences)
{
   Con::evaluate(DustBlocks);
   HoverVehicleData* sent = hoverData();
   sent->dustTrailEmitter = dynamic_cast<ParticleEmitterData*>(Sim::findObject("HoverDustEmitter"));
   sent->jetEmitter[HoverVehicleData::ForwardJetEmitter] = sent->dustTrailEmitter;
   sent->dustTrailOffset.set(1, 2, 3);
   sent->pitchForce = 7;
   sent->brakingActivationSpeed = 9;
   U8 buffer[4096] = {};
   BitStream out(buffer, sizeof(buffer));
   sent->packData(&out);
   // A default-constructed block receives, so each checked value must come through the stream.
   HoverVehicleData received;
   BitStream in(buffer, sizeof(buffer));
   received.unpackData(&in);
   // Unpacking reads exactly as many bits as packing wrote.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(received.mainThrustForce, 300.0f);
   EXPECT_EQ(received.pitchForce, 7.0f);
   EXPECT_EQ(received.dustTrailOffset, Point3F(1, 2, 3));
   EXPECT_EQ(received.floatingGravMag, 0.5f);
   EXPECT_EQ(received.brakingActivationSpeed, 9.0f);
   // Emitters travel as ids: both references arrive as the sender's emitter id, and the unset slot
   // as 0.
   EXPECT_EQ(received.dustTrailEmitterId, S32(sent->dustTrailEmitter->getId()));
   EXPECT_EQ(received.jetEmitterId[0], S32(sent->dustTrailEmitter->getId()));
   EXPECT_EQ(received.jetEmitterId[1], 0);
}
