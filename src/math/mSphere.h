#ifndef MATH_MSPHERE_H
#define MATH_MSPHERE_H

#include "math/mPoint.h"

// Bounding sphere; a default-made value is uninitialised like the points.
class SphereF
{
public:
   Point3F center;
   F32 radius;

   SphereF() {}
   SphereF(const Point3F& inCenter, F32 inRadius) : center(inCenter), radius(inRadius) {}
   void set(const Point3F& inCenter, F32 inRadius)
   {
      center = inCenter;
      radius = inRadius;
   }

   // Points on the surface count as inside.
   bool isContained(const Point3F& p) const { return (p - center).lenSquared() <= radius * radius; }
   // Spheres that only touch intersect.
   bool isIntersecting(const SphereF& other) const
   {
      const F32 reach = radius + other.radius;
      return (other.center - center).lenSquared() <= reach * reach;
   }
};

#endif
