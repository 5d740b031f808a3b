// The sun flare without a GL context: where the sun is drawn, following the
// scene's sun light, the channels on their clock, console setters and what
// the update carries; and a removed sun leaving the light manager.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/bitStream.h"
#include "math/mMath.h"
#include "game/fx/fxSunLight.h"
#include "sceneGraph/sceneGraphFixture.h"
#include "terrain/sun.h"

#include "fxLightWorld.h"

namespace
{
// FxLightWorld is set up after the scene graph fixture and torn down before it, in reverse order.
class FxSunLightTest : public SceneGraphFixture
{
protected:
   FxLightWorld world;

   void SetUp() override
   {
      SceneGraphFixture::SetUp();
      world.setUp(graph);
   }

   void TearDown() override
   {
      world.tearDown();
      SceneGraphFixture::TearDown();
   }

   // The sun is created by script and stored in $sun, so later console calls such as
   // $sun.setColourTime reach it. The fields text is spliced into the object body, and the result
   // is null if the script made no fxSunLight.
   fxSunLight* makeServerSun(const char* fields = "")
   {
      Con::evaluate((std::string("$sun = new fxSunLight() { ") + fields + " };").c_str());
      auto* sun = dynamic_cast<fxSunLight*>(Sim::findObject(Con::getVariable("$sun")));
      if (sun) world.owned->addObject(sun);
      return sun;
   }

   // The server sun's update, mask 1, read into a client copy.
   static void sendUpdate(fxSunLight* from, fxSunLight* to, U32 mask = 1)
   {
      // The update is written and read back from the start of the same 2048-byte buffer with no
      // connection. The final check shows the reader consumed exactly the bits written, so pack
      // and unpack agree on field order and widths.
      std::vector<U8> buffer(2048);
      BitStream out(buffer.data(), U32(buffer.size()));
      from->packUpdate(nullptr, mask, &out);
      BitStream in(buffer.data(), U32(buffer.size()));
      to->unpackUpdate(nullptr, &in);
      EXPECT_EQ(in.getCurPos(), out.getCurPos());
   }
};

TEST(FxSunAnglesTest, FoldOverThePolesAndClamp)
{
   struct Case
   {
      F32 azimuth, elevation;
      F32 drawnAzimuth, drawnElevation;
   };
   // An elevation past a pole folds to 180 minus it and turns the azimuth by 180, so (10, 100)
   // becomes (190, 80) and (200, -100) becomes (20, -80) after wrapping. An azimuth outside 0 to
   // 359 is clamped, not wrapped, so 400 becomes 359 and -10 becomes 0. A pole exactly at 90 stays
   // put.
   const Case cases[] = {
       {10, 100, 190, 80}, {200, -100, 20, -80}, {400, 30, 359, 30}, {-10, 30, 0, 30}, {90, 90, 90, 90},
   };
   for (const Case& c : cases)
   {
      F32 az = c.azimuth, el = c.elevation;
      fxSunLight::foldSunAngles(az, el);
      EXPECT_FLOAT_EQ(az, c.drawnAzimuth) << c.azimuth << " " << c.elevation;
      EXPECT_FLOAT_EQ(el, c.drawnElevation) << c.azimuth << " " << c.elevation;
   }
}

TEST_F(FxSunLightTest, FlareSitsInTheSunsDirectionJustInsideTheVisibleDistance)
{
   fxSunLight* sun = world.makeClient<fxSunLight>(nullptr);
   ASSERT_NE(sun, nullptr);
   // Unlocked, so the sun's own azimuth and elevation drive the flare.
   sun->mLockToRealSun = false;
   sun->mSunAzimuth = 10;
   sun->mSunElevation = 100;
   world.placeEye(Point3F(1, 2, 3));
   graph->setVisibleDistance(400);
   // A step of no time updates the drawn angles and the flare position without advancing any
   // channel.
   sun->animate(0);
   EXPECT_FLOAT_EQ(sun->getDrawnAzimuth(), 190);
   EXPECT_FLOAT_EQ(sun->getDrawnElevation(), 80);
   const Point3F toFlare = sun->getFlarePosition() - Point3F(1, 2, 3);
   // 0.999 times the visible distance 400 gives 399.6 from the eye.
   EXPECT_NEAR(toFlare.len(), 0.999f * 400, 0.01f);
   // 80 degrees up, towards azimuth 190 (a little west of south).
   EXPECT_NEAR(toFlare.z / toFlare.len(), std::sin(80 * M_PI_F / 180), 1e-4f);
   EXPECT_LT(toFlare.y, 0);
   EXPECT_LT(toFlare.x, 0);

   // Locked to the scene's sun shining straight down: the flare overhead.
   sun->mLockToRealSun = true;
   // A downward vector light is offered as the scene's sun. A locked sun reads it during
   // prepRenderImage and takes elevation 90. The light is removed before it leaves scope, so the
   // manager keeps no pointer to this stack object.
   LightInfo sunLight;
   sunLight.mType = LightInfo::Vector;
   sunLight.mDirection.set(0, 0, -1);
   graph->getLightManager()->addLight(&sunLight);
   std::unique_ptr<SceneState> state(makeState(Point3F(0, 0, 0)));
   sun->prepRenderImage(state.get(), 1, 0, false);
   EXPECT_FLOAT_EQ(sun->mSunElevation, 90);
   graph->getLightManager()->removeLight(&sunLight);
}

TEST_F(FxSunLightTest, ChannelsRunOnTheirTimesAndNeverHang)
{
   fxSunLight* sun = world.makeClient<fxSunLight>(nullptr);
   ASSERT_NE(sun, nullptr);
   // The steps add up to 0, 1.25, 2.5 and 5 s. Two key steps over 5 s run at 0.4 a second, so 1.25
   // s lands halfway from A to Z (0.75), 2.5 s lands on Z (1.0), and 5 s lands back on A (0.5).
   sun->mUseSize = true;
   // Default "AZA" over 5 s: 0.5 -> 1 -> 0.5.
   for (auto [dt, size] : {std::pair<F32, F32>{0, 0.5f}, {1.25f, 0.75f}, {1.25f, 1.0f}, {2.5f, 0.5f}})
   {
      sun->animate(dt);
      EXPECT_FLOAT_EQ(sun->getAnimSize(), size) << dt;
   }
   // A pass of no time would loop for ever: the size holds.
   sun->mSizeTime = 0;
   sun->animate(1.0f);
   EXPECT_FLOAT_EQ(sun->getAnimSize(), 0.5f);
   // A negative time is treated like zero: the size still holds.
   sun->mSizeTime = -3;
   sun->animate(1.0f);
   EXPECT_FLOAT_EQ(sun->getAnimSize(), 0.5f);

   // Separate colour keys without blue keys: the static colour.
   sun->mUseColour = true;
   // With separate keys and an empty blue string, the colour falls back to the static mColour.
   sun->mSingleColourKeys = false;
   sun->mColour.set(0.2f, 0.3f, 0.4f, 1);
   sun->mBlueKeys = gStringTable->insert("");
   sun->resetAnimation();
   sun->animate(1.0f);
   EXPECT_FLOAT_EQ(sun->getAnimColour().green, 0.3f);
   // Red "AZAZA" drives the positions; green and blue, shortened by a
   // script since the reset, stay on their last letters.
   sun->mRedKeys = gStringTable->insert("AZAZA");
   sun->mGreenKeys = sun->mBlueKeys = gStringTable->insert("AZAZA");
   // The reset takes the rate from the five-letter strings: four steps over the 5 s colour time,
   // or 0.8 a second. 5 s therefore reaches position 4, the fifth letter, A, on red. The shortened
   // strings hold their last letter Z there.
   sun->resetAnimation();
   sun->mGreenKeys = gStringTable->insert("Z");
   sun->mBlueKeys = gStringTable->insert("AZ");
   sun->animate(5.0f); // p = 4
   EXPECT_FLOAT_EQ(sun->getAnimColour().red, 0.0f);
   EXPECT_FLOAT_EQ(sun->getAnimColour().green, 1.0f);
   EXPECT_FLOAT_EQ(sun->getAnimColour().blue, 1.0f);
}

TEST_F(FxSunLightTest, ConsoleSettersReachTheClients)
{
   fxSunLight* server = makeServerSun();
   ASSERT_NE(server, nullptr);
   fxSunLight* client = world.makeClient<fxSunLight>(nullptr);
   ASSERT_NE(client, nullptr);
   // The default keys give a rate of 0.4 key steps a second before any setter runs.
   EXPECT_FLOAT_EQ(client->getColourRate(), 0.4f);

   // Zero and negative times are refused on the server, and the 5 s default stays.
   Con::evaluate("$sun.setColourTime(0); $sun.setSizeTime(-1);");
   EXPECT_EQ(server->mColourTime, 5.0f);
   EXPECT_EQ(server->mSizeTime, 5.0f);
   // Blend mode 5 is stored on the server as given; only the client, after the update, holds mode
   // 0.
   Con::evaluate("$sun.setColourTime(2); $sun.setFlareColour(1, 0.5, 0); $sun.setBlendMode(5);");
   EXPECT_EQ(server->mColour, ColorF(1, 0.5f, 0, 1));
   sendUpdate(server, client);
   // The reset after the update: keys 2.5 times as fast, the mode mended.
   EXPECT_FLOAT_EQ(client->getColourRate(), 1.0f);
   EXPECT_EQ(client->mBlendMode, 0);
}

TEST_F(FxSunLightTest, UpdateCarriesEveryFieldInOrder)
{
   fxSunLight* server = makeServerSun(
       "Enable = false; LocalFlareBitmap = \"common/a\"; RemoteFlareBitmap = \"common/b\"; SunAzimuth = 12;"
       "SunElevation = 34; LockToRealSun = false; FlareTP = false; Colour = \"0.2 0.4 0.6 0.8\";"
       "Brightness = 2; FlareSize = 3; FadeTime = 4; BlendMode = 2; AnimColour = true; AnimBrightness = "
       "false;"
       "AnimRotation = true; AnimSize = false; AnimAzimuth = true; AnimElevation = false; LerpColour = false;"
       "LerpBrightness = true; LerpRotation = false; LerpSize = true; LerpAzimuth = false;"
       "LerpElevation = true; LinkFlareSize = true; SingleColourKeys = false; MinColour = \"0 0.2 0.4 1\";"
       "MaxColour = \"1 0.8 0.6 1\"; MinBrightness = 0.5; MaxBrightness = 1.5; MinRotation = 5;"
       "MaxRotation = 6; MinSize = 7; MaxSize = 8; MinAzimuth = 9; MaxAzimuth = 10; MinElevation = 11;"
       "MaxElevation = 12; RedKeys = \"AB\"; GreenKeys = \"CD\"; BlueKeys = \"EF\"; BrightnessKeys = \"GH\";"
       "RotationKeys = \"IJ\"; SizeKeys = \"KL\"; AzimuthKeys = \"MN\"; ElevationKeys = \"OP\";"
       "ColourTime = 1; BrightnessTime = 2; RotationTime = 3; SizeTime = 4; AzimuthTime = 5;"
       "ElevationTime = 6; position = \"1 2 3\";");
   ASSERT_NE(server, nullptr);
   fxSunLight* client = world.makeClient<fxSunLight>(nullptr);
   ASSERT_NE(client, nullptr);
   // A mask-0 update carries no fields, so the client keeps its own Enable true although the
   // server's is false.
   sendUpdate(server, client, 0);
   EXPECT_TRUE(client->mEnable);
   sendUpdate(server, client);

   EXPECT_EQ(client->getTransform().getPosition(), Point3F(1, 2, 3));
   // Each row pairs the client's value with the server's, and the streamed index names the failing
   // row.
   const bool flags[][2] = {
       {client->mEnable, server->mEnable},
       {client->mLockToRealSun, server->mLockToRealSun},
       {client->mFlareTP, server->mFlareTP},
       {client->mUseColour, server->mUseColour},
       {client->mUseBrightness, server->mUseBrightness},
       {client->mUseRotation, server->mUseRotation},
       {client->mUseSize, server->mUseSize},
       {client->mUseAzimuth, server->mUseAzimuth},
       {client->mUseElevation, server->mUseElevation},
       {client->mLerpColour, server->mLerpColour},
       {client->mLerpBrightness, server->mLerpBrightness},
       {client->mLerpRotation, server->mLerpRotation},
       {client->mLerpSize, server->mLerpSize},
       {client->mLerpAzimuth, server->mLerpAzimuth},
       {client->mLerpElevation, server->mLerpElevation},
       {client->mLinkFlareSize, server->mLinkFlareSize},
       {client->mSingleColourKeys, server->mSingleColourKeys},
   };
   for (U32 i = 0; i < sizeof(flags) / sizeof(flags[0]); i++)
      EXPECT_EQ(flags[i][0], flags[i][1]) << i;
   // Values are compared exactly. The blend mode is cast to F32 to share the table, and mode 2
   // needs no mending.
   const F32 values[][2] = {
       {client->mSunAzimuth, server->mSunAzimuth},
       {client->mSunElevation, server->mSunElevation},
       {client->mBrightness, server->mBrightness},
       {client->mFlareSize, server->mFlareSize},
       {client->mFadeTime, server->mFadeTime},
       {F32(client->mBlendMode), F32(server->mBlendMode)},
       {client->mMinBrightness, server->mMinBrightness},
       {client->mMaxBrightness, server->mMaxBrightness},
       {client->mMinRotation, server->mMinRotation},
       {client->mMaxRotation, server->mMaxRotation},
       {client->mMinSize, server->mMinSize},
       {client->mMaxSize, server->mMaxSize},
       {client->mMinAzimuth, server->mMinAzimuth},
       {client->mMaxAzimuth, server->mMaxAzimuth},
       {client->mMinElevation, server->mMinElevation},
       {client->mMaxElevation, server->mMaxElevation},
       {client->mColourTime, server->mColourTime},
       {client->mBrightnessTime, server->mBrightnessTime},
       {client->mRotationTime, server->mRotationTime},
       {client->mSizeTime, server->mSizeTime},
       {client->mAzimuthTime, server->mAzimuthTime},
       {client->mElevationTime, server->mElevationTime},
   };
   for (U32 i = 0; i < sizeof(values) / sizeof(values[0]); i++)
      EXPECT_EQ(values[i][0], values[i][1]) << i;
   // Colours match only to within 1/255 a channel after the trip through the update.
   for (auto [got, sent] : {std::pair{client->mColour, server->mColour},
                            {client->mMinColour, server->mMinColour},
                            {client->mMaxColour, server->mMaxColour}})
   {
      EXPECT_NEAR(got.red, sent.red, 1.0f / 255);
      EXPECT_NEAR(got.green, sent.green, 1.0f / 255);
      EXPECT_NEAR(got.blue, sent.blue, 1.0f / 255);
      EXPECT_NEAR(got.alpha, sent.alpha, 1.0f / 255);
   }
   // Bitmaps are compared with the server's strings and key strings with the literals the script
   // set.
   const char* keys[][2] = {
       {client->mLocalFlareBitmap, server->mLocalFlareBitmap},
       {client->mRemoteFlareBitmap, server->mRemoteFlareBitmap},
       {client->mRedKeys, "AB"},
       {client->mGreenKeys, "CD"},
       {client->mBlueKeys, "EF"},
       {client->mBrightnessKeys, "GH"},
       {client->mRotationKeys, "IJ"},
       {client->mSizeKeys, "KL"},
       {client->mAzimuthKeys, "MN"},
       {client->mElevationKeys, "OP"},
   };
   for (auto& k : keys)
      EXPECT_STREQ(k[0], k[1]);
}

TEST_F(FxSunLightTest, RemovedSunLeavesTheLightManager)
{
   Sun* sun = new Sun;
   // Flagged as a ghost so it registers its light as the client-side sun, which registerLights
   // then reports.
   sun->setNetFlags(NetObject::GhostFlag);
   ASSERT_TRUE(sun->registerObject());
   LightManager* manager = graph->getLightManager();
   manager->registerLights(false);
   ASSERT_EQ(manager->getSunLight(), &sun->getRegisteredLight());
   // Gone before the next frame's registration: no pointer to it stays.
   sun->deleteObject();
   EXPECT_EQ(manager->getSunLight(), nullptr);
   EXPECT_EQ(manager->getNumLights(), 0u);
}
} // namespace
