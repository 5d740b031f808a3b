/*
 * Geometric tests on axis-aligned boxes: a segment slab test that reports the entry fraction and
 * face normal, an overload that discards both, and a separating-axis overlap test against a
 * rotated box.
 */
#include "math/mBox.h"

#include <cmath>

#include "math/mMatrix.h"

bool Box3F::collideLine(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const
{
   // Fractions in double: over huge coordinates the float differences
   // overflow and a fraction would come out NaN.
   F64 tmin = 0.0;
   F64 tmax = 1.0;
   // Each axis clips the segment's parameter range [tmin, tmax] to the slab; a hit needs the range
   // to stay nonempty after all three.
   for (U32 i = 0; i < 3; i++)
   {
      F64 entry, exit;
      Point3F faceNormal(0.0f, 0.0f, 0.0f);
      const F64 from = start[i], to = end[i], low = min[i], high = max[i];
      if (to > from)
      {
         if (from > high || to < low)
            return false;
         const F64 len = to - from;
         // Example: from = -1, to = 3, low = 0, high = 2 gives len 4, entry 0.25, exit 0.75.
         entry = from < low ? (low - from) / len : 0.0;
         exit = to > high ? (high - from) / len : 1.0;
         // Moving toward +axis enters through the min face, whose outward normal is negative.
         faceNormal[i] = -1.0f;
      }
      else
      {
         if (to > high || from < low)
            return false;
         // A divisor of 0 is never reached: start inside [min, max] gives 0 and 1.
         const F64 len = to - from;
         entry = from > high ? (high - from) / len : 0.0;
         exit = to < low ? (low - from) / len : 1.0;
         faceNormal[i] = 1.0f;
      }
      // Strict > keeps the normal of the axis with the latest entry, and leaves it unset when
      // start is inside.
      if (entry > tmin)
      {
         tmin = entry;
         *normal = faceNormal;
      }
      if (exit < tmax)
         tmax = exit;
      if (tmin > tmax)
         return false;
   }
   *t = F32(tmin);
   return true;
}

bool Box3F::collideLine(const Point3F& start, const Point3F& end) const
{
   F32 t;
   Point3F normal;
   return collideLine(start, end, &t, &normal);
}

bool Box3F::overlapsOrientedBox(const MatrixF& transform, const Point3F& hB) const
{
   const Point3F hA = (max - min) * 0.5f;
   const Point3F D = transform.getPosition() - (min + max) * 0.5f;
   F32 R[3][3], absR[3][3];
   for (U32 i = 0; i < 3; i++)
      for (U32 j = 0; j < 3; j++)
      {
         // Column j of R is the other box's axis j, expressed in world axes.
         R[i][j] = transform(i, j);
         absR[i][j] = std::fabs(R[i][j]);
      }

   // World axes.
   for (U32 i = 0; i < 3; i++)
   {
      // Radius of the other box projected onto world axis i.
      const F32 rB = hB.x * absR[i][0] + hB.y * absR[i][1] + hB.z * absR[i][2];
      if (hA[i] + rB < std::fabs(D[i]))
         return false;
   }
   // The other box's axes (columns of R).
   for (U32 j = 0; j < 3; j++)
   {
      const F32 rA = hA.x * absR[0][j] + hA.y * absR[1][j] + hA.z * absR[2][j];
      const F32 dist = D.x * R[0][j] + D.y * R[1][j] + D.z * R[2][j];
      if (rA + hB[j] < std::fabs(dist))
         return false;
   }
   // World axis i crossed with column j.
   for (U32 i = 0; i < 3; i++)
   {
      // Cross-product axes use the two remaining indices of each factor in cyclic order.
      const U32 i1 = (i + 1) % 3, i2 = (i + 2) % 3;
      for (U32 j = 0; j < 3; j++)
      {
         const U32 j1 = (j + 1) % 3, j2 = (j + 2) % 3;
         const F32 rA = hA[i1] * absR[i2][j] + hA[i2] * absR[i1][j];
         const F32 rB = hB[j1] * absR[i][j2] + hB[j2] * absR[i][j1];
         const F32 dist = D[i2] * R[i1][j] - D[i1] * R[i2][j];
         if (rA + rB < std::fabs(dist))
            return false;
      }
   }
   return true;
}
