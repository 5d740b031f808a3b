// The depth-sorted list's debug drawing, read back from a real GL (Mesa).

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include <gtest/gtest.h>

#include <vector>

#include "collision/depthSortList.h"
#include "console/consoleTestFixture.h"

namespace
{
// Framebuffer width and height in pixels; lit() maps view space -6..6 onto 0..Size, so each pixel
// spans 12/64 = 0.1875 units.
const S32 Size = 64;

class DepthSortRenderTest : public ConsoleTest
{
protected:
   GLCallTable saved;
   bool running = false;
   std::vector<U8> pixels;
   DepthSortList list;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      GLTestContext& gl = GLTestContext::kept("depthSort", Size, Size);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      // bind() replaces the global call table, so the previous table is copied first. If the
      // needed entry points are missing it is restored at once and running stays false.
      saved = gGLCall;
      gl.bind();
      if (!gGLCall.glReadPixels || !gGLCall.glLoadMatrixf)
      {
         gGLCall = saved;
         GTEST_SKIP() << "GL entry points missing";
      }
      running = true;

      gGLCall.glViewport(0, 0, Size, Size);
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      // View space x to the right and z up over -6..6; depth y into the screen.
      const F32 view[16] = {1.0f / 6, 0, 0, 0, 0, 0, -0.01f, 0, 0, 1.0f / 6, 0, 0, 0, 0, 0, 1};
      gGLCall.glMatrixMode(GL_MODELVIEW);
      // The matrix is column-major: the first column sends x to clip x/6 and the third sends z to
      // clip y/6, so -6..6 fills the viewport. The second sends depth y to clip z -0.01y, so y in
      // 0..10 stays within -0.1..0.
      gGLCall.glLoadMatrixf(view);
      // With depth test and culling off, every polygon render draws reaches the colour buffer
      // whatever its winding or depth, so only render's own choice decides what shows.
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      gGLCall.glColor3f(1, 1, 1);

      // Four squares left to right, each one deeper: sorted in that order.
      list.set(Point3F(10.0f, 10.0f, 10.0f), MatrixF(true));
      // Square k spans x from -4+2k to -3+2k at depth 1+k. For k = 2 that is x 0..1 at y = 3.
      for (U32 k = 0; k < 4; k++)
      {
         const F32 x0 = -4.0f + 2.0f * F32(k);
         const F32 y = 1.0f + F32(k);
         const U32 a = list.addPoint(Point3F(x0, y, -1.0f));
         const U32 b = list.addPoint(Point3F(x0, y, 1.0f));
         const U32 c = list.addPoint(Point3F(x0 + 1.0f, y, 1.0f));
         const U32 d = list.addPoint(Point3F(x0 + 1.0f, y, -1.0f));
         list.begin(0, k);
         list.vertex(a);
         list.vertex(b);
         list.vertex(c);
         list.vertex(d);
         list.plane(a, b, c);
         list.end();
      }
      // list.sort() runs here so each test starts with all four polygons already sorted.
      list.sort();
   }

   void TearDown() override
   {
      // Restored only when SetUp got past both checks; a skipped SetUp either never swapped the
      // table or already put it back.
      if (running) gGLCall = saved;
      ConsoleTest::TearDown();
   }

   void readBack()
   {
      // glFinish makes all queued drawing complete before the pixels are read.
      gGLCall.glFinish();
      pixels.assign(Size * Size * 4, 0);
      // Alignment 1 packs rows tightly at Size*4 bytes, matching the (py*Size+px)*4 indexing in
      // lit() and columnLit().
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
   }

   // The pixel at view-space x, z.
   bool lit(F32 x, F32 z) const
   {
      // For example, x = -3.5 gives 2.5/12*64 = 13.3, so pixel 13. Only the red byte is tested:
      // white drawing gives 255 and the black clear gives 0.
      const S32 px = S32((x + 6.0f) / 12.0f * Size);
      const S32 py = S32((z + 6.0f) / 12.0f * Size);
      return pixels[(py * Size + px) * 4] > 128;
   }

   // Any pixel lit in the column at view-space x.
   bool columnLit(F32 x) const
   {
      const S32 px = S32((x + 6.0f) / 12.0f * Size);
      // Three neighbouring columns are checked so the outline still counts if rounding puts it a
      // pixel off. x = -5 gives px 5 and x = 5 gives px 58, so px+dx stays inside the row.
      for (S32 dx = -1; dx <= 1; dx++)
         for (S32 py = 0; py < Size; py++)
            if (pixels[(py * Size + px + dx) * 4] > 128) return true;
      return false;
   }
};
} // namespace

TEST_F(DepthSortRenderTest, OnlyDrawsTheChosenSortPosition)
{
   ASSERT_EQ(list.mPolyIndexList.size(), 4u);
   struct Case
   {
      const char* only;
      bool drawn[4];
   } cases[] = {
       {"", {true, true, true, true}},
       {"-1", {true, true, true, true}},
       {"2", {false, false, true, false}},
       {"99", {false, false, false, false}},
   };
   for (const Case& c : cases)
   {
      // An empty or "-1" value draws every square, "2" draws only the square at sort position 2,
      // and "99", past the four positions, draws no square.
      Con::setVariable("$only", c.only);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      list.render();
      readBack();
      for (U32 k = 0; k < 4; k++)
         EXPECT_EQ(lit(-3.5f + 2.0f * F32(k), 0.0f), c.drawn[k]) << "$only " << c.only << ", square " << k;
      // The volume's outline at x = -5 and 5 either way.
      EXPECT_TRUE(columnLit(-5.0f)) << "$only " << c.only;
      EXPECT_TRUE(columnLit(5.0f)) << "$only " << c.only;
   }
}
