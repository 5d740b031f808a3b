/*
 * Draws the 3D world inside the control's rectangle and keeps the matrices used to do it. Each
 * onRender hands a copy of the last camera query to processCameraQuery; once any call has returned
 * true, it builds the frustum of the redrawn slice, pushes and loads the GL projection and
 * modelview, saves both matrices and a viewport, and calls renderWorld before popping them.
 * worldToScreen and screenToWorld work only from those saved values, so they describe the last
 * frame that drew the world. Child controls are drawn after the world unless applyFilterToChildren
 * is false, and smFrameCount counts only frames that drew the world.
 */
#include "gui/core/guiTSControl.h"

#include <cmath>

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "lighting/sceneLighting.h"
#include "math/mMathFn.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiTSCtrl);
ConsoleClassDoc(GuiTSCtrl, "The base of every control that shows the 3D world in its rectangle: it asks for "
                           "a camera each frame, draws the scene into its rectangle and keeps the "
                           "projection, so that HUDs can place things over world positions.");

// Registered in consoleInit by address, so scripts read it and can also overwrite it.
S32 GuiTSCtrl::smFrameCount = 0;

namespace
{
// v = m * (x, y, z, w) for a column-major 4 x 4 matrix.
void transform4(const F64 m[16], const F64 in[4], F64 out[4])
{
   // Element (row i, column j) sits at m[j * 4 + i], so out[i] is row i of m dotted with the
   // input.
   for (U32 i = 0; i < 4; i++)
      out[i] = m[i] * in[0] + m[4 + i] * in[1] + m[8 + i] * in[2] + m[12 + i] * in[3];
}

// out = a * b in the same column-major layout; screenToWorld passes projection first so the
// product applies the modelview to a point before the projection.
void multiply4(const F64 a[16], const F64 b[16], F64 out[16])
{
   for (U32 column = 0; column < 4; column++)
      for (U32 row = 0; row < 4; row++)
      {
         F64 sum = 0;
         for (U32 k = 0; k < 4; k++)
            sum += a[k * 4 + row] * b[column * 4 + k];
         out[column * 4 + row] = sum;
      }
}

// General 4 x 4 inverse by cofactors; false when singular.
bool invert4(const F64 m[16], F64 out[16])
{
   // Each inv entry is a cofactor of m, already laid out as the transposed cofactor matrix.
   F64 inv[16];
   inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
            m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
   inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
            m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
   inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
            m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
   inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
             m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
   inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
            m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
   inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
            m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
   inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
            m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
   inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
             m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
   inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
            m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
   inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
            m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
   inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
             m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
   inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
             m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
   inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
            m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
   inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
            m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
   inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
             m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
   inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
             m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
   // Determinant by expansion along m's first column, reusing the four cofactors just computed;
   // only an exact zero is refused, so a nearly singular matrix still yields very large entries.
   const F64 det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
   if (det == 0.0) return false;
   for (U32 i = 0; i < 16; i++)
      out[i] = inv[i] / det;
   return true;
}

// Indices 0, 5, 10 and 15 satisfy i % 5 == 0; they are the diagonal.
void identity4(F64 m[16])
{
   for (U32 i = 0; i < 16; i++)
      m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}
} // namespace

// Until a frame draws the world, the projections use identity matrices and a 2 x 2 viewport:
// worldToScreen maps world (0, 0, 0) to screen (1, 1) with depth 0.5.
GuiTSCtrl::GuiTSCtrl()
    : mApplyFilterToChildren(true), mCameraZRot(0.0f), mForceFOV(0.0f), mHasCamera(false),
      mSaveViewport{0, 0, 2, 2}
{
   identity4(mSaveModelview);
   identity4(mSaveProjection);
}

void GuiTSCtrl::initPersistFields()
{
   Parent::initPersistFields();
   addField("applyFilterToChildren", TypeBool, Offset(mApplyFilterToChildren, GuiTSCtrl), 1, nullptr,
            "Draw the child controls right after the world; false leaves them to the subclass: the editor "
            "views draw them after their own overlays, every other view (GameTSCtrl, the player view) then "
            "draws no children at all.");
   addField("cameraZRot", TypeF32, Offset(mCameraZRot, GuiTSCtrl), 1, nullptr,
            "Extra turn of the view about the camera's own up (z) axis, in degrees: the view looks that far "
            "to the side; 0 for none.");
   addField("forceFOV", TypeF32, Offset(mForceFOV, GuiTSCtrl), 1, nullptr,
            "Horizontal field of view in degrees used instead of the camera's; 0 keeps the camera's.");
}

void GuiTSCtrl::consoleInit()
{
   Con::addVariable("$TSControl::frameCount", TypeS32, &smFrameCount);
}

// The base class never supplies a camera, so a plain GuiTSCtrl draws no world, only its children.
bool GuiTSCtrl::processCameraQuery(CameraQuery*)
{
   return false;
}

void GuiTSCtrl::renderWorld(const RectI&)
{
}

void GuiTSCtrl::onPreRender()
{
   // A 3D view is redrawn every frame.
   requestRedraw();
}

void GuiTSCtrl::computeFrustum(const CameraQuery& query, const Point2I& extent, const Point2I& offset,
                               const RectI& updateRect, F64* left, F64* right, F64* bottom, F64* top)
{
   // An orthographic view takes the half sizes from the query as they are, for the whole view;
   // updateRect and offset are not used.
   if (query.ortho)
   {
      *left = -query.leftRight;
      *right = query.leftRight;
      *bottom = -query.topBottom;
      *top = query.topBottom;
      return;
   }
   // wwidth is half the view's width on the near plane. With fov pi/2, near 1 and an 800 x 600
   // extent: wwidth 1, wheight 0.75, hscale 0.0025, so the left half (x from offset to offset +
   // 400) gets left -1 and right 0.
   const F64 wwidth = std::tan(F64(query.fov) / 2.0) * query.nearPlane;
   const F64 wheight = wwidth * extent.y / extent.x;
   const F64 hscale = 2.0 * wwidth / extent.x;
   const F64 vscale = 2.0 * wheight / extent.y;
   *left = (updateRect.point.x - offset.x) * hscale - wwidth;
   *right = (updateRect.point.x + updateRect.extent.x - offset.x) * hscale - wwidth;
   *top = wheight - vscale * (updateRect.point.y - offset.y);
   *bottom = wheight - vscale * (updateRect.point.y + updateRect.extent.y - offset.y);
}

void GuiTSCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // While scene lighting runs nothing is drawn at all, children included, and the frame is not
   // counted.
   if (SceneLighting::isLighting()) return;

   // When processCameraQuery returns false, the previous frame's query is used again and
   // mHasCamera keeps its value.
   CameraQuery query = mLastCameraQuery;
   if (processCameraQuery(&query))
   {
      mLastCameraQuery = query;
      // The camera object is good for this frame only: a script may delete
      // it before the next.
      mLastCameraQuery.object = nullptr;
      mHasCamera = true;
   }
   // Without any camera yet, or without an area, there is no world to show
   // (and no frustum: the slice arithmetic divides by the extent).
   const bool drawWorld = mHasCamera && getExtent().x > 0 && getExtent().y > 0;
   if (drawWorld)
   {
      // Degrees to radians, on the local copy only: 90 gives pi/2, and mLastCameraQuery keeps the
      // camera's own fov.
      if (mForceFOV != 0.0f) query.fov = mForceFOV * F32(M_PI) / 180.0f;
      if (mCameraZRot != 0.0f)
      {
         // A rotation built from the angles (0, 0, mCameraZRot in radians), multiplied onto the
         // right of the camera matrix so the turn is about the camera's own z axis.
         MatrixF rotation;
         rotation.set(Point3F(0.0f, 0.0f, mCameraZRot * F32(M_PI) / 180.0f));
         query.cameraMatrix.mul(rotation);
      }

      F64 left, right, bottom, top;
      computeFrustum(query, getExtent(), offset, updateRect, &left, &right, &bottom, &top);

      dglSetViewport(updateRect);
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      // The 2D projection of the GUI is not part of the view's.
      glLoadIdentity();
      // With a client scene graph the far plane is its visible distance times
      // $pref::visibleDistanceMod (1 when unset), not the camera's.
      F32 farPlane = query.farPlane;
      if (gClientSceneGraph)
         farPlane = gClientSceneGraph->getVisibleDistance() * Con::getFloatVariable("$pref::visibleDistanceMod", 1.0f);
      dglSetFrustum(left, right, bottom, top, query.nearPlane, farPlane, query.ortho);

      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      // The camera matrix places the camera in the world; its inverse maps world points into
      // camera space for the modelview.
      MatrixF worldToCamera = query.cameraMatrix;
      worldToCamera.inverse();
      dglMultMatrix(worldToCamera);

      // Captured before renderWorld, so matrix changes made while drawing the world do not reach
      // the saved copies.
      glGetDoublev(GL_PROJECTION_MATRIX, mSaveProjection);
      glGetDoublev(GL_MODELVIEW_MATRIX, mSaveModelview);
      // The viewport starts at the rect's bottom edge with a negative height so screen y grows
      // downward: for a rect at y 100, height 200, NDC y = 1 maps to 300 + 2 * (-200) * 0.5 = 100,
      // its top.
      mSaveViewport[0] = updateRect.point.x;
      mSaveViewport[1] = updateRect.point.y + updateRect.extent.y;
      mSaveViewport[2] = updateRect.extent.x;
      mSaveViewport[3] = -updateRect.extent.y;

      renderWorld(updateRect);

      // The two matrices pushed above go once the world is drawn, so every
      // frame leaves both stacks as it found them.
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
   }

   // Runs with or without a camera, so children still appear before the first camera arrives.
   if (mApplyFilterToChildren) renderChildren(offset, updateRect);
   if (drawWorld) smFrameCount++;
}

bool GuiTSCtrl::worldToScreen(const Point3F& world, Point3F* screen) const
{
   const F64 point[4] = {world.x, world.y, world.z, 1.0};
   F64 eye[4], clip[4];
   transform4(mSaveModelview, point, eye);
   transform4(mSaveProjection, eye, clip);
   // w of 0 puts the point on the eye plane, where the divide below is impossible.
   if (clip[3] == 0.0) return false;
   for (U32 i = 0; i < 3; i++)
      clip[i] /= clip[3];
   // Maps NDC depth from -1..1 to 0..1, the range of screen->z.
   const F64 depth = (clip[2] + 1.0) * 0.5;
   // Behind the eye or past the far plane.
   if (depth < 0.0 || depth > 1.0) return false;
   // Window coordinates of the slice drawn in the last world frame.
   screen->x = F32(mSaveViewport[0] + (1.0 + clip[0]) * mSaveViewport[2] * 0.5);
   screen->y = F32(mSaveViewport[1] + (1.0 + clip[1]) * mSaveViewport[3] * 0.5);
   screen->z = F32(depth);
   return true;
}

bool GuiTSCtrl::screenToWorld(const Point3F& screen, Point3F* world) const
{
   F64 combined[16], inverse[16];
   multiply4(mSaveProjection, mSaveModelview, combined);
   // The viewport checks keep the divisions below finite; a negative height, as saved by onRender,
   // is allowed.
   if (!invert4(combined, inverse) || mSaveViewport[2] == 0 || mSaveViewport[3] == 0) return false;
   // Reverses worldToScreen's mapping; a screen z of 0 gives the point on the near plane and 1 the
   // point on the far plane, so two calls give the ray through a pixel.
   const F64 in[4] = {(screen.x - mSaveViewport[0]) * 2.0 / mSaveViewport[2] - 1.0,
                      (screen.y - mSaveViewport[1]) * 2.0 / mSaveViewport[3] - 1.0, 2.0 * screen.z - 1.0, 1.0};
   F64 out[4];
   transform4(inverse, in, out);
   if (out[3] == 0.0) return false;
   world->set(F32(out[0] / out[3]), F32(out[1] / out[3]), F32(out[2] / out[3]));
   return true;
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$TSControl::frameCount",
    "How many frames the 3D views have drawn the world since the start; set by the engine, for "
    "scripts that count frames.");
