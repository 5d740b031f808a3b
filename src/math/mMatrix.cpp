/*
 * Holds the out-of-line MatrixF work. A general 4x4 inverse is built from signed 3x3 minors, and
 * Euler angles are recovered from the rotation entries that the Euler builder writes. Angle-axis
 * and quaternion input are turned into a matrix by the quaternion's own setMatrix. The plane
 * helper forwards to the function table entry.
 */
#include "math/mMatrix.h"

#include <cmath>

#include "math/mPlane.h"
#include "math/mQuat.h"

namespace
{

// Determinant of the 3x3 minor left after removing row r and column c.
F32 minor3(const F32* m, U32 r, U32 c)
{
   // Collects the row and column indices other than r and c, so at(i, j) reads the minor's
   // elements; r = 1 keeps rows 0, 2 and 3.
   U32 rows[3], cols[3];
   for (U32 i = 0, n = 0; i < 4; i++)
      if (i != r)
         rows[n++] = i;
   for (U32 i = 0, n = 0; i < 4; i++)
      if (i != c)
         cols[n++] = i;
   auto at = [&](U32 i, U32 j) { return m[4 * rows[i] + cols[j]]; };
   return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
          at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
          at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

} // namespace

bool MatrixF::fullInverse()
{
   F32 cof[16];
   for (U32 r = 0; r < 4; r++)
      for (U32 c = 0; c < 4; c++)
         cof[4 * r + c] = ((r + c) & 1 ? -1.0f : 1.0f) * minor3(m, r, c);

   // Expands along row 0 with the signed cofactors, so det is the full 4x4 determinant.
   const F32 det = m[0] * cof[0] + m[1] * cof[1] + m[2] * cof[2] + m[3] * cof[3];
   if (std::fabs(det) < 1e-5f)
      return false;

   // Inverse = adjugate / det; the adjugate is the transposed cofactor matrix.
   const F32 invDet = 1.0f / det;
   for (U32 r = 0; r < 4; r++)
      for (U32 c = 0; c < 4; c++)
         m[4 * r + c] = cof[4 * c + r] * invDet;
   return true;
}

void MatrixF::transposeTo(F32* dst) const
{
   for (U32 r = 0; r < 4; r++)
      for (U32 c = 0; c < 4; c++)
         dst[4 * c + r] = m[4 * r + c];
}

Point3F MatrixF::toEuler() const
{
   Point3F r;
   // m[6] holds sin x in the Euler matrix, so asin gives x in [-pi/2, pi/2]. When cos x is exactly
   // 0, y and z are not separable, so y is set to 0 and their combined angle goes into z.
   r.x = std::asin(m[6]);
   if (std::cos(r.x) == 0.0f)
   {
      r.y = 0.0f;
      r.z = std::atan2(m[1], m[0]);
   }
   else
   {
      r.y = std::atan2(-m[2], m[10]);
      r.z = std::atan2(-m[4], m[5]);
   }
   return r;
}

MatrixF& MatrixF::set(const AngAxisF& aa)
{
   // Goes through a quaternion, so angle-axis input follows the same path as set(QuatF).
   QuatF q(aa);
   q.setMatrix(this);
   return *this;
}

MatrixF& MatrixF::set(const QuatF& q)
{
   q.setMatrix(this);
   return *this;
}

void transformPlaneByMatrix(const MatrixF& m, const Point3F& scale, const PlaneF& plane, PlaneF* out)
{
   mathMatrixScalePlane(m, scale, plane, *out);
}
