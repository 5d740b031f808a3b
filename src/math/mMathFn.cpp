/*
 * Rebuilds the math function table at start-up. It first reloads every portable entry, then
 * installs the 64-bit multiply-divide pair, then swaps in a processor-specific matrix product when
 * the feature bits allow it. The features used are the requested bits masked by what the processor
 * reports, or all reported bits when nothing is requested.
 */
#include "math/mMathFn.h"

#include "console/console.h"
#include "math/mMath.h"
#include "platform/platformProcessor.h"

namespace
{

// Final versions of the two integer entries: 64-bit intermediate product,
// quotient truncated toward zero.
S32 mulDivS32Wide(S32 a, S32 b, S32 c)
{
   if (c == 0)
      return 0;
   return S32((S64(a) * S64(b)) / S64(c));
}

U32 mulDivU32Wide(U32 a, U32 b, U32 c)
{
   if (c == 0)
      return 0;
   return U32((U64(a) * U64(b)) / U64(c));
}

} // namespace

void mathInit(U32 requested, U32 processorProperties)
{
   U32 effective = processorProperties;
   if (requested != 0)
      effective = requested & processorProperties;
   // Only the low eight bits are kept, so any higher property bits never reach the feature tests
   // below.
   effective &= 0xFF;

   Con::printf("Math Init:");
   Con::printf("   Installing Standard C extensions");
   MathRoutines::installPortable(gMathFunctionTable);

   Con::printf("   Installing Assembly extensions");
   gMathFunctionTable.mathMulDivS32 = mulDivS32Wide;
   gMathFunctionTable.mathMulDivU32 = mulDivU32Wide;

   if (effective & MATH_FPU)
      Con::printf("   Installing FPU extensions");

   if (effective & MATH_MMX)
   {
      Con::printf("   Installing MMX extensions");
      if (effective & MATH_3DNOW)
      {
         Con::printf("   Installing 3DNow extensions");
         gMathFunctionTable.mathMatrixMul = MathRoutines::matrixMul3DNow;
      }
   }

   // SSE is tested after 3DNow, so when both bits are set the SSE product is the one left in the
   // table.
   if (effective & MATH_SSE)
   {
      Con::printf("   Installing SSE extensions");
      gMathFunctionTable.mathMatrixMul = MathRoutines::matrixMulSSE;
   }

   Con::printf(" ");
}

void mathInit(U32 requested)
{
   mathInit(requested, Platform::getProcessorInfo().properties);
}
