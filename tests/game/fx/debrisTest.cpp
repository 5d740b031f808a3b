// Debris on a client: data-block corrections, the last-bounce behaviours on
// a floor, water, terminal velocity, fading, the script init, pieces of a
// broken shape, and fireballs dropped around the camera.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/fireballAtmosphere.h"
#include "game/fx/particleEmitter.h"
#include "game/gameProcess.h"
#include "math/mRandom.h"
#include "sim/netConnection.h"

#include "game/gameTestBox.h"
#include "game/gameTestObjects.h"

namespace
{
// A client-side box of given type bits: the floor pieces bounce on.
class FloorBox : public GameTestBox
{
public:
   // Adds the given bits to the type mask and makes a cube of half-size half about the origin.
   // addFloor uses half 5 and moves it to z = -5, so its top lies at z = 0.
   FloorBox(U32 bits, F32 half)
   {
      mTypeMask |= bits;
      mObjectBox.min.set(-half, -half, -half);
      mObjectBox.max.set(half, half, half);
   }
};
} // namespace

// Each test gets a fresh local client/server pair and the FloorData and Pop datablocks. SetUp
// seeds the three random generators to one value so piece spreads repeat from run to run.
class DebrisTest : public SimTest
{
protected:
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SimTest::SetUp();
      resetGameConnectionTestState();
      ParticleStore::init();
      effectRandom.setSeed(S32(0xDEADBEEF));
      gDebrisRandom.setSeed(S32(0xDEADBEEF));
      perturbRandom.setSeed(S32(0xDEADBEEF));
      // connectLocalPair returns an empty string on success; any other text is its failure.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      Con::evaluate("datablock GameBaseData(FloorData) { category = \"x\"; };"
                    "datablock ExplosionData(Pop) { lifetimeMS = 320; };");
   }

   void TearDown() override
   {
      // Connections go before SimTest's teardown. The process lists and particle store are cleared
      // after it, once no piece is left to use them.
      deleteGameConnections();
      SimTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
   }

   // A floor whose top is at z = 0.
   void addFloor(U32 bits)
   {
      FloorBox* floor = new FloorBox(bits, 5);
      floor->setNetFlags(NetObject::GhostFlag);
      // The floor is ghost-flagged and added to the client connection, as a client-side object the
      // pieces collide with.
      floor->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("FloorData")));
      MatrixF below(true);
      below.setPosition(Point3F(0, 0, -5));
      floor->setWorldTransform(below);
      ASSERT_TRUE(floor->registerObject());
      mClient->addObject(floor);
   }

   // init() runs before registerObject(). On a failed register the piece is freed and nullptr is
   // returned, which is why the tests assert it is non-null.
   static Debris* make(const char* data, const Point3F& at, const Point3F& velocity)
   {
      Debris* debris = new Debris;
      debris->setDataBlock(dynamic_cast<DebrisData*>(Sim::findObject(data)));
      debris->init(at, velocity);
      if (!debris->registerObject())
      {
         delete debris;
         return nullptr;
      }
      return debris;
   }

   // Frames of dt until the first bounce used the last one or count runs out.
   static void fall(Debris* debris, U32 count, F32 dt = 0.05f)
   {
      for (U32 i = 0; i < count && debris->getBouncesLeft() > 0; i++)
         debris->advanceTime(dt);
   }
};

TEST_F(DebrisTest, DataBlockCorrectionsWarnAndClamp)
{
   struct Case
   {
      const char* fields;
      const char* warning;
      const char* field;
      const char* value;
   };
   // Each correction: friction 20 becomes 0.2, numBounces -1 becomes 3, and minSpinSpeed 50 above
   // a max of 40 becomes 39. lifetimeVariance 6 above a lifetime of 5 becomes 0, and
   // velocityVariance 2 above a velocity of 1 becomes 1.
   const Case cases[] = {
       {"friction = 20;", "DebrisData(Fix0)::onAdd: friction invalid", "friction", "0.2"},
       {"numBounces = -1;", "DebrisData(Fix1)::onAdd: numBounces invalid", "numBounces", "3"},
       {"minSpinSpeed = 50; maxSpinSpeed = 40;", "DebrisData(Fix2)::onAdd: minSpinSpeed invalid",
        "minSpinSpeed", "39"},
       {"lifetime = 5; lifetimeVariance = 6;", "DebrisData(Fix3)::onAdd: lifetimeVariance invalid",
        "lifetimeVariance", "0"},
       {"velocity = 1; velocityVariance = 2;", "DebrisData(Fix4)::onAdd: velocityVariance invalid",
        "velocityVariance", "1"},
   };
   for (U32 i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
   {
      // The index builds the block name Fix<i>, so the order of cases must match the names in
      // their warning strings.
      const std::string name = "Fix" + std::to_string(i);
      Con::evaluate(("datablock DebrisData(" + name + ") { " + cases[i].fields + " };").c_str());
      EXPECT_TRUE(printed(cases[i].warning)) << cases[i].warning;
      const std::string read = name + "." + cases[i].field;
      EXPECT_STREQ(Con::evaluate(("return " + read + ";").c_str()), cases[i].value) << read;
   }
}

TEST_F(DebrisTest, LastBounceExplodesStopsOrStandsLevel)
{
   // Each block has a 10 s lifetime, so a piece outlives the frames stepped here and only its last
   // bounce ends it.
   Con::evaluate("datablock DebrisData(Bang) { explodeOnMaxBounce = true; explosion = Pop; lifetime = 10; };"
                 "datablock DebrisData(Stop) { staticOnMaxBounce = true; lifetime = 10; };"
                 "datablock DebrisData(Snap) { snapOnMaxBounce = true; lifetime = 10; maxSpinSpeed = 500;"
                 "   minSpinSpeed = 400; };");
   addFloor(0x4);

   Debris* bang = make("Bang", Point3F(0, 0, 1), Point3F(0, 0, -5));
   ASSERT_NE(bang, nullptr);
   EXPECT_EQ(bang->getBouncesLeft(), 0);
   // Explosions are counted from the number already live. Falling at 5 per second from 1 unit up,
   // the piece reaches the floor in about 0.2 s, well inside the 20 frames of 0.05 s.
   const U32 before = Explosion::getLiveCount();
   bang->advanceTime(0.05f);
   for (U32 i = 0; i < 20 && Explosion::getLiveCount() == before; i++)
      bang->advanceTime(0.05f);
   EXPECT_EQ(Explosion::getLiveCount(), before + 1);
   // Exploding on the last bounce uses up the piece's lifetime.
   EXPECT_FLOAT_EQ(bang->getLifetime(), 0.0f);

   Debris* stop = make("Stop", Point3F(0, 0, 1), Point3F(0, 0, -5));
   ASSERT_NE(stop, nullptr);
   for (U32 i = 0; i < 20 && !stop->isStatic(); i++)
      stop->advanceTime(0.05f);
   ASSERT_TRUE(stop->isStatic());
   // Once static the piece stays put: a further frame leaves its render position unchanged.
   const Point3F rest = stop->getRenderPosition();
   stop->advanceTime(0.05f);
   EXPECT_EQ(stop->getRenderPosition(), rest);

   Debris* snap = make("Snap", Point3F(0, 0, 1), Point3F(0, 0, -5));
   ASSERT_NE(snap, nullptr);
   Point3F beforeHit = snap->getRenderPosition();
   // Short 0.02 s steps stop on the frame where the bounce count drops or goes negative. The
   // transform is then read with its up column along +z and no z in its forward column, resting
   // above 0.05.
   for (U32 i = 0; i < 40; i++)
   {
      const S32 left = snap->getBouncesLeft();
      beforeHit = snap->getRenderPosition();
      snap->advanceTime(0.02f);
      if (left > snap->getBouncesLeft() || snap->getBouncesLeft() < 0) break;
   }
   const MatrixF& level = snap->getRenderTransform();
   EXPECT_NEAR(level.getColumn(2).z, 1.0f, 1e-5f);
   EXPECT_NEAR(level.getColumn(1).z, 0.0f, 1e-5f);
   EXPECT_GT(snap->getRenderPosition().z, 0.05f);
   (void)beforeHit;
}

TEST_F(DebrisTest, WaterStopsOnlyPiecesThatDoNotIgnoreIt)
{
   Con::evaluate("datablock DebrisData(Swimmer) { ignoreWater = true; numBounces = 5; lifetime = 10; };"
                 "datablock DebrisData(Skipper) { ignoreWater = false; numBounces = 5; lifetime = 10; };");
   // Swimmer ignores water and Skipper does not, and both fall on this floor of type bit 0x10.
   addFloor(0x10);
   Debris* through = make("Swimmer", Point3F(0, 0, 1), Point3F(0, 0, -5));
   Debris* bounced = make("Skipper", Point3F(0, 0, 1), Point3F(0, 0, -5));
   ASSERT_NE(through, nullptr);
   ASSERT_NE(bounced, nullptr);
   for (U32 i = 0; i < 10; i++)
   {
      through->advanceTime(0.05f);
      bounced->advanceTime(0.05f);
   }
   // Ten frames of 0.05 s at -5 per second from z = 1: Swimmer keeps all 5 bounces and ends below
   // -1, while Skipper has bounced and stays above -0.5.
   EXPECT_EQ(through->getBouncesLeft(), 5);
   EXPECT_LT(through->getRenderPosition().z, -1.0f);
   EXPECT_LT(bounced->getBouncesLeft(), 5);
   EXPECT_GT(bounced->getRenderPosition().z, -0.5f);
}

TEST_F(DebrisTest, TerminalVelocityClampsWithoutGravityThatFrame)
{
   Con::evaluate("datablock DebrisData(Capped) { terminalVelocity = 10; lifetime = 10; };");
   // The sideways speed of 20 is over the limit of 10. The first frame scales it down to 10 and
   // adds no gravity, so z stays 0. The second frame adds gravity: the expected -0.981 is 0.1 s at
   // 9.81.
   Debris* capped = make("Capped", Point3F(0, 0, 100), Point3F(20, 0, 0));
   ASSERT_NE(capped, nullptr);
   capped->advanceTime(0.1f);
   EXPECT_NEAR(capped->getVelocity().len(), 10.0f, 1e-4f);
   EXPECT_FLOAT_EQ(capped->getVelocity().z, 0.0f);
   // At the limit gravity applies again.
   capped->advanceTime(0.1f);
   EXPECT_NEAR(capped->getVelocity().z, -0.981f, 1e-4f);
}

TEST_F(DebrisTest, FadesInTheLastSecondAndScriptInitWorks)
{
   Con::evaluate("datablock DebrisData(Fader) { lifetime = 3; };"
                 "datablock DebrisData(Solid) { lifetime = 3; fade = false; };");
   // fade is left at its default here and turned off for Solid. At 2.75 s of a 3 s life, 0.25 s
   // remains, and Fader's alpha falls to 0.25 while Solid stays at 1.
   Debris* fader = make("Fader", Point3F(0, 0, 100), Point3F(0, 0, 0));
   Debris* solid = make("Solid", Point3F(0, 0, 100), Point3F(0, 0, 0));
   ASSERT_NE(fader, nullptr);
   ASSERT_NE(solid, nullptr);
   EXPECT_FLOAT_EQ(fader->getAlpha(), 1.0f);
   fader->advanceTime(2.75f);
   solid->advanceTime(2.75f);
   EXPECT_NEAR(fader->getAlpha(), 0.25f, 1e-4f);
   EXPECT_FLOAT_EQ(solid->getAlpha(), 1.0f);

   // A lifetime used up: gone at the next tick.
   SimObjectPtr<Debris> gone = fader;
   fader->advanceTime(1.0f);
   gClientProcessList.advanceClientTime(32);
   EXPECT_FALSE(gone);

   Con::evaluate("$piece = new Debris() { dataBlock = Solid; };");
   // The script form of init() returns "1" when it accepts the position and velocity.
   EXPECT_STREQ(Con::evaluate("return $piece.init(\"0 0 10\", \"0 0 -5\");"), "1");
}

TEST_F(DebrisTest, FireballsDropOnTheirPeriodAlongTheirDirection)
{
   Con::evaluate("datablock DebrisData(Fireball) { lifetime = 100; };"
                 "datablock FireballAtmosphereData(Rain) { fireball = Fireball; };");
   Con::evaluate("datablock ShapeBaseData(Body) { mass = 1; };");
   ShapeBaseData* body = dynamic_cast<ShapeBaseData*>(Sim::findObject("Body"));
   // The test shape is the client's control object, the camera the fireballs drop around.
   TestShape* camera = makeTestShape(body);
   ASSERT_NE(camera, nullptr);
   mClient->setControlObject(camera);

   // Three drops a minute gives Sky a 20 s period. dropDir "0 3 -4" has length 5 and normalizes to
   // (0, 0.6, -0.8).
   Con::evaluate("new FireballAtmosphere(Sky) { dataBlock = Rain; dropsPerMinute = 3; minDropAngle = 0;"
                 "   maxDropAngle = 0; startVelocity = 30; dropHeight = 400; dropDir = \"0 3 -4\"; };"
                 "new FireballAtmosphere(Flat) { dataBlock = Rain; minDropAngle = 0; maxDropAngle = 0;"
                 "   startVelocity = 30; dropDir = \"1 0 0\"; };");
   FireballAtmosphere* rain = dynamic_cast<FireballAtmosphere*>(Sim::findObject("Sky"));
   FireballAtmosphere* level = dynamic_cast<FireballAtmosphere*>(Sim::findObject("Flat"));
   ASSERT_NE(rain, nullptr);
   ASSERT_NE(level, nullptr);
   DebrisData* fireball = dynamic_cast<DebrisData*>(Sim::findObject("Fireball"));
   // After the atmospheres are made, the fireball block's terminal velocity equals their
   // startVelocity of 30.
   EXPECT_FLOAT_EQ(fireball->terminalVelocity, 30.0f);
   EXPECT_NEAR(rain->getDropDir().y, 0.6f, 1e-5f);

   const U32 before = Debris::getLiveCount();
   // 19.9 s is short of the 20 s period, and 0.2 s more passes it, so one piece drops. A 30 s
   // frame then adds only one more.
   rain->updateTimer(19.9f);
   EXPECT_EQ(Debris::getLiveCount(), before);
   rain->updateTimer(0.2f);
   ASSERT_EQ(Debris::getLiveCount(), before + 1);
   // A frame longer than the period still drops one.
   rain->updateTimer(30);
   EXPECT_EQ(Debris::getLiveCount(), before + 2);

   Debris* dropped = nullptr;
   // The last Debris in the client connection's group is taken as the newest drop. It should fly
   // at 30 × (0, 0.6, -0.8) = (0, 18, -24), starting at the 400 drop height.
   for (SimObject* object : *static_cast<SimGroup*>(mClient.getObject()))
      if (Debris* debris = dynamic_cast<Debris*>(object)) dropped = debris;
   ASSERT_NE(dropped, nullptr);
   EXPECT_NEAR(dropped->getVelocity().y, 18.0f, 1e-3f);
   EXPECT_NEAR(dropped->getVelocity().z, -24.0f, 1e-3f);
   EXPECT_NEAR(dropped->getRenderPosition().z, 400.0f, 1e-2f);

   // A level flight never reaches the drop height's line: no drop, no NaN.
   const U32 now = Debris::getLiveCount();
   level->updateTimer(21);
   EXPECT_EQ(Debris::getLiveCount(), now);

   // Without a server connection nothing drops either.
   mClient->deleteObject();
   rain->updateTimer(21);
   // Once the client connection is gone, the timer must stay a finite number.
   EXPECT_TRUE(std::isfinite(rain->getDropTimer()));
}

// A script cannot put NaN or infinity in a physical field: each is refused
// and named; a thousand pieces of such a block fly on finite numbers.
TEST_F(DebrisTest, NumbersThatAreNotFiniteNeverReachThePieces)
{
   // All ten physical fields are set to "nan" in one block, and each is refused with its own line.
   // The NanBurst block then references it with an "inf" debrisVelocity.
   const char* fields[] = {"velocity", "velocityVariance", "gravModifier", "terminalVelocity", "friction",
                           "elasticity", "baseRadius", "minSpinSpeed", "maxSpinSpeed", "lifetime"};
   std::string script = "datablock DebrisData(NanShard) { numBounces = 2; useRadiusMass = true;";
   for (const char* field : fields)
      script += std::string(" ") + field + " = \"nan\";";
   script += " };";
   Con::evaluate(script.c_str());
   Con::evaluate("datablock ExplosionData(NanBurst) { debrisVelocity = \"inf\"; debris = NanShard; };");
   for (const char* field : fields)
      EXPECT_TRUE(printed(std::string("SimObject::setDataField - DebrisData(NanShard): ") + field +
                          " refused 'nan': not a finite number."))
          << field;
   EXPECT_TRUE(printed("SimObject::setDataField - ExplosionData(NanBurst): debrisVelocity refused 'inf': not a "
                       "finite number."));
   ExplosionData* burst = dynamic_cast<ExplosionData*>(Sim::findObject("NanBurst"));
   ASSERT_NE(burst, nullptr);
   // The refused "inf" leaves debrisVelocity at 2.
   EXPECT_FLOAT_EQ(burst->debrisVelocity, 2.0f);

   addFloor(0x4);
   std::vector<Debris*> pieces;
   for (U32 i = 0; i < 1000; i++)
   {
      // i % 10 and i / 10 % 10 place the 1000 pieces on a 10 by 10 grid, ten to a point, one unit
      // above the floor. Five frames of 0.05 s follow.
      Debris* piece = make("NanShard", Point3F(F32(i % 10), F32(i / 10 % 10), 1), Point3F(1, 2, -5));
      ASSERT_NE(piece, nullptr) << i;
      pieces.push_back(piece);
   }
   for (U32 frame = 0; frame < 5; frame++)
      for (Debris* piece : pieces)
         piece->advanceTime(0.05f);
   const auto finite = [](const Point3F& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
   for (Debris* piece : pieces)
   {
      ASSERT_TRUE(finite(piece->getRenderPosition()));
      ASSERT_TRUE(finite(piece->getVelocity()));
      ASSERT_TRUE(finite(piece->getSpin()));
      ASSERT_TRUE(std::isfinite(piece->getElasticity()) && std::isfinite(piece->getFriction()));
   }
   for (Debris* piece : pieces)
      piece->deleteObject();
}

// A block whose numbers were set past the script (a client's copy, engine
// code): NaN fails every comparison, so each range check is written to
// catch it, and the fields left unchecked get one.
TEST_F(DebrisTest, OnAddPutsNumbersThatAreNotFiniteBackInRange)
{
   // Writing the members directly skips setDataField's refusal, so only the corrections made when
   // the block is added stand between NaN and the pieces. cases reads the values after
   // registerObject.
   const F32 nan = std::nanf("");
   DebrisData* data = new DebrisData;
   data->velocity = nan;
   data->velocityVariance = nan;
   data->gravModifier = nan;
   data->terminalVelocity = INFINITY;
   data->friction = nan;
   data->elasticity = nan;
   data->lifetime = nan;
   data->baseRadius = -INFINITY;
   data->maxSpinSpeed = nan;
   data->minSpinSpeed = nan;
   ASSERT_TRUE(data->registerObject("Poisoned"));
   // maxSpinSpeed goes to 0 and then minSpinSpeed to -1, one below the max, as Fix2's 50 over 40
   // gave 39. An infinite terminalVelocity becomes 0 and a negative infinite baseRadius becomes 1.
   const struct
   {
      const char* field;
      F32 value;
      F32 expected;
   } cases[] = {
      {"velocity", data->velocity, 0},
      {"velocityVariance", data->velocityVariance, 0},
      {"gravModifier", data->gravModifier, 1},
      {"terminalVelocity", data->terminalVelocity, 0},
      {"friction", data->friction, 0.2f},
      {"elasticity", data->elasticity, 0.2f},
      {"lifetime", data->lifetime, 3},
      {"baseRadius", data->baseRadius, 1},
      {"maxSpinSpeed", data->maxSpinSpeed, 0},
      {"minSpinSpeed", data->minSpinSpeed, -1},
   };
   // EXPECT_EQ can only pass on corrected values: any NaN left would compare unequal to every
   // expected number.
   for (const auto& c : cases)
      EXPECT_EQ(c.value, c.expected) << c.field;
   for (const char* field : {"velocity", "velocityVariance", "gravModifier", "terminalVelocity", "friction",
                             "elasticity", "lifetime", "baseRadius", "maxSpinSpeed", "minSpinSpeed"})
      EXPECT_TRUE(printed(std::string("DebrisData(Poisoned)::onAdd: ") + field + " invalid")) << field;
   data->deleteObject();
}
