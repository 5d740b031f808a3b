#ifndef MATH_MSOLVER_H
#define MATH_MSOLVER_H

// Closed-form polynomial solvers. Coefficients highest power first; the real
// roots go to x in ascending order and the count is returned.

#include "platform/types.h"

typedef U32 (*SolveQuadraticFn)(F32 a, F32 b, F32 c, F32* x);
typedef U32 (*SolveCubicFn)(F32 a, F32 b, F32 c, F32 d, F32* x);
typedef U32 (*SolveQuarticFn)(F32 a, F32 b, F32 c, F32 d, F32 e, F32* x);

// x holds 2, 3 and 4 slots respectively.
extern SolveQuadraticFn mathSolveQuadratic;
extern SolveCubicFn mathSolveCubic;
extern SolveQuarticFn mathSolveQuartic;

#endif
