#ifndef MATH_MATHUTILS_H
#define MATH_MATHUTILS_H

// Orientation helpers: frames and angles from directions.

#include "math/mMath.h"

// Identity with column 0 = right (dir x up, normalised; (0, -1, 0) for a
// vertical or tiny dir), column 1 = dir as given, column 2 = right x dir.
MatrixF orientationFromDirection(const Point3F& dir);

// A random direction near dir (angles in degrees), drawn from perturbRandom.
Point3F perturbDirection(const Point3F& dir, F32 thetaMin, F32 thetaMax, F32 phiMin, F32 phiMax);

// yaw 0 to 2 pi (0 along +y, pi/2 along +x); pitch positive upwards, over the
// larger of |x| and |y|.
void vectorToYawPitch(const Point3F& dir, F32* yaw, F32* pitch);
Point3F yawPitchToVector(F32 yaw, F32 pitch);

// How far point lies along start -> end, as the fraction 0..1 of its
// projection; 0 for a segment shorter than 1e-6. Summed in double, so that
// no segment of finite float coordinates overflows into infinity or NaN.
F32 segmentFraction(const Point3F& start, const Point3F& end, const Point3F& point);

// The point at fraction t along start -> end, interpolated in double: finite
// for finite ends and t in [0, 1].
Point3F segmentPoint(const Point3F& start, const Point3F& end, F64 t);

// Signed distance of p from plane in double: finite for any finite plane and
// point, where the float sum may overflow.
F64 planeDistance(const PlaneF& plane, const Point3F& p);

// Direction of (x, y) in degrees for a heads-up display; -1 for (0, 0).
F32 planarAngleDegrees(F32 x, F32 y);

#endif
