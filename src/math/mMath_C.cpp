// Portable versions of every math function table entry.

#include <cmath>
#include <cstring>

#include "math/mMath.h"

namespace
{

S32 mulDivS32(S32 a, S32 b, S32 c)
{
   // c = 0 has no defined result; 0 keeps the call from faulting.
   if (c == 0)
      return 0;
   // Both factors are widened to 64 bits before multiplying, so 100000 x 100000 / 1000 gives
   // 10000000 without the product wrapping at 32 bits; the division truncates toward zero.
   return S32((S64(a) * S64(b)) / S64(c));
}

U32 mulDivU32(U32 a, U32 b, U32 c)
{
   if (c == 0)
      return 0;
   return U32((U64(a) * U64(b)) / U64(c));
}

F32 catmullRom(F32 t, F32 p0, F32 p1, F32 p2, F32 p3)
{
   // The cubic runs from p1 to p2, with p0 and p3 shaping the tangents. At t = 0 only 2p1
   // survives, giving p1. At t = 1 the coefficients of p0, p1 and p3 sum to zero and p2's sum to
   // 2, giving p2.
   return 0.5f * ((3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t +
                  (p2 - p0) * t + 2.0f * p1);
}

void point2FNormalize(Point2F& p)
{
   // Multiplies by the reciprocal of the length, so (3, 4) becomes (0.6, 0.8).
   const F32 f = 1.0f / std::sqrt(p.x * p.x + p.y * p.y);
   p.x *= f;
   p.y *= f;
}

void point2FNormalizeTo(Point2F& p, F32 len)
{
   // The factor is len over the current length, so (3, 4) with len 10 gives f = 2 and the result
   // (6, 8).
   const F32 f = len / std::sqrt(p.x * p.x + p.y * p.y);
   p.x *= f;
   p.y *= f;
}

void point2DNormalize(Point2D& p)
{
   const F64 f = 1.0 / std::sqrt(p.x * p.x + p.y * p.y);
   p.x *= f;
   p.y *= f;
}

void point2DNormalizeTo(Point2D& p, F64 len)
{
   const F64 f = len / std::sqrt(p.x * p.x + p.y * p.y);
   p.x *= f;
   p.y *= f;
}

void point3FNormalize(Point3F& p)
{
   const F32 sq = p.x * p.x + p.y * p.y + p.z * p.z;
   // A zero vector has no direction, so it becomes the unit z axis instead of being divided by a
   // zero length.
   if (sq == 0.0f)
   {
      p.set(0.0f, 0.0f, 1.0f);
      return;
   }
   const F32 f = 1.0f / std::sqrt(sq);
   p.x *= f;
   p.y *= f;
   p.z *= f;
}

void point3FNormalizeTo(Point3F& p, F32 len)
{
   const F32 f = len / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
   p.x *= f;
   p.y *= f;
   p.z *= f;
}

void point3FInterpolate(const Point3F& from, const Point3F& to, F32 t, Point3F& out)
{
   // This is a linear blend: t = 0 gives from, t = 1 gives to and 0.5 the midpoint, while t
   // outside 0 to 1 extrapolates. All three arguments are computed before out.set runs, so out may
   // be from or to.
   const F32 s = 1.0f - t;
   out.set(from.x * s + to.x * t, from.y * s + to.y * t, from.z * s + to.z * t);
}

void point3DNormalize(Point3D& p)
{
   const F64 f = 1.0 / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
   p.x *= f;
   p.y *= f;
   p.z *= f;
}

void point3DInterpolate(const Point3D& from, const Point3D& to, F64 t, Point3D& out)
{
   const F64 s = 1.0 - t;
   out.set(from.x * s + to.x * t, from.y * s + to.y * t, from.z * s + to.z * t);
}

// Strided point arrays need not be aligned for F32.
inline F32 dotAt(const Point3F& ref, const void* base, U64 offset)
{
   F32 v[3];
   std::memcpy(v, static_cast<const U8*>(base) + offset, sizeof(v));
   return ref.x * v[0] + ref.y * v[1] + ref.z * v[2];
}

void point3FBulkDot(const Point3F& ref, const void* first, U32 count, U32 stride, F32* out)
{
   for (U32 i = 0; i < count; i++)
      out[i] = dotAt(ref, first, U64(i) * stride);
}

void point3FBulkDotIndexed(const Point3F& ref, const void* base, U32 count, U32 stride, const U32* index, F32* out)
{
   for (U32 i = 0; i < count; i++)
      out[i] = dotAt(ref, base, U64(index[i]) * stride);
}

void quatToMatrix(F32 x, F32 y, F32 z, F32 w, MatrixF& out)
{
   F32* m = out.m;
   // The doubled products give the usual rotation terms for a unit quaternion; (0, 0, 0, 1) makes
   // them all zero and yields the identity.
   const F32 xs = x * 2.0f, ys = y * 2.0f, zs = z * 2.0f;
   const F32 wx = w * xs, wy = w * ys, wz = w * zs;
   const F32 xx = x * xs, xy = x * ys, xz = x * zs;
   const F32 yy = y * ys, yz = y * zs, zz = z * zs;
   m[0] = 1.0f - (yy + zz);
   m[1] = xy + wz;
   m[2] = xz - wy;
   m[4] = xy - wz;
   m[5] = 1.0f - (xx + zz);
   m[6] = yz + wx;
   m[8] = xz + wy;
   m[9] = yz - wx;
   m[10] = 1.0f - (xx + yy);
   // Clearing the translation column and bottom row means every element of out is written.
   m[3] = m[7] = m[11] = 0.0f;
   m[12] = m[13] = m[14] = 0.0f;
   m[15] = 1.0f;
}

void matrixIdentity(MatrixF& out)
{
   // Only indices 0, 5, 10 and 15 have i % 5 == 0, and those are exactly the diagonal.
   for (U32 i = 0; i < 16; i++)
      out.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
}

void matrixFromEuler(const Point3F& e, MatrixF& out)
{
   F32* m = out.m;
   // Counts the nonzero angles. With none the result is the identity; with one, a single-axis
   // rotation is built with only one sin/cos pair. Two or more take the general product below.
   const U32 nonZero = (e.x != 0.0f) + (e.y != 0.0f) + (e.z != 0.0f);
   if (nonZero == 0)
   {
      matrixIdentity(out);
      return;
   }
   if (nonZero == 1)
   {
      matrixIdentity(out);
      // With e.x = pi/2 (c about 0, s = 1), column 2 (up) becomes about (0, 1, 0).
      if (e.x != 0.0f)
      {
         const F32 c = std::cos(e.x), s = std::sin(e.x);
         m[5] = c;
         m[6] = s;
         m[9] = -s;
         m[10] = c;
      }
      else if (e.y != 0.0f)
      {
         const F32 c = std::cos(e.y), s = std::sin(e.y);
         m[0] = c;
         m[2] = -s;
         m[8] = s;
         m[10] = c;
      }
      else
      {
         const F32 c = std::cos(e.z), s = std::sin(e.z);
         m[0] = c;
         m[1] = s;
         m[4] = -s;
         m[5] = c;
      }
      return;
   }

   // With two of the angles zero these formulas reduce to the single-axis entries above. For
   // example, with only e.x nonzero they give m[5] = cx, m[6] = sx, m[9] = -sx and m[10] = cx, so
   // both paths agree.
   const F32 cx = std::cos(e.x), sx = std::sin(e.x);
   const F32 cy = std::cos(e.y), sy = std::sin(e.y);
   const F32 cz = std::cos(e.z), sz = std::sin(e.z);
   m[0] = cz * cy - sz * sy * sx;
   m[1] = cz * sy * sx + cy * sz;
   m[2] = -sy * cx;
   m[4] = -sz * cx;
   m[5] = cz * cx;
   m[6] = sx;
   m[8] = cz * sy + sx * cy * sz;
   m[9] = sz * sy - cz * cy * sx;
   m[10] = cy * cx;
   m[3] = m[7] = m[11] = 0.0f;
   m[12] = m[13] = m[14] = 0.0f;
   m[15] = 1.0f;
}

void matrixFromEulerPoint(const Point3F& e, const Point3F& p, MatrixF& out)
{
   matrixFromEuler(e, out);
   // The position fills column 3, which matrixFromEuler left at zero.
   out.m[3] = p.x;
   out.m[7] = p.y;
   out.m[11] = p.z;
}

F32 matrixDeterminant(const MatrixF& in)
{
   const F32* m = in.m;
   // Expands along column 0 (m[0], m[4], m[8]), so only the upper 3x3 takes part; translation and
   // the bottom row are ignored.
   return m[0] * (m[5] * m[10] - m[6] * m[9]) + m[4] * (m[2] * m[9] - m[1] * m[10]) +
          m[8] * (m[1] * m[6] - m[2] * m[5]);
}

void matrixInverse(MatrixF& in)
{
   F32* m = in.m;
   // The nine r values are the 3x3 adjugate scaled by 1/det, which is the inverse of the rotation
   // part; a zero determinant makes invDet infinite.
   const F32 invDet = 1.0f / matrixDeterminant(in);
   F32 r[9];
   r[0] = invDet * (m[5] * m[10] - m[6] * m[9]);
   r[1] = invDet * (m[2] * m[9] - m[1] * m[10]);
   r[2] = invDet * (m[1] * m[6] - m[2] * m[5]);
   r[3] = invDet * (m[6] * m[8] - m[4] * m[10]);
   r[4] = invDet * (m[0] * m[10] - m[2] * m[8]);
   r[5] = invDet * (m[2] * m[4] - m[0] * m[6]);
   r[6] = invDet * (m[4] * m[9] - m[5] * m[8]);
   r[7] = invDet * (m[1] * m[8] - m[0] * m[9]);
   r[8] = invDet * (m[0] * m[5] - m[1] * m[4]);
   // The old translation is saved before the rows are overwritten. The new translation is -R⁻¹t,
   // which maps the old position back to the origin, and the bottom row is left as it was.
   const F32 tx = m[3], ty = m[7], tz = m[11];
   for (U32 row = 0; row < 3; row++)
   {
      m[4 * row + 0] = r[3 * row + 0];
      m[4 * row + 1] = r[3 * row + 1];
      m[4 * row + 2] = r[3 * row + 2];
      m[4 * row + 3] = -(r[3 * row + 0] * tx + r[3 * row + 1] * ty + r[3 * row + 2] * tz);
   }
}

void matrixAffineInverse(MatrixF& in)
{
   F32* m = in.m;
   F32 t;
   // Swapping the three off-diagonal pairs transposes the 3x3, which equals its inverse only when
   // the rotation is orthonormal.
   t = m[1]; m[1] = m[4]; m[4] = t;
   t = m[2]; m[2] = m[8]; m[8] = t;
   t = m[6]; m[6] = m[9]; m[9] = t;
   const F32 tx = m[3], ty = m[7], tz = m[11];
   // Reads the already transposed rows, giving -Rᵀt; a pure translation (5, 0, 0) becomes (-5, 0,
   // 0).
   m[3] = -(m[0] * tx + m[1] * ty + m[2] * tz);
   m[7] = -(m[4] * tx + m[5] * ty + m[6] * tz);
   m[11] = -(m[8] * tx + m[9] * ty + m[10] * tz);
}

void matrixTranspose(MatrixF& in)
{
   F32* m = in.m;
   // Each pair swaps index 4r + c with 4c + r, so the diagonal 0, 5, 10, 15 stays in place.
   static const U32 pairs[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
   for (const auto& p : pairs)
   {
      const F32 t = m[p[0]];
      m[p[0]] = m[p[1]];
      m[p[1]] = t;
   }
}

void matrixScale(MatrixF& in, const Point3F& s)
{
   F32* m = in.m;
   // Columns 0 to 2 are scaled in all four rows, including 12 to 14 of the bottom row, while
   // column 3 (translation) is untouched.
   for (U32 row = 0; row < 4; row++)
   {
      m[4 * row + 0] *= s.x;
      m[4 * row + 1] *= s.y;
      m[4 * row + 2] *= s.z;
   }
}

void matrixNormalize(MatrixF& in)
{
   // Column 2 becomes col0 x col1, then column 1 is rebuilt as col2 x col0, so the three are
   // perpendicular before normalising. The old column 2 is discarded, and the new column 1 stays
   // in the plane of the old columns 0 and 1.
   Point3F col0 = in.getColumn(0);
   const Point3F col1 = in.getColumn(1);
   Point3F col2;
   crossProduct(col0, col1, &col2);
   Point3F newCol1;
   crossProduct(col2, col0, &newCol1);
   point3FNormalize(col0);
   point3FNormalize(newCol1);
   point3FNormalize(col2);
   in.setColumn(0, col0);
   in.setColumn(1, newCol1);
   in.setColumn(2, col2);
}

void matrixMulPoint4F(const MatrixF& in, const Point4F& v, Point4F& out)
{
   const F32* m = in.m;
   out.x = m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w;
   out.y = m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w;
   out.z = m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w;
   out.w = m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w;
}

void matrixScalePlane(const MatrixF& mat, const Point3F& scale, const PlaneF& plane, PlaneF& out)
{
   const F32* m = mat.m;
   // Inverse transpose of m . diag(scale) for a rigid m.
   MatrixF invTrans;
   F32* t = invTrans.m;
   t[0] = m[0]; t[1] = m[1]; t[2] = m[2]; t[3] = 0.0f;
   t[4] = m[4]; t[5] = m[5]; t[6] = m[6]; t[7] = 0.0f;
   t[8] = m[8]; t[9] = m[9]; t[10] = m[10]; t[11] = 0.0f;
   // Column 3 is zero and invScale is diagonal, so normalXform has no translation. mulP therefore
   // applies only R . diag(1/scale) to the normal, and this bottom row has no effect on it.
   t[12] = -(m[3] * m[0] + m[7] * m[4] + m[11] * m[8]);
   t[13] = -(m[3] * m[1] + m[7] * m[5] + m[11] * m[9]);
   t[14] = -(m[3] * m[2] + m[7] * m[6] + m[11] * m[10]);
   t[15] = 1.0f;
   MatrixF invScale(true);
   invScale.m[0] = 1.0f / scale.x;
   invScale.m[5] = 1.0f / scale.y;
   invScale.m[10] = 1.0f / scale.z;
   MatrixF normalXform;
   mathMatrixMul(invTrans, invScale, normalXform);

   Point3F n;
   normalXform.mulP(Point3F(plane.x, plane.y, plane.z), &n);
   mathPoint3FNormalize(n);

   // For a unit normal, -d times the normal is the plane's point nearest the origin. It is scaled
   // and then transformed with translation, and the new d places that point on the output plane.
   Point3F p0(plane.x * -plane.d, plane.y * -plane.d, plane.z * -plane.d);
   p0.convolve(scale);
   Point3F p1;
   mat.mulP(p0, &p1);

   out.x = n.x;
   out.y = n.y;
   out.z = n.z;
   out.d = -mDot(n, p1);
}

void matrixMulBox(const MatrixF& in, Box3F& box)
{
   const F32* m = in.m;
   // Starts from the translation and, for each output axis, adds the smaller of m[i][j]·min[j] and
   // m[i][j]·max[j] to the new min and the larger to the new max. A row of (-2, 0, 0) with box x
   // from 1 to 3 adds -6 to min and -2 to max.
   Point3F newMin(m[3], m[7], m[11]);
   Point3F newMax = newMin;
   for (U32 i = 0; i < 3; i++)
   {
      for (U32 j = 0; j < 3; j++)
      {
         const F32 a = m[4 * i + j] * box.min[j];
         const F32 b = m[4 * i + j] * box.max[j];
         if (a < b)
         {
            newMin[i] += a;
            newMax[i] += b;
         }
         else
         {
            newMin[i] += b;
            newMax[i] += a;
         }
      }
   }
   box.min = newMin;
   box.max = newMax;
}

} // namespace

namespace MathRoutines
{
// Declared here so the portable table below can name it before its definition.
void matrixMulC(const MatrixF& a, const MatrixF& b, MatrixF& out);
}

namespace
{
// Entries in table order; constant-initialised, so usable by any static initialiser.
constexpr MathFunctionTable kPortableTable = {
   mulDivS32, mulDivU32, catmullRom, point2FNormalize, point2FNormalizeTo, point2DNormalize,
   point2DNormalizeTo, point3FNormalize, point3FNormalizeTo, point3FInterpolate, point3DNormalize,
   point3DInterpolate, point3FBulkDot, point3FBulkDotIndexed, quatToMatrix, matrixFromEuler,
   matrixFromEulerPoint, matrixIdentity, matrixInverse, matrixAffineInverse, matrixTranspose, matrixScale,
   matrixNormalize, matrixDeterminant, MathRoutines::matrixMulC, matrixMulPoint4F, matrixScalePlane,
   matrixMulBox,
};
} // namespace

// Holds the portable versions from the start, so nothing calls a null entry
// before start-up has run mathInit.
MathFunctionTable gMathFunctionTable = kPortableTable;

namespace MathRoutines
{

void matrixMulC(const MatrixF& a, const MatrixF& b, MatrixF& out)
{
   // Row by row, summed over k in order, like the processor-specific versions.
   for (U32 row = 0; row < 4; row++)
   {
      for (U32 col = 0; col < 4; col++)
      {
         F32 sum = a.m[4 * row] * b.m[col];
         sum += a.m[4 * row + 1] * b.m[4 + col];
         sum += a.m[4 * row + 2] * b.m[8 + col];
         sum += a.m[4 * row + 3] * b.m[12 + col];
         out.m[4 * row + col] = sum;
      }
   }
}

void installPortable(MathFunctionTable& table)
{
   // Copies the whole constant table, undoing any processor-specific entries installed earlier.
   table = kPortableTable;
}

} // namespace MathRoutines
