// Script access to vector, matrix, random-number and scalar math.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "math/mMath.h"
#include "math/mRandom.h"
#include "math/mSolver.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"

namespace
{

char* returnBuffer()
{
   // Every formatter here writes at most 256 bytes into a buffer from Con::getReturnBuffer, the
   // size it passes to dSprintf.
   return Con::getReturnBuffer(256);
}

Point3F scanVector(const char* text)
{
   Point3F v(0.0f, 0.0f, 0.0f);
   // Missing components keep 0, so "1 2" reads as (1,2,0), and text with no numbers gives the zero
   // vector.
   std::sscanf(text, "%g %g %g", &v.x, &v.y, &v.z);
   return v;
}

const char* printVector(const Point3F& v)
{
   char* buffer = returnBuffer();
   // %g prints six significant digits, so values passed through text lose precision.
   dSprintf(buffer, 256, "%g %g %g", v.x, v.y, v.z);
   return buffer;
}

// Transform text: position x y z, axis x y z, angle in radians.
MatrixF scanTransform(const char* text)
{
   // Fields the text lacks stay zero, so "1 2 3" alone is a translation with a zero axis and a
   // zero angle.
   Point3F pos(0.0f, 0.0f, 0.0f);
   AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   std::sscanf(text, "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
   MatrixF m(true);
   m.set(aa);
   m.setPosition(pos);
   return m;
}

const char* printTransform(const Point3F& pos, const AngAxisF& aa)
{
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
   return buffer;
}

} // namespace

// ---- vectors ------------------------------------------------------------------------

ConsoleFunctionGroupBegin(VectorMath, "Vector manipulation functions.");

ConsoleFunction(VectorAdd, const char*, 3, 3, "(Vector3F a, Vector3F b) Returns a+b.")
{
   // argv[0] is the function name, so the bounds 3 and 3 mean exactly two script arguments.
   return printVector(scanVector(argv[1]) + scanVector(argv[2]));
}

ConsoleFunction(VectorSub, const char*, 3, 3, "(Vector3F a, Vector3F b) Returns a-b.")
{
   return printVector(scanVector(argv[1]) - scanVector(argv[2]));
}

ConsoleFunction(VectorScale, const char*, 3, 3,
                "(Vector3F a, float scalar) Returns a scaled by scalar (ie, a*scalar).")
{
   // atof gives 0 for non-numeric text, so a bad scalar yields the zero vector.
   return printVector(scanVector(argv[1]) * F32(std::atof(argv[2])));
}

ConsoleFunction(VectorNormalize, const char*, 2, 2, "(Vector3F a) Returns a scaled such that length(a) = 1.")
{
   Point3F v = scanVector(argv[1]);
   // The zero vector is returned unchanged, avoiding a division by its zero length.
   if (v.len() != 0.0f)
      v.normalize();
   return printVector(v);
}

ConsoleFunction(VectorDot, F64, 3, 3, "(Vector3F a, Vector3F b) Calculate the dot product of a and b.")
{
   return mDot(scanVector(argv[1]), scanVector(argv[2]));
}

ConsoleFunction(VectorCross, const char*, 3, 3, "(Vector3F a, Vector3F b) Calculate the cross product of a and b.")
{
   return printVector(mCross(scanVector(argv[1]), scanVector(argv[2])));
}

ConsoleFunction(VectorDist, F64, 3, 3, "(Vector3F a, Vector3F b) Calculate the distance between a and b.")
{
   return (scanVector(argv[1]) - scanVector(argv[2])).len();
}

ConsoleFunction(VectorLen, F64, 2, 2, "(Vector3F v) Calculate the length of a vector.")
{
   return scanVector(argv[1]).len();
}

ConsoleFunction(VectorOrthoBasis, const char*, 2, 2,
                "(AngAxisF aaf) Create an orthogonal basis from the given vector. Return a matrix.")
{
   AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   // Reads four numbers, an axis and an angle, with no degree conversion, unlike MatrixCreate.
   std::sscanf(argv[1], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
   MatrixF m;
   m.set(aa);
   // The three rotation columns come out as nine numbers, column by column.
   const Point3F c0 = m.getColumn(0), c1 = m.getColumn(1), c2 = m.getColumn(2);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%g %g %g %g %g %g %g %g %g", c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z);
   return buffer;
}

ConsoleFunctionGroupEnd(VectorMath);

// ---- matrices -----------------------------------------------------------------------

ConsoleFunctionGroupBegin(MatrixMath, "Matrix manipulation functions.");

ConsoleFunction(MatrixCreate, const char*, 3, 3,
                "(Vector3F pos, Vector3F rot) Create a matrix representing the given translation and rotation.")
{
   const Point3F pos = scanVector(argv[1]);
   AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   std::sscanf(argv[2], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
   // The script gives degrees. The printed transform carries radians, which scanTransform later
   // reads as is.
   aa.angle = mDegToRad(aa.angle);
   return printTransform(pos, aa);
}

ConsoleFunction(MatrixCreateFromEuler, const char*, 2, 2, "(Vector3F e) Create a matrix from the given rotations.")
{
   QuatF q;
   // Euler angles go through a quaternion into axis-angle form, and the position is printed as
   // zero.
   q.fromEuler(scanVector(argv[1]));
   const AngAxisF aa(q);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "0 0 0 %g %g %g %g", aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
   return buffer;
}

ConsoleFunction(MatrixMultiply, const char*, 3, 3, "(Matrix4F left, Matrix4F right) Multiply the two matrices.")
{
   const MatrixF left = scanTransform(argv[1]);
   const MatrixF right = scanTransform(argv[2]);
   MatrixF out;
   mathMatrixMul(left, right, out);
   // The product is turned back into the seven-number text form, with the axis rescaled to unit
   // length.
   AngAxisF aa(out);
   aa.axis.normalize();
   return printTransform(out.getPosition(), aa);
}

ConsoleFunction(MatrixMulVector, const char*, 3, 3,
                "(MatrixF xfrm, Point3F vector) Multiply the vector by the transform.")
{
   const MatrixF m = scanTransform(argv[1]);
   Point3F v;
   m.mulV(scanVector(argv[2]), &v);
   return printVector(v);
}

ConsoleFunction(MatrixEulerMul, const char*, 3, 3,
                "(MatrixF xfrm, Point3F vector) Multiply the vector by the transform.")
{
   MatrixF m;
   // The first argument is a plain three-number vector passed to MatrixF::set, not the
   // seven-number transform text.
   m.set(scanVector(argv[1]));
   Point3F v;
   m.mulV(scanVector(argv[2]), &v);
   return printVector(v);
}

ConsoleFunction(MatrixMulPoint, const char*, 3, 3, "(MatrixF xfrm, Point3F pnt) Multiply pnt by xfrm.")
{
   const MatrixF m = scanTransform(argv[1]);
   Point3F p;
   m.mulP(scanVector(argv[2]), &p);
   return printVector(p);
}

ConsoleFunction(MatrixGetColumn, const char*, 3, 3, "(MatrixF xfrm, col) gets a column from the matrix.")
{
   const S32 col = std::atoi(argv[2]);
   // Column indices outside 0-3 return an empty string instead of reading past the matrix.
   if (col < 0 || col > 3)
      return "";
   return printVector(scanTransform(argv[1]).getColumn(U32(col)));
}

ConsoleFunctionGroupEnd(MatrixMath);

ConsoleFunction(getBoxCenter, const char*, 2, 2, "(Box b) Get the center point of a box.")
{
   Box3F box(Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f));
   // Six numbers, min then max; any missing ones stay 0.
   std::sscanf(argv[1], "%g %g %g %g %g %g", &box.min.x, &box.min.y, &box.min.z, &box.max.x, &box.max.y,
               &box.max.z);
   // Example: "0 0 0 2 4 6" gives "1 2 3".
   return printVector((box.min + box.max) * 0.5f);
}

// ---- random numbers -----------------------------------------------------------------

ConsoleFunctionGroupBegin(RandomNumbers, "Functions relating to the generation of random numbers.");

ConsoleFunction(setRandomSeed, void, 1, 2,
                "(int seed=-1) Set the current random seed. If no seed is provided, then the current time in ms is "
                "used.")
{
   // With no argument, the millisecond clock supplies the seed, narrowed to S32.
   const S32 seed = argc > 1 ? std::atoi(argv[1]) : S32(Platform::getRealMilliseconds());
   setRandomSeed(seed);
}

ConsoleFunction(getRandomSeed, S32, 1, 1, "Return the current random seed.")
{
   return globalRandom.getSeed();
}

ConsoleFunction(getRandom, F64, 1, 3, "(int a=1, int b=0)Get a random number between a and b.")
{
   if (argc == 1)
      return F64(globalRandom.nextInt()) * (1.0 / 2147483648.0);

   U32 low = 0, span;
   // With one argument a, results run from 0 to a. Example: getRandom(5) gives 0 to 5.
   if (argc == 2)
      span = U32(std::atoi(argv[1])) + 1;
   else
   {
      S32 a = std::atoi(argv[1]);
      S32 b = std::atoi(argv[2]);
      // Arguments may come in either order; they are swapped so that a <= b.
      if (a > b)
      {
         const S32 t = a;
         a = b;
         b = t;
      }
      low = U32(a);
      // Unsigned arithmetic handles negative bounds. Example: a = -3, b = 2 gives span 6 after
      // wraparound.
      span = U32(b) - U32(a) + 1;
   }
   // A span that wraps to 0 (a = -1, or the whole 32-bit range) has no modulus.
   if (span == 0)
      return 0.0;
   const U32 r = globalRandom.nextInt() % span;
   // For two bounds, low + r wraps back and is read as signed. Example: low = -3, r = 4 gives 1.
   return argc == 2 ? F64(r) : F64(S32(low + r));
}

ConsoleFunctionGroupEnd(RandomNumbers);

// ---- general ------------------------------------------------------------------------

ConsoleFunctionGroupBegin(GeneralMath, "General math functions. Use these whenever possible, as they'll run much "
                                       "faster than script equivalents.");

ConsoleFunction(mSolveQuadratic, const char*, 4, 4,
                "(float a, float b, float c)Solve a quadratic equation of form a*x^2 + b*x + c = 0.\n\n@returns A "
                "triple, contanining: sol x0 x1. sol is the number of solutions (being 0, 1, or 2), and x0 and x1 "
                "are the solutions, if any. Unused x's are undefined.")
{
   // Zeroed so that unused root slots print as 0.
   F32 x[2] = {0.0f, 0.0f};
   const U32 n = mathSolveQuadratic(F32(std::atof(argv[1])), F32(std::atof(argv[2])), F32(std::atof(argv[3])), x);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%d %g %g", S32(n), x[0], x[1]);
   return buffer;
}

ConsoleFunction(mSolveCubic, const char*, 5, 5,
                "(float a, float b, float c, float d)Solve a cubic equation of form a*x^3 + b*x^2 + c*x + d = "
                "0.\n\n@returns A 4-tuple, contanining: sol x0 x1 x2. sol is the number of solutions (being 0, 1, 2, "
                "or 3), and x0, x1, x2 are the solutions, if any. Unused x's are undefined.")
{
   F32 x[3] = {0.0f, 0.0f, 0.0f};
   const U32 n = mathSolveCubic(F32(std::atof(argv[1])), F32(std::atof(argv[2])), F32(std::atof(argv[3])),
                                F32(std::atof(argv[4])), x);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%d %g %g %g", S32(n), x[0], x[1], x[2]);
   return buffer;
}

ConsoleFunction(mSolveQuartic, const char*, 6, 6,
                "(float a, float b, float c, float d, float e)Solve a quartic equation of form a*x^4 + b*x^3 + c*x^2 "
                "+ d*x + e = 0.\n\n@returns A 5-tuple, contanining: sol x0 x1 x2 x3. sol is the number of solutions "
                "(ranging from 0-4), and x0, x1, x2 and x3 are the solutions, if any. Unused x's are undefined.")
{
   F32 x[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   const U32 n = mathSolveQuartic(F32(std::atof(argv[1])), F32(std::atof(argv[2])), F32(std::atof(argv[3])),
                                  F32(std::atof(argv[4])), F32(std::atof(argv[5])), x);
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%d %g %g %g %g", S32(n), x[0], x[1], x[2], x[3]);
   return buffer;
}

ConsoleFunction(mFloor, S32, 2, 2, "(float v) Round v down to the nearest whole number.")
{
   // atof yields a double; it is floored, then truncated to S32.
   return S32(std::floor(std::atof(argv[1])));
}

ConsoleFunction(mCeil, S32, 2, 2, "(float v) Round v up to the nearest whole number.")
{
   return S32(std::ceil(std::atof(argv[1])));
}

ConsoleFunction(mFloatLength, const char*, 3, 3,
                "(float v, int numDecimals)Return a string containing v formatted with the specified number of "
                "decimal places.")
{
   S32 decimals = std::atoi(argv[2]);
   // Negative counts or counts above 9 become 9. Example: "3.14159 2" gives "3.14".
   if (decimals < 0 || decimals > 9)
      decimals = 9;
   char* buffer = returnBuffer();
   dSprintf(buffer, 256, "%.*f", decimals, F32(std::atof(argv[1])));
   return buffer;
}

ConsoleFunction(mAbs, F64, 2, 2, "(float v) Returns the absolute value of the argument.")
{
   // Arguments are narrowed to F32 before the math call, so this and the functions below return
   // float precision widened to F64.
   return std::fabs(F32(std::atof(argv[1])));
}

ConsoleFunction(mSqrt, F64, 2, 2, "(float v) Returns the square root of the argument.")
{
   return std::sqrt(F32(std::atof(argv[1])));
}

ConsoleFunction(mInvSqrt, F64, 2, 2, "(float v) Returns the inverse square root of the argument.")
{
   // An argument of 0 gives infinity, and a negative one gives NaN.
   return 1.0f / std::sqrt(F32(std::atof(argv[1])));
}

ConsoleFunction(mPow, F64, 3, 3, "(float b, float p) Returns the b raised to the pth power.")
{
   return std::pow(F32(std::atof(argv[1])), F32(std::atof(argv[2])));
}

ConsoleFunction(mLog, F64, 2, 2, "(float v) Returns the natural logarithm of the argument.")
{
   // 0 gives negative infinity, and negative input gives NaN.
   return std::log(F32(std::atof(argv[1])));
}

ConsoleFunction(mSin, F64, 2, 2, "(float th) Returns the sine of th, which is in radians.")
{
   return std::sin(F32(std::atof(argv[1])));
}

ConsoleFunction(mCos, F64, 2, 2, "(float th) Returns the cosine of th, which is in radians.")
{
   return std::cos(F32(std::atof(argv[1])));
}

ConsoleFunction(mTan, F64, 2, 2, "(float th) Returns the tangent of th, which is in radians.")
{
   return std::tan(F32(std::atof(argv[1])));
}

ConsoleFunction(mAsin, F64, 2, 2, "(float th) Returns the arc-sine of th, which is in radians.")
{
   // Input outside [-1, 1] gives NaN. The result is in radians.
   return std::asin(F32(std::atof(argv[1])));
}

ConsoleFunction(mAcos, F64, 2, 2, "(float th) Returns the arc-cosine of th, which is in radians.")
{
   return std::acos(F32(std::atof(argv[1])));
}

ConsoleFunction(mAtan, F64, 3, 3,
                "(float rise, float run) Returns the slope in radians (the arc-tangent) of a line with the given rise "
                "and run.")
{
   // atan2 takes rise first and stays defined when run is 0.
   return std::atan2(F32(std::atof(argv[1])), F32(std::atof(argv[2])));
}

ConsoleFunction(mRadToDeg, F64, 2, 2, "(float radians) Converts a measure in radians to degrees.")
{
   // Example: 3.14159 gives about 180.
   return F32(std::atof(argv[1])) * 180.0f * (1.0f / M_PI_F);
}

ConsoleFunction(mDegToRad, F64, 2, 2, "(float degrees) Convert a measure in degrees to radians.")
{
   return F32(std::atof(argv[1])) * M_PI_F * (1.0f / 180.0f);
}

ConsoleFunctionGroupEnd(GeneralMath);

// ---- installation -------------------------------------------------------------------

ConsoleFunction(mathInit, void, 1, 10,
                "( ... )Install the math library with specified extensions.\n\nPossible parameters are:\n    - "
                "'DETECT' Autodetect math lib settings.\n    - 'C' Enable the C math routines. C routines are always "
                "enabled.\n    - 'FPU' Enable floating point unit routines.\n    - 'MMX' Enable MMX math "
                "routines.\n    - '3DNOW' Enable 3dNow! math routines.\n    - 'SSE' Enable SSE math routines.\n")
{
   // No arguments pass 0, the same as DETECT.
   if (argc == 1)
   {
      mathInit(0);
      return;
   }
   // MATH_C is always included, whatever names follow.
   U32 properties = MATH_C;
   for (S32 i = 1; i < argc; i++)
   {
      const char* name = argv[i];
      // DETECT anywhere in the list discards flags gathered so far and calls mathInit(0). Example:
      // "SSE DETECT" behaves like DETECT alone.
      if (dStricmp(name, "DETECT") == 0)
      {
         mathInit(0);
         return;
      }
      if (dStricmp(name, "C") == 0)
         properties |= MATH_C;
      else if (dStricmp(name, "FPU") == 0)
         properties |= MATH_FPU;
      else if (dStricmp(name, "MMX") == 0)
         properties |= MATH_MMX;
      else if (dStricmp(name, "3DNOW") == 0)
         properties |= MATH_3DNOW;
      else if (dStricmp(name, "SSE") == 0)
         properties |= MATH_SSE;
      else
         Con::printf("Error: MathInit(): ignoring unknown math extension '%s'", name);
   }
   // Unknown names were reported and skipped; the recognised flags still apply.
   mathInit(properties);
}
