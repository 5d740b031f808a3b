/*
 * Value types for 2D, 3D and 4D points in integer, single and double precision. Point3F carries
 * the vector arithmetic used by the plane, quaternion and patch code, and free functions add
 * scalar-first multiply, dot and cross products. Normalisation is handed to mathPoint3FNormalize
 * and mathPoint3FNormalizeTo from mMathFn.h.
 */
#ifndef MATH_MPOINT_H
#define MATH_MPOINT_H

// Point value types. Plain records: a default-made value is uninitialised.

#include "platform/types.h"
#include "math/mMathFn.h"
#include <cmath>

// Integer point; RectI uses it for both corner and size.
class Point2I
{
public:
   S32 x, y;
   Point2I() {}
   Point2I(S32 inX, S32 inY) : x(inX), y(inY) {}
   void set(S32 inX, S32 inY) { x = inX; y = inY; }
   bool operator==(const Point2I& o) const { return x == o.x && y == o.y; }
   bool operator!=(const Point2I& o) const { return !(*this == o); }
   Point2I operator+(const Point2I& o) const { return Point2I(x + o.x, y + o.y); }
   Point2I operator-(const Point2I& o) const { return Point2I(x - o.x, y - o.y); }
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
   Point2F operator+(const Point2F& o) const { return Point2F(x + o.x, y + o.y); }
   Point2F operator-(const Point2F& o) const { return Point2F(x - o.x, y - o.y); }
   Point2F operator*(F32 s) const { return Point2F(x * s, y * s); }
};

// Double-precision pair with no arithmetic beyond set.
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
   // Exact float comparison, so values that differ only by rounding are unequal.
   bool operator==(const Point3F& o) const { return x == o.x && y == o.y && z == o.z; }
   bool operator!=(const Point3F& o) const { return !(*this == o); }

   // Indexes x, y, z as one contiguous array; i must be 0, 1 or 2, and nothing checks it.
   F32& operator[](U32 i) { return (&x)[i]; }
   F32 operator[](U32 i) const { return (&x)[i]; }

   Point3F operator+(const Point3F& o) const { return Point3F(x + o.x, y + o.y, z + o.z); }
   Point3F operator-(const Point3F& o) const { return Point3F(x - o.x, y - o.y, z - o.z); }
   Point3F operator-() const { return Point3F(-x, -y, -z); }
   Point3F operator*(F32 s) const { return Point3F(x * s, y * s, z * s); }
   // Multiplies by the reciprocal, one division instead of three.
   Point3F operator/(F32 s) const { return *this * (1.0f / s); }
   Point3F& operator+=(const Point3F& o) { x += o.x; y += o.y; z += o.z; return *this; }
   Point3F& operator-=(const Point3F& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
   Point3F& operator*=(F32 s) { x *= s; y *= s; z *= s; return *this; }
   // Component-wise product.
   Point3F& convolve(const Point3F& o) { x *= o.x; y *= o.y; z *= o.z; return *this; }

   F32 lenSquared() const { return x * x + y * y + z * z; }
   F32 len() const { return std::sqrt(x * x + y * y + z * z); }
   // 0 for a vector counted as zero (see isZero).
   F32 lenSafe() const { return isZero() ? 0.0f : len(); }
   // Each squared component at most 0.0001.
   bool isZero() const
   {
      // Tests each squared component and not the length: (0.01, 0.01, 0.01) has each square 0.0001
      // and counts as zero, though its length is about 0.017.
      const F32 eps = 0.0001f;
      return x * x <= eps && y * y <= eps && z * z <= eps;
   }
   // Same exact test as operator==.
   bool equal(const Point3F& o) const { return x == o.x && y == o.y && z == o.z; }
   void divideBy(F32 s) { *this *= 1.0f / s; }
   // Keeps the component-wise minimum / maximum; replaced only when strictly beyond.
   void setMin(const Point3F& q)
   {
      // Starting from the first point of a set and calling setMin and setMax with each further
      // point leaves the set's bounding corners.
      if (q.x < x) x = q.x;
      if (q.y < y) y = q.y;
      if (q.z < z) z = q.z;
   }
   void setMax(const Point3F& q)
   {
      if (q.x > x) x = q.x;
      if (q.y > y) y = q.y;
      if (q.z > z) z = q.z;
   }
   // Through the math function table; a zero vector becomes (0, 0, 1).
   void normalize();
   void normalize(F32 length);
};
// Directions and positions share one type.
typedef Point3F VectorF;

inline void Point3F::normalize() { mathPoint3FNormalize(*this); }
inline void Point3F::normalize(F32 length) { mathPoint3FNormalizeTo(*this, length); }

// Lets the scalar come first, as in 2.0f * p.
inline Point3F operator*(F32 s, const Point3F& p) { return p * s; }

inline F32 mDot(const Point3F& a, const Point3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline void crossProduct(const Point3F& a, const Point3F& b, Point3F* out)
{
   // Every component is computed as an argument before set writes, so out may be a or b. Example:
   // (1, 0, 0) x (0, 1, 0) gives (0, 0, 1).
   out->set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline Point3F mCross(const Point3F& a, const Point3F& b)
{
   // Value-returning form of crossProduct.
   Point3F r;
   crossProduct(a, b, &r);
   return r;
}

// Double-precision point with no arithmetic here.
class Point3D
{
public:
   F64 x, y, z;
   Point3D() {}
   Point3D(F64 inX, F64 inY, F64 inZ) : x(inX), y(inY), z(inZ) {}
   void set(F64 inX, F64 inY, F64 inZ) { x = inX; y = inY; z = inZ; }
};

// Has == but no !=.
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
