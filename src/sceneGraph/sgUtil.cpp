/*
 * Builds view planes from a frustum or from its world-space corners, clips convex windings against
 * a plane, and narrows a portal view to the screen rectangle of what is seen through it. All three
 * public clip calls share one core in the anonymous namespace and differ only in the name printed
 * in their error lines. fitFrustumToWindings builds five view planes and clips each portal polygon
 * against them in turn. It then projects what remains through a projection read back from GL and
 * passes the resulting frustum to snapFrustumToPixels, which widens it to whole viewport pixels.
 */
#include "sceneGraph/sgUtil.h"

#include "console/console.h"
#include "dgl/dglMatrix.h"
#include "platform/platformGL.h"

#include <cmath>

namespace
{
// Points closer than this to a plane, on either side, are classed On. planesFromCorners uses the
// same band to test the camera against its far plane.
const F32 sClipEpsilon = 0.005f;

enum Side
{
   Back = -1,
   On = 0,
   Front = 1,
};

// Working room for a clip result: every run of back points adds at most
// two points and drops at least one, so 128 points never give more.
const U32 sResultRoom = SGUtil::MaxWindingPoints * 2;

// A zero vector becomes (0, 0, 1).
void normalizeSafe(Point3F& v)
{
   const F32 len = v.len();
   if (len == 0.0f)
      v.set(0.0f, 0.0f, 1.0f);
   else
      v *= 1.0f / len;
}

// Returns the point on segment a-b where the signed distance reaches zero, so da and db must
// differ. With da = 2 and db = -2, t = 0.5 and the result is the midpoint.
Point3F edgeIntersection(const Point3F& a, F32 da, const Point3F& b, F32 db)
{
   const F32 t = da / (da - db);
   return a + (b - a) * t;
}

void clipWinding(const char* operation, const PlaneF& plane, SGUtil::Winding& winding)
{
   const U32 count = winding.numPoints;
   if (count > SGUtil::MaxWindingPoints)
   {
      Con::errorf("%s - winding of %u points exceeds %u; emptied.", operation, count,
                  U32(SGUtil::MaxWindingPoints));
      winding.numPoints = 0;
      return;
   }
   F32 dist[SGUtil::MaxWindingPoints];
   S32 side[SGUtil::MaxWindingPoints];
   S32 first = -1;
   for (U32 i = 0; i < count; i++)
   {
      dist[i] = plane.distToPlane(winding.points[i]);
      side[i] = dist[i] >= sClipEpsilon ? Front : (dist[i] <= -sClipEpsilon ? Back : On);
      if (first < 0 && side[i] == Front) first = S32(i);
   }
   // With no point strictly in front, the winding is emptied. This includes a winding lying in the
   // plane, or one touching it only at On points.
   if (first < 0)
   {
      winding.numPoints = 0;
      return;
   }

   Point3F result[sResultRoom];
   U32 resultCount = 0;
   bool overflow = false;
   auto emit = [&](const Point3F& p)
   {
      if (resultCount == sResultRoom)
         overflow = true;
      else
         result[resultCount++] = p;
   };

   // The walk starts at a front point, so every run of back points ends at a
   // front or on point before the walk closes.
   U32 walked = 0;
   // Example: a square A, B in front (distance 1) and C, D behind (distance -1), so first = 0. A
   // is kept. B is kept, followed by the B-C midpoint. The run C, D is skipped and the D-A
   // midpoint closes it, giving four points with walked = 4.
   while (walked < count)
   {
      const U32 i = (U32(first) + walked) % count;
      if (side[i] == Back)
      {
         // The walk only reaches a point at the start or just past a back run, so a Back point
         // here ends the clip with an empty winding.
         Con::errorf("%s: error in polygon clipper", operation);
         winding.numPoints = 0;
         return;
      }
      emit(winding.points[i]);
      walked++;
      U32 j = (i + 1) % count;
      if (side[j] != Back) continue;
      // A crossing is added only when leaving a Front point, because an On point already lies on
      // the plane and serves as its own crossing.
      if (side[i] == Front) emit(edgeIntersection(winding.points[i], dist[i], winding.points[j], dist[j]));
      // Skip the run; its last point is replaced by the crossing into the
      // next front or on point.
      while (side[(j + 1) % count] == Back)
      {
         j = (j + 1) % count;
         walked++;
      }
      walked++;
      const U32 next = (j + 1) % count;
      emit(edgeIntersection(winding.points[j], dist[j], winding.points[next], dist[next]));
   }

   // overflow marks points dropped past 256. Any result above 128 would not fit the winding, so
   // both cases empty it.
   if (overflow || resultCount > SGUtil::MaxWindingPoints)
   {
      Con::errorf("%s - clipped winding would have more than %u points; emptied.", operation,
                  U32(SGUtil::MaxWindingPoints));
      winding.numPoints = 0;
      return;
   }
   for (U32 i = 0; i < resultCount; i++)
      winding.points[i] = result[i];
   winding.numPoints = resultCount;
}
} // namespace

namespace SGUtil
{
PlaneF planeFromPoints(const Point3F& a, const Point3F& b, const Point3F& c)
{
   Point3F n = mCross(b - c, a - c);
   const F32 len = n.len();
   // Collinear or coincident points give no normal, so a horizontal plane through c, facing +z, is
   // returned instead.
   if (len == 0.0f) return PlaneF(0.0f, 0.0f, 1.0f, -c.z);
   n *= 1.0f / len;
   return PlaneF(n.x, n.y, n.z, -mDot(n, c));
}

void computeFrustumPlanes(const F64* frustum, PlaneF* farPlane, const Point3F& cameraPosition,
                          const MatrixF& cameraToWorld, PlaneF* left, PlaneF* right, PlaneF* top,
                          PlaneF* bottom)
{
   // The near corners pushed out 1,000 times keep the side planes accurate.
   const F32 l = F32(frustum[0] * 1000.0), r = F32(frustum[1] * 1000.0);
   const F32 b = F32(frustum[2] * 1000.0), t = F32(frustum[3] * 1000.0);
   const F32 n = F32(frustum[4] * 1000.0);
   Point3F leftTop(l, n, t), rightTop(r, n, t), leftBottom(l, n, b), rightBottom(r, n, b);
   Point3F farPoint(0.0f, F32(frustum[5]), 0.0f);
   cameraToWorld.mulP(leftTop);
   cameraToWorld.mulP(rightTop);
   cameraToWorld.mulP(leftBottom);
   cameraToWorld.mulP(rightBottom);
   cameraToWorld.mulP(farPoint);

   // The normal points from the far point towards the camera, so the camera side has positive
   // distance and the plane keeps what lies before the far distance.
   Point3F normal = cameraPosition - farPoint;
   normalizeSafe(normal);
   *farPlane = PlaneF(normal.x, normal.y, normal.z, -mDot(normal, farPoint));
   *left = planeFromPoints(leftBottom, cameraPosition, leftTop);
   *right = planeFromPoints(rightTop, cameraPosition, rightBottom);
   *top = planeFromPoints(leftTop, cameraPosition, rightTop);
   *bottom = planeFromPoints(rightBottom, cameraPosition, leftBottom);
}

void planesFromCorners(PlaneF* planes, const Point3F& cameraPosition, const Point3F& leftTop,
                       const Point3F& leftBottom, const Point3F& rightTop, const Point3F& rightBottom)
{
   planes[0] = planeFromPoints(leftBottom, cameraPosition, leftTop);
   planes[1] = planeFromPoints(leftTop, cameraPosition, rightTop);
   planes[2] = planeFromPoints(rightTop, cameraPosition, rightBottom);
   planes[3] = planeFromPoints(rightBottom, cameraPosition, leftBottom);
   planes[4] = planeFromPoints(rightBottom, leftTop, rightTop);
   // The test uses the 0.005 band, so a camera lying within the band of the corner plane keeps the
   // planes as built.
   if (planes[4].distToPlane(cameraPosition) <= -sClipEpsilon)
   {
      for (U32 i = 0; i < 5; i++)
         planes[i] = PlaneF(-planes[i].x, -planes[i].y, -planes[i].z, -planes[i].d);
   }
}

void clipToPlane(const PlaneF& plane, Winding& winding)
{
   clipWinding("SGUtil::clipToPlane", plane, winding);
}

void clipWindingToPlane(const PlaneF& plane, Winding& winding)
{
   clipWinding("SGUtil::clipWindingToPlane", plane, winding);
}

void clipWindingNamed(const char* operation, const PlaneF& plane, Winding& winding)
{
   clipWinding(operation, plane, winding);
}

bool fitFrustumToWindings(const F64* frustum, const RectI& viewport, const PortalPolygon* polygons,
                          U32 polygonCount, const MatrixF& modelview, F64* newFrustum, RectI* newViewport,
                          bool flip, F64 nearPlane, F64 farPlane)
{
   // The projection of this frustum, read back from GL; the frustum that was
   // set before is put back so the graphics layer keeps its record of it.
   F64 oldL, oldR, oldB, oldT, oldN, oldF;
   // The current frustum and its ortho flag are saved before being overwritten, so the same values
   // can be set again once the projection has been read.
   dglGetFrustum(oldL, oldR, oldB, oldT, oldN, oldF);
   const bool ortho = dglIsOrtho();
   MatrixF projection(true);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   dglSetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], nearPlane, farPlane, ortho);
   dglGetProjection(projection);
   glLoadIdentity();
   dglSetFrustum(oldL, oldR, oldB, oldT, oldN, oldF, ortho);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);

   MatrixF combined;
   // combined takes world points to clip space. cameraToWorld, the inverse of modelview, gives the
   // camera position and places the near corners.
   combined.mul(projection, modelview);
   MatrixF cameraToWorld = modelview;
   cameraToWorld.fullInverse();
   const Point3F camera = cameraToWorld.getPosition();

   const F32 l = F32(frustum[0]), r = F32(frustum[1]), b = F32(frustum[2]), t = F32(frustum[3]);
   const F32 n = F32(nearPlane);
   Point3F leftTop(l, n, t), rightTop(r, n, t), leftBottom(l, n, b), rightBottom(r, n, b);
   Point3F farPoint(0.0f, F32(farPlane), 0.0f);
   cameraToWorld.mulP(leftTop);
   cameraToWorld.mulP(rightTop);
   cameraToWorld.mulP(leftBottom);
   cameraToWorld.mulP(rightBottom);
   cameraToWorld.mulP(farPoint);

   // The order here is far, left, top, right, bottom, unlike planesFromCorners. All five are
   // applied, so the order only decides which clip runs first.
   PlaneF planes[5];
   Point3F farNormal = camera - farPoint;
   normalizeSafe(farNormal);
   planes[0] = PlaneF(farNormal.x, farNormal.y, farNormal.z, -mDot(farNormal, farPoint));
   planes[1] = planeFromPoints(leftBottom, camera, leftTop);
   planes[2] = planeFromPoints(leftTop, camera, rightTop);
   planes[3] = planeFromPoints(rightTop, camera, rightBottom);
   planes[4] = planeFromPoints(rightBottom, camera, leftBottom);
   if (flip)
   {
      for (U32 i = 0; i < 5; i++)
         planes[i] = PlaneF(-planes[i].x, -planes[i].y, -planes[i].z, -planes[i].d);
   }

   F32 minX = 1e10f, minY = 1e10f, maxX = -1e10f, maxY = -1e10f;
   bool seen = false;
   Winding winding;
   for (U32 i = 0; i < polygonCount; i++)
   {
      const PortalPolygon& polygon = polygons[i];
      if (polygon.numPoints > MaxPortalPoints)
      {
         Con::errorf("SGUtil::fitFrustumToWindings - portal polygon of %u points exceeds %u; skipped.",
                     polygon.numPoints, U32(MaxPortalPoints));
         continue;
      }
      winding.numPoints = polygon.numPoints;
      for (U32 k = 0; k < polygon.numPoints; k++)
         winding.points[k] = polygon.points[k];
      for (U32 p = 0; p < 5 && winding.numPoints != 0; p++)
         clipToPlane(planes[p], winding);
      if (winding.numPoints == 0) continue;
      seen = true;
      for (U32 k = 0; k < winding.numPoints; k++)
      {
         Point4F h(winding.points[k].x, winding.points[k].y, winding.points[k].z, 1.0f);
         combined.mul(h);
         // A point with w of zero has no screen position and does not widen the bounds.
         if (h.w == 0.0f) continue;
         const F32 x = h.x / h.w, y = h.y / h.w;
         minX = getMin(minX, x);
         maxX = getMax(maxX, x);
         minY = getMin(minY, y);
         maxY = getMax(maxY, y);
      }
   }
   // No polygon kept any part inside the frustum, so newFrustum and newViewport are left
   // unwritten.
   if (!seen) return false;
   // The bounds are clamped to the normalised range -1 to 1, so the new frustum never reaches past
   // the old one.
   minX = getMax(minX, -1.0f);
   minY = getMax(minY, -1.0f);
   maxX = getMin(maxX, 1.0f);
   maxY = getMin(maxY, 1.0f);

   const F64 width = frustum[1] - frustum[0];
   const F64 height = frustum[3] - frustum[2];
   // Maps a normalised bound back to frustum units. With left -1, right 1 and minX = -0.5, the new
   // left is -1 + 2 * 0.5 / 2 = -0.5.
   newFrustum[0] = frustum[0] + width * (F64(minX) + 1.0) / 2.0;
   newFrustum[1] = frustum[0] + width * (F64(maxX) + 1.0) / 2.0;
   newFrustum[2] = frustum[2] + height * (F64(minY) + 1.0) / 2.0;
   newFrustum[3] = frustum[2] + height * (F64(maxY) + 1.0) / 2.0;
   snapFrustumToPixels(newFrustum, newViewport, frustum, viewport);
   return true;
}

void snapFrustumToPixels(F64* newFrustum, RectI* newViewport, const F64* oldFrustum, const RectI& oldViewport)
{
   const F64 x = oldViewport.point.x, y = oldViewport.point.y;
   const F64 w = oldViewport.extent.x, h = oldViewport.extent.y;
   const F64 L = oldFrustum[0], R = oldFrustum[1], B = oldFrustum[2], T = oldFrustum[3];
   // An empty viewport, or a frustum with no width or height, gives no pixel scale. newFrustum is
   // then left as it came.
   if (w <= 0.0 || h <= 0.0 || R == L || T == B)
   {
      *newViewport = oldViewport;
      return;
   }

   // fx0 is the new left edge in window columns, and flooring it moves the edge out to a whole
   // pixel. Example: L = -1, R = 1, w = 100, x = 0 and a new left of -0.505 give fx0 = 24.75 and
   // x0 = 24. The left edge then moves by 0.75 * 0.02 to -0.52.
   const F64 fx0 = w * (newFrustum[0] - L) / (R - L) + x;
   const F64 x0 = std::floor(fx0);
   const F64 fx1 = x + w - w * (R - newFrustum[1]) / (R - L);
   const F64 x1 = std::ceil(fx1);
   const F64 pixelWidth = (R - L) / w;
   newFrustum[0] -= (fx0 - x0) * pixelWidth;
   newFrustum[1] += (x1 - fx1) * pixelWidth;

   // Window rows count from the top.
   const F64 fy0 = h * (T - newFrustum[3]) / (T - B) + y;
   // The top edge maps to the smaller row. Flooring it and ceiling the bottom row raises the top
   // and lowers the bottom, so both reach whole rows.
   const F64 y0 = std::floor(fy0);
   const F64 fy1 = y + h - h * (newFrustum[2] - B) / (T - B);
   const F64 y1 = std::ceil(fy1);
   const F64 pixelHeight = (T - B) / h;
   newFrustum[3] += (fy0 - y0) * pixelHeight;
   newFrustum[2] -= (y1 - fy1) * pixelHeight;

   newViewport->point.set(S32(x0), S32(y0));
   newViewport->extent.set(S32(x1 - x0), S32(y1 - y0));
}
} // namespace SGUtil
