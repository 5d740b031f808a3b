#ifndef MATH_MBOX_H
#define MATH_MBOX_H

#include "math/mPoint.h"

// Axis-aligned box; valid when min <= max on every axis.
class Box3F
{
public:
   Point3F min;
   Point3F max;
   Box3F() {}
   Box3F(const Point3F& inMin, const Point3F& inMax) : min(inMin), max(inMax) {}
};

#endif
