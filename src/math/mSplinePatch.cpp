/*
 * Keeps control points for spline patches and evaluates a quadratic patch as c + b t + a t^2.
 * Setting or submitting points stores them in the base class, and QuadPatch then recomputes its
 * coefficients once at least three points exist.
 */
#include "math/mSplinePatch.h"

#include "platform/platformAssert.h"

void SplinePatch::setControlPoint(const Point3F& point, U32 index)
{
   AssertFatal(index < mControlPoints.getNumPoints(), "SplinePatch::setControlPoint - index out of range");
   mControlPoints.setPoint(point, index);
}

void SplinePatch::submitControlPoints(const SplCtrlPts& points)
{
   mControlPoints.submitPoints(points);
}

QuadPatch::QuadPatch() : a(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.0f), c(0.0f, 0.0f, 0.0f)
{
   mNumReqControlPoints = 3;
}

void QuadPatch::calcABC(const Point3F* points)
{
   // For points P0, P1, P2: t = 0 gives P0, and t = 1 gives P0 + (P1 - P0) + (P2 - P1) = P2.
   a = points[2] - points[1];
   b = points[1] - points[0];
   c = points[0];
}

void QuadPatch::setControlPoint(const Point3F& point, U32 index)
{
   SplinePatch::setControlPoint(point, index);
   if (mControlPoints.getNumPoints() >= 3)
      calcABC(mControlPoints.getPoints());
}

void QuadPatch::submitControlPoints(const SplCtrlPts& points)
{
   SplinePatch::submitControlPoints(points);
   if (mControlPoints.getNumPoints() >= 3)
      calcABC(mControlPoints.getPoints());
}

void QuadPatch::calc(const Point3F* points, F32 t, Point3F& out)
{
   // Replaces the stored coefficients with those from the given points.
   calcABC(points);
   calc(t, out);
}

void QuadPatch::calc(F32 t, Point3F& out)
{
   out = c + b * t + a * (t * t);
}
