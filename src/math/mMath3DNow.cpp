// The paired-single matrix product, written portably: each output row is the
// sum over k of a[row][k] times row k of b, two elements at a time, in the same
// order of additions as the paired adds.

#include "math/mMath.h"

namespace MathRoutines
{

void matrixMul3DNow(const MatrixF& a, const MatrixF& b, MatrixF& out)
{
   for (U32 row = 0; row < 4; row++)
   {
      const F32* ar = a.m + 4 * row;
      for (U32 pair = 0; pair < 4; pair += 2)
      {
         F32 lo = ar[0] * b.m[pair];
         F32 hi = ar[0] * b.m[pair + 1];
         for (U32 k = 1; k < 4; k++)
         {
            lo += ar[k] * b.m[4 * k + pair];
            hi += ar[k] * b.m[4 * k + pair + 1];
         }
         out.m[4 * row + pair] = lo;
         out.m[4 * row + pair + 1] = hi;
      }
   }
}

} // namespace MathRoutines
