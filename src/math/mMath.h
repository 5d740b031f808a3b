#ifndef MATH_MMATH_H
#define MATH_MMATH_H

// Scalar helpers and every math value type.

#include <cmath>

#include "platform/types.h"
#include "math/mMathFn.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"

static const F32 M_PI_F = 3.14159265358979323846f;
static const F64 M_PI_D = 3.14159265358979323846;
static const F32 M_2PI_F = 6.28318530717958647692f;
static const F32 M_HALFPI_F = 1.57079632679489661923f;

inline F32 mathSqrt(F32 v) { return std::sqrt(v); }
inline F32 mathFabs(F32 v) { return std::fabs(v); }
inline F32 mathSin(F32 v) { return std::sin(v); }
inline F32 mathCos(F32 v) { return std::cos(v); }
inline F32 mathCeil(F32 v) { return std::ceil(v); }
// Sign of a (C library fmod).
inline F32 mathFmod(F32 a, F32 b) { return std::fmod(a, b); }
inline F32 mathMax(F32 a, F32 b) { return a > b ? a : b; }
// hi wins over v, then lo wins over both (so lo > hi gives lo).
inline F32 mathClamp(F32 v, F32 lo, F32 hi)
{
   const F32 r = v > hi ? hi : v;
   return r > lo ? r : lo;
}
inline U32 getMinU32(U32 a, U32 b) { return a < b ? a : b; }

inline F32 mDegToRad(F32 d) { return d * (M_PI_F / 180.0f); }
inline F32 mRadToDeg(F32 r) { return r * (180.0f / M_PI_F); }

#endif
