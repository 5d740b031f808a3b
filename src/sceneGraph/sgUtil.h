#ifndef SCENEGRAPH_SGUTIL_H
#define SCENEGRAPH_SGUTIL_H

// View planes from a frustum or its corners, polygon clipping against a
// plane, and the portal routine that narrows a frustum and viewport to the
// part through which some polygons are seen. Camera space looks along +y
// with x to the right and z up; frustum extents are at the near distance.

#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

namespace SGUtil
{
enum
{
   MaxWindingPoints = 128,
   MaxPortalPoints = 32,
};

// A convex polygon clipped in place.
struct Winding
{
   Point3F points[MaxWindingPoints];
   U32 numPoints;
};

// A portal polygon as stored: 32 points, then the count.
struct PortalPolygon
{
   Point3F points[MaxPortalPoints];
   U32 numPoints;
};

// The plane through a, b, c with normal (b - c) x (a - c), normalised.
PlaneF planeFromPoints(const Point3F& a, const Point3F& b, const Point3F& c);

// frustum: left, right, bottom, top, near, far. The side planes pass through
// the camera; the far plane faces the camera.
void computeFrustumPlanes(const F64* frustum, PlaneF* farPlane, const Point3F& cameraPosition,
                          const MatrixF& cameraToWorld, PlaneF* left, PlaneF* right, PlaneF* top,
                          PlaneF* bottom);

// planes[0..4] = left, top, right, bottom, far, facing into the view; all
// negated when the camera lies behind the far plane (a mirrored view).
void planesFromCorners(PlaneF* planes, const Point3F& cameraPosition, const Point3F& leftTop,
                       const Point3F& leftBottom, const Point3F& rightTop, const Point3F& rightBottom);

// Keeps the front side of the winding (points within 0.005 of the plane
// count as on it). A result that would not fit leaves the winding empty and
// prints an error line; so does a winding that already holds too many points.
void clipToPlane(const PlaneF& plane, Winding& winding);
void clipWindingToPlane(const PlaneF& plane, Winding& winding);
// The same core with the caller's name in its error lines.
void clipWindingNamed(const char* operation, const PlaneF& plane, Winding& winding);

// frustum: left, right, bottom, top. Narrows the frustum and viewport to the
// screen rectangle of the polygons' visible parts; false when none is seen.
// A polygon claiming more than 32 points is refused with an error line.
bool fitFrustumToWindings(const F64* frustum, const RectI& viewport, const PortalPolygon* polygons,
                          U32 polygonCount, const MatrixF& modelview, F64* newFrustum, RectI* newViewport,
                          bool flip, F64 nearPlane, F64 farPlane);

// Widens newFrustum (left, right, bottom, top) outwards to whole pixels of
// the old viewport and gives the matching viewport.
void snapFrustumToPixels(F64* newFrustum, RectI* newViewport, const F64* oldFrustum,
                         const RectI& oldViewport);
} // namespace SGUtil

#endif
