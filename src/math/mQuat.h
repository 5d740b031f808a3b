#ifndef MATH_MQUAT_H
#define MATH_MQUAT_H

#include "math/mPoint.h"

// Unit quaternion; identity is (0, 0, 0, 1).
class QuatF
{
public:
   F32 x, y, z, w;
   QuatF() {}
   QuatF(F32 inX, F32 inY, F32 inZ, F32 inW) : x(inX), y(inY), z(inZ), w(inW) {}
   void set(F32 inX, F32 inY, F32 inZ, F32 inW) { x = inX; y = inY; z = inZ; w = inW; }
};

// Unit axis and an angle in radians.
class AngAxisF
{
public:
   Point3F axis;
   F32 angle;
   AngAxisF() {}
   AngAxisF(const Point3F& inAxis, F32 inAngle) : axis(inAxis), angle(inAngle) {}
};

#endif
