/*
 * Closed-form real-root solvers for quadratics, cubics and quartics, published through the
 * mathSolve function pointers. Each degree falls back to the next lower one when its leading
 * coefficient is below 1e-8 in magnitude. The cubic and quartic call lower degrees through the
 * pointers, so whatever a pointer holds is used by the others too. Roots are shifted back from the
 * depressed form and sorted before they are returned.
 */
#include "math/mSolver.h"

#include <cmath>

namespace
{

// An absolute threshold, not scaled by the other coefficients.
const F32 kZero = 1e-8f;

inline bool isZero(F32 v)
{
   return std::fabs(v) < kZero;
}

// Signed cube root with 1/3 as the F32 0.33333334.
inline F32 cbrtSigned(F32 v)
{
   const F32 third = 0.33333334f;
   return v < 0.0f ? -std::pow(-v, third) : std::pow(v, third);
}

// Exchange sort, enough for at most four roots.
void sortAscending(F32* x, U32 n)
{
   for (U32 i = 0; i + 1 < n; i++)
      for (U32 j = i + 1; j < n; j++)
         if (x[j] < x[i])
         {
            const F32 t = x[i];
            x[i] = x[j];
            x[j] = t;
         }
}

U32 solveQuadratic(F32 a, F32 b, F32 c, F32* x)
{
   if (isZero(a))
   {
      // With a and b both near zero this returns no roots, even when c is zero too.
      if (isZero(b))
         return 0;
      x[0] = -c / b;
      return 1;
   }
   const F32 D = b * b - 4.0f * a * c;
   // A near-zero discriminant counts as one double root, e.g. x^2 - 2x + 1 gives x = 1.
   if (isZero(D))
   {
      x[0] = -b / (2.0f * a);
      return 1;
   }
   if (D < 0.0f)
      return 0;
   const F32 s = std::sqrt(D);
   const F32 k = 1.0f / (2.0f * a);
   x[0] = (-b + s) * k;
   x[1] = (-b - s) * k;
   // A negative a reverses the order. Example a = 1, b = -3, c = 2: D = 1 gives 2 then 1, which
   // are swapped to 1, 2.
   if (x[1] < x[0])
   {
      const F32 t = x[0];
      x[0] = x[1];
      x[1] = t;
   }
   return 2;
}

U32 solveCubic(F32 a, F32 b, F32 c, F32 d, F32* x)
{
   if (isZero(a))
      return mathSolveQuadratic(b, c, d, x);

   // Makes the cubic monic, then x = y - A/3 removes the square term, giving y^3 + 3p y + 2q = 0
   // with discriminant D = p^3 + q^2.
   const F32 A = b / a, B = c / a, C = d / a;
   const F32 A2 = A * A;
   const F32 p = (B - A2 / 3.0f) / 3.0f;
   const F32 q = (2.0f * A2 * A / 27.0f - A * B / 3.0f + C) / 2.0f;
   const F32 p3 = p * p * p;
   const F32 D = p3 + q * q;

   U32 n;
   if (isZero(D))
   {
      // D and q both near zero is the triple root y = 0; D alone near zero gives the single root
      // 2u and the double root -u.
      if (isZero(q))
      {
         x[0] = 0.0f;
         n = 1;
      }
      else
      {
         const F32 u = cbrtSigned(-q);
         x[0] = 2.0f * u;
         x[1] = -u;
         n = 2;
      }
   }
   else if (D < 0.0f)
   {
      const F32 pi = 3.14159265358979323846f;
      const F32 phi = std::acos(-q / std::sqrt(-p3)) / 3.0f;
      const F32 t = 2.0f * std::sqrt(-p);
      x[0] = t * std::cos(phi);
      x[1] = -t * std::cos(phi + pi / 3.0f);
      x[2] = -t * std::cos(phi - pi / 3.0f);
      n = 3;
   }
   else
   {
      // Positive D: one real root, by Cardano's formula.
      const F32 s = std::sqrt(D);
      x[0] = cbrtSigned(s - q) - cbrtSigned(s + q);
      n = 1;
   }

   const F32 shift = A / 3.0f;
   for (U32 i = 0; i < n; i++)
      x[i] -= shift;
   sortAscending(x, n);
   return n;
}

U32 solveQuartic(F32 a, F32 b, F32 c, F32 d, F32 e, F32* x)
{
   if (isZero(a))
      return mathSolveCubic(b, c, d, e, x);

   // Monic, then x = y - A/4 leaves y^4 + p y^2 + q y + r.
   const F32 A = b / a, B = c / a, C = d / a, D = e / a;
   const F32 A2 = A * A;
   const F32 p = B - 3.0f * A2 / 8.0f;
   const F32 q = A2 * A / 8.0f - A * B / 2.0f + C;
   const F32 r = -3.0f * A2 * A2 / 256.0f + A2 * B / 16.0f - A * C / 4.0f + D;

   U32 n;
   if (isZero(r))
   {
      // With r near zero the quartic is y (y^3 + p y + q), so 0 is appended to the cubic's roots
      // and may repeat one of them.
      n = mathSolveCubic(1.0f, 0.0f, p, q, x);
      x[n++] = 0.0f;
   }
   else
   {
      F32 z[3];
      // Resolvent cubic; the solver sorts its roots, so z[0] is the smallest.
      const U32 nz = mathSolveCubic(1.0f, -p / 2.0f, -r, r * p / 2.0f - q * q / 8.0f, z);
      if (nz == 0)
         return 0;
      const F32 zz = z[0];
      F32 u = zz * zz - r;
      F32 v = 2.0f * zz - p;
      if (isZero(u))
         u = 0.0f;
      else if (u > 0.0f)
         u = std::sqrt(u);
      else
         return 0;
      if (isZero(v))
         v = 0.0f;
      else if (v > 0.0f)
         v = std::sqrt(v);
      else
         return 0;
      // Factors into y^2 + s v y + (z - u) and y^2 - s v y + (z + u); s ties the sign of v to the
      // sign of q.
      const F32 s = q < 0.0f ? -1.0f : 1.0f;
      n = mathSolveQuadratic(1.0f, s * v, zz - u, x);
      // The second quadratic writes after the first one's roots.
      n += mathSolveQuadratic(1.0f, -s * v, zz + u, x + n);
   }

   const F32 shift = A / 4.0f;
   for (U32 i = 0; i < n; i++)
      x[i] -= shift;
   sortAscending(x, n);
   return n;
}

} // namespace

SolveQuadraticFn mathSolveQuadratic = solveQuadratic;
SolveCubicFn mathSolveCubic = solveCubic;
SolveQuarticFn mathSolveQuartic = solveQuartic;
