#ifndef MATH_MPOINT_H
#define MATH_MPOINT_H

// Point value types. Plain records: a default-made value is uninitialised.

#include "platform/types.h"

class Point2I
{
public:
   S32 x, y;
   Point2I() {}
   Point2I(S32 inX, S32 inY) : x(inX), y(inY) {}
   void set(S32 inX, S32 inY) { x = inX; y = inY; }
   bool operator==(const Point2I& o) const { return x == o.x && y == o.y; }
   bool operator!=(const Point2I& o) const { return !(*this == o); }
};

class Point2F
{
public:
   F32 x, y;
   Point2F() {}
   Point2F(F32 inX, F32 inY) : x(inX), y(inY) {}
   void set(F32 inX, F32 inY) { x = inX; y = inY; }
   bool operator==(const Point2F& o) const { return x == o.x && y == o.y; }
   bool operator!=(const Point2F& o) const { return !(*this == o); }
};

class Point2D
{
public:
   F64 x, y;
   Point2D() {}
   Point2D(F64 inX, F64 inY) : x(inX), y(inY) {}
   void set(F64 inX, F64 inY) { x = inX; y = inY; }
};

class Point3F
{
public:
   F32 x, y, z;
   Point3F() {}
   Point3F(F32 inX, F32 inY, F32 inZ) : x(inX), y(inY), z(inZ) {}
   void set(F32 inX, F32 inY, F32 inZ) { x = inX; y = inY; z = inZ; }
   bool operator==(const Point3F& o) const { return x == o.x && y == o.y && z == o.z; }
   bool operator!=(const Point3F& o) const { return !(*this == o); }
};
typedef Point3F VectorF;

class Point3D
{
public:
   F64 x, y, z;
   Point3D() {}
   Point3D(F64 inX, F64 inY, F64 inZ) : x(inX), y(inY), z(inZ) {}
   void set(F64 inX, F64 inY, F64 inZ) { x = inX; y = inY; z = inZ; }
};

class Point4F
{
public:
   F32 x, y, z, w;
   Point4F() {}
   Point4F(F32 inX, F32 inY, F32 inZ, F32 inW) : x(inX), y(inY), z(inZ), w(inW) {}
   void set(F32 inX, F32 inY, F32 inZ, F32 inW) { x = inX; y = inY; z = inZ; w = inW; }
   bool operator==(const Point4F& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

#endif
