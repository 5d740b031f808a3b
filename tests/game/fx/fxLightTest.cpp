// Placed lights and light shafts without a GL context: key letters and
// their clock, the corrections written into the shared data block, the
// flare's size and visibility, the frame's point light, attachment, what
// travels on the wire, and the shaft's quads through a recording GL table.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "game/fx/fxLight.h"
#include "game/fx/volumeLight.h"
#include "sceneGraph/sceneGraphFixture.h"

#include "fxLightWorld.h"

namespace
{
// Fixture that runs every test on the light world's client scene graph and fixed clock, and
// defines two data blocks: FxPlain, with the light on, and FxAnimated, with all five channels
// animated and the radius stepped rather than lerped.
class FxLightTest : public SceneGraphFixture
{
protected:
   // Holds the camera, the connection and the owned group; SetUp builds it after the scene graph
   // fixture, and TearDown removes it before that fixture.
   FxLightWorld world;

   void SetUp() override
   {
      SceneGraphFixture::SetUp();
      world.setUp(graph);
      // Only the named fields are set, so every other field keeps the block's default, and the
      // expected numbers in the animation test rest on those defaults.
      Con::evaluate("datablock fxLightData(FxPlain) { LightOn = true; };"
                    "datablock fxLightData(FxAnimated) { AnimColour = true; AnimBrightness = true;"
                    "   AnimRadius = true; AnimOffsets = true; AnimRotation = true; LerpRadius = false; };");
   }

   void TearDown() override
   {
      world.tearDown();
      SceneGraphFixture::TearDown();
   }

   // Returns null when the name is missing or names an object of another class, so tests that
   // write through it rely on the block being defined first.
   static fxLightData* data(const char* name) { return dynamic_cast<fxLightData*>(Sim::findObject(name)); }

   // The light animated at ms on the real clock.
   static void animateAt(fxLight* light, U32 ms)
   {
      // animateLight reads the overridden real clock, so the clock must move before each call; the
      // world starts it at 100000 ms.
      FxLightWorld::setClock(ms);
      light->animateLight();
   }
};

// Builds a key phase from the index of the key before, the index after, and the fraction between
// them.
fxKeyPhase phaseOf(U32 i, U32 j, F32 f)
{
   return fxKeyPhase{i, j, f};
}

// The expected values fit min + (max − min) · index / 25: M is letter 12, so 12/25 · 100 = 48, and
// lowercase maps like uppercase. "AZ" at fraction 0.5 lerps 0 and 100 to 50.
TEST(FxKeyTest, LettersMapOntoTheRange)
{
   struct Case
   {
      const char* keys;
      fxKeyPhase phase;
      F32 expected; // over 0..100
   };
   const Case cases[] = {
       {"A", phaseOf(0, 0, 0), 0.0f},
       {"Z", phaseOf(0, 0, 0), 100.0f},
       {"M", phaseOf(0, 0, 0), 48.0f},
       {"m", phaseOf(0, 0, 0), 48.0f},
       {"AZ", phaseOf(0, 1, 0.5f), 50.0f},
       // Outside A..Z: clamped to A or Z.
       {"[", phaseOf(0, 0, 0), 100.0f},
       {"0", phaseOf(0, 0, 0), 0.0f},
       // Past the end: the last letter.
       {"AZ", phaseOf(3, 4, 0.5f), 100.0f},
   };
   for (const Case& c : cases)
   {
      F32 value = -1;
      ASSERT_TRUE(fxLight::keyValue(c.keys, c.phase, 0.0f, 100.0f, value)) << c.keys;
      EXPECT_NEAR(value, c.expected, 1e-3f) << c.keys;
   }
   // An empty key string returns false and leaves the output as it was, so a caller keeps its
   // previous value.
   F32 untouched = 7;
   EXPECT_FALSE(fxLight::keyValue("", phaseOf(0, 0, 0), 0, 100, untouched));
   EXPECT_EQ(untouched, 7);
}

TEST(FxKeyTest, PhasesWrapAndHold)
{
   // "AZA" over 5 s: 0.4 keys a second.
   const F32 rate = fxLight::keyRate(3, 5.0f, 0.0f);
   EXPECT_FLOAT_EQ(rate, 0.4f);
   EXPECT_FLOAT_EQ(fxLight::keyRate(3, 0.0f, 0.7f), 0.7f);

   // elapsed carries over between calls; each call adds its step and wraps the total into the
   // pass.
   fxKeyPhase phase;
   F32 elapsed = 0;
   // 1.25 s at 0.4 keys a second is position 0.5: half way from key 0 to key 1.
   ASSERT_TRUE(fxLight::channelPhase(elapsed, 5.0f, rate, true, 1.25f, phase));
   EXPECT_EQ(phase.i, 0u);
   EXPECT_EQ(phase.j, 1u);
   EXPECT_FLOAT_EQ(phase.f, 0.5f);
   // 2.75 s is position 1.1; with lerp off the phase sits on key 1 with no fraction, so j equals
   // i.
   ASSERT_TRUE(fxLight::channelPhase(elapsed, 5.0f, rate, false, 1.5f, phase));
   EXPECT_EQ(phase.i, 1u);
   EXPECT_EQ(phase.j, 1u);
   EXPECT_EQ(phase.f, 0.0f);
   // 8.25 s into a 5 s pass: 3.25 s.
   ASSERT_TRUE(fxLight::channelPhase(elapsed, 5.0f, rate, true, 5.5f, phase));
   EXPECT_NEAR(elapsed, 3.25f, 1e-4f);
   // A pass of no time would never end: the channel holds.
   EXPECT_FALSE(fxLight::channelPhase(elapsed, 0.0f, rate, true, 1.0f, phase));
   EXPECT_FALSE(fxLight::channelPhase(elapsed, -2.0f, rate, true, 1.0f, phase));
   EXPECT_NEAR(elapsed, 3.25f, 1e-4f);
   // A huge step costs no loop.
   ASSERT_TRUE(fxLight::channelPhase(elapsed, 0.1f, 20.0f, true, 4.0e6f, phase));
   EXPECT_LE(elapsed, 0.1f);
}

TEST(FxKeyTest, FadeStepsOrSnaps)
{
   // Fade moves by step over fade time, toward 1 when the flag is true and toward 0 when false,
   // clamped: 0.05/0.1 = 0.5, then 0.5 + 5 stops at 1, then 1 − 0.25 = 0.75.
   F32 fade = 0;
   fxLight::stepFade(fade, true, 0.05f, 0.1f);
   EXPECT_FLOAT_EQ(fade, 0.5f);
   fxLight::stepFade(fade, true, 0.5f, 0.1f);
   EXPECT_FLOAT_EQ(fade, 1.0f);
   fxLight::stepFade(fade, false, 0.025f, 0.1f);
   EXPECT_FLOAT_EQ(fade, 0.75f);
   // No fade time: 0/0 would leave a NaN that hides the flare for good.
   for (F32 time : {0.0f, -1.0f})
   {
      // With no positive fade time the fade jumps straight to its target.
      fxLight::stepFade(fade, false, 0.0f, time);
      EXPECT_EQ(fade, 0.0f);
      fxLight::stepFade(fade, true, 0.0f, time);
      EXPECT_EQ(fade, 1.0f);
   }
}

TEST_F(FxLightTest, ChannelsPlayTheirKeysOnTheRealClock)
{
   // Setting the clock to 0 before resetAnimation makes each later animateAt time the elapsed time
   // since the reset.
   world.setClock(0);
   fxLight* light = world.makeClient<fxLight>("FxAnimated", Point3F(1, 2, 3));
   ASSERT_NE(light, nullptr);
   light->resetAnimation();

   struct Step
   {
      U32 ms;
      F32 level;  // of colour and brightness, 0..1 ("AZA" lerped)
      F32 radius; // stepped
      F32 offsetX;
   };
   // The numbers fit a 5 s pass over "AZA" at 0.4 keys a second: 625 ms is position 0.25, 1250 ms
   // is 0.5, 2600 ms is 1.04 (Z going to A, so 0.96), and 5000 ms wraps to 0. The stepped radius
   // shows A's 0.1 until key 1 and Z's 20 after it. The offset x lerps from −5 to 5, so 0.25 gives
   // −2.5.
   const Step steps[] = {
       {625, 0.25f, 0.1f, -2.5f},
       {1250, 0.5f, 0.1f, 0.0f},
       {2600, 0.96f, 20.0f, 4.6f},
       {5000, 0.0f, 0.1f, -5.0f},
   };
   for (const Step& s : steps)
   {
      animateAt(light, s.ms);
      // Colour and brightness both follow the level: red = level * level.
      EXPECT_NEAR(light->getAnimBrightness(), s.level, 1e-4f) << s.ms;
      EXPECT_NEAR(light->getAnimColour().red, s.level * s.level, 1e-4f) << s.ms;
      EXPECT_NEAR(light->getAnimRadius(), s.radius, 1e-4f) << s.ms;
      EXPECT_NEAR(light->getAnimOffset().x, s.offsetX, 1e-3f) << s.ms;
      // The light's position is the object's x of 1 plus the animated offset.
      EXPECT_NEAR(light->getLightPosition().x, 1.0f + s.offsetX, 1e-3f) << s.ms;
      EXPECT_NEAR(light->getAnimRotation(), 359.0f * s.level, 0.05f) << s.ms;
      // The box holds the offset position.
      EXPECT_LE(light->getObjBox().min.x, s.offsetX - 0.5f + 1e-4f);
      EXPECT_GE(light->getObjBox().max.x, s.offsetX + 0.5f - 1e-4f);
   }
   // The alpha of an all-animated colour is Colour's.
   EXPECT_EQ(light->getAnimColour().alpha, 1.0f);

   // One letter holds its channel.
   data("FxAnimated")->mBrightnessKeys = gStringTable->insert("M");
   light->resetAnimation();
   animateAt(light, 6000);
   EXPECT_NEAR(light->getAnimBrightness(), 0.48f, 1e-4f);
}

TEST_F(FxLightTest, SeparateColourKeysFallBackOrClamp)
{
   // Separate colour keys: red has five letters, green two and blue none.
   Con::evaluate(
       "datablock fxLightData(FxSplit) { AnimColour = true; SingleColourKeys = false;"
       "   Colour = \"0.2 0.3 0.4 0.5\"; RedKeys = \"AZAZA\"; GreenKeys = \"AZ\"; BlueKeys = \"\"; };");
   world.setClock(0);
   fxLight* light = world.makeClient<fxLight>("FxSplit");
   ASSERT_NE(light, nullptr);
   animateAt(light, 1000);
   // Without blue keys the whole colour is the static one.
   const ColorF& colour = light->getAnimColour();
   // Each component, alpha included, is the block's static Colour.
   EXPECT_FLOAT_EQ(colour.red, 0.2f);
   EXPECT_FLOAT_EQ(colour.green, 0.3f);
   EXPECT_FLOAT_EQ(colour.blue, 0.4f);
   EXPECT_FLOAT_EQ(colour.alpha, 0.5f);

   // Green "AZ" read at red's positions (up to 4) stays on its own last
   // letter; a string a script shortened since the reset too.
   data("FxSplit")->mBlueKeys = gStringTable->insert("AZAZA");
   light->resetAnimation();
   // At this position green's "AZ" is read past its last index and holds Z, which is 1.
   animateAt(light, 5000); // p = 4
   EXPECT_FLOAT_EQ(light->getAnimColour().green, 1.0f);
   data("FxSplit")->mBlueKeys = gStringTable->insert("Z");
   // Blue now has one letter and the light is not reset, so an index past its end still reads its
   // only letter Z, which is 1.
   animateAt(light, 6250); // p = 1: j = 2
   EXPECT_FLOAT_EQ(light->getAnimColour().blue, 1.0f);
}

TEST_F(FxLightTest, CorrectionsAreWrittenIntoTheSharedBlock)
{
   // Odd values are corrected in the block itself, so every light that shares the block sees the
   // corrected value.
   Con::evaluate("datablock fxLightData(FxOdd) { ColourTime = 0.02; FarDistance = -1; NearDistance = 10;"
                 "   BlendMode = 7; };");
   fxLightData* odd = data("FxOdd");
   fxLight* first = world.makeClient<fxLight>("FxOdd");
   fxLight* second = world.makeClient<fxLight>("FxOdd");
   ASSERT_NE(first, nullptr);
   ASSERT_NE(second, nullptr);
   // A negative far distance becomes 0.001, a near distance beyond the far one drops to 0, and
   // blend mode 7 falls back to 0.
   EXPECT_FLOAT_EQ(odd->mFarDistance, 0.001f);
   EXPECT_FLOAT_EQ(odd->mNearDistance, 0.0f);
   EXPECT_EQ(odd->mBlendMode, 0);
   // A colour time below 0.1 stays as written until a light animates, which raises it to 0.1 in
   // the shared block; 100100 ms is 100 ms after the world's starting clock.
   EXPECT_FLOAT_EQ(odd->mColourTime, 0.02f);
   animateAt(first, 100100);
   EXPECT_FLOAT_EQ(odd->mColourTime, 0.1f);
   EXPECT_EQ(second->getLightData()->mColourTime, 0.1f);
}

TEST_F(FxLightTest, FlareSizeFollowsTheCameraDistance)
{
   Con::evaluate("datablock fxLightData(FxConstant) { ConstantSizeOn = true; ConstantSize = 2.5; };");
   fxLight* light = world.makeClient<fxLight>("FxPlain");
   fxLight* constant = world.makeClient<fxLight>("FxConstant");
   ASSERT_NE(light, nullptr);
   ASSERT_NE(constant, nullptr);
   struct Case
   {
      F32 distance;
      F32 size;
   };
   // The expected sizes fit near 10 → 3 and far 30 → 0.5 with a linear blend between: at 20 the
   // size is (3 + 0.5)/2 = 1.75. Below near and beyond far the size is clamped. A constant-size
   // block ignores the distance.
   for (const Case& c : {Case{5, 3}, Case{10, 3}, Case{20, 1.75f}, Case{30, 0.5f}, Case{45, 0.5f}})
   {
      EXPECT_FLOAT_EQ(light->flareSizeAt(c.distance), c.size) << c.distance;
      EXPECT_FLOAT_EQ(constant->flareSizeAt(c.distance), 2.5f) << c.distance;
   }
}

TEST_F(FxLightTest, FlareVisibilityNeedsAClearLineAndTheRightView)
{
   fxLight* light = world.makeClient<fxLight>("FxPlain", Point3F(0, 20, 0));
   ASSERT_NE(light, nullptr);
   // The eye sits at the origin, 20 units from the light along y, with nothing between them.
   world.placeEye(Point3F(0, 0, 0));
   const Point3F at(0, 20, 0);
   EXPECT_TRUE(light->testFlareVisibility(at, nullptr));

   // A wall across the line hides it; the light's own box is back after.
   const Box3F box = light->getObjBox();
   // A wall at y = 10 lies across the line from the eye to the light.
   Wall* wall = place(new Wall("wall", Point3F(3, 0.5f, 3)), Point3F(0, 10, 0));
   EXPECT_FALSE(light->testFlareVisibility(at, nullptr));
   EXPECT_EQ(light->getObjBox().min, box.min);
   EXPECT_EQ(light->getObjBox().max, box.max);
   // ...unless it is the object the light hangs on.
   EXPECT_TRUE(light->testFlareVisibility(at, wall));
   unplace(wall);

   // Third person without FlareTP: hidden though nothing blocks it.
   world.eye->firstPerson = false;
   EXPECT_TRUE(light->testFlareVisibility(at, nullptr));
   // FlareTP lives in the shared block, so it is set back to true below for what follows.
   light->getLightData()->mFlareTP = false;
   EXPECT_FALSE(light->testFlareVisibility(at, nullptr));
   world.eye->firstPerson = true;
   EXPECT_TRUE(light->testFlareVisibility(at, nullptr));
   light->getLightData()->mFlareTP = true;

   // No control object: nothing to see it.
   world.connection->setControlObject(nullptr);
   EXPECT_FALSE(light->testFlareVisibility(at, nullptr));
}

TEST_F(FxLightTest, ClientLightsHandTheirPointLightToTheFrame)
{
   Con::evaluate("datablock fxLightData(FxRed) { Colour = \"1 0 0 1\"; Brightness = 0.5; Radius = 7; };"
                 "datablock fxLightData(FxDark) { LightOn = false; };");
   fxLight* light = world.makeClient<fxLight>("FxRed", Point3F(4, 5, 6));
   fxLight* dark = world.makeClient<fxLight>("FxDark");
   ASSERT_NE(light, nullptr);
   ASSERT_NE(dark, nullptr);
   // A client copy joins the global light set when it registers.
   EXPECT_TRUE(Sim::getLightSet()->isMember(light));

   LightManager* manager = graph->getLightManager();
   // Only FxRed registers: FxDark, with LightOn false, adds no light.
   manager->registerLights(false);
   ASSERT_EQ(manager->getNumLights(), 1u);
   const LightInfo* info = manager->getLight(0);
   EXPECT_EQ(info->mType, LightInfo::Point);
   EXPECT_EQ(info->mPosition, Point3F(4, 5, 6));
   // The point light's colour is Colour scaled by Brightness: red 1 × 0.5 = 0.5, green stays 0.
   EXPECT_FLOAT_EQ(info->mColour.red, 0.5f);
   EXPECT_FLOAT_EQ(info->mColour.green, 0.0f);
   EXPECT_FLOAT_EQ(info->mRadius, 7.0f);

   // With true, neither light registers; after setEnable false the light is missing from the false
   // pass as well.
   manager->registerLights(true);
   EXPECT_EQ(manager->getNumLights(), 0u);
   Con::executef(light, 2, "setEnable", "false");
   manager->registerLights(false);
   EXPECT_EQ(manager->getNumLights(), 0u);

   // Deleting both lights removes them from the light set, which leaves it empty.
   dark->deleteObject();
   light->deleteObject();
   EXPECT_EQ(Sim::getLightSet()->size(), 0u);
}

TEST_F(FxLightTest, AttachingNeedsAGameBase)
{
   Con::evaluate("new fxLight(FxHung) { dataBlock = FxPlain; };"
                 "new SimObject(FxNotAGameBase);");
   auto* light = dynamic_cast<fxLight*>(Sim::findObject("FxHung"));
   ASSERT_NE(light, nullptr);
   // Added to the world's group so tearDown deletes the script-made objects.
   world.owned->addObject(light);
   world.owned->addObject(Sim::findObject("FxNotAGameBase"));
   // A plain SimObject and an unknown name print the same message and both leave the attachment
   // empty.
   for (const char* name : {"FxNotAGameBase", "FxNowhere"})
   {
      Con::evaluate((std::string("FxHung.attachToObject(") + name + ");").c_str());
      EXPECT_TRUE(printed(std::string("Couldn't find ") + name + " object to attach to!"));
      EXPECT_EQ(light->getAttachedObject(), nullptr);
   }
   // A data block resolves by name, but attaching to it still leaves the attachment empty.
   Con::evaluate("FxHung.attachToObject(FxEyeData);");
   EXPECT_EQ(light->getAttachedObject(), nullptr);

   // Attached by id, the light then processes after the eye.
   Con::evaluate(("FxHung.attachToObject(" + std::to_string(world.eye->getId()) + ");").c_str());
   EXPECT_EQ(light->getAttachedObject(), world.eye);
   EXPECT_EQ(light->getProcessAfter(), world.eye);
   // The object going takes the attachment with it.
   world.eye->deleteObject();
   world.eye = nullptr;
   EXPECT_EQ(light->getAttachedObject(), nullptr);
   EXPECT_EQ(light->getProcessAfter(), nullptr);
}

TEST_F(FxLightTest, DataBlockRoundTripsEveryField)
{
   Con::evaluate(
       "datablock fxLightData(FxEverything) { LightOn = false; Radius = 3.5; Brightness = 2;"
       "   Colour = \"0.2 0.4 0.6 0.8\"; FlareOn = true; FlareTP = false; FlareBitmap = \"common/flare\";"
       "   FlareColour = \"1 0.5 0 1\"; ConstantSizeOn = true; ConstantSize = 4; NearSize = 5; FarSize = 6;"
       "   NearDistance = 7; FarDistance = 8; FadeTime = 9; BlendMode = 2; AnimColour = true;"
       "   AnimBrightness = false; AnimRadius = true; AnimOffsets = false; AnimRotation = true;"
       "   LinkFlare = false; LinkFlareSize = true; MinColour = \"0.1 0.2 0.3 0.4\";"
       "   MaxColour = \"0.9 0.8 0.7 0.6\"; MinBrightness = 0.25; MaxBrightness = 3; MinRadius = 1;"
       "   MaxRadius = 30; StartOffset = \"1 2 3\"; EndOffset = \"4 5 6\"; MinRotation = 10;"
       "   MaxRotation = 20; SingleColourKeys = false; RedKeys = \"AB\"; GreenKeys = \"CD\";"
       "   BlueKeys = \"EF\"; BrightnessKeys = \"GH\"; RadiusKeys = \"IJ\"; OffsetKeys = \"KL\";"
       "   RotationKeys = \"MN\"; ColourTime = 1; BrightnessTime = 2; RadiusTime = 3; OffsetTime = 4;"
       "   RotationTime = 5; LerpColour = false; LerpBrightness = true; LerpRadius = false;"
       "   LerpOffset = true; LerpRotation = false; };");
   fxLightData* sent = data("FxEverything");
   ASSERT_NE(sent, nullptr);
   // 2048 bytes hold every field; a second stream reads the same buffer back.
   std::vector<U8> buffer(2048);
   BitStream out(buffer.data(), U32(buffer.size()));
   sent->packData(&out);
   BitStream in(buffer.data(), U32(buffer.size()));
   fxLightData got;
   got.unpackData(&in);
   // Equal cursor positions show that unpacking read exactly the bits that packing wrote.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());

   // Colours travel as bytes.
   auto sameColour = [](const ColorF& a, const ColorF& b)
   {
      return std::abs(a.red - b.red) <= 1.0f / 255 && std::abs(a.green - b.green) <= 1.0f / 255 &&
             std::abs(a.blue - b.blue) <= 1.0f / 255 && std::abs(a.alpha - b.alpha) <= 1.0f / 255;
   };
   EXPECT_TRUE(sameColour(got.mColour, sent->mColour));
   EXPECT_TRUE(sameColour(got.mFlareColour, sent->mFlareColour));
   EXPECT_TRUE(sameColour(got.mMinColour, sent->mMinColour));
   EXPECT_TRUE(sameColour(got.mMaxColour, sent->mMaxColour));
   EXPECT_STREQ(got.mFlareBitmap, sent->mFlareBitmap);
   // Each row pairs the received value with the sent one; the row index in a failure message names
   // the field.
   const bool flags[][2] = {
       {got.mLightOn, sent->mLightOn},
       {got.mFlareOn, sent->mFlareOn},
       {got.mFlareTP, sent->mFlareTP},
       {got.mConstantSizeOn, sent->mConstantSizeOn},
       {got.mUseColour, sent->mUseColour},
       {got.mUseBrightness, sent->mUseBrightness},
       {got.mUseRadius, sent->mUseRadius},
       {got.mUseOffsets, sent->mUseOffsets},
       {got.mUseRotation, sent->mUseRotation},
       {got.mLinkFlare, sent->mLinkFlare},
       {got.mLinkFlareSize, sent->mLinkFlareSize},
       {got.mSingleColourKeys, sent->mSingleColourKeys},
       {got.mLerpColour, sent->mLerpColour},
       {got.mLerpBrightness, sent->mLerpBrightness},
       {got.mLerpRadius, sent->mLerpRadius},
       {got.mLerpOffset, sent->mLerpOffset},
       {got.mLerpRotation, sent->mLerpRotation},
   };
   for (U32 i = 0; i < sizeof(flags) / sizeof(flags[0]); i++)
      EXPECT_EQ(flags[i][0], flags[i][1]) << i;
   const F32 values[][2] = {
       {got.mRadius, sent->mRadius},
       {got.mBrightness, sent->mBrightness},
       {got.mConstantSize, sent->mConstantSize},
       {got.mNearSize, sent->mNearSize},
       {got.mFarSize, sent->mFarSize},
       {got.mNearDistance, sent->mNearDistance},
       {got.mFarDistance, sent->mFarDistance},
       {got.mFadeTime, sent->mFadeTime},
       {F32(got.mBlendMode), F32(sent->mBlendMode)},
       {got.mMinBrightness, sent->mMinBrightness},
       {got.mMaxBrightness, sent->mMaxBrightness},
       {got.mMinRadius, sent->mMinRadius},
       {got.mMaxRadius, sent->mMaxRadius},
       {got.mStartOffset.x, sent->mStartOffset.x},
       {got.mStartOffset.z, sent->mStartOffset.z},
       {got.mEndOffset.y, sent->mEndOffset.y},
       {got.mMinRotation, sent->mMinRotation},
       {got.mMaxRotation, sent->mMaxRotation},
       {got.mColourTime, sent->mColourTime},
       {got.mBrightnessTime, sent->mBrightnessTime},
       {got.mRadiusTime, sent->mRadiusTime},
       {got.mOffsetTime, sent->mOffsetTime},
       {got.mRotationTime, sent->mRotationTime},
   };
   for (U32 i = 0; i < sizeof(values) / sizeof(values[0]); i++)
      EXPECT_EQ(values[i][0], values[i][1]) << i;
   // Key strings are checked against the script's literals rather than the sent block.
   const char* keys[][2] = {
       {got.mRedKeys, "AB"},        {got.mGreenKeys, "CD"},  {got.mBlueKeys, "EF"},
       {got.mBrightnessKeys, "GH"}, {got.mRadiusKeys, "IJ"}, {got.mOffsetKeys, "KL"},
       {got.mRotationKeys, "MN"},
   };
   for (auto& k : keys)
      EXPECT_STREQ(k[0], k[1]);
}

TEST_F(FxLightTest, UpdatesCarryTheLightUnderBitZeroAndTheShaftAlways)
{
   Con::evaluate("$sentLight = new fxLight() { dataBlock = FxPlain; Enable = false; IconSize = 2; position = "
                 "\"1 2 3\"; };"
                 "$sentShaft = new volumeLight() { dataBlock = FxPlain; lpDistance = 4; ShootDistance = 9;"
                 "   Xextent = 2; Yextent = 3; SubdivideU = 5; SubdivideV = 6; FootColour = \"1 0 0 1\";"
                 "   TailColour = \"0 0 1 0.5\"; position = \"7 8 9\"; };");
   auto* sent = dynamic_cast<fxLight*>(Sim::findObject(Con::getVariable("$sentLight")));
   auto* shaft = dynamic_cast<volumeLight*>(Sim::findObject(Con::getVariable("$sentShaft")));
   ASSERT_NE(sent, nullptr);
   ASSERT_NE(shaft, nullptr);
   world.owned->addObject(sent);
   world.owned->addObject(shaft);

   // Mask 0 carries no light state, so the copy keeps a fresh fxLight's defaults: enabled, icon
   // size 1, at the origin. Mask 1 carries Enable false, IconSize 2 and the position.
   for (U32 mask : {0u, 1u})
   {
      std::vector<U8> buffer(1024);
      BitStream out(buffer.data(), U32(buffer.size()));
      sent->packUpdate(nullptr, mask, &out);
      BitStream in(buffer.data(), U32(buffer.size()));
      std::unique_ptr<fxLight> holder(new fxLight);
      fxLight& got = *holder;
      // The ghost flag marks the fresh object as a client copy before it unpacks.
      got.setNetFlags(NetObject::GhostFlag);
      got.unpackUpdate(nullptr, &in);
      EXPECT_EQ(in.getCurPos(), out.getCurPos()) << mask;
      EXPECT_EQ(got.isEnabled(), mask == 0) << mask;
      EXPECT_EQ(got.getIconSize(), mask ? 2.0f : 1.0f) << mask;
      EXPECT_EQ(got.getTransform().getPosition(), mask ? Point3F(1, 2, 3) : Point3F(0, 0, 0)) << mask;
   }

   // No mask at all: the shaft's nine fields still travel.
   std::vector<U8> buffer(1024);
   BitStream out(buffer.data(), U32(buffer.size()));
   shaft->packUpdate(nullptr, 0, &out);
   BitStream in(buffer.data(), U32(buffer.size()));
   std::unique_ptr<volumeLight> holder(new volumeLight);
   volumeLight& got = *holder;
   got.setNetFlags(NetObject::GhostFlag);
   got.unpackUpdate(nullptr, &in);
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(got.getTransform().getPosition(), Point3F(7, 8, 9));
   EXPECT_EQ(got.mLPDistance, 4.0f);
   EXPECT_EQ(got.mShootDistance, 9.0f);
   EXPECT_EQ(got.mXExtent, 2.0f);
   EXPECT_EQ(got.mYExtent, 3.0f);
   EXPECT_EQ(got.mSubdivideU, 5);
   EXPECT_EQ(got.mSubdivideV, 6);
   EXPECT_EQ(got.mFootColour, ColorF(1, 0, 0, 1));
   // Tail alpha travels as a byte, so it is compared only within 1/255.
   EXPECT_EQ(got.mTailColour.blue, 1.0f);
   EXPECT_NEAR(got.mTailColour.alpha, 0.5f, 1.0f / 255);
   // The box's max follows X extent, Y extent and shoot distance: (2, 3, 9).
   EXPECT_EQ(got.getObjBox().max, Point3F(2, 3, 9));
}

TEST_F(FxLightTest, GhostsOverALocalConnectionLightTheClientFrame)
{
   CraftedConnectionPtr client, server;
   // connectLocalPair returns an empty string on success and a message otherwise.
   ASSERT_EQ(connectLocalPair(client, server), "");
   Con::evaluate("datablock fxLightData(FxGreen) { Colour = \"0 1 0 1\"; Radius = 4; };"
                 "$light = new fxLight() { dataBlock = FxGreen; IconSize = 3; position = \"1 2 3\"; };"
                 "$shaft = new volumeLight() { dataBlock = FxGreen; Xextent = 2; SubdivideV = 4; };");
   auto* light = dynamic_cast<fxLight*>(Sim::findObject(Con::getVariable("$light")));
   auto* shaft = dynamic_cast<volumeLight*>(Sim::findObject(Con::getVariable("$shaft")));
   ASSERT_NE(light, nullptr);
   ASSERT_NE(shaft, nullptr);
   world.owned->addObject(light);
   world.owned->addObject(shaft);
   server->activateGhosting();
   // Eight rounds of packet exchange give the ghosts time to be created on the client.
   exchangePackets(server, client, 8);

   // Maps a server object to its client ghost through the ghost index, or to null when it has no
   // ghost.
   auto ghostOf = [&](NetObject* object)
   {
      const S32 index = server->getGhostIndex(object);
      return index < 0 ? nullptr : client->resolveGhost(index);
   };
   auto* lightGhost = dynamic_cast<fxLight*>(ghostOf(light));
   auto* shaftGhost = dynamic_cast<volumeLight*>(ghostOf(shaft));
   ASSERT_NE(lightGhost, nullptr);
   ASSERT_NE(shaftGhost, nullptr);
   // The ghost points at the same data block object as the server light.
   EXPECT_EQ(lightGhost->getLightData(), light->getLightData());
   EXPECT_EQ(lightGhost->getIconSize(), 3.0f);
   EXPECT_EQ(shaftGhost->mXExtent, 2.0f);
   EXPECT_EQ(shaftGhost->mSubdivideV, 4);
   EXPECT_TRUE(Sim::getLightSet()->isMember(lightGhost));
   // Only the client ghost joins the light set; the server object does not.
   EXPECT_FALSE(Sim::getLightSet()->isMember(light));

   LightManager* manager = graph->getLightManager();
   manager->registerLights(false);
   // The light and the shaft's own light, both green.
   ASSERT_EQ(manager->getNumLights(), 2u);
   EXPECT_EQ(lightGhost->getLight().mPosition, Point3F(1, 2, 3));
   EXPECT_EQ(lightGhost->getLight().mColour, ColorF(0, 1, 0, 1));
   EXPECT_EQ(lightGhost->getLight().mRadius, 4.0f);

   // Disabled on the server, dark on the client.
   Con::evaluate("$light.setEnable(false);");
   // Two rounds carry the disable to the ghost; the shaft's light still registers, so one light
   // remains.
   exchangePackets(server, client, 2);
   EXPECT_FALSE(lightGhost->isEnabled());
   manager->registerLights(false);
   EXPECT_EQ(manager->getNumLights(), 1u);
}

// ---- the shaft's geometry through a recording GL table ------------------------------------

struct ShaftDraw
{
   std::vector<Point3F> vertices;
   std::vector<ColorF> colours; // one per vertex
   // Set by the last glColor4f and copied onto each vertex that follows.
   ColorF current;
};
// The recording lambdas capture nothing, so they reach the record through this global; it is set
// only while a ShaftRecording lives.
ShaftDraw* sShaftDraw = nullptr;

// Replaces the global GL call table with recorders for its lifetime and restores it when
// destroyed, so a render inside the scope writes into record. Only one can live at a time, because
// all of them share sShaftDraw.
class ShaftRecording
{
public:
   ShaftRecording()
   {
      // The whole table is saved before any entry changes, so the destructor also restores the
      // entries not replaced here.
      saved = gGLCall;
      sShaftDraw = &record;
      // State, texture and begin/end calls become no-ops; only colour and vertex calls record
      // anything.
      gGLCall.glEnable = [](GLenum) {};
      gGLCall.glDisable = [](GLenum) {};
      gGLCall.glTexEnvi = [](GLenum, GLenum, GLint) {};
      gGLCall.glBlendFunc = [](GLenum, GLenum) {};
      gGLCall.glBindTexture = [](GLenum, GLuint) {};
      gGLCall.glDepthMask = [](GLboolean) {};
      gGLCall.glBegin = [](GLenum) {};
      gGLCall.glEnd = [] {};
      gGLCall.glTexCoord2f = [](GLfloat, GLfloat) {};
      gGLCall.glColor4f = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a)
      { sShaftDraw->current.set(r, g, b, a); };
      // Each vertex stores the colour current at that moment, which keeps colours parallel to
      // vertices.
      gGLCall.glVertex3f = [](GLfloat x, GLfloat y, GLfloat z)
      {
         sShaftDraw->vertices.push_back(Point3F(x, y, z));
         sShaftDraw->colours.push_back(sShaftDraw->current);
      };
   }
   ~ShaftRecording()
   {
      gGLCall = saved;
      sShaftDraw = nullptr;
   }
   ShaftDraw record;

private:
   GLCallTable saved;
};

TEST_F(FxLightTest, ShaftDrawsItsFootAndSlices)
{
   Con::evaluate("$shaft = new volumeLight() { dataBlock = FxPlain; };");
   auto* shaft = dynamic_cast<volumeLight*>(Sim::findObject(Con::getVariable("$shaft")));
   ASSERT_NE(shaft, nullptr);
   world.owned->addObject(shaft);
   {
      ShaftRecording gl;
      shaft->renderVolume();
      // One foot and two quads per slice, 33 slices each way.
      EXPECT_EQ(gl.record.vertices.size(), 4u * 133u);
      // The foot: 6 x 6 in the z = 0 plane.
      EXPECT_EQ(gl.record.vertices[0], Point3F(-3, -3, 0));
      EXPECT_EQ(gl.record.vertices[2], Point3F(3, 3, 0));
      // A shaft leaves the foot away from the light point 8 below it, 15 long.
      for (size_t v = 4; v < gl.record.vertices.size(); v++)
         if (gl.record.vertices[v].z > 0.0f)
         {
            EXPECT_NEAR(gl.record.vertices[v].z, 15.0f * 8.0f / std::sqrt(9.0f + 64.0f), 1.0f);
            break;
         }
   }

   // Red tails; the foot colour stays.
   Con::evaluate("$shaft.settailColour(1, 0, 0, 1);");
   {
      ShaftRecording gl;
      shaft->renderVolume();
      // Past the foot, vertices on z = 0 are slice feet in the foot colour and the rest are tails
      // in the new colour: 132 quads × 2 gives 264 of each.
      U32 tails = 0, feet = 0;
      for (size_t v = 4; v < gl.record.vertices.size(); v++)
      {
         const ColorF& c = gl.record.colours[v];
         if (gl.record.vertices[v].z == 0.0f)
         {
            feet++;
            EXPECT_EQ(c, ColorF(1, 1, 1, 0.2f)) << v;
         }
         else
         {
            tails++;
            EXPECT_EQ(c, ColorF(1, 0, 0, 1)) << v;
         }
      }
      EXPECT_EQ(tails, 264u);
      EXPECT_EQ(feet, tails);
   }

   // No steps across x: the foot and the slices across y only.
   Con::evaluate("$shaft.setSubdivideU(0);");
   {
      ShaftRecording gl;
      shaft->renderVolume();
      // With U at 0 only the 33 slices across y remain: 1 + 66 quads.
      EXPECT_EQ(gl.record.vertices.size(), 4u * (1u + 2u * 33u));
   }
   Con::evaluate("$shaft.setSubdivideV(-3);");
   {
      ShaftRecording gl;
      shaft->renderVolume();
      // A negative V count draws no slices, leaving only the foot's four vertices.
      EXPECT_EQ(gl.record.vertices.size(), 4u);
   }

   // The box follows the extents at once.
   Con::evaluate("$shaft.setXextent(10);");
   // setXextent updates the object box and the world box at once, with no render needed.
   EXPECT_EQ(shaft->getObjBox().min, Point3F(-10, -6, -15));
   EXPECT_EQ(shaft->getObjBox().max, Point3F(10, 6, 15));
   EXPECT_EQ(shaft->getWorldBox().max.x, 10.0f);
}
} // namespace
