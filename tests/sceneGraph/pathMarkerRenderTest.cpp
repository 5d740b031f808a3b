// Editor-only drawing of path markers and decal projectors under a real GL
// (Mesa, off-screen), read back pixel by pixel.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGLFixture.h"

#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "sceneGraph/decalProjector.h"
#include "sceneGraph/simPath.h"

#include <vector>

namespace
{
const S32 c_size = 64;

struct Extent
{
   S32 count = 0;
   S32 minX = c_size, maxX = -1, minY = c_size, maxY = -1;
};

// The camera at the origin looks along +y, 90 degrees wide: at distance d
// one unit spans 32 / d pixels.
class EditorDrawTest : public SceneGLFixture
{
protected:
   bool oldEditing = gMissionEditing;

   EditorDrawTest() : SceneGLFixture("editorDraw") {}

   void TearDown() override
   {
      if (running) gMissionEditing = oldEditing;
      SceneGLFixture::TearDown();
   }

   // Where pixels of exactly this colour were drawn; every other pixel must
   // stay black.
   Extent extentOf(U8 r, U8 g, U8 b)
   {
      std::vector<U8> rgba(c_size * c_size * 4);
      gGLCall.glFinish();
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_size, c_size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      Extent e;
      for (S32 y = 0; y < c_size; y++)
         for (S32 x = 0; x < c_size; x++)
         {
            const U8* p = &rgba[(y * c_size + x) * 4];
            if (p[0] == r && p[1] == g && p[2] == b)
            {
               e.count++;
               e.minX = std::min(e.minX, x);
               e.maxX = std::max(e.maxX, x);
               e.minY = std::min(e.minY, y);
               e.maxY = std::max(e.maxY, y);
            }
            else
               EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << ", " << y;
         }
      return e;
   }
};
} // namespace

TEST_F(EditorDrawTest, MarkerDrawsAGreenWireframeOnlyWhileEditing)
{
   // Turned to face the camera (local y up) and scaled 4: the wireframe's
   // corners (+-1, -1) and (0, 1) lie one unit from its centre, 4 units
   // ahead, so it spans 8 pixels each way from the middle of the view.
   Marker* marker = new Marker;
   MatrixF transform(true);
   transform.setColumn(1, Point3F(0, 0, 1));
   transform.setColumn(2, Point3F(0, -1, 0));
   transform.setPosition(Point3F(0, 4, 0));
   marker->setWorldTransform(transform);
   marker->setObjectScale(Point3F(4, 4, 4));
   place(marker, Point3F(0, 4, 0));

   gMissionEditing = false;
   graph->renderScene();
   EXPECT_EQ(extentOf(0, 255, 0).count, 0);

   gMissionEditing = true;
   graph->renderScene();
   const Extent green = extentOf(0, 255, 0);
   EXPECT_GT(green.count, 30);
   EXPECT_NEAR(green.minX, 24, 1);
   EXPECT_NEAR(green.maxX, 40, 1);
   EXPECT_NEAR(green.minY, 24, 1);
   EXPECT_NEAR(green.maxY, 40, 1);
}

TEST_F(EditorDrawTest, ProjectorDrawsARedLineUpItsAxisWhileEditing)
{
   // Standing 5 units ahead and 2.5 below the eye: its 10-unit line runs
   // up the middle column from 16 pixels below the centre to the top edge.
   qkDecalProjector* projector = new qkDecalProjector;
   place(projector, Point3F(0, 5, -2.5f));

   gMissionEditing = false;
   graph->renderScene();
   EXPECT_EQ(extentOf(255, 0, 0).count, 0);

   gMissionEditing = true;
   graph->renderScene();
   const Extent red = extentOf(255, 0, 0);
   EXPECT_NEAR(red.minX, 32, 1);
   EXPECT_NEAR(red.maxX, 32, 1);
   EXPECT_NEAR(red.minY, 16, 1);
   EXPECT_EQ(red.maxY, c_size - 1);
}
