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
   PlaneF(const Point3F& point, const Point3F& normal) { set(point, normal); }
   PlaneF(const Point3F& p1, const Point3F& p2, const Point3F& p3) { set(p1, p2, p3); }

   enum Side
   {
      Front = 1,
      On = 0,
      Back = -1
   };

   // Signed distances below this count as lying on the plane.
   static constexpr F32 OnTolerance = 0.005f;

   // The plane through point with the given normal (normalised; zero gives (0, 0, 1)).
   void set(const Point3F& point, const Point3F& normal)
   {
      setFromNormalAndPoint(normal, point);
   }
   void setFromNormalAndPoint(const Point3F& normal, const Point3F& point)
   {
      Point3F n = normal;
      n.normalize();
      x = n.x;
      y = n.y;
      z = n.z;
      d = -mDot(point, n);
   }
   // Counter-clockwise normal of the triangle p1, p2, p3; degenerate points
   // give the horizontal plane through p3.
   void set(const Point3F& p1, const Point3F& p2, const Point3F& p3) { setFromPoints(p1, p2, p3); }
   void setFromPoints(const Point3F& p1, const Point3F& p2, const Point3F& p3)
   {
      Point3F n;
      crossProduct(p1 - p3, p2 - p3, &n);
      const F32 sq = n.x * n.x + n.y * n.y + n.z * n.z;
      if (sq == 0.0f)
      {
         Point3F::set(0.0f, 0.0f, 1.0f);
         d = -p3.z;
         return;
      }
      n *= 1.0f / std::sqrt(sq);
      Point3F::set(n.x, n.y, n.z);
      d = -mDot(n, p3);
   }

   F32 distToPlane(const Point3F& p) const { return x * p.x + y * p.y + z * p.z + d; }
   // Front (1), On (0) or Back (-1).
   S32 classifyPoint(const Point3F& p) const
   {
      const F32 s = distToPlane(p);
      if (s >= OnTolerance)
         return Front;
      if (s <= -OnTolerance)
         return Back;
      return On;
   }
   Side whichSide(const Point3F& p) const { return Side(classifyPoint(p)); }
   // Fraction along start -> end where the segment meets the plane; 1e20 when
   // the segment is parallel to it.
   F32 intersectSegment(const Point3F& start, const Point3F& end) const
   {
      const Point3F dir = end - start;
      const F32 den = x * dir.x + y * dir.y + z * dir.z;
      if (den == 0.0f)
         return 1e20f;
      return -distToPlane(start) / den;
   }
   // Side of an oriented box given by its centre and three half-axis vectors.
   S32 whichSideOfBox(const Point3F& centre, const Point3F& a1, const Point3F& a2, const Point3F& a3) const
   {
      const F32 s = distToPlane(centre);
      const F32 r = std::fabs(mDot(*this, a1)) + std::fabs(mDot(*this, a2)) + std::fabs(mDot(*this, a3));
      if (s >= r)
         return Front;
      if (s <= -r)
         return Back;
      return On;
   }
};

#endif
