#ifndef MATH_MRECT_H
#define MATH_MRECT_H

#include "math/mPoint.h"

// left = point.x, top = point.y, width = extent.x, height = extent.y
class RectI
{
public:
   Point2I point;
   Point2I extent;
   RectI() {}
   RectI(const Point2I& p, const Point2I& e) : point(p), extent(e) {}
   RectI(S32 left, S32 top, S32 width, S32 height) : point(left, top), extent(width, height) {}
   void set(S32 left, S32 top, S32 width, S32 height) { point.set(left, top); extent.set(width, height); }
   bool operator==(const RectI& o) const { return point == o.point && extent == o.extent; }
   bool operator!=(const RectI& o) const { return !(*this == o); }
   // Right and bottom edges are outside.
   bool pointInRect(const Point2I& p) const
   {
      return p.x >= point.x && p.x < point.x + extent.x && p.y >= point.y && p.y < point.y + extent.y;
   }
   // Clips this rectangle to other in place, right and bottom edges taken
   // inclusive (left + width - 1); false when nothing is left. A one-pixel
   // overlap is not empty.
   bool intersect(const RectI& other)
   {
      const S32 left = point.x > other.point.x ? point.x : other.point.x;
      const S32 top = point.y > other.point.y ? point.y : other.point.y;
      const S32 r1 = point.x + extent.x - 1;
      const S32 r2 = other.point.x + other.extent.x - 1;
      const S32 b1 = point.y + extent.y - 1;
      const S32 b2 = other.point.y + other.extent.y - 1;
      const S32 right = r1 < r2 ? r1 : r2;
      const S32 bottom = b1 < b2 ? b1 : b2;
      point.set(left, top);
      extent.set(right - left + 1, bottom - top + 1);
      return right >= left && bottom >= top;
   }
   bool isValidRect() const { return extent.x > 0 && extent.y > 0; }
};

class RectF
{
public:
   Point2F point;
   Point2F extent;
   RectF() {}
   RectF(const Point2F& p, const Point2F& e) : point(p), extent(e) {}
   RectF(F32 left, F32 top, F32 width, F32 height) : point(left, top), extent(width, height) {}
   void set(F32 left, F32 top, F32 width, F32 height) { point.set(left, top); extent.set(width, height); }
};

#endif
