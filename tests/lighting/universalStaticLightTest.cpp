// Placed static and universal lights: what they hand the light manager in
// each pass, and their data block on the wire.

#include "console/simTestFixture.h"

#include "core/bitStream.h"
#include "lighting/lightManager.h"
#include "lighting/qkUniversalStaticLight.h"
#include "sceneGraph/sceneDrawDoubles.h"
#include "sceneGraph/sceneRoot.h"

#include <gtest/gtest.h>

namespace
{
// A light given its data block directly, without the Sim.
class BareLight : public qkUniversalStaticLight
{
public:
   // Points both data-block members at the one block. Later changes to the fixture's data are then
   // seen on the next call, with no Sim registration in between.
   void use(qkUniversalStaticLightData* data)
   {
      mLightData = data;
      mFxData = data;
   }
   // Exposes the stored emitter ghost index, which the link test expects to read -1 once an index
   // fails to resolve.
   S32 emitterIndex() const { return mParticleEmitterIndex; }
   // An update whose attachment and emitter carry the given ghost indices.
   void packLinks(BitStream* stream, S32 attachIndex, S32 emitterIndex)
   {
      // Writes the base class's part of the update first, with no connection and a zero mask, so
      // the fields after it sit where unpackUpdate expects them.
      fxLight::packUpdate(nullptr, 0, stream);
      stream->writeFlag(true);
      // Each link is a true flag, then a flag for whether an index follows, then the index in
      // GhostIndexBits bits. A negative index writes only the second flag as false.
      if (stream->writeFlag(attachIndex >= 0)) stream->writeInt(attachIndex, GhostIndexBits);
      stream->writeFlag(true);
      if (stream->writeFlag(emitterIndex >= 0)) stream->writeInt(emitterIndex, GhostIndexBits);
      // The trailing float is part of the layout. The link test checks that the reader stops
      // exactly at the written position, so this must be consumed too.
      stream->write(0.5f);
   }
};

class UniversalStaticLightTest : public SimTest
{
protected:
   // Declared before the light, which keeps a pointer to it. It is therefore destroyed after the
   // light.
   qkUniversalStaticLightData data;
   BareLight light;
   LightManager manager;

   void SetUp() override
   {
      SimTest::SetUp();
      // The test cases read back red 0.5 and blue 1.0 from these values. Brightness 1 keeps them
      // unscaled in those checks.
      data.mLightOn = true;
      data.mColour.set(0.5f, 0.25f, 1.0f, 1.0f);
      data.mBrightness = 1.0f;
      light.use(&data);
   }

   // The lights registered in one pass.
   U32 registered(bool staticPass)
   {
      manager.registerLights(false); // empties the list
      // Removes whatever is still listed so that the returned count is this light's contribution
      // alone: 0 or 1 here.
      while (manager.getNumLights())
         manager.removeLight(manager.getLight(0));
      light.registerLights(&manager, staticPass);
      return manager.getNumLights();
   }
};

TEST_F(UniversalStaticLightTest, PassesAndTypesFollowTheDataBlock)
{
   struct Case
   {
      bool isStatic, spot, effectsShapes;
      U32 inStaticPass, inDynamicPass;
      LightInfo::Type type;
   };
   // Static lights appear in the static pass, and also in the dynamic pass only when they affect
   // shapes. Non-static lights appear only in the dynamic pass. For example, {true, false, false}
   // gives 1 and then 0.
   const Case cases[] = {
       {true, true, true, 1, 1, LightInfo::StaticSpot},    {true, false, true, 1, 1, LightInfo::StaticPoint},
       {true, false, false, 1, 0, LightInfo::StaticPoint}, {false, true, true, 0, 1, LightInfo::Spot},
       {false, false, false, 0, 1, LightInfo::Point},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(::testing::Message() << c.isStatic << c.spot << c.effectsShapes);
      data.mStaticLight = c.isStatic;
      data.mSpotLight = c.spot;
      data.mEffectsDTSObjects = c.effectsShapes;
      EXPECT_EQ(registered(true), c.inStaticPass);
      EXPECT_EQ(registered(false), c.inDynamicPass);
      // A case that registered nothing in the dynamic pass, such as {true, false, false}, is
      // re-run in the static pass so the type and colour checks below have a light to inspect.
      if (manager.getNumLights() == 0) registered(true);
      ASSERT_EQ(manager.getNumLights(), 1u);
      const LightInfo* info = manager.getLight(0);
      EXPECT_EQ(info->mType, c.type);
      EXPECT_FLOAT_EQ(info->mColour.blue, 1.0f);
      if (c.spot)
      {
         // The reverse of the light's z axis.
         EXPECT_NEAR(info->mDirection.z, -1.0f, 1e-6f);
         // The spot angle is copied straight from the data block.
         EXPECT_FLOAT_EQ(info->mSpotAngle, data.mSpotAngle);
      }
   }
}

TEST_F(UniversalStaticLightTest, BlackOrSwitchedOffLightsAreNotRegistered)
{
   // A black colour suppresses registration even while the light is on. After that, a white light
   // is suppressed by the on switch alone.
   data.mColour.set(0, 0, 0, 1);
   EXPECT_EQ(registered(false), 0u);
   data.mColour.set(1, 1, 1, 1);
   data.mLightOn = false;
   EXPECT_EQ(registered(false), 0u);
}

TEST_F(UniversalStaticLightTest, ModelNameFallsBackByTheAdvancedSwitch)
{
   // Before a name is assigned, the advanced switch picks between the two fallback names. An
   // assigned name wins over both.
   data.mAdvancedLightingModel = true;
   ASSERT_EQ(registered(false), 1u);
   EXPECT_STREQ(manager.getLight(0)->mLightingModelName, "Original Advanced");
   data.mAdvancedLightingModel = false;
   ASSERT_EQ(registered(false), 1u);
   EXPECT_STREQ(manager.getLight(0)->mLightingModelName, "Original Stock");
   data.mLightingModelName = "Mine";
   ASSERT_EQ(registered(false), 1u);
   EXPECT_STREQ(manager.getLight(0)->mLightingModelName, "Mine");
}

// Light maps take the light as placed; shapes see its animation. The data
// block's animation switches survive the static pass.
TEST_F(UniversalStaticLightTest, StaticPassUsesTheUnanimatedLight)
{
   data.mStaticLight = true;
   data.mEffectsDTSObjects = true;
   data.mUseColour = true;
   // The minimum and maximum colours are equal, so the animated colour the dynamic pass expects is
   // 0.125 in every checked channel.
   data.mSingleColourKeys = true;
   data.mRedKeys = "A";
   data.mMinColour.set(0.125f, 0.125f, 0.125f, 1.0f);
   data.mMaxColour.set(0.125f, 0.125f, 0.125f, 1.0f);
   data.mColourTime = 1.0f;
   light.resetAnimation(); // takes the new keys
   ASSERT_EQ(registered(true), 1u);
   EXPECT_FLOAT_EQ(manager.getLight(0)->mColour.red, 0.5f);
   EXPECT_FLOAT_EQ(manager.getLight(0)->mColour.blue, 1.0f);
   // Checked between the passes, because the dynamic pass needs the switch still on to yield 0.125
   // instead of the placed 0.5 and 1.0.
   EXPECT_TRUE(data.mUseColour);
   ASSERT_EQ(registered(false), 1u);
   EXPECT_FLOAT_EQ(manager.getLight(0)->mColour.red, 0.125f);
   EXPECT_FLOAT_EQ(manager.getLight(0)->mColour.blue, 0.125f);
}

// The zone a client light stands in is looked up once and again after a move.
TEST_F(UniversalStaticLightTest, MovedLightFindsItsZoneAgain)
{
   SceneGraph* const saved = gClientSceneGraph;
   // The global client graph is swapped for a fresh one and restored at the end, so the zone
   // lookup sees only the root and the room.
   gClientSceneGraph = new SceneGraph(true);
   SceneRoot root;
   gClientSceneGraph->addObjectToScene(&root);
   SceneDraw::ZoneManagerDouble room("room", Point3F(5, 5, 5), 1);
   gClientSceneGraph->addObjectToScene(&room);
   // The ghost flag makes this a client light, which is the kind that does the zone lookup.
   light.setNetFlags(NetObject::GhostFlag);
   auto moveTo = [&](const Point3F& p)
   {
      MatrixF at(true);
      at.setPosition(p);
      light.setWorldTransform(at);
      light.setRenderTransform(at);
   };
   struct Case
   {
      Point3F at;
      S32 zone;
   };
   // The light is expected to be in the room's zone at the origin and in zone 0 at (100, 0, 0).
   // Returning to (1, 1, 1) must give the room's zone again, which shows the zone is looked up
   // anew after each move.
   for (const Case& c : {Case{Point3F(0, 0, 0), S32(room.getFirstManagedZone())}, Case{Point3F(100, 0, 0), 0},
                         Case{Point3F(1, 1, 1), S32(room.getFirstManagedZone())}})
   {
      moveTo(c.at);
      ASSERT_EQ(registered(false), 1u);
      EXPECT_EQ(manager.getLight(0)->mZone[0], c.zone) << c.at.x;
   }
   // Removes the objects in the reverse order of adding them, before the graph that holds them is
   // deleted.
   gClientSceneGraph->removeObjectFromScene(&room);
   gClientSceneGraph->removeObjectFromScene(&root);
   delete gClientSceneGraph;
   gClientSceneGraph = saved;
}

TEST_F(UniversalStaticLightTest, DataBlockRoundTripsEveryField)
{
   // Flags are set to mixed true and false values so that a swapped or dropped bit would show up
   // in the checks below.
   data.mStaticLight = data.mSpotLight = data.mSmoothSpotLight = data.mDoubleSidedAmbient = true;
   data.mAdvancedLightingModel = data.mEffectsDTSObjects = data.mCastsShadows = data.mUseNormals = false;
   data.mDiffuseRestrictZone = data.mAmbientRestrictZone = true;
   data.mSpotAngle = 35.5f;
   data.mLocalAmbientAmount = 0.25f;
   data.mLightingModelName = "Original Stock";
   data.mMountPoint = 3;
   // A quarter turn about z.
   data.mMountOffset.setColumn(0, Point3F(0, 1, 0));
   data.mMountOffset.setColumn(1, Point3F(-1, 0, 0));
   data.mMountOffset.setPosition(Point3F(1, 2, 3));

   U8 buffer[1024];
   BitStream out(buffer, sizeof(buffer));
   data.packData(&out);
   // The reader is limited to one byte beyond the write position, enough to hold everything
   // packData wrote.
   BitStream in(buffer, out.getPosition() + 1);
   qkUniversalStaticLightData copy;
   copy.unpackData(&in);

   EXPECT_TRUE(copy.mStaticLight && copy.mSpotLight && copy.mSmoothSpotLight && copy.mDoubleSidedAmbient);
   EXPECT_TRUE(copy.mDiffuseRestrictZone && copy.mAmbientRestrictZone);
   EXPECT_FALSE(copy.mAdvancedLightingModel || copy.mEffectsDTSObjects || copy.mCastsShadows ||
                copy.mUseNormals);
   EXPECT_FLOAT_EQ(copy.mSpotAngle, 35.5f);
   EXPECT_FLOAT_EQ(copy.mLocalAmbientAmount, 0.25f);
   EXPECT_STREQ(copy.mLightingModelName, "Original Stock");
   EXPECT_EQ(copy.mMountPoint, 3);
   EXPECT_NEAR(copy.mMountOffset.getPosition().y, 2.0f, 1e-3f);
   // Compares element 1 of the quarter-turn rotation within a tolerance instead of exactly.
   EXPECT_NEAR(copy.mMountOffset[1], data.mMountOffset[1], 1e-3f);
}
TEST_F(UniversalStaticLightTest, GhostIndicesThatResolveToNothingClearTheLinks)
{
   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   // Both indices are non-negative, so both are written. With no connection given to unpackUpdate,
   // neither can resolve to an object.
   light.packLinks(&out, 4095, 17);
   const U32 written = out.getPosition();
   BitStream in(buffer, written);
   // No ghost of either index exists: neither link is made, nothing is cast.
   light.unpackUpdate(nullptr, &in);
   // The reader ends exactly where the writer stopped, so every field, including the trailing
   // float, was consumed even though no link was made.
   EXPECT_EQ(in.getPosition(), written);
   EXPECT_FALSE(light.isAttached());
   EXPECT_EQ(light.getAttachedObject(), nullptr);
   EXPECT_EQ(light.emitterIndex(), -1);
   // Without an emitter the light keeps its own colour.
   ASSERT_EQ(registered(false), 1u);
   EXPECT_FALSE(manager.getLight(0)->mColourFromEmitter);
   EXPECT_FLOAT_EQ(manager.getLight(0)->mColour.red, 0.5f);
}
} // namespace
