// Light and sun flares under a real GL (Mesa, off-screen): where the quad
// lands, the blend modes, the fade behind an occluder on the injected
// clocks, the editor icon, and the two sun flares behind a wall.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "editors/missionEditing.h"
#include "game/fx/fxLight.h"
#include "game/fx/fxSunLight.h"
#include "game/fx/volumeLight.h"

#include "fxLightWorld.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The test contexts bind no GLU: the projection the program gets from it.
GLint APIENTRY projectPoint(GLdouble x, GLdouble y, GLdouble z, const GLdouble* model, const GLdouble* proj,
                            const GLint* view, GLdouble* wx, GLdouble* wy, GLdouble* wz)
{
   const GLdouble in[4] = {x, y, z, 1.0};
   GLdouble eye[4], clip[4];
   for (int r = 0; r < 4; r++)
      eye[r] = model[r] * in[0] + model[4 + r] * in[1] + model[8 + r] * in[2] + model[12 + r] * in[3];
   for (int r = 0; r < 4; r++)
      clip[r] = proj[r] * eye[0] + proj[4 + r] * eye[1] + proj[8 + r] * eye[2] + proj[12 + r] * eye[3];
   if (clip[3] == 0.0) return GL_FALSE;
   for (int r = 0; r < 3; r++)
      clip[r] /= clip[3];
   *wx = view[0] + view[2] * (clip[0] + 1) / 2;
   *wy = view[1] + view[3] * (clip[1] + 1) / 2;
   *wz = (clip[2] + 1) / 2;
   return GL_TRUE;
}

class FxFlareDrawTest : public SceneGLFixture
{
protected:
   FxFlareDrawTest() : SceneGLFixture("fxFlareDraw") {}
   FxLightWorld world;
   std::vector<TextureRef> textures;
   std::vector<U8> rgba;

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      if (!running) return;
      world.setUp(graph);
      gGLCall.gluProject = projectPoint;
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      // White, half transparent.
      addTexture("fxTestFlare", ColorI(255, 255, 255, 128));
      addTexture("common/lighting/fxlighticon.png", ColorI(255, 255, 255, 255));
      Con::evaluate(
          "datablock fxLightData(FxFlare) { FlareOn = true; ConstantSizeOn = true; ConstantSize = 1;"
          "   BlendMode = 2; Colour = \"0.5 0.5 0.5 1\"; FadeTime = 0.1; };"
          "datablock fxLightData(FxIcon) { FlareOn = false; };");
      dynamic_cast<fxLightData*>(Sim::findObject("FxFlare"))->mFlareBitmap =
          gStringTable->insert("fxTestFlare");
   }

   void TearDown() override
   {
      if (!running) return;
      world.tearDown();
      gMissionEditing = false;
      textures.clear();
      TextureManager::preDestroy();
      TextureManager::destroy();
      SceneGLFixture::TearDown();
   }

   void addTexture(const char* name, ColorI colour)
   {
      GBitmap* bitmap = new GBitmap(4, 4, false, GBitmap::RGBA);
      for (U32 y = 0; y < 4; y++)
         for (U32 x = 0; x < 4; x++)
            bitmap->setColor(x, y, colour);
      textures.push_back(TextureRef(name, bitmap, FileTexture, true));
   }

   // One frame over a grey (0.25) background, read back.
   void frame(bool depthTest = false)
   {
      gGLCall.glClearColor(0.25f, 0.25f, 0.25f, 1);
      gGLCall.glDepthMask(GL_TRUE);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      if (depthTest)
         gGLCall.glEnable(GL_DEPTH_TEST);
      else
         gGLCall.glDisable(GL_DEPTH_TEST);
      graph->renderScene();
      rgba.assign(c_viewSize * c_viewSize * 4, 0);
      gGLCall.glFinish();
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_viewSize, c_viewSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
   }

   U8 red(S32 x, S32 y) const { return rgba[(y * c_viewSize + x) * 4]; }

   // Columns and rows where red differs from the background.
   void litBounds(S32& x0, S32& x1, S32& y0, S32& y1) const
   {
      x0 = y0 = c_viewSize;
      x1 = y1 = -1;
      for (S32 y = 0; y < c_viewSize; y++)
         for (S32 x = 0; x < c_viewSize; x++)
            if (std::abs(S32(red(x, y)) - 64) > 2)
            {
               x0 = std::min(x0, x);
               x1 = std::max(x1, x);
               y0 = std::min(y0, y);
               y1 = std::max(y1, y);
            }
   }
};

TEST_F(FxFlareDrawTest, FlareLandsAtTheLightAndBlendsByMode)
{
   // Ten ahead and five to the right: column 48, row 32 at 3.2 pixels a unit.
   world.setClock(200000);
   fxLight* light = world.makeClient<fxLight>("FxFlare", Point3F(5, 10, 0));
   ASSERT_NE(light, nullptr);
   ASSERT_TRUE(light->getFlareTexture());
   fxLightData* data = light->getLightData();

   // The fade starts at 0 and grows in over FadeTime.
   frame();
   EXPECT_EQ(light->getFade(), 0.0f);
   world.setClock(200100);
   frame();
   EXPECT_EQ(light->getFade(), 1.0f);
   EXPECT_EQ(light->getLastDrawSize(), 1.0f);

   S32 x0, x1, y0, y1;
   litBounds(x0, x1, y0, y1);
   EXPECT_NEAR((x0 + x1) * 0.5f, 47.5f, 1.0f);
   EXPECT_NEAR((y0 + y1) * 0.5f, 31.5f, 1.0f);
   EXPECT_NEAR(x1 - x0 + 1, 6.4f, 1.5f);

   // Colour 0.5 x texture alpha 0.5 over 0.25.
   struct Case
   {
      S32 mode;
      F32 expected;
   };
   for (const Case& c : {Case{2, 0.75f}, Case{1, 0.375f}, Case{0, 0.5f}})
   {
      data->mBlendMode = c.mode;
      frame();
      EXPECT_NEAR(red(48, 32) / 255.0f, c.expected, 0.02f) << c.mode;
   }
}

TEST_F(FxFlareDrawTest, OccludedFlareFadesOverFadeTime)
{
   world.setClock(300000);
   fxLight* light = world.makeClient<fxLight>("FxFlare", Point3F(0, 20, 0));
   ASSERT_NE(light, nullptr);
   frame();
   world.setClock(300100);
   frame();
   ASSERT_EQ(light->getFade(), 1.0f);

   Wall* wall = place(new Wall("wall", Point3F(3, 0.5f, 3)), Point3F(0, 10, 0));
   for (auto [ms, fade] : {std::pair<U32, F32>{300150, 0.5f}, {300200, 0.0f}, {300300, 0.0f}})
   {
      world.setClock(ms);
      frame();
      EXPECT_NEAR(light->getFade(), fade, 1e-4f) << ms;
      EXPECT_NEAR(light->getLastDrawSize(), fade, 1e-4f) << ms;
   }
   unplace(wall);
   world.setClock(300350);
   frame();
   EXPECT_NEAR(light->getFade(), 0.5f, 1e-4f);

   // A fade time of 0 snaps rather than dividing by it.
   light->getLightData()->mFadeTime = 0;
   frame();
   EXPECT_EQ(light->getFade(), 1.0f);
}

TEST_F(FxFlareDrawTest, IconShowsOnlyWhileEditing)
{
   // Scripts cannot set a client copy's fields; the server's update would.
   struct SizedLight : public fxLight
   {
      void setIconSize(F32 size) { mIconSize = size; }
   };
   SizedLight* light = world.makeClient<SizedLight>("FxIcon", Point3F(0, 10, 0));
   ASSERT_NE(light, nullptr);
   light->setIconSize(2);
   ASSERT_EQ(light->getIconSize(), 2.0f);
   frame();
   S32 x0, x1, y0, y1;
   litBounds(x0, x1, y0, y1);
   EXPECT_EQ(x1, -1);

   gMissionEditing = true;
   frame();
   EXPECT_EQ(light->getLastDrawSize(), 1.0f);
   litBounds(x0, x1, y0, y1);
   // Two units wide at ten ahead.
   EXPECT_NEAR(x1 - x0 + 1, 6.4f, 1.5f);
   EXPECT_NEAR((x0 + x1) * 0.5f, 31.5f, 1.0f);
}

TEST_F(FxFlareDrawTest, SunBehindAWallIsCutAndFades)
{
   fxSunLight* sun = world.makeClient<fxSunLight>(nullptr);
   ASSERT_NE(sun, nullptr);
   sun->mLockToRealSun = false;
   sun->mSunAzimuth = 0;
   sun->mSunElevation = 0; // straight ahead
   // 0.999 x 500 away at 0.1 pixel scale: 0.02 gives about 50 units.
   sun->mFlareSize = 0.02f;
   sun->mFadeTime = 0.1f;
   sun->mColour.set(0.5f, 0.5f, 0.5f, 1);
   sun->mBlendMode = 2;
   sun->setFlareBitmaps("", "fxTestFlare");
   ASSERT_TRUE(sun->getRemoteTexture());

   frame(true);
   EXPECT_NEAR(sun->getLastRemoteSize(), 499.5f / 0.1f * 0.5f * 0.02f, 0.5f);
   EXPECT_NEAR(red(32, 32) / 255.0f, 0.75f, 0.02f);

   // The wall writes depth in front of the remote flare.
   Wall* wall = place(new Wall("wall", Point3F(3, 0.5f, 3)), Point3F(0, 20, 0));
   wall->color.set(0, 0, 1, 1);
   frame(true);
   EXPECT_EQ(red(32, 32), 0);
   EXPECT_EQ(rgba[(32 * c_viewSize + 32) * 4 + 2], 255);

   // The local flare is drawn over everything but fades while blocked.
   sun->setFlareBitmaps("fxTestFlare", "");
   unplace(wall);
   for (U32 i = 0; i < 3; i++)
   {
      Platform::advanceVirtualTime(50);
      frame(true);
   }
   EXPECT_EQ(sun->getFade(), 1.0f);
   wall = place(new Wall("wall", Point3F(3, 0.5f, 3)), Point3F(0, 20, 0));
   Platform::advanceVirtualTime(50);
   frame(true);
   EXPECT_NEAR(sun->getFade(), 0.5f, 1e-3f);
   EXPECT_GT(red(32, 32), 0);
   Platform::advanceVirtualTime(50);
   frame(true);
   EXPECT_EQ(sun->getFade(), 0.0f);
   EXPECT_EQ(red(32, 32), 0);

   // Third person without FlareTP fades it in open sky too.
   unplace(wall);
   world.eye->firstPerson = false;
   sun->mFlareTP = false;
   Platform::advanceVirtualTime(50);
   frame(true);
   EXPECT_EQ(sun->getFade(), 0.0f);

   // No control object: no size to keep, no flare.
   world.connection->setControlObject(nullptr);
   sun->setFlareBitmaps("", "fxTestFlare");
   frame(true);
   EXPECT_EQ(sun->getLastRemoteSize(), 0.0f);
}
TEST_F(FxFlareDrawTest, TextureNamesFromTheServerStayInTheResourceTree)
{
   // A texture by that name is there: only the check keeps it out.
   addTexture("../fxOutside", ColorI(255, 255, 255, 255));
   Con::evaluate("datablock fxLightData(FxOutside) { FlareOn = true; };");
   dynamic_cast<fxLightData*>(Sim::findObject("FxOutside"))->mFlareBitmap =
       gStringTable->insert("../fxOutside");
   fxLight* light = world.makeClient<fxLight>("FxOutside");
   ASSERT_NE(light, nullptr);
   EXPECT_FALSE(light->getFlareTexture());

   fxSunLight* sun = world.makeClient<fxSunLight>(nullptr);
   ASSERT_NE(sun, nullptr);
   sun->setFlareBitmaps("../fxOutside", "fxTestFlare");
   EXPECT_FALSE(sun->getLocalTexture());
   EXPECT_TRUE(sun->getRemoteTexture());

   volumeLight* shaft = world.makeClient<volumeLight>("FxIcon");
   ASSERT_NE(shaft, nullptr);
   shaft->setVolumeTexture("../fxOutside");
   EXPECT_FALSE(shaft->getVolumeTexture());
   shaft->setVolumeTexture("fxTestFlare");
   EXPECT_TRUE(shaft->getVolumeTexture());
}
} // namespace
