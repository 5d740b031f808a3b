/*
 * Converts among quaternions, angle-axis pairs, Euler angles and matrices, and supplies quaternion
 * algebra: normalising, inverting, the Hamilton product, point rotation and spherical
 * interpolation and extrapolation. Matrix input reads the matrix as a flat array of 16 floats with
 * element (r, c) at m[4r + c]. Matrix output goes through mathQuatToMatrix. The AngAxisF
 * conversions go through a temporary QuatF.
 */
#include "math/mQuat.h"

#include <cmath>

#include "math/mMatrix.h"

QuatF& QuatF::set(const AngAxisF& aa)
{
   // Uses the half angle: angle pi about (0, 0, 1) gives (0, 0, sin(pi/2), cos(pi/2)) = (0, 0, 1,
   // 0).
   const F32 half = aa.angle * 0.5f;
   const F32 s = std::sin(half);
   x = aa.axis.x * s;
   y = aa.axis.y * s;
   z = aa.axis.z * s;
   w = std::cos(half);
   return *this;
}

QuatF& QuatF::set(const MatrixF& mat)
{
   const F32* m = mat.m;
   const F32 trace = m[0] + m[5] + m[10];
   // A positive trace means w is large enough to divide by, since for a unit quaternion the trace
   // is 4w^2 - 1 and s = 2|w|. The identity has trace 3, so s = 2, w = 1 and k = 0.25.
   if (trace > 0.0f)
   {
      const F32 s = std::sqrt(trace + 1.0f);
      w = s * 0.5f;
      const F32 k = 0.5f / s;
      x = (m[6] - m[9]) * k;
      y = (m[8] - m[2]) * k;
      z = (m[1] - m[4]) * k;
      return *this;
   }

   // Largest diagonal element picks the component computed from the square root.
   U32 i = m[0] < m[5] ? 1 : 0;
   if (m[10] > m[4 * i + i])
      i = 2;
   // j and k follow i cyclically, e.g. i = 1 gives j = 2 and k = 0.
   const U32 j = (i + 1) % 3;
   const U32 k = (j + 1) % 3;
   auto at = [&](U32 r, U32 c) { return m[4 * r + c]; };
   F32* q[3] = {&x, &y, &z};
   // The root is 2|q_i|, and q_i is the largest component, so dividing by s stays stable.
   const F32 s = std::sqrt(at(i, i) - (at(k, k) + at(j, j)) + 1.0f);
   *q[i] = s * 0.5f;
   const F32 f = 0.5f / s;
   *q[j] = (at(i, j) + at(j, i)) * f;
   *q[k] = (at(i, k) + at(k, i)) * f;
   w = (at(j, k) - at(k, j)) * f;
   return *this;
}

QuatF& QuatF::set(const Point3F& e)
{
   // Negative half angles: this is the inverse of the Euler matrix's rotation.
   const F32 hx = -e.x * 0.5f, hy = -e.y * 0.5f, hz = -e.z * 0.5f;
   const F32 sX = std::sin(hx), cX = std::cos(hx);
   const F32 sY = std::sin(hy), cY = std::cos(hy);
   const F32 sZ = std::sin(hz), cZ = std::cos(hz);
   // Product of the three single-axis half-angle quaternions, written out.
   w = sZ * sY * sX + cZ * cY * cX;
   x = cZ * cY * sX + sZ * sY * cX;
   y = cZ * sY * cX - cY * sZ * sX;
   z = cY * sZ * cX - cZ * sY * sX;
   return *this;
}

MatrixF* QuatF::setMatrix(MatrixF* m) const
{
   // The test is on the vector part only: any w with x, y, z all near zero gives the identity.
   if (x * x + y * y + z * z < 1e-19f)
      m->identity();
   else
      mathQuatToMatrix(x, y, z, w, *m);
   return m;
}

QuatF& QuatF::normalize()
{
   const F32 sq = x * x + y * y + z * z + w * w;
   if (sq == 0.0f)
      return identity();
   const F32 f = 1.0f / std::sqrt(sq);
   x *= f;
   y *= f;
   z *= f;
   w *= f;
   return *this;
}

QuatF& QuatF::inverse()
{
   const F32 n = x * x + y * y + z * z + w * w;
   // For an exact unit norm the conjugate is the inverse. Otherwise it is divided by the squared
   // norm, e.g. (0, 0, 0, 2) has n = 4 and becomes (0, 0, 0, 0.5). A zero quaternion stays zero.
   if (n == 1.0f)
   {
      x = -x;
      y = -y;
      z = -z;
      return *this;
   }
   const F32 f = n == 0.0f ? 1.0f : 1.0f / n;
   x = -x * f;
   y = -y * f;
   z = -z * f;
   w = w * f;
   return *this;
}

QuatF& QuatF::mul(const QuatF& a, const QuatF& b)
{
   const QuatF l = a, r = b; // this may be a or b
   w = l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z;
   x = l.w * r.x + r.w * l.x + l.y * r.z - l.z * r.y;
   y = l.w * r.y + r.w * l.y + l.z * r.x - l.x * r.z;
   z = l.w * r.z + r.w * l.z + l.x * r.y - l.y * r.x;
   return *this;
}

Point3F QuatF::rotatePoint(const Point3F& p) const
{
   QuatF inv = *this;
   inv.inverse();
   QuatF r;
   r.mul(inv, QuatF(p.x, p.y, p.z, 0.0f));
   // Passing r as both output and operand works because mul copies its operands first.
   r.mul(r, *this);
   return Point3F(r.x, r.y, r.z);
}

QuatF& QuatF::interpolate(const QuatF& from, const QuatF& to, F32 t)
{
   F32 c = from.dot(to);
   F32 sign = 1.0f;
   // q and -q are the same rotation, so flipping the sign of one end takes the shorter arc.
   if (c < 0.0f)
   {
      sign = -1.0f;
      c = -c;
   }
   F32 k0, k1;
   // Near c = 1, sinTheta nears zero and the division would blow up, so the linear weights are
   // used instead.
   if (1.0f - c > 0.00001f)
   {
      const F32 theta = std::acos(c);
      const F32 sinTheta = std::sin(theta);
      // t = 0 gives k0 = 1 and k1 = 0, which is `from`; t = 1 gives k0 = 0 and k1 = sign, which is
      // `to` or its negation.
      k0 = std::sin(theta * (1.0f - t)) / sinTheta;
      k1 = sign * std::sin(theta * t) / sinTheta;
   }
   else
   {
      // Nearly equal: linear.
      k0 = 1.0f - t;
      k1 = sign * t;
   }
   // Copies let this be `from` or `to`.
   const QuatF a = from, b = to;
   x = k0 * a.x + k1 * b.x;
   y = k0 * a.y + k1 * b.y;
   z = k0 * a.z + k1 * b.z;
   w = k0 * a.w + k1 * b.w;
   return *this;
}

QuatF& QuatF::extrapolate(const QuatF& from, const QuatF& mid, F32 t)
{
   F32 c = from.dot(mid);
   F32 sign = 1.0f;
   if (c < 0.0f)
   {
      sign = -1.0f;
      c = -c;
   }
   F32 k0, k1;
   if (1.0f - c > 0.00001f)
   {
      const F32 theta = std::acos(c);
      const F32 sinTheta = std::sin(theta);
      // Inverts the slerp: q lies theta/t from `from`, so mid = (sin(theta (1 - t) / t) from +
      // sin(theta) q) / sin(theta / t) is solved for q. At t = 0.5 this gives q = 2 cos(theta) mid
      // - from.
      const F32 thetaOverT = theta / t;
      k1 = sign * std::sin(thetaOverT) / sinTheta;
      k0 = std::sin(thetaOverT * (1.0f - t)) / sinTheta;
   }
   else
   {
      // Linear case: q = (mid - (1 - t) from) / t, so t = 0.5 gives 2 mid - from.
      k1 = sign / t;
      k0 = (1.0f - t) / t;
   }
   const QuatF a = from, b = mid;
   x = k1 * b.x - k0 * a.x;
   y = k1 * b.y - k0 * a.y;
   z = k1 * b.z - k0 * a.z;
   w = k1 * b.w - k0 * a.w;
   return *this;
}

AngAxisF& AngAxisF::set(const QuatF& q)
{
   // Rounding can leave |w| a hair above 1.
   const F32 w = q.w > 1.0f ? 1.0f : (q.w < -1.0f ? -1.0f : q.w);
   // acos returns 0 to pi, so the angle runs from 0 to 2 pi.
   angle = 2.0f * std::acos(w);
   // s is sin(angle / 2), the length of the vector part for a unit quaternion; it divides that
   // part down to a unit axis.
   const F32 s = std::sqrt(1.0f - w * w);
   if (s == 0.0f)
      axis.set(1.0f, 0.0f, 0.0f);
   else
      axis.set(q.x / s, q.y / s, q.z / s);
   return *this;
}

AngAxisF& AngAxisF::set(const MatrixF& m)
{
   // Through a temporary quaternion, so the matrix path of QuatF::set applies.
   return set(QuatF(m));
}

MatrixF* AngAxisF::setMatrix(MatrixF* m) const
{
   return QuatF(*this).setMatrix(m);
}
