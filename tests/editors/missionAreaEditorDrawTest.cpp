// The mission-area editor drawn on GL (Mesa): the height image, the area's
// outline and handles, the camera marker and the mirror marker, read back
// as pixels.

#define KG_GL_NO_REDIRECT

#include "platform/platformGL.h"

#include "terrain/terrainGLFixture.h"

#include <string>

#include "dgl/dgl.h"
#include "editors/missionAreaEditor.h"
#include "game/gameProcess.h"
#include "game/gameTestObjects.h"
#include "game/world/missionArea.h"

using terrainTest::FileLayout;
using terrainTest::makeBytes;

class MissionAreaDrawTest : public TerrainGLTest
{
protected:
   MissionAreaDrawTest() : TerrainGLTest("mission area", 128, 128) {}

   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   SimObjectPtr<TerrainBlock> mTerrain;
   SimObjectPtr<MissionAreaEditor> mMap;

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      if (!mRunning) return;
      resetGameConnectionTestState();
      for (const char* name : {"DefaultCursor", "EditorHandCursor", "EditorMoveCursor", "EditorUpDownCursor",
                               "EditorLeftRightCursor", "EditorDiagRightCursor", "EditorDiagLeftCursor"})
         Con::evaluate((std::string("new GuiCursor(") + name + ");").c_str());
      Con::evaluate("new GuiControlProfile(GuiDefaultProfile);");
      // Heights rise to the east: the image brightens to the right.
      FileLayout layout;
      layout.height = [](S32 x, S32) { return U16(x * 64); };
      addFile("t/map.ter", makeBytes(layout));
      mTerrain = addBlock("t/map.ter", "MapTerrain");
      ASSERT_NE(mTerrain.getObject(), nullptr);
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      Con::evaluate("new MissionArea(MissionArea) { area = \"-256 -256 512 512\"; };");
      ASSERT_NE(Sim::findObject("MissionArea"), nullptr);

      mMap = new MissionAreaEditor;
      mMap->mBounds.set(0, 0, 128, 128);
      ASSERT_TRUE(mMap->registerObject("MapDraw"));
      mMap->awaken();
      ASSERT_NE(mMap.getObject(), nullptr);
   }

   void TearDown() override
   {
      if (mRunning)
      {
         if (mMap) mMap->deleteObject();
         if (mTerrain) mTerrain->deleteObject();
         if (SimObject* area = Sim::findObject("MissionArea")) area->deleteObject();
         deleteGameConnections();
         gClientProcessList.reset();
         gServerProcessList.reset();
      }
      TerrainGLTest::TearDown();
   }

   void frame()
   {
      gGLCall.glClearColor(0, 0, 0, 0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      dglSetClipRect(RectI(0, 0, 128, 128));
      mMap->onRender(Point2I(0, 0), RectI(0, 0, 128, 128));
   }

   ColorI pixel(S32 x, S32 y) const
   {
      U8 rgba[4] = {0, 0, 0, 0};
      gGLCall.glReadPixels(x, 127 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   }
};

TEST_F(MissionAreaDrawTest, ImageOutlineAndHandles)
{
   // One pixel is 16 units: the area is pixels 48..80 on both axes.
   frame();
   EXPECT_LT(pixel(10, 20).red, pixel(110, 20).red);
   EXPECT_EQ(pixel(10, 20).red, pixel(10, 20).green);
   // The outline is red; the handle at the top-left corner has a black inside
   // and a white frame.
   // (The line lies on a pixel border: either row may take it.)
   const ColorI edge = pixel(56, 48).red == 255 ? pixel(56, 48) : pixel(56, 47);
   EXPECT_EQ(edge.red, 255);
   EXPECT_EQ(edge.green, 0);
   EXPECT_EQ(pixel(48, 48).red, 0);
   EXPECT_EQ(pixel(45, 45).green, 255);

   // Mirroring: no handles; the mirror line in the middle, the arrow
   // pointing right.
   mMap->mEnableMirroring = true;
   mMap->mMirrorIndex = 2;
   frame();
   EXPECT_NE(pixel(45, 45).green, 255);
   const ColorI line = pixel(64, 10);
   EXPECT_GT(line.blue, 100);
}

TEST_F(MissionAreaDrawTest, WithoutTheAreaABlackCross)
{
   mMap->sleep();
   Con::evaluate("MissionArea.delete();");
   mMap->mBounds.set(0, 0, 128, 128);
   gGLCall.glClearColor(1, 1, 1, 1);
   gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   dglSetClipRect(RectI(0, 0, 128, 128));
   mMap->onRender(Point2I(0, 0), RectI(0, 0, 128, 128));
   EXPECT_EQ(pixel(64, 64).red, 0);
   EXPECT_EQ(pixel(10, 40).red, 255);
}

TEST_F(MissionAreaDrawTest, CameraMarkerOnlyWithACamera)
{
   mMap->mEnableEditing = false;
   mMap->mMissionBoundsColor = ColorI(0, 0, 0, 0);
   // Pure red anywhere on the rays' middle stretch (the camera at the world's
   // centre looks north, which is up the image: y grows downwards, so the
   // unturned rays reach towards the bottom).
   auto redNearRays = [this]()
   {
      for (S32 y = 70; y <= 86; y++)
         for (S32 x = 40; x <= 88; x++)
         {
            const ColorI c = pixel(x, y);
            if (c.red == 255 && c.green == 0 && c.blue == 0) return true;
         }
      return false;
   };
   frame();
   EXPECT_FALSE(redNearRays());

   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->assignId());
   ASSERT_TRUE(data->registerObject("MapDrawShapeData"));
   TestShape* camera = makeTestShape(data);
   camera->fixedCamera = true;
   camera->cameraPoint.set(0.0f, 0.0f, 10.0f);
   mClient->setControlObject(camera);
   frame();
   EXPECT_TRUE(redNearRays());
   mClient->setControlObject(nullptr);
}
