// Matrix transfer to and from GL, viewport and projection state.

#include "dgl/dglMatrix.h"

#include "platform/platformGL.h"
#include "platform/platformWindow.h"

namespace
{
   // Copies of the last viewport and frustum, kept for the getters and for recomputing the scales.
   RectI gViewport(0, 0, 0, 0);
   F32 gPixelScale = 0.0f;
   F32 gWorldToScreenScale = 0.0f;
   F64 gFrustumLeft = 0.0;
   F64 gFrustumRight = 0.0;
   F64 gFrustumBottom = 0.0;
   F64 gFrustumTop = 0.0;
   F64 gFrustumNear = 0.0;
   F64 gFrustumFar = 0.0;
   bool gFrustumOrtho = false;

   // Maps world (x, y, z) to eye (x, z, -y), column-major.
   const F32 gAxisSwap[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

   // Perspective scale is width x near / (right - left), e.g. 800 x 1 / 2 = 400. It is zero when
   // the frustum has no width.
   F32 perspectiveScale(F32 width)
   {
      const F64 span = gFrustumRight - gFrustumLeft;
      return span != 0.0 ? F32(F64(width) * gFrustumNear / span) : 0.0f;
   }
}

// GL wants column-major order, so the matrix is transposed for the call and then back. The
// caller's matrix ends unchanged, which is why the argument is not const.
void dglLoadMatrix(MatrixF& matrix)
{
   matrix.transpose();
   glLoadMatrixf(matrix);
   matrix.transpose();
}

void dglMultMatrix(MatrixF& matrix)
{
   matrix.transpose();
   glMultMatrixf(matrix);
   matrix.transpose();
}

void dglGetModelview(MatrixF& out)
{
   glGetFloatv(GL_MODELVIEW_MATRIX, out);
   out.transpose();
}

void dglGetProjection(MatrixF& out)
{
   glGetFloatv(GL_PROJECTION_MATRIX, out);
   out.transpose();
}

void dglSetFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane, bool ortho)
{
   gFrustumLeft = left;
   gFrustumRight = right;
   gFrustumBottom = bottom;
   gFrustumTop = top;
   gFrustumNear = nearPlane;
   gFrustumFar = farPlane;
   gFrustumOrtho = ortho;

   const F64 span = right - left;
   if (ortho)
   {
      glOrtho(left, right, bottom, top, nearPlane, farPlane);
      // Ortho scale is the viewport width over the frustum width, using the viewport held at the
      // time of the call.
      gWorldToScreenScale = span != 0.0 ? F32(F64(gViewport.extent.x) / span) : 0.0f;
   }
   else
   {
      glFrustum(left, right, bottom, top, nearPlane, farPlane);
      gWorldToScreenScale = perspectiveScale(F32(gViewport.extent.x));
   }
   // Multiplied after the projection, so the swap is applied to vertices first.
   glMultMatrixf(gAxisSwap);
}

void dglGetFrustum(F64& left, F64& right, F64& bottom, F64& top, F64& nearPlane, F64& farPlane)
{
   left = gFrustumLeft;
   right = gFrustumRight;
   bottom = gFrustumBottom;
   top = gFrustumTop;
   nearPlane = gFrustumNear;
   farPlane = gFrustumFar;
}

bool dglIsOrtho()
{
   return gFrustumOrtho;
}

void dglSetViewport(const RectI& viewport)
{
   gViewport = viewport;
   S32 windowWidth = 0, windowHeight = 0;
   Platform::getWindowSize(windowWidth, windowHeight);
   // GL counts y from the window's bottom: in a 600-high window, a viewport at y 100 with height
   // 200 starts at GL y 300.
   glViewport(viewport.point.x, windowHeight - viewport.point.y - viewport.extent.y,
              viewport.extent.x, viewport.extent.y);
   gPixelScale = F32(viewport.extent.x) * 0.0015625f;
   gWorldToScreenScale = perspectiveScale(F32(viewport.extent.x));
}

void dglGetViewport(RectI& out)
{
   out = gViewport;
}

F32 dglGetPixelScale()
{
   return gPixelScale;
}

F32 dglGetWorldToScreenScale()
{
   return gWorldToScreenScale;
}

F32 dglProjectRadius(F32 distance, F32 radius)
{
   // Radius 1 at distance 10 with scale 400 gives 40 pixels.
   return radius / distance * gWorldToScreenScale;
}

void dglResetMatrixState()
{
   // GL's own viewport and matrices are left untouched.
   gViewport.set(0, 0, 0, 0);
   gPixelScale = 0.0f;
   gWorldToScreenScale = 0.0f;
   gFrustumLeft = gFrustumRight = gFrustumBottom = gFrustumTop = gFrustumNear = gFrustumFar = 0.0;
   gFrustumOrtho = false;
}
