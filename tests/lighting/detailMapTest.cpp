// Interior detail maps: the enabling rule, the fade of the mip chain and the
// drawing on units 2 and 3 under Mesa.

#include "lightingTestFixture.h"
#include "glTestContext.h"

#include "console/console.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "lighting/qkDetailMap.h"

#include <gtest/gtest.h>

namespace
{
// Runs on a kept Mesa context with multitexture bound. Tests are skipped when the driver offers
// fewer than four units, because isEnabled needs four and the drawing uses units 2 and 3.
class DetailMapTest : public LightingGLTest
{
protected:
   // Saved in SetUp and restored in TearDown, because the tests change these global GL state
   // fields.
   bool mSavedMultitexture = false;
   S32 mSavedUnits = 0;

   void SetUp() override
   {
      LightingGLTest::SetUp();
      // When the base fixture skipped, no GL state is touched.
      if (IsSkipped()) return;
      GLTestContext::kept("lighting", Size, Size).bindMultitexture();
      mSavedMultitexture = gGLState.multitextureSupported;
      mSavedUnits = gGLState.maxTextureUnits;
      GLint units = 0;
      gGLCall.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
      if (units < 4) GTEST_SKIP() << "driver has " << units << " texture units";
      // These globals are forced on so that isEnabled holds at the start of every test.
      gGLState.multitextureSupported = true;
      gGLState.maxTextureUnits = units;
      gQkDetailMaps = true;
      Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", false);
      // The texture manager is created here because buildTextures uploads through it.
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
   }

   void TearDown() override
   {
      if (mRunning)
      {
         // The record's textures are released before the texture manager is destroyed.
         qkDetailMap::releaseTextures(record);
         TextureManager::preDestroy();
         TextureManager::destroy();
         gGLState.multitextureSupported = mSavedMultitexture;
         gGLState.maxTextureUnits = mSavedUnits;
         Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", false);
         gQkDetailMaps = true;
      }
      LightingGLTest::TearDown();
   }

   // Draws a full-window quad in the colour (0.6, 0.4, 0.2) through the
   // detail set-up with material 0 and reads the centre back.
   std::vector<S32> drawQuad()
   {
      // 32-byte interior vertex records, texture coordinates at byte 16.
      static const F32 vertices[4][8] = {{-1, -1, 0, 0, 0, 0, 0, 0},
                                         {1, -1, 0, 0, 1, 0, 0, 0},
                                         {1, 1, 0, 0, 1, 1, 0, 0},
                                         {-1, 1, 0, 0, 0, 1, 0, 0}};
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      gGLCall.glColor4f(0.6f, 0.4f, 0.2f, 1.0f);
      gGLCall.glEnableClientState(GL_VERTEX_ARRAY);
      // A stride of 32 bytes matches the eight floats of each vertex record.
      gGLCall.glVertexPointer(3, GL_FLOAT, 32, vertices);
      // Binding and drawing sit between beginRender and endRender, so endRender can return units 2
      // and 3 to plain state afterwards.
      qkDetailMap::beginRender(vertices);
      qkDetailMap::bindForMaterial(0, record);
      gGLCall.glDrawArrays(GL_QUADS, 0, 4);
      qkDetailMap::endRender();
      gGLCall.glDisableClientState(GL_VERTEX_ARRAY);
      return pixel(Size / 2, Size / 2);
   }

   // Filled by buildTextures, or on the first bind when only materialList is set.
   qkDetailMap::Record record;
   MaterialList materials;
};

TEST_F(DetailMapTest, EnablingNeedsThePreferenceMultitextureAndFourUnits)
{
   EXPECT_TRUE(qkDetailMap::isEnabled());
   // Three units are not enough, even with the preference and multitexture both on.
   gGLState.maxTextureUnits = 3; // unit 3 would not exist
   EXPECT_FALSE(qkDetailMap::isEnabled());
   gGLState.maxTextureUnits = 4;
   Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", true);
   EXPECT_FALSE(qkDetailMap::isEnabled());
   Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", false);
   gQkDetailMaps = false;
   EXPECT_FALSE(qkDetailMap::isEnabled());
}

TEST_F(DetailMapTest, MaterialWithoutDetailDrawsWithTheNeutralDefault)
{
   materials.addMaterial("plain");
   qkDetailMap::buildTextures(record, &materials);
   const std::vector<S32> colour = drawQuad();
   ASSERT_NE(record.defaultTexture, nullptr);
   // One slot per material, left null for a material without detail.
   ASSERT_EQ(record.detailTextures.size(), 1u);
   EXPECT_EQ(record.detailTextures[0], nullptr);
   // 0.6 x 255 = 153, 0.4 x 255 = 102 and 0.2 x 255 = 51, so the neutral default leaves the vertex
   // colour unchanged within 1.
   EXPECT_NEAR(colour[0], 153, 1);
   EXPECT_NEAR(colour[1], 102, 1);
   EXPECT_NEAR(colour[2], 51, 1);

   // Units 2 and 3 are left plain for the next drawing.
   for (GLenum unit : {GL_TEXTURE2_ARB, GL_TEXTURE3_ARB})
   {
      gGLCall.glActiveTextureARB(unit);
      EXPECT_FALSE(gGLCall.glIsEnabled(GL_TEXTURE_2D));
      EXPECT_EQ(texEnv(GL_TEXTURE_ENV_MODE), GL_REPLACE);
      EXPECT_EQ(texEnv(GL_RGB_SCALE), 1);
   }
   gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);
}

TEST_F(DetailMapTest, TexturesAreBuiltOnFirstBindWhenOnlyTheListIsKnown)
{
   materials.addMaterial("plain");
   record.materialList = &materials;
   // bindForMaterial inside drawQuad builds the textures from materialList and then clears that
   // pointer.
   drawQuad();
   EXPECT_NE(record.defaultTexture, nullptr);
   EXPECT_EQ(record.materialList, nullptr);
   // An index past the list binds nothing and does not fail.
   qkDetailMap::bindForMaterial(7, record);
}

TEST_F(DetailMapTest, NothingDrawsWhenDisabled)
{
   struct Case
   {
      S32 units;
      bool disableMultitexture;
   };
   // One case has too few units; the other has enough units but the preference disables
   // multitexture.
   for (const Case& c : {Case{3, false}, Case{8, true}})
   {
      SCOPED_TRACE(c.units);
      gGLState.maxTextureUnits = c.units;
      Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", c.disableMultitexture);
      materials.free();
      materials.addMaterial("plain");
      qkDetailMap::buildTextures(record, &materials);
      // When disabled, buildTextures makes no default texture.
      EXPECT_EQ(record.defaultTexture, nullptr);
      // A dark texture on unit 2 would show if the units were switched on.
      gGLCall.glActiveTextureARB(GL_TEXTURE2_ARB);
      gGLCall.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);
      const std::vector<S32> colour = drawQuad();
      // The exact colour shows that unit 2's MODULATE did not take part in the draw.
      EXPECT_EQ(colour[0], 153);
      EXPECT_EQ(colour[1], 102);
      gGLCall.glActiveTextureARB(GL_TEXTURE2_ARB);
      EXPECT_FALSE(gGLCall.glIsEnabled(GL_TEXTURE_2D));
      // The mode set above is still present, so the disabled path left unit 2 untouched.
      EXPECT_EQ(texEnv(GL_TEXTURE_ENV_MODE), GL_MODULATE);
      gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);
   }
}
} // namespace

TEST(DetailMapFadeTest, FourLevelsFadeFullHalfThenNone)
{
   GBitmap bitmap(8, 8, true, GBitmap::RGB);
   // An 8 x 8 bitmap has levels of 8, 4, 2 and 1 pixels.
   ASSERT_EQ(bitmap.getNumMipLevels(), 4u);
   for (U32 level = 0; level < 4; level++)
   {
      U8* bits = bitmap.getWritableBits(level);
      for (U32 i = 0; i < bitmap.getLevelSize(level); i++)
         bits[i] = (i % 3 == 0) ? 255 : 27;
   }
   qkDetailMap::fadeMipLevels(&bitmap);
   // Level 0 keeps its detail. Level 1 moves halfway toward 127: (255 + 127) / 2 = 191 and (27 +
   // 127) / 2 = 77. Levels 2 and 3 become flat 127.
   const U8 expected[4][2] = {{255, 27}, {191, 77}, {127, 127}, {127, 127}};
   for (U32 level = 0; level < 4; level++)
   {
      SCOPED_TRACE(level);
      const U8* bits = bitmap.getBits(level);
      EXPECT_EQ(bits[0], expected[level][0]);
      EXPECT_EQ(bits[1], expected[level][1]);
   }
}
