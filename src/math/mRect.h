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
