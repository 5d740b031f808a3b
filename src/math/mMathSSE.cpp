// Four-wide matrix product: each output row is the sum over k of a[row][k]
// times row k of b. Unaligned loads and stores, so a MatrixF needs no alignment.

#include "math/mMath.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace MathRoutines
{

void matrixMulSSE(const MatrixF& a, const MatrixF& b, MatrixF& out)
{
#if defined(__SSE__)
   const __m128 b0 = _mm_loadu_ps(b.m);
   const __m128 b1 = _mm_loadu_ps(b.m + 4);
   const __m128 b2 = _mm_loadu_ps(b.m + 8);
   const __m128 b3 = _mm_loadu_ps(b.m + 12);
   for (U32 row = 0; row < 4; row++)
   {
      const F32* ar = a.m + 4 * row;
      __m128 sum = _mm_mul_ps(_mm_set1_ps(ar[0]), b0);
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(ar[1]), b1));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(ar[2]), b2));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(ar[3]), b3));
      _mm_storeu_ps(out.m + 4 * row, sum);
   }
#else
   matrixMulC(a, b, out);
#endif
}

} // namespace MathRoutines
