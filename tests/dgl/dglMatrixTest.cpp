// Matrix transfer, viewport and projection state through scripted GL entry
// points.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dgl/dglMatrix.h"
#include "platform/platformWindow.h"

namespace
{
   // Filled by the recording stubs below, so the tests can check what dgl passed to GL.
   GLint gViewportArgs[4];
   GLfloat gLoaded[16];
   GLfloat gMultiplied[16];
   GLdouble gFrustumArgs[6];
   // Set only by the glOrtho stub, which also stores its arguments in gFrustumArgs.
   bool gOrthoCalled = false;

   void recordViewport(GLint x, GLint y, GLsizei w, GLsizei h)
   {
      gViewportArgs[0] = x;
      gViewportArgs[1] = y;
      gViewportArgs[2] = w;
      gViewportArgs[3] = h;
   }
   void recordLoad(const GLfloat* m) { std::memcpy(gLoaded, m, sizeof(gLoaded)); }
   void recordMult(const GLfloat* m) { std::memcpy(gMultiplied, m, sizeof(gMultiplied)); }
   void recordFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
   {
      const GLdouble args[6] = {l, r, b, t, n, f};
      std::memcpy(gFrustumArgs, args, sizeof(args));
   }
   void recordOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
   {
      gOrthoCalled = true;
      recordFrustum(l, r, b, t, n, f);
   }
   // Ignores which matrix is asked for and returns 0..15 in order, so the tests can see how the
   // read is rearranged.
   void scriptedGetFloatv(GLenum, GLfloat* out)
   {
      for (int i = 0; i < 16; ++i)
         out[i] = GLfloat(i);
   }

   class DglMatrixTest : public ::testing::Test
   {
   protected:
      S32 mOldWidth = 0, mOldHeight = 0;

      // Every entry point is stubbed first and then the recorded ones are replaced; the window
      // size is saved because the tests change it.
      void SetUp() override
      {
         glStubAll();
         gGLCall.glViewport = recordViewport;
         gGLCall.glLoadMatrixf = recordLoad;
         gGLCall.glMultMatrixf = recordMult;
         gGLCall.glFrustum = recordFrustum;
         gGLCall.glOrtho = recordOrtho;
         gGLCall.glGetFloatv = scriptedGetFloatv;
         gOrthoCalled = false;
         dglResetMatrixState();
         Platform::getWindowSize(mOldWidth, mOldHeight);
      }

      void TearDown() override
      {
         glStubAll();
         dglResetMatrixState();
         Platform::setWindowSize(mOldWidth, mOldHeight);
      }
   };
}

TEST_F(DglMatrixTest, ViewportFlipsToBottomUpAndSetsPixelScale)
{
   Platform::setWindowSize(800, 600);
   dglSetViewport(RectI(0, 0, 800, 600));
   EXPECT_EQ(gViewportArgs[0], 0);
   EXPECT_EQ(gViewportArgs[1], 0);
   EXPECT_EQ(gViewportArgs[2], 800);
   EXPECT_EQ(gViewportArgs[3], 600);
   EXPECT_FLOAT_EQ(dglGetPixelScale(), 1.25f);

   // GL counts y from the bottom, so the y passed is 600 - 50 - 100 = 450, while dglGetViewport
   // keeps the top-down rect.
   dglSetViewport(RectI(100, 50, 200, 100));
   EXPECT_EQ(gViewportArgs[0], 100);
   EXPECT_EQ(gViewportArgs[1], 450);
   RectI stored;
   dglGetViewport(stored);
   EXPECT_EQ(stored, RectI(100, 50, 200, 100));
}

TEST_F(DglMatrixTest, ProjectionScalesWorldSizesToPixels)
{
   Platform::setWindowSize(640, 480);
   dglSetViewport(RectI(0, 0, 640, 480));
   dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000, false);
   EXPECT_FALSE(gOrthoCalled);
   EXPECT_DOUBLE_EQ(gFrustumArgs[5], 1000.0);
   EXPECT_FLOAT_EQ(dglProjectRadius(10.0f, 1.0f), 32.0f);

   // The axis swap follows every projection: world z is eye up, world y is
   // into the screen.
   const GLfloat swap[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
   // Compared with the last glMultMatrixf argument, so the swap is the final matrix multiplied in.
   EXPECT_EQ(std::memcmp(gMultiplied, swap, sizeof(swap)), 0);

   F64 l, r, b, t, n, f;
   dglGetFrustum(l, r, b, t, n, f);
   EXPECT_DOUBLE_EQ(b, -0.75);
   EXPECT_FALSE(dglIsOrtho());

   // The ortho flag sends the call to glOrtho instead of glFrustum.
   dglSetFrustum(-320, 320, -240, 240, 0, 1, true);
   EXPECT_TRUE(gOrthoCalled);
   EXPECT_TRUE(dglIsOrtho());
   EXPECT_FLOAT_EQ(dglProjectRadius(1.0f, 1.0f), 1.0f);
   // The viewport recomputes the scale in the perspective form (near 0).
   dglSetViewport(RectI(0, 0, 640, 480));
   EXPECT_FLOAT_EQ(dglProjectRadius(1.0f, 1.0f), 0.0f);
}

// After transposing, the position lands in GL elements 12 to 14; the memcmp checks that the
// caller's matrix is left as it was.
TEST_F(DglMatrixTest, MatricesAreTransposedForGL)
{
   MatrixF matrix(true);
   matrix.setPosition(Point3F(1.0f, 2.0f, 3.0f));
   const MatrixF before = matrix;
   dglLoadMatrix(matrix);
   EXPECT_FLOAT_EQ(gLoaded[12], 1.0f);
   EXPECT_FLOAT_EQ(gLoaded[13], 2.0f);
   EXPECT_FLOAT_EQ(gLoaded[14], 3.0f);
   EXPECT_EQ(std::memcmp(static_cast<const F32*>(matrix), static_cast<const F32*>(before), 64), 0);
   dglMultMatrix(matrix);
   EXPECT_FLOAT_EQ(gMultiplied[13], 2.0f);

   MatrixF read;
   // The stub returns 0..15, so reading it back transposed puts GL element 4 at read[1], element 1
   // at read[4] and element 12 at read[3].
   dglGetModelview(read);
   EXPECT_FLOAT_EQ(read[1], 4.0f);
   EXPECT_FLOAT_EQ(read[4], 1.0f);
   dglGetProjection(read);
   EXPECT_FLOAT_EQ(read[3], 12.0f);
}
