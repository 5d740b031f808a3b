#ifndef TESTS_COLLISION_SPHEREBRUSHPLANES_H
#define TESTS_COLLISION_SPHEREBRUSHPLANES_H

// Planes of a many-faced convex brush for the brush tests and benchmarks.

#include <cmath>
#include <vector>

#include "math/mPlane.h"

// Planes touching a sphere of radius 64 at n points spread evenly over it
// (a golden-angle spiral, so no four planes meet in one corner).
inline std::vector<PlaneF> sphereBrushPlanes(U32 n)
{
   std::vector<PlaneF> planes;
   const F64 golden = M_PI * (3.0 - std::sqrt(5.0));
   for (U32 i = 0; i < n; i++)
   {
      const F64 y = 1.0 - 2.0 * (i + 0.5) / n;
      const F64 r = std::sqrt(1.0 - y * y);
      const F64 a = golden * i;
      planes.push_back(PlaneF(F32(std::cos(a) * r), F32(y), F32(std::sin(a) * r), -64.0f));
   }
   return planes;
}

#endif
