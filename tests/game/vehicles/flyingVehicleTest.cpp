// Aircraft over the flat field: the hover-height lift, the create height,
// the flight ceiling and its jets, contrails and jets on the client, and
// ghost updates that stay aligned for the controlling client.

#include <cmath>
#include <string>

#include "../../audio/audioTestUtil.h"
#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "dgl/gTexManager.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/world/missionArea.h"

#include "../gameTestObjects.h"
#include "craftFixture.h"

namespace
{
// The aircraft data block the tests read their numbers from: hover height 2 and create height 5, a
// jet force of 1000 and a manoeuvring force of 100, minDrag 10, a trail speed of 5, and 10 energy
// drained 1 per jetting move. The smoke emitter is used for both contrails and jets.
const char* const PlaneBlocks =
    "datablock FlyingVehicleData(Plane) { shapeFile = \"craft.dts\"; mass = 100; drag = 0; integration = 4;"
    "   hoverHeight = 2; createHoverHeight = 5; jetForce = 1000; jetEnergyDrain = 1; minJetEnergy = 1;"
    "   maxEnergy = 10; maneuveringForce = 100; minDrag = 10; minTrailSpeed = 5; };"
    "datablock ParticleData(PlaneSmoke) { lifetimeMS = 1000; };"
    "datablock ParticleEmitterData(PlaneSmokeEmitter) { particles = PlaneSmoke; ejectionPeriodMS = 5; };";

// An aircraft that follows its update with a marker, so a reader that
// takes too few or too many bits of the flying data shows.
class MarkedPlane : public FlyingVehicle
{
   typedef FlyingVehicle Parent;

public:
   DeclareConsoleClass(MarkedPlane);
   enum
   {
      // Appended after every update and read back with the same 16-bit width, so only the
      // agreement between writer and reader matters.
      Marker = 0x5A3C,
   };
   // The parent's bits go first and the marker last. The parent's return mask is passed on
   // unchanged, so resending works as it does for a plain aircraft.
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override
   {
      const U32 ret = Parent::packUpdate(connection, mask, stream);
      stream->writeInt(Marker, 16);
      return ret;
   }
   // If the parent's reader takes more or fewer bits than its writer put in, the 16 bits read here
   // are not the marker, and the update counts as misread.
   void unpackUpdate(NetConnection* connection, BitStream* stream) override
   {
      Parent::unpackUpdate(connection, stream);
      sReads++;
      if (stream->readInt(16) != Marker) sMisread++;
   }
   // Shared by every MarkedPlane; the ghost fixture and each loop of the alignment test reset both
   // before counting.
   static inline S32 sReads = 0;
   static inline S32 sMisread = 0;
};
// Registered as a network class so the client can build ghosts of it.
ImplementNetworkClass(MarkedPlane, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
} // namespace

// Adds the aircraft data blocks to the craft fixture. TearDown removes a MissionArea left behind
// by a test, so the next test starts with no flight ceiling.
class FlyingTest : public CraftTest
{
protected:
   void SetUp() override
   {
      CraftTest::SetUp();
      Con::evaluate(PlaneBlocks);
   }

   void TearDown() override
   {
      if (MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea")))
         area->deleteObject();
      CraftTest::TearDown();
   }

   // Looked up by name on each call; this is null if PlaneBlocks did not evaluate.
   FlyingVehicleData* planeData() { return dynamic_cast<FlyingVehicleData*>(Sim::findObject("Plane")); }
   // With `ghost` the plane is flagged as a client copy, so the client-side emitter, sound and
   // jet-thread paths run on it.
   FlyingVehicle* makePlane(const Point3F& at, bool ghost = false)
   {
      return place<FlyingVehicle>(planeData(), at, ghost);
   }

   // The rigid body's velocity is derived from its momentum, so the momentum is set to v times the
   // mass and the velocity is then recomputed from it.
   static void setVelocity(Vehicle* craft, const Point3F& v)
   {
      RigidBody& rigid = craft->getRigid();
      rigid.linMomentum = v * rigid.mass;
      rigid.updateVelocity();
   }

   // Named MissionArea so that later lookups by that name, including TearDown's, find it.
   static void missionArea(F32 ceiling, F32 range)
   {
      char text[160];
      std::snprintf(text, sizeof(text),
                    "new MissionArea(MissionArea) { flightCeiling = %g; flightCeilingRange = %g; };", ceiling,
                    range);
      Con::evaluate(text);
      ASSERT_NE(Sim::findObject("MissionArea"), nullptr);
   }
};

TEST_F(FlyingTest, DataBlockDefaultsAndNozzles)
{
   FlyingVehicleData fresh;
   EXPECT_FLOAT_EQ(fresh.maxSteeringAngle, 3.1415927f);
   FlyingVehicleData* data = planeData();
   // Preload derives a top speed of 10 from PlaneBlocks' forces and drag.
   EXPECT_FLOAT_EQ(data->maxSpeed, 10.0f);
   // Shape nodes 2..5 are JetNozzle0..3 and 6..9 are contrail0..3. Slots 0 and 1 take the first
   // two nozzles, slots 2 and 3 stay empty, slots 4 and 5 take the last two nozzles, and slots
   // 6..9 take the contrails.
   const S32 nodes[FlyingVehicleData::MaxJetNodes] = {2, 3, -1, -1, 4, 5, 6, 7, 8, 9};
   for (S32 i = 0; i < FlyingVehicleData::MaxJetNodes; i++)
      EXPECT_EQ(data->jetNode[i], nodes[i]) << i;

   // Without drag there is no top speed rather than a division by zero.
   data->minDrag = 0;
   char error[SimDataBlock::PreloadErrorBufferSize] = {};
   ASSERT_TRUE(data->preload(true, error));
   EXPECT_EQ(data->maxSpeed, 0.0f);
}

TEST_F(FlyingTest, HoverLiftHoldsTheHoverHeight)
{
   // The weight: mass 100 times the gravity of 20 that the expected forces assume.
   const F32 G = 100 * 20;
   struct Case
   {
      const char* name;
      F32 height;
      bool createHeight;
      F64 factor;
      F32 netLift; // lift less the weight
   };
   // The expected factors follow (height − hover height) × 0.1: height 7 gives (7 − 2) × 0.1 =
   // 0.5, and height 1 gives −0.1. With nothing hit within h + 10 the factor is 10 times the float
   // 0.1, a hair above 1. At 0.5 the net lift is −0.05 × 2000 = −100; a unit low it is 0.1 × 1000
   // = +100.
   const Case cases[] = {
       {"at the hover height", 2, false, 0.0, 0},
       {"nothing within h + 10", 50, false, F64(10.0f) * F64(0.1f), 0},
       {"half way up", 7, false, 0.5, -0.05f * G},
       {"a unit below", 1, false, -0.1, 0.1f * 1000},
       {"at the create height", 5, true, 0.0, 0},
   };
   for (const Case& c : cases)
   {
      FlyingVehicle* plane = makePlane(Point3F(100, 100, mGround + c.height));
      plane->useCreateHeight(c.createHeight);
      EXPECT_EQ(plane->getHoverHeight(), c.createHeight ? 5.0f : 2.0f) << c.name;
      const F64 factor = plane->getHeightFactor();
      EXPECT_NEAR(factor, c.factor, 1e-5) << c.name;
      // One integration step of 8 ms builds the force the checks read.
      plane->updateForces(0.008f);
      EXPECT_NEAR(plane->getRigid().force.z, c.netLift, 0.05f) << c.name;
      plane->deleteObject();
   }
   // Nothing below: just above 1, so the lift is exactly the weight.
   FlyingVehicle* high = makePlane(Point3F(100, 100, mGround + 50));
   EXPECT_GT(high->getHeightFactor(), 1.0);
   high->updateForces(0.008f);
   // With drag 0 and no move, lift that exactly cancels the weight leaves no force and no turning
   // moment.
   EXPECT_EQ(high->getRigid().force, Point3F(0, 0, 0));
   EXPECT_EQ(high->getRigid().torque, Point3F(0, 0, 0));
}

TEST_F(FlyingTest, CeilingFactorFadesThrustAboveTheFlightCeiling)
{
   // With no MissionArea there is no ceiling, so the factor is 1 at any height.
   EXPECT_EQ(FlyingVehicle::ceilingFactor(5000), 1.0f) << "no mission area";
   struct Case
   {
      F32 ceiling, range, z, factor;
   };
   // Above the ceiling the factor falls by the excess over ceiling + range: at 105 it is 1 − 5 /
   // 110. It clamps at 0 far up (400), and it is 0 just over a ceiling with no range. A ceiling of
   // −10 with range 10 gives 0 rather than dividing by zero.
   const Case cases[] = {
       {100, 10, 50, 1},  {100, 10, 100, 1},   {100, 10, 105, 1 - 5.0f / 110.0f},
       {100, 10, 400, 0}, {100, 0, 100.5f, 0}, {-10, 10, -5, 0}, // the divisor ceiling + range is 0
   };
   for (const Case& c : cases)
   {
      missionArea(c.ceiling, c.range);
      EXPECT_FLOAT_EQ(FlyingVehicle::ceilingFactor(c.z), c.factor)
          << c.ceiling << " " << c.range << " " << c.z;
      // Deleted each round, so the next case can create its own area under the same name.
      Sim::findObject("MissionArea")->deleteObject();
   }
}

TEST_F(FlyingTest, AboveAHardCeilingJetsDrainButNeverPush)
{
   // A range of 0 makes the ceiling hard: at z 150 the factor is 0.
   missionArea(100, 0);
   FlyingVehicle* plane = makePlane(Point3F(100, 100, 150));
   plane->setEnergyLevel(10);
   Move jet = NullMove;
   jet.y = 1;
   // Trigger 3 is the jet trigger in these tests; with y = 1 the plane jets forward.
   jet.trigger[3] = true;
   for (S32 i = 1; i <= 3; i++)
   {
      plane->updateMove(&jet);
      EXPECT_FALSE(plane->isJetting()) << i;
      EXPECT_EQ(plane->getCeilingFactor(), 0.0f);
      // Each move still costs jetEnergyDrain (1) even though no jet fires: 10 → 9 → 8 → 7.
      EXPECT_FLOAT_EQ(plane->getEnergyLevel(), 10.0f - F32(i)) << i;
   }
   // Thrust and manoeuvring are both scaled away.
   plane->updateForces(0.008f);
   EXPECT_EQ(plane->getRigid().force.y, 0.0f);

   // Below the ceiling the same move jets forward.
   FlyingVehicle* low = makePlane(Point3F(300, 300, 50));
   low->setEnergyLevel(10);
   low->updateMove(&jet);
   EXPECT_TRUE(low->isJetting());
   low->updateForces(0.008f);
   // The full jet force plus the full manoeuvring force, both along +y.
   EXPECT_FLOAT_EQ(low->getRigid().force.y, 1000 + 100);
}

TEST_F(FlyingTest, ClientContrailsNeedMoreThanTheTrailSpeed)
{
   // Only the trail emitter is set, so any emitter found comes from the contrail slots.
   planeData()->jetEmitter[FlyingVehicleData::TrailEmitter] =
       dynamic_cast<ParticleEmitterData*>(Sim::findObject("PlaneSmokeEmitter"));
   struct Case
   {
      const char* name;
      F32 minDrag;
      F32 speed;
      bool emits;
   };
   // The speed must be strictly above minTrailSpeed, and forward: 5 and −5 give no trail. A trail
   // still shows above the top speed of 10, and with minDrag 0 (no top speed at all).
   const Case cases[] = {
       {"at rest", 10, 0, false},
       {"at the trail speed", 10, 5, false},
       {"backward at the trail speed", 10, -5, false},
       {"above it", 10, 7.5f, true},
       {"above the top speed", 10, 30, true},
       {"no drag, above the trail speed", 0, 6, true},
   };
   for (const Case& c : cases)
   {
      planeData()->minDrag = c.minDrag;
      char error[SimDataBlock::PreloadErrorBufferSize] = {};
      // Preload is run again so that the changed minDrag takes effect before the plane is made.
      ASSERT_TRUE(planeData()->preload(false, error));
      FlyingVehicle* plane = makePlane(Point3F(100, 100, mGround + 50), true);
      setVelocity(plane, Point3F(0, c.speed, 0));
      plane->advanceTime(0.1f);
      // The slots from TrailNode on are the four contrail nodes.
      for (S32 slot = FlyingVehicleData::TrailNode; slot < FlyingVehicleData::MaxJetNodes; slot++)
      {
         ParticleEmitter* trail = plane->getJetEmitter(slot);
         EXPECT_EQ(trail != nullptr, c.emits) << c.name << " " << slot;
         if (trail)
         {
            EXPECT_GT(trail->getParticleCount(), 0u) << c.name << " " << slot;
         }
      }
      plane->deleteObject();
   }
}

TEST_F(FlyingTest, ClientJetGroupsAnimationsAndSounds)
{
   // A null output device lets OpenAL open without sound hardware.
   AudioTest::useOutput("null");
   ASSERT_TRUE(Audio::OpenALInit());
   // One channel at 22050 Hz, 16-bit, two seconds of a 440 Hz sine, played as a looping non-3D
   // profile.
   addFile("hum.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 2.0, 440)));
   Con::evaluate("datablock AudioDescription(HumLoop) { isLooping = true; is3D = false; };"
                 "datablock AudioProfile(Hum) { description = HumLoop; filename = \"hum.wav\"; };");
   FlyingVehicleData* data = planeData();
   AudioProfile* hum = dynamic_cast<AudioProfile*>(Sim::findObject("Hum"));
   data->sound[FlyingVehicleData::EngineSound] = data->sound[FlyingVehicleData::JetSound] = hum;
   ParticleEmitterData* smoke = dynamic_cast<ParticleEmitterData*>(Sim::findObject("PlaneSmokeEmitter"));
   // Every jet slot below the trail emitter gets smoke, so the checks below show which nozzle
   // groups are active.
   for (S32 i = 0; i < FlyingVehicleData::TrailEmitter; i++)
      data->jetEmitter[i] = smoke;

   FlyingVehicle* plane = makePlane(Point3F(100, 100, mGround + 50), true);
   const AudioHandle engine = plane->getSound(FlyingVehicleData::EngineSound);
   // The looping engine sound starts as soon as the client copy is registered.
   ASSERT_NE(engine, NULL_AUDIOHANDLE);
   EXPECT_TRUE(alxIsPlaying(engine));
   ASSERT_NE(plane->getJetThread(0), nullptr);
   ASSERT_NE(plane->getJetThread(2), nullptr);

   // Jetting down: the downward nozzles emit, the bottom jets play and hold.
   plane->setEnergyLevel(10);
   Move down = NullMove;
   // The jet trigger with no forward input gives downward thrust.
   down.trigger[3] = true;
   plane->updateMove(&down);
   ASSERT_TRUE(plane->isJetting());
   ASSERT_EQ(plane->getThrustDirection(), S32(FlyingVehicle::ThrustDown));
   // 1.2 s of client time, longer than the one-second activate sequence, so the hold sequence has
   // taken over by the end.
   for (S32 i = 0; i < 12; i++)
      plane->advanceTime(0.1f);
   EXPECT_NE(plane->getSound(FlyingVehicleData::JetSound), NULL_AUDIOHANDLE);
   // Slots 4 and 5 hold the last two nozzles, which are the downward group.
   const bool downward[FlyingVehicleData::TrailNode] = {false, false, false, false, true, true};
   for (S32 slot = 0; slot < FlyingVehicleData::TrailNode; slot++)
      EXPECT_EQ(plane->getJetEmitter(slot) != nullptr, downward[slot]) << slot;
   EXPECT_NE(plane->getJetThread(3), nullptr) << "maintainBot runs";
   EXPECT_EQ(plane->getJetThread(1), nullptr) << "the back jets stay shut";

   // Jetting forward: the bottom jets close, the forward group takes over.
   Move forward = down;
   forward.y = 1;
   plane->updateMove(&forward);
   plane->advanceTime(0.1f);
   EXPECT_EQ(plane->getJetThread(3), nullptr);
   EXPECT_NE(plane->getJetEmitter(0), nullptr);
   EXPECT_EQ(plane->getJetEmitter(4), nullptr);

   // With no move the jet sound stops and the jet emitters are let go.
   plane->updateMove(&NullMove);
   plane->advanceTime(0.1f);
   EXPECT_EQ(plane->getSound(FlyingVehicleData::JetSound), NULL_AUDIOHANDLE);
   EXPECT_EQ(plane->getJetEmitter(0), nullptr);

   plane->deleteObject();
   // Deleting the plane stops its engine sound; OpenAL is shut down only after that.
   EXPECT_FALSE(alxIsPlaying(engine));
   Audio::OpenALShutdown();
}

// Adds a local client/server connection pair. The texture manager exists but refuses uploads, and
// TearDown deletes the connections before the fixture's own teardown.
class FlyingGhostTest : public FlyingTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      FlyingTest::SetUp();
      resetGameConnectionTestState();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      MarkedPlane::sReads = MarkedPlane::sMisread = 0;
   }

   void TearDown() override
   {
      deleteGameConnections();
      FlyingTest::TearDown();
      TextureManager::preDestroy();
      TextureManager::destroy();
   }

   // Scope-always lets the plane be ghosted without being the connection's control object.
   MarkedPlane* makeMarked(const Point3F& at, bool scopeAlways = true)
   {
      MarkedPlane* plane = place<MarkedPlane>(planeData(), at);
      if (scopeAlways) plane->setScopeAlways();
      return plane;
   }

   FlyingVehicle* ghostOf(FlyingVehicle* plane)
   {
      const S32 index = mServer->getGhostIndex(plane);
      // A negative index means the plane is not ghosted yet.
      return index < 0 ? nullptr : dynamic_cast<FlyingVehicle*>(mClient->resolveGhost(index));
   }
};

TEST_F(FlyingGhostTest, CreateHeightReachesTheClient)
{
   MarkedPlane* plane = makeMarked(Point3F(100, 100, mGround + 50));
   mServer->activateGhosting();
   exchangePackets(mServer, mClient, 4);
   FlyingVehicle* copy = ghostOf(plane);
   ASSERT_NE(copy, nullptr);
   EXPECT_FALSE(copy->isUsingCreateHeight());

   // Called through script on the server object; the client copy must then follow after further
   // packet exchanges.
   const std::string call = std::to_string(plane->getId()) + ".useCreateHeight(true);";
   Con::evaluate(call.c_str());
   EXPECT_TRUE(plane->isUsingCreateHeight());
   exchangePackets(mServer, mClient, 4);
   EXPECT_TRUE(copy->isUsingCreateHeight());
   EXPECT_EQ(copy->getHoverHeight(), 5.0f);
   EXPECT_GT(MarkedPlane::sReads, 0);
   EXPECT_EQ(MarkedPlane::sMisread, 0);
}

// The client drives the aircraft from its first ghost update or from a
// later one; every update of the flying data must be read as written,
// including a later update that carries the initial-update bit.
TEST_F(FlyingGhostTest, ControllingClientsUpdatesStayAligned)
{
   // Taking control before or after the first update exercises both of the initial-update paths in
   // the flying data.
   for (const bool controlFirst : {false, true})
   {
      SCOPED_TRACE(controlFirst ? "control before the first update" : "control after the first update");
      CraftedConnectionPtr client, server;
      resetGameConnectionTestState();
      ASSERT_EQ(connectLocalPair(client, server), "");
      MarkedPlane::sReads = MarkedPlane::sMisread = 0;
      // A control object is in scope as the connection's camera; others
      // need a scope of their own.
      MarkedPlane* plane = makeMarked(Point3F(100, 100, mGround + 50), !controlFirst);
      if (controlFirst) server->setControlObject(plane);
      server->activateGhosting();
      exchangePackets(server, client, 4);
      if (!controlFirst) server->setControlObject(plane);
      Move back = NullMove;
      back.y = -1;
      for (S32 i = 0; i < 6; i++)
      {
         // Each backward move changes the state, so every exchange carries a fresh update to read.
         plane->processTick(&back);
         exchangePackets(server, client, 1);
      }
      // The create height marks the initial-update bit: the controlling
      // client then gets the flying data again.
      plane->useCreateHeight(true);
      exchangePackets(server, client, 2);
      ASSERT_TRUE(client && server);
      FlyingVehicle* copy = dynamic_cast<FlyingVehicle*>(client->getControlObject());
      ASSERT_NE(copy, nullptr);
      EXPECT_TRUE(copy->isUsingCreateHeight());
      EXPECT_GT(MarkedPlane::sReads, 2);
      EXPECT_EQ(MarkedPlane::sMisread, 0);
      // Besides the marker, the connection itself must report no read error.
      EXPECT_STREQ(NetConnection::getLastError(), "");
      // Each round builds its own connection pair and removes it before removing its plane.
      deleteGameConnections();
      plane->deleteObject();
   }
}

TEST_F(FlyingTest, DataBlockTravelsWithItsReferences)
{
   FlyingVehicleData* sent = planeData();
   ParticleEmitterData* smoke = dynamic_cast<ParticleEmitterData*>(Sim::findObject("PlaneSmokeEmitter"));
   sent->jetEmitter[FlyingVehicleData::TrailEmitter] = smoke;
   sent->vertThrustMultiple = 3;
   // Zero-filled, so any bits the reader takes past what was written are known zeros.
   U8 buffer[4096] = {};
   BitStream out(buffer, sizeof(buffer));
   sent->packData(&out);
   FlyingVehicleData received;
   BitStream in(buffer, sizeof(buffer));
   received.unpackData(&in);
   // Equal positions show that unpackData read exactly as many bits as packData wrote.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(received.maneuveringForce, 100.0f);
   EXPECT_EQ(received.createHoverHeight, 5.0f);
   EXPECT_EQ(received.minTrailSpeed, 5.0f);
   EXPECT_EQ(received.vertThrustMultiple, 3.0f);
   // Emitters travel as object ids; a slot left empty arrives as id 0.
   EXPECT_EQ(received.jetEmitterId[FlyingVehicleData::TrailEmitter], S32(smoke->getId()));
   EXPECT_EQ(received.jetEmitterId[FlyingVehicleData::ForwardJetEmitter], 0);
}
