#ifndef MATH_MPLANE_H
#define MATH_MPLANE_H

#include "math/mPoint.h"

// The points p with normal . p + d = 0; the normal is kept unit length and
// points to the front side.
class PlaneF : public Point3F
{
public:
   F32 d;
   PlaneF() {}
   PlaneF(F32 nx, F32 ny, F32 nz, F32 inD) : Point3F(nx, ny, nz), d(inD) {}
};

#endif
