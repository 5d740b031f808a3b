// Explosions on a client: data-block corrections and stream form, life and
// timing on a local pair, size keys, shake, light, the coverage test, the
// caps on chains from a server, and the server's explosion event.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "console/folderSimTestFixture.h"
#include "collision/collision.h"
#include "core/bitStream.h"
#include "game/fx/cameraFXMgr.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEmitter.h"
#include "game/gameProcess.h"
#include "lighting/lightManager.h"
#include "math/mRandom.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"

#include "shapeWriter.h"
#include "game/gameTestBox.h"
#include "game/gameTestObjects.h"

namespace
{
// A box of given type bits and half size; a ghost joins the client's container.
class TypedBox : public GameTestBox
{
public:
   // The given bits are ORed into the type mask rather than replacing it, and the object box is a
   // cube from -half to half on each axis, so a half of 0.5 gives a unit cube and 5 gives a cube
   // ten units wide.
   TypedBox(U32 bits, F32 half)
   {
      mTypeMask |= bits;
      mObjectBox.min.set(-half, -half, -half);
      mObjectBox.max.set(half, half, half);
   }
};

// The cube shape whose one sequence is a half-second "ambient".
shapeWriter::Shape explosionShape()
{
   // Slot 5 of the cube's names is overwritten and the first sequence is shortened to 0.5 s.
   // AmbientAnimationSetsTheLifetime depends on that length: at playSpeed 0.5 it lasts 0.5 / 0.5 =
   // 1 s, so the ending is 1000 ms.
   shapeWriter::Shape s = shapeWriter::cubeShape();
   s.names[5] = "ambient";
   s.sequences[0].duration = 0.5f;
   return s;
}
} // namespace

// Every test here runs in the "explosion" folder with a client and server already connected.
// Client explosions are driven only by advancing the client process list.
class ExplosionTest : public FolderSimTest
{
protected:
   ExplosionTest() : FolderSimTest("explosion") {}

   // Both ends are filled in by SetUp. DelayAndLifetimeCountInTicks deletes the client end to
   // check that nothing registers without a server connection.
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   // The ".dts" extension is registered before boom.dts is written and before the "shapes" path is
   // added, so that datablocks naming "shapes/boom.dts" can load it. Both random generators get
   // the same fixed seed, which makes debris spread and effect variance repeat from run to run.
   // Any non-empty result from connecting the pair stops the test.
   void SetUp() override
   {
      FolderSimTest::SetUp();
      gResourceManager->registerExtension(".dts", constructTSShape);
      std::filesystem::create_directories(mFolder / "shapes");
      const std::vector<U8> bytes = shapeWriter::write(explosionShape(), 24);
      std::ofstream(mFolder / "shapes" / "boom.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      gResourceManager->addPath("shapes");
      resetGameConnectionTestState();
      NetConnection::clearLastError();
      ParticleStore::init();
      effectRandom.setSeed(S32(0xDEADBEEF));
      gDebrisRandom.setSeed(S32(0xDEADBEEF));
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      // Boom lives 1024 ms, which is exactly 32 ticks of 32 ms, and several tests count on that
      // figure.
      Con::evaluate("datablock ExplosionData(Boom) { lifetimeMS = 1024; };");
   }

   // Connections are deleted first. The root group is then emptied from its last member backwards
   // until it is empty, which removes the boxes and shapes the tests added. The process lists are
   // reset so that no stale entry carries into the next test, and the particle store is destroyed
   // only after every object that might use it is gone.
   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
      FolderSimTest::TearDown();
   }

   // This gives null when the name is unknown or names a block of another class, and make then
   // hands that null to setDataBlock.
   static ExplosionData* data(const char* name)
   {
      return dynamic_cast<ExplosionData*>(Sim::findObject(name));
   }

   // The explosion is placed at the point with an up normal of (0, 0, 1). If registration fails,
   // the object is deleted here and null is returned. The explosion may be deleted by a later
   // tick, so a test that keeps it past ticks holds it in a SimObjectPtr.
   static Explosion* make(const char* name, const Point3F& at = Point3F(0, 0, 0))
   {
      Explosion* explosion = new Explosion;
      explosion->setDataBlock(data(name));
      MatrixF transform(true);
      transform.setPosition(at);
      explosion->setWorldTransform(transform);
      explosion->setInitialState(at, Point3F(0, 0, 1));
      if (!explosion->registerObject())
      {
         delete explosion;
         return nullptr;
      }
      return explosion;
   }

   // Each step advances client time by 32 ms, so tick(32) covers 1024 ms.
   static void tick(U32 count = 1)
   {
      for (U32 i = 0; i < count; i++)
         gClientProcessList.advanceClientTime(32);
   }
};

TEST_F(ExplosionTest, DataBlockCorrectionsWarnAndClamp)
{
   struct Case
   {
      const char* fields;
      const char* warning;
      const char* field;
      const char* value;
   };
   // The block for each case is named Fix plus its index, and the expected warning includes that
   // name, so the order of the table must match. For example, Fix5 lowers debrisPhiMin from 300 to
   // debrisPhiMax, which is 200.
   const Case cases[] = {
       {"debrisThetaMax = 200;", "ExplosionData(Fix0) debrisThetaMax > 180.0", "debrisThetaMax", "180"},
       {"lifetimeMS = 1000; lifetimeVariance = 2000;", "ExplosionData(Fix1) lifetimeVariance > lifetimeMS",
        "lifetimeVariance", "1000"},
       {"explosionScale = \"0 1 1\";",
        "ExplosionData(Fix2)::onAdd: ExplosionScale components must be >= 0.01", "explosionScale",
        "0.01 1 1"},
       {"playSpeed = 0.01;", "ExplosionData(Fix3) playSpeed < 0.05", "playSpeed", "0.05"},
       {"debrisNum = 5000;", "ExplosionData(Fix4) debrisNum > 1000", "debrisNum", "1000"},
       {"debrisPhiMin = 300; debrisPhiMax = 200;", "ExplosionData(Fix5) debrisPhiMin > debrisPhiMax",
        "debrisPhiMin", "200"},
       {"delayMS = -5;", "ExplosionData(Fix6) delayMS < 0", "delayMS", "0"},
   };
   for (U32 i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
   {
      const std::string name = "Fix" + std::to_string(i);
      // For the first case this runs "datablock ExplosionData(Fix0) { debrisThetaMax = 200; };".
      Con::evaluate(("datablock ExplosionData(" + name + ") { " + cases[i].fields + " };").c_str());
      EXPECT_TRUE(printed(cases[i].warning)) << cases[i].warning;
      const std::string read = name + "." + cases[i].field;
      // The value is read back as console text, so the formatting counts as well: the clamped
      // value must print as "180".
      EXPECT_STREQ(Con::evaluate(("return " + read + ";").c_str()), cases[i].value) << read;
   }
}

TEST_F(ExplosionTest, StreamKeepsFieldsToItsPrecisionAndRefusesLongKeyLists)
{
   Con::evaluate(
       "datablock DebrisData(Bits) { fade = true; };"
       "datablock ExplosionData(Sent) { lifetimeMS = 1000; delayMS = 70; playSpeed = 0.5;"
       "   explosionScale = \"2 3 4\"; debris = Bits; subExplosion[2] = Boom; debrisVelocity = 3.25;"
       "   times[0] = 0; times[1] = 0.5; times[2] = 1; times[3] = 1;"
       "   sizes[0] = \"1 1 1\"; sizes[1] = \"3 3 3\"; sizes[2] = \"5 5 5\";"
       "   lightStartRadius = 4; lightEndRadius = 10; lightEndColor = \"0.5 0.25 0 1\"; };");
   ExplosionData* sent = data("Sent");
   ASSERT_NE(sent, nullptr);
   // Four times are set but only three sizes, and the count comes out as 3.
   EXPECT_EQ(sent->keyCount(), 3u);

   U8 buffer[1024] = {};
   BitStream out(buffer, sizeof(buffer));
   sent->packData(&out);
   // The end position is saved so that unpacking can be checked to read exactly as many bits as
   // were written.
   const S32 end = out.getCurPos();
   BitStream in(buffer, sizeof(buffer));
   ExplosionData got;
   got.unpackData(&in);
   EXPECT_EQ(in.getCurPos(), end);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   // Milliseconds travel rounded down to whole 32 ms ticks. 1000 ms is 31.25 ticks, which becomes
   // 31 × 32 = 992. 70 ms becomes 2 × 32 = 64. debrisVelocity comes back at a tenth's precision,
   // so 3.25 reads 3.2.
   EXPECT_EQ(got.lifetimeMS, 992);
   EXPECT_EQ(got.delayMS, 64);
   EXPECT_FLOAT_EQ(got.playSpeed, 0.5f);
   EXPECT_NEAR(got.explosionScale.y, 3.0f, 1e-4f);
   EXPECT_NEAR(got.debrisVelocity, 3.2f, 1e-4f);
   EXPECT_EQ(got.debrisIDList[0], S32(Sim::findObject("Bits")->getId()));
   EXPECT_EQ(got.explosionIDList[2], S32(data("Boom")->getId()));
   // A sub-explosion slot that was never set arrives as 0.
   EXPECT_EQ(got.explosionIDList[0], 0);
   // The tolerances follow the bit widths: 8 bits for times, 8 bits over a 20-unit range for
   // radii, and 7 bits for colour components.
   EXPECT_NEAR(got.times[1], 0.5f, 1.0f / 255);
   EXPECT_NEAR(got.sizes[2].z, 5.0f, 1e-4f);
   EXPECT_NEAR(got.lightEndRadius, 10.0f, 20.0f / 255);
   EXPECT_NEAR(got.lightEndColor.green, 0.25f, 1.0f / 127);

   // Four keys, then the count field rewritten to 7: past the arrays.
   Con::evaluate("datablock ExplosionData(FourKeys) { times[0] = 0; times[1] = 0.2; times[2] = 0.4;"
                 "   times[3] = 0.6; };");
   U8 crafted[1024] = {};
   BitStream four(crafted, sizeof(crafted));
   data("FourKeys")->packData(&four);
   // After the count: 4 times of 8 bits, 4 sizes of 3 x 14, 2 radii of 8, 6 colours of 7.
   const S32 countAt = four.getCurPos() - (4 * 8 + 4 * 42 + 16 + 42) - 3;
   four.setCurPos(U32(countAt));
   four.writeInt(7, 3);
   BitStream read(crafted, sizeof(crafted));
   ExplosionData refused;
   refused.unpackData(&read);
   // Unpacking has to leave an error set. It is cleared afterwards so that it does not stay set
   // once the test ends.
   EXPECT_STRNE(NetConnection::getLastError(), "");
   NetConnection::clearLastError();
}

TEST_F(ExplosionTest, SpawnExplosionReachesTheClientOnly)
{
   call({"SpawnExplosion", "Boom", "1 2 3"});
   // Two rounds of packets carry the spawn event from server to client.
   exchangePackets(mServer, mClient, 2);
   ASSERT_EQ(Explosion::getLiveCount(), 1u);
   Explosion* found = nullptr;
   // The client's explosion joins the client connection's group and the client container, while
   // the server's group must contain none.
   for (SimObject* object : *static_cast<SimGroup*>(mClient.getObject()))
      if (Explosion* explosion = dynamic_cast<Explosion*>(object)) found = explosion;
   ASSERT_NE(found, nullptr);
   EXPECT_EQ(found->getTransformPosition(), Point3F(1, 2, 3));
   EXPECT_EQ(found->getContainer(), &gClientContainer);
   for (SimObject* object : *static_cast<SimGroup*>(mServer.getObject()))
      EXPECT_EQ(dynamic_cast<Explosion*>(object), nullptr);

   call({"SpawnExplosion", "NoSuchBoom", "0 0 0"});
   // The console message is matched word for word, including its spelling.
   EXPECT_TRUE(printed("Unable to located Explosion DB named NoSuchBoom!"));

   // An id that names no explosion block: the error, and nothing made.
   U8 buffer[128] = {};
   BitStream out(buffer, sizeof(buffer));
   // The crafted event holds six zero floats, a zero U32 and then 1020 in 10 bits, an id that
   // names no explosion block.
   for (S32 i = 0; i < 6; i++)
      out.write(F32(0));
   out.write(U32(0));
   out.writeInt(1020, 10);
   BitStream in(buffer, sizeof(buffer));
   ExplosionMessageEvent* event = new ExplosionMessageEvent;
   // The extra reference keeps the event alive across unpack and process, and decRef releases it.
   // The live count stays at 1, from the earlier spawn.
   event->incRef();
   event->unpack(mClient, &in);
   event->process(mClient);
   event->decRef();
   EXPECT_TRUE(printed("ExplosionMessageEvent: Invalid packet, bad datablockId(ExplosioNData): 0x3ff"));
   EXPECT_EQ(Explosion::getLiveCount(), 1u);
}

TEST_F(ExplosionTest, DelayAndLifetimeCountInTicks)
{
   Con::evaluate("datablock ExplosionData(Late) { delayMS = 64; lifetimeMS = 1024; };");
   SimObjectPtr<Explosion> late = make("Late");
   ASSERT_TRUE(late);
   // A delayed explosion starts inactive. With a 64 ms delay it is still inactive after two ticks
   // and becomes active on the third.
   EXPECT_FALSE(late->isActive());
   tick(2);
   EXPECT_FALSE(late->isActive());
   tick();
   EXPECT_TRUE(late->isActive());

   SimObjectPtr<Explosion> plain = make("Boom");
   ASSERT_TRUE(plain);
   EXPECT_TRUE(plain->isActive());
   // Boom's 1024 ms survive 31 ticks. The 32nd tick deletes it, and the SimObjectPtr then reads
   // null.
   tick(31);
   EXPECT_TRUE(plain);
   tick();
   EXPECT_FALSE(plain);

   // Without a server connection nothing registers.
   mClient->deleteObject();
   EXPECT_EQ(make("Boom"), nullptr);
}

TEST_F(ExplosionTest, AmbientAnimationSetsTheLifetime)
{
   Con::evaluate("datablock ExplosionData(Animated) { explosionShape = \"shapes/boom.dts\"; playSpeed = 0.5;"
                 "   lifetimeMS = 5000; explosionScale = \"2 2 2\"; };");
   ExplosionData* animated = data("Animated");
   ASSERT_NE(animated, nullptr);
   // A non-negative index means the "ambient" sequence was found in boom.dts.
   EXPECT_GE(animated->explosionAnimation, 0);
   Explosion* explosion = make("Animated");
   ASSERT_NE(explosion, nullptr);
   ASSERT_NE(explosion->getShapeInstance(), nullptr);
   // The animation's length replaces lifetimeMS: the 0.5 s sequence at playSpeed 0.5 gives 1000
   // ms, not the 5000 that was set.
   EXPECT_EQ(explosion->getEndingMS(), 1000u);
   EXPECT_FLOAT_EQ(explosion->getScale().x, 2.0f);

   // A file outside the resource tree is refused like a missing one.
   char error[256] = {};
   ExplosionData outside;
   // A name that climbs out of the resource tree produces the same error text as a missing file.
   outside.dtsFileName = gStringTable->insert("../boom.dts");
   EXPECT_FALSE(outside.preload(false, error));
   EXPECT_STREQ(error, "ExplosionData: Couldn't load shape \"../boom.dts\"");
}

TEST_F(ExplosionTest, SizeKeysInterpolateAndEqualTimesStayFinite)
{
   ExplosionData keys;
   keys.times[0] = 0;
   keys.times[1] = 0.5f;
   keys.times[2] = 1;
   keys.sizes[0].set(1, 1, 1);
   keys.sizes[1].set(3, 3, 3);
   keys.sizes[2].set(5, 5, 5);
   // At 0.25, halfway between times 0 and 0.5, the size goes from 1 to 3, giving 2. At 0.75 it
   // goes from 3 to 5, giving 4.
   EXPECT_NEAR(Explosion::keyScale(&keys, 0.25f, Point3F(9, 9, 9)).x, 2.0f, 1e-5f);
   EXPECT_NEAR(Explosion::keyScale(&keys, 0.75f, Point3F(9, 9, 9)).x, 4.0f, 1e-5f);

   keys.times[1] = 0; // 0, 0, 1
   for (F32 t : {0.0f, 0.5f, 1.0f})
   {
      const Point3F scale = Explosion::keyScale(&keys, t, Point3F(9, 9, 9));
      EXPECT_TRUE(std::isfinite(scale.x)) << t;
   }
   // With times 0, 0, 1, the zero-width segment gives no infinity or NaN, and t = 0 yields the
   // second key's size of 3.
   EXPECT_FLOAT_EQ(Explosion::keyScale(&keys, 0, Point3F(9, 9, 9)).x, 3.0f);
   // Past every key the scale stays.
   keys.times[1] = keys.times[2] = keys.times[3] = 0.5f;
   // With the last keys at 0.5, a time of 0.9 is beyond them all, and the scale passed in (9)
   // comes back unchanged.
   EXPECT_FLOAT_EQ(Explosion::keyScale(&keys, 0.9f, Point3F(9, 9, 9)).x, 9.0f);
}

TEST_F(ExplosionTest, ShakeFallsOffWithDistanceAndSkipsEyePoints)
{
   Con::evaluate("datablock ExplosionData(Shaker) { shakeCamera = true; camShakeRadius = 10;"
                 "   camShakeAmp = \"36 36 36\"; camShakeDuration = 1; };"
                 "datablock ShapeBaseData(Body) { mass = 1; };"
                 "datablock ShapeBaseData(Eyes) { useEyePoint = true; };");
   // The global manager is replaced by a local one so that shakes can be counted, and it is put
   // back at the end.
   CameraFXManager* oldManager = camFXMgr;
   CameraFXManager manager;
   camFXMgr = &manager;
   ShapeBaseData* body = dynamic_cast<ShapeBaseData*>(Sim::findObject("Body"));
   TestShape* player = makeTestShape(body);
   ASSERT_NE(player, nullptr);
   mClient->setControlObject(player);

   struct Case
   {
      F32 distance;
      F32 amplitude; // 0: no shake
   };
   // Within camShakeRadius 10 the amplitude of 36 falls to 1 at distance 5. At 10 or beyond, no
   // shake is added at all.
   for (const Case& c : {Case{0, 36}, Case{5, 1}, Case{10, 0}, Case{12, 0}})
   {
      manager.clear();
      make("Shaker", Point3F(c.distance, 0, 0));
      if (c.amplitude == 0)
      {
         EXPECT_EQ(manager.getCount(), 0u) << c.distance;
         continue;
      }
      ASSERT_EQ(manager.getCount(), 1u) << c.distance;
      manager.update(0);
      const CameraShake* shake = dynamic_cast<const CameraShake*>(manager.getFX(0));
      ASSERT_NE(shake, nullptr);
      EXPECT_NEAR(shake->getAmplitude().x, c.amplitude, 1e-3f) << c.distance;
   }

   manager.clear();
   // A control object whose block uses an eye point gets no shake, even at distance 0.
   player->setDataBlock(dynamic_cast<ShapeBaseData*>(Sim::findObject("Eyes")));
   make("Shaker");
   EXPECT_EQ(manager.getCount(), 0u);
   manager.clear();
   camFXMgr = oldManager;
}

TEST_F(ExplosionTest, LightGrowsOverTheLifeInTheLightSet)
{
   Con::evaluate(
       "datablock ExplosionData(Flash) { lightStartRadius = 0; lightEndRadius = 10; lifetimeMS = 1024;"
       "   lightStartColor = \"1 0 0 1\"; lightEndColor = \"0 0 1 1\"; };");
   Explosion* flash = make("Flash");
   ASSERT_NE(flash, nullptr);
   bool member = false;
   for (SimObject* object : *Sim::getLightSet())
      member = member || object == flash;
   EXPECT_TRUE(member);
   // Sixteen ticks are 512 ms, half of the 1024 ms life. The radius is therefore halfway from 0 to
   // 10, which is 5, and red is halfway from 1 to 0, which is 0.5.
   tick(16);
   LightManager lights;
   lights.registerLights(false);
   ASSERT_EQ(lights.getNumLights(), 1u);
   EXPECT_NEAR(lights.getLight(0)->mRadius, 5.0f, 1e-3f);
   EXPECT_NEAR(lights.getLight(0)->mColour.red, 0.5f, 1e-3f);
   // Asked with true, the manager registers the explosion's light no more.
   lights.registerLights(true);
   EXPECT_EQ(lights.getNumLights(), 0u);
}

TEST_F(ExplosionTest, CoverageAnswersAndAlwaysRestoresCollision)
{
   Con::evaluate("datablock GameBaseData(BoxData) { category = \"x\"; };");
   GameBaseData* boxData = dynamic_cast<GameBaseData*>(Sim::findObject("BoxData"));
   auto place = [&](GameTestBox* box, const Point3F& at)
   {
      box->setDataBlock(boxData);
      MatrixF transform(true);
      transform.setPosition(at);
      box->setWorldTransform(transform);
      EXPECT_TRUE(box->registerObject());
      Sim::getRootGroup()->addObject(box);
      return box;
   };
   // The target is a unit cube of type 0x4000 at x = 10. The mask "8" matches the 0x8 type bits
   // given to the walls and the roof.
   GameTestBox* target = place(new TypedBox(0x4000, 0.5f), Point3F(10, 0, 0));
   const std::string id = std::to_string(target->getId());
   const char* mask = "8"; // interiors

   EXPECT_STREQ(call({"calcExplosionCoverage", "0 0 0", id.c_str(), mask}), "1");

   // A wall between: the direct line is blocked, the line from above is not.
   GameTestBox* wall = place(new TypedBox(0x8, 0.5f), Point3F(5, 0, -0.3f));
   EXPECT_STREQ(call({"calcExplosionCoverage", "0 0 0", id.c_str(), mask}), "1");
   // A tall wall blocks both lines.
   wall->setObjectScale(Point3F(1, 1, 20));
   EXPECT_STREQ(call({"calcExplosionCoverage", "0 0 0", id.c_str(), mask}), "0");
   // A roof over the source: the early answer.
   place(new TypedBox(0x8, 0.25f), Point3F(0, 0, 0.75f));
   EXPECT_STREQ(call({"calcExplosionCoverage", "0 0 0", id.c_str(), mask}), "0");

   // The target collides again after every answer.
   RayInfo info;
   // A ray with the target's own type bits still hits it, which shows the target's collision is
   // back on after the answers.
   EXPECT_TRUE(gServerContainer.castRay(Point3F(10, 0, 10), Point3F(10, 0, -10), 0x4000, &info));

   // An unknown id prints a message and answers 1.
   EXPECT_STREQ(call({"calcExplosionCoverage", "0 0 0", "999999", mask}), "1");
   EXPECT_TRUE(printed("calcExplosionCoverage: couldn't find object: 999999"));
}

TEST_F(ExplosionTest, ChainsFromAServerStayWithinTheCaps)
{
   // Names itself with no delay: each add would explode its child at once.
   Con::evaluate("datablock ExplosionData(Loop) { lifetimeMS = 64; };"
                 "Loop.subExplosion[0] = Loop;");
   // Loop lives 64 ms, two ticks. The chain made at once stays within the depth cap plus the first
   // explosion, and three ticks clear it all.
   Explosion* loop = make("Loop");
   ASSERT_NE(loop, nullptr);
   EXPECT_LE(Explosion::getLiveCount(), U32(Explosion::MaxSubExplosionDepth) + 1);
   tick(3);
   EXPECT_EQ(Explosion::getLiveCount(), 0u);

   // 1000 pieces that explode at their first bounce on a floor below.
   Con::evaluate("datablock GameBaseData(FloorData) { category = \"x\"; };"
                 "datablock ExplosionData(Pop) { lifetimeMS = 2000; };"
                 "datablock DebrisData(Shard) { numBounces = 0; explodeOnMaxBounce = true; explosion = Pop;"
                 "   lifetime = 100; };"
                 "datablock ExplosionData(Shower) { debris = Shard; debrisNum = 1000; debrisVelocity = 1;"
                 "   debrisThetaMin = 170; debrisThetaMax = 180; lifetimeMS = 2000; };");
   // The floor is 10 units across with its top at z = 0, one unit below the shower. It is flagged
   // as a ghost and added to the client connection so that debris can hit it.
   TypedBox* floor = new TypedBox(0x4, 5);
   floor->setNetFlags(NetObject::GhostFlag);
   floor->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("FloorData")));
   MatrixF below(true);
   below.setPosition(Point3F(0, 0, -5));
   floor->setWorldTransform(below);
   ASSERT_TRUE(floor->registerObject());
   mClient->addObject(floor);

   // The messages are cleared so that only this shower's "dropping the rest" warnings are counted,
   // and a single one is expected over all 20 ticks.
   messages().clear();
   ASSERT_NE(make("Shower", Point3F(0, 0, 1)), nullptr);
   // All 1000 pieces, the clamped maximum for debrisNum, are live straight after the explosion is
   // added. After that, each tick has to keep both counts under their caps.
   EXPECT_EQ(Debris::getLiveCount(), 1000u);
   for (int i = 0; i < 20; i++)
   {
      tick();
      EXPECT_LE(Debris::getLiveCount(), U32(Debris::MaxLiveDebris));
      EXPECT_LE(Explosion::getLiveCount(), U32(Explosion::MaxLiveExplosions));
   }
   EXPECT_LT(Debris::getLiveCount(), 1000u);
   U32 warnings = 0;
   for (const CapturedMessage& message : messages())
      if (message.text.find("dropping the rest") != std::string::npos) warnings++;
   EXPECT_EQ(warnings, 1u);
}

TEST_F(ExplosionTest, BlownUpShapeMakesAnExplosionAndSharedDebrisParts)
{
   Con::evaluate(
       "datablock ShapeBaseData(Wreck) { explosion = Boom; debrisShapeName = \"shapes/boom.dts\"; };");
   ShapeBaseData* wreck = dynamic_cast<ShapeBaseData*>(Sim::findObject("Wreck"));
   ASSERT_NE(wreck, nullptr);
   char error[256] = {};
   // Preload has to load the debris shape. Otherwise debrisShape is null and blowUp has no parts
   // to share.
   ASSERT_TRUE(wreck->preload(false, error)) << error;
   ASSERT_FALSE(wreck->debrisShape.isNull());

   ShapeBase* ghost = new ShapeBase;
   ghost->setNetFlags(NetObject::GhostFlag);
   ghost->setDataBlock(wreck);
   MatrixF at(true);
   at.setPosition(Point3F(4, 0, 0));
   ghost->setWorldTransform(at);
   ASSERT_TRUE(ghost->registerObject());
   mClient->addObject(ghost);
   // After blowUp the damage direction reads (0, 0, 1), not the (1, 0, 0) set here.
   ghost->setDamageDir(Point3F(1, 0, 0));

   ghost->blowUp();
   EXPECT_EQ(Explosion::getLiveCount(), 1u);
   EXPECT_GE(Debris::getLiveCount(), 1u);
   EXPECT_EQ(ghost->getDamageDir(), Point3F(0, 0, 1));
   ASSERT_NE(wreck->debris, nullptr);
   // The pieces go one by one; the last frees the shared instance.
   tick(200);
   EXPECT_EQ(Debris::getLiveCount(), 0u);
   EXPECT_EQ(Explosion::getLiveCount(), 0u);
}
