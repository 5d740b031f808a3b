// A ".map" building drawn on Mesa: a face shows its texture, and a face whose
// texture has no image is drawn white.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "glTestContext.h"

#include "console/simTestFixture.h"
#include "core/fileStream.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "interior/interiorMap.h"
#include "interior/interiorMapRes.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "platform/platformWindow.h"

#include "buildingFiles.h"

namespace
{
const int kSize = 32;

std::string point(const Point3F& p)
{
   char text[96];
   std::snprintf(text, sizeof(text), "( %g %g %g ) ", p.x, p.y, p.z);
   return text;
}

// An axis-aligned box brush; each face's points give its outward normal.
std::string box(const Point3F& lo, const Point3F& hi, const char* texture)
{
   const Point3F x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
   const Point3F faces[6][3] = {
      {Point3F(lo.x, lo.y, hi.z), x, y}, {lo, y, x}, {Point3F(hi.x, lo.y, lo.z), y, z},
      {lo, z, y},                        {Point3F(lo.x, hi.y, lo.z), z, x}, {lo, x, z},
   };
   std::string text = "{\n";
   for (const auto& f : faces)
      text += point(f[0] + f[1]) + point(f[0]) + point(f[0] + f[2]) + texture + " 0 0 0 1 1\n";
   return text + "}\n";
}
} // namespace

class InteriorMapRenderTest : public SimTest
{
protected:
   GLCallTable mSavedGL;
   GLState mSavedState;
   bool mRunning = false;
   std::unique_ptr<buildingFiles::BuildingFolder> mFolder;

   void SetUp() override
   {
      SimTest::SetUp();
      GLTestContext& gl = GLTestContext::kept("interiorMapRender", kSize, kSize);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      mSavedGL = gGLCall;
      mSavedState = gGLState;
      gl.bind();
      if (!gl.bindMultitexture())
      {
         gGLCall = mSavedGL;
         GTEST_SKIP() << "GL entry points missing";
      }
      mRunning = true;
      gGLState.multitextureSupported = true;
      mFolder.reset(new buildingFiles::BuildingFolder);
      gResourceManager->registerExtension(".map", constructInteriorMapResource);
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      Platform::setWindowSize(kSize, kSize);
      dglSetViewport(RectI(0, 0, kSize, kSize));
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      gGLCall.glOrtho(-2, 2, 0, 4, -10, 10);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glLoadIdentity();
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      gGLCall.glDisable(GL_BLEND);
   }

   void TearDown() override
   {
      if (mRunning)
      {
         // The map holds textures: it goes before the texture manager.
         if (SimObject* map = Sim::findObject("Two")) map->deleteObject();
         TextureManager::preDestroy();
         mFolder.reset();
         TextureManager::destroy();
         dglResetMatrixState();
         gGLCall = mSavedGL;
         gGLState = mSavedState;
      }
      SimTest::TearDown();
   }

   static ColorI pixel(int x, int y)
   {
      U8 rgba[4];
      gGLCall.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   }
};

TEST_F(InteriorMapRenderTest, FacesShowTheirTextureOrWhite)
{
   std::filesystem::create_directories("art");
   {
      GBitmap texture(8, 8);
      for (U32 i = 0; i < 64; i++)
      {
         texture.getBits()[i * 3] = 200;
         texture.getBits()[i * 3 + 1] = 100;
         texture.getBits()[i * 3 + 2] = 50;
      }
      FileStream out;
      ASSERT_TRUE(out.open("art/stone.png", FileStream::AccessWrite));
      texture.writePNG(out);
   }
   const std::string text = "{\n\"classname\" \"worldspawn\"\n" + box({-2, 0, 0}, {0, 4, 2}, "stone") + box({0, 0, 0}, {2, 4, 2}, "missing") + "}\n";
   mFolder->writeBytes("two.map", std::vector<U8>(text.begin(), text.end()));
   Con::evaluate("new InteriorMap(Two) { File = \"art/two.map\"; };");
   InteriorMap* map = dynamic_cast<InteriorMap*>(Sim::findObject("Two"));
   ASSERT_TRUE(map);
   ASSERT_EQ(map->getResource()->mBrushes.size(), 2u);
   ASSERT_NE(map->getMaterialTexture(0), nullptr);
   EXPECT_EQ(map->getMaterialTexture(1), nullptr);

   gGLCall.glClearColor(0, 0, 0, 1);
   gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   map->renderBrushes();
   const ColorI stone = pixel(kSize / 4, kSize / 2);
   EXPECT_NEAR(stone.red, 200, 3);
   EXPECT_NEAR(stone.green, 100, 3);
   EXPECT_NEAR(stone.blue, 50, 3);
   const ColorI white = pixel(3 * kSize / 4, kSize / 2);
   EXPECT_EQ(white.red, 255);
   EXPECT_EQ(white.green, 255);
   EXPECT_EQ(white.blue, 255);
}

// Drawn as the scene draws it, a room of the .map under a coloured sun
// shining straight at the wall the camera sees takes the sun's colour
// there, as a .dif building's lit faces do, and the lights are gone again
// afterwards. (The camera looks along +y.)
TEST_F(InteriorMapRenderTest, SceneLightsTintTheFaces)
{
   const std::string text = "{\n\"classname\" \"worldspawn\"\n" + box({-30, 2, -30}, {30, 4, 30}, "missing") + "}\n";
   mFolder->writeBytes("room.map", std::vector<U8>(text.begin(), text.end()));
   Con::evaluate("new InteriorMap(Two) { File = \"art/room.map\"; };");
   InteriorMap* map = dynamic_cast<InteriorMap*>(Sim::findObject("Two"));
   ASSERT_TRUE(map);

   // Outdoors in the client's scene, with the sun lighting objects.
   gClientSceneGraph = new SceneGraph(true);
   SceneRoot root;
   gClientSceneGraph->addObjectToScene(&root);
   gClientSceneGraph->addObjectToScene(map);
   const bool savedVectorLighting = gQkDynamicDTSVectorLighting;
   gQkDynamicDTSVectorLighting = true;
   ::LightInfo sun;
   sun.mType = ::LightInfo::Vector;
   sun.mDirection.set(0.0f, 1.0f, 0.0f);
   sun.mColour.set(0.75f, 0.72f, 0.62f);
   sun.mAmbient.set(0.0f, 0.0f, 0.0f);
   gClientSceneGraph->getLightManager()->addLight(&sun);
   // As the canvas does when the display device starts: the GL light count.
   gClientSceneGraph->getLightManager()->setMaxGLLights();
   SceneState state(nullptr, 1, -1, 1, -1, 1, 0.1, 100, RectI(0, 0, kSize, kSize), Point3F(0, 0, 0), MatrixF(true),
                    500.0f, 1000.0f, ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
   gGLCall.glClearColor(0, 0, 0, 1);
   gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   map->renderObject(&state, nullptr);
   // The sun's colour, dimmed by the ground's light below the room: red
   // over green over blue in the sun's proportions, not white.
   const ColorI wall = pixel(kSize / 2, kSize / 2);
   EXPECT_GT(wall.red, 40);
   EXPECT_LT(wall.red, 250);
   EXPECT_NEAR(F32(wall.green) / wall.red, 0.72f / 0.75f, 0.03f);
   EXPECT_NEAR(F32(wall.blue) / wall.red, 0.62f / 0.75f, 0.03f);
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_LIGHTING));
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_LIGHT0));
   gQkDynamicDTSVectorLighting = savedVectorLighting;
   gClientSceneGraph->getLightManager()->removeLight(&sun);
   gClientSceneGraph->removeObjectFromScene(map);
   gClientSceneGraph->removeObjectFromScene(&root);
   delete gClientSceneGraph;
   gClientSceneGraph = nullptr;
}
