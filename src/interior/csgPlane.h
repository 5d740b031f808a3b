#ifndef INTERIOR_CSGPLANE_H
#define INTERIOR_CSGPLANE_H

// Polygon clipping of the interior code.

#include "math/mPlane.h"
#include "math/mPoint.h"

namespace CSGPlane
{
enum
{
   MaxWindingPoints = 128,
};

// Keeps the part of the polygon in front of the plane (points within 0.005
// count as on it), in place; points must have room for MaxWindingPoints. A
// polygon entirely on or behind the plane
// clips to nothing; a result over MaxWindingPoints empties it with an error.
void clipWindingToPlaneFront(const PlaneF& plane, Point3F* points, U32& count);
} // namespace CSGPlane

#endif
