// A mirror's portal steps on Mesa: opening marks every mirror surface in the
// stencil buffer and limits the reflected view to them; closing blends the
// mirror surface over the reflection and leaves the stencil test off.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>

#include "glTestContext.h"

#include "console/simTestFixture.h"
#include "dgl/dglMatrix.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorSubObject.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneState.h"

#include "buildingFiles.h"

using namespace buildingFiles;

namespace
{
const int kMirrorViewSize = 32;

struct Pixel
{
   U8 r, g, b, a;
};
} // namespace

class MirrorDrawTest : public SimTest
{
protected:
   GLCallTable mSavedGL;
   GLState mSavedState;
   bool mRunning = false;
   BuildingFolder mFolder;

   void SetUp() override
   {
      SimTest::SetUp();
      GLTestContext& gl = GLTestContext::kept("mirrorDraw", kMirrorViewSize, kMirrorViewSize);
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
      Platform::setWindowSize(kMirrorViewSize, kMirrorViewSize);
   }

   void TearDown() override
   {
      if (mRunning)
      {
         gGLCall = mSavedGL;
         gGLState = mSavedState;
      }
      SimTest::TearDown();
   }

   // The building with a mirror of alpha 0.5 made of two floor quads at
   // z = 0 facing up: x in [-4, -1] and [1, 4], y in [-2, 2].
   static interiorWriter::File twoQuadMirror()
   {
      interiorWriter::File f = buildingFiles::building();
      Interior& l = *f.levels[0].level;
      l.planes.push_back(PlaneF(0, 0, 1, 0));
      const U16 plane = U16(l.planes.size() - 1);
      const U32 firstSurface = l.surfaces.size();
      for (F32 x0 : {-4.0f, 1.0f})
      {
         const U32 first = l.points.size();
         for (const Point3F& p :
              {Point3F(x0, -2, 0), Point3F(x0 + 3, -2, 0), Point3F(x0, 2, 0), Point3F(x0 + 3, 2, 0)})
            l.points.push_back(Interior::PaddedPoint{p, 0.0f});
         Interior::Surface s = l.surfaces[0];
         s.windingStart = l.windings.size();
         s.windingCount = 4;
         s.planeIndex = plane;
         for (U32 i = 0; i < 4; i++)
            l.windings.push_back(first + i);
         l.surfaces.push_back(s);
         // Per-surface lists grow with the surfaces.
         if (l.normalLightMapIndices.size() + 1 == l.surfaces.size())
            l.normalLightMapIndices.push_back(l.normalLightMapIndices[0]);
         if (l.alarmLightMapIndices.size() + 1 == l.surfaces.size())
            l.alarmLightMapIndices.push_back(l.alarmLightMapIndices[0]);
         if (l.lightMapMappings.size() + 1 == l.surfaces.size())
            l.lightMapMappings.push_back(l.lightMapMappings[0]);
      }
      MirrorSubObject* mirror = static_cast<MirrorSubObject*>(l.subObjects[0]);
      mirror->zone = 0;
      mirror->alphaLevel = 0.5f;
      mirror->surfaceStart = firstSurface;
      mirror->surfaceCount = 2;
      mirror->centroid = Point3F(0, 0, 0);
      return f;
   }

   static Pixel colourAt(int x, int y)
   {
      Pixel p;
      gGLCall.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
      return p;
   }
   static U8 stencilAt(int x, int y)
   {
      U8 s = 0;
      gGLCall.glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
      return s;
   }
};

TEST_F(MirrorDrawTest, ReflectionShowsOnlyInTheMirrorUnderItsSurface)
{
   Con::evaluate(("new InteriorInstance(Building) { interiorFile = \"" +
                  mFolder.write("quads.dif", twoQuadMirror()) + "\"; };")
                     .c_str());
   InteriorInstance* building = dynamic_cast<InteriorInstance*>(Sim::findObject("Building"));
   ASSERT_NE(building, nullptr);
   MirrorSubObject* mirror = dynamic_cast<MirrorSubObject*>((*building->getSubObjects(0))[0]);
   ASSERT_NE(mirror, nullptr);

   // Looking down at the floor from 5 above: x and y span -5 .. 5.
   SceneState state(nullptr, 1, -1, 1, -1, 1, 1, 100, RectI(0, 0, kMirrorViewSize, kMirrorViewSize),
                    Point3F(0, 0, 5), MatrixF(true), 50.0f, 100.0f, ColorF(0, 0, 0, 1), 0, nullptr,
                    TextureRef(), 1.0f);
   SceneState::ZoneState& zone = state.getZoneState(0);
   zone.frustum[0] = zone.frustum[2] = -1;
   zone.frustum[1] = zone.frustum[3] = 1;
   zone.viewport = RectI(0, 0, kMirrorViewSize, kMirrorViewSize);
   // The view's own axes (y ahead, z up): straight down, world y upward.
   const GLfloat down[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 5, 0, 1};
   gGLCall.glMatrixMode(GL_MODELVIEW);
   gGLCall.glLoadMatrixf(down);
   gGLCall.glClearColor(0, 0, 0, 0);
   gGLCall.glClearDepth(1);
   gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   gGLCall.glEnable(GL_DEPTH_TEST);
   gGLCall.glDepthFunc(GL_LESS);

   mirror->openPortal(0, &state, nullptr);
   // Both quads are marked; the gap between them and the edges are not.
   EXPECT_EQ(stencilAt(8, 16), 1);
   EXPECT_EQ(stencilAt(24, 16), 1);
   EXPECT_EQ(stencilAt(16, 16), 0);
   EXPECT_EQ(stencilAt(8, 28), 0);
   EXPECT_TRUE(gGLCall.glIsEnabled(GL_STENCIL_TEST));

   // The reflected view: a red wall behind the mirror, over the whole view.
   gGLCall.glDisable(GL_TEXTURE_2D);
   gGLCall.glDisable(GL_BLEND);
   gGLCall.glColor4f(1, 0, 0, 1);
   gGLCall.glBegin(GL_QUADS);
   gGLCall.glVertex3f(-10, -10, -1);
   gGLCall.glVertex3f(10, -10, -1);
   gGLCall.glVertex3f(10, 10, -1);
   gGLCall.glVertex3f(-10, 10, -1);
   gGLCall.glEnd();
   mirror->closePortal(0, &state, nullptr);

   EXPECT_FALSE(gGLCall.glIsEnabled(GL_STENCIL_TEST));
   for (int x : {8, 24})
   {
      const Pixel p = colourAt(x, 16);
      EXPECT_NEAR(p.r, 255, 3) << x;
      EXPECT_NEAR(p.g, 128, 3) << x;
      EXPECT_NEAR(p.b, 128, 3) << x;
   }
   for (const Pixel& p : {colourAt(16, 16), colourAt(8, 28), colourAt(1, 1)})
      EXPECT_EQ(p.r + p.g + p.b, 0);
   // The mirror's pixels are unmarked again for the next view.
   EXPECT_EQ(stencilAt(8, 16), 0);
}
