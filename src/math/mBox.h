#ifndef MATH_MBOX_H
#define MATH_MBOX_H

#include "math/mPoint.h"

class MatrixF;

// Axis-aligned box; valid when min <= max on every axis.
class Box3F
{
public:
   Point3F min;
   Point3F max;
   Box3F() {}
   Box3F(const Point3F& inMin, const Point3F& inMax) : min(inMin), max(inMax) {}

   void set(const Box3F& src) { *this = src; }
   void set(const Point3F& inMin, const Point3F& inMax)
   {
      min = inMin;
      max = inMax;
   }

   // Boxes that only touch overlap; a box holding NaN overlaps nothing (each
   // test is written so that NaN fails it).
   bool overlaps(const Box3F& b) const
   {
      return b.max.x >= min.x && b.min.x <= max.x && b.max.y >= min.y && b.min.y <= max.y && b.max.z >= min.z &&
             b.min.z <= max.z;
   }
   // This box lies inside outer (any NaN gives false).
   bool isContained(const Box3F& outer) const
   {
      return min.x >= outer.min.x && min.y >= outer.min.y && min.z >= outer.min.z &&
             max.x <= outer.max.x && max.y <= outer.max.y && max.z <= outer.max.z;
   }
   bool isContained(const Point3F& p) const
   {
      return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
   }
   // Each coordinate of p clamped to the box.
   Point3F closestPoint(const Point3F& p) const
   {
      Point3F r;
      for (U32 i = 0; i < 3; i++)
         r[i] = p[i] < min[i] ? min[i] : (p[i] > max[i] ? max[i] : p[i]);
      return r;
   }
   Point3F getCenter() const { return (min + max) * 0.5f; }
   void getCenter(Point3F* center) const { *center = getCenter(); }
   F32 len_x() const { return max.x - min.x; }
   F32 len_y() const { return max.y - min.y; }
   F32 len_z() const { return max.z - min.z; }

   // Slab test of the segment start -> end. On a hit t is the entry fraction
   // (0 when start is inside) and normal the entered face's outward normal
   // (left unset when start is inside).
   bool collideLine(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const;
   bool collideLine(const Point3F& start, const Point3F& end) const;
   // Separating-axis test against a box of the given half extents placed by a
   // rigid transform (columns 0-2 its axes, translation its centre).
   bool overlapsOrientedBox(const MatrixF& transform, const Point3F& halfExtents) const;
};

#endif
