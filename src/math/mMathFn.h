#ifndef MATH_MMATHFN_H
#define MATH_MMATHFN_H

// The math function table: the heavier vector and matrix operations are called
// through these pointers so that processor-specific versions can replace the
// portable ones at start-up (mathInit). Callers always go through the table.

#include "platform/types.h"

class Point2F;
class Point2D;
class Point3F;
class Point3D;
class Point4F;
class MatrixF;
class PlaneF;
class Box3F;

// Processor feature bits; the platform's processor property word uses the same bits.
enum MathFeature
{
   MATH_C = 0x01,     // portable versions, always installed
   MATH_FPU = 0x02,
   MATH_MMX = 0x04,
   MATH_3DNOW = 0x08,
   MATH_SSE = 0x10,
};

// Entries in table order (28). "In place" arguments are overwritten.
struct MathFunctionTable
{
   S32 (*mathMulDivS32)(S32 a, S32 b, S32 c);
   U32 (*mathMulDivU32)(U32 a, U32 b, U32 c);
   F32 (*mathCatmullRom)(F32 t, F32 p0, F32 p1, F32 p2, F32 p3);
   void (*mathPoint2FNormalize)(Point2F& p);
   void (*mathPoint2FNormalizeTo)(Point2F& p, F32 len);
   void (*mathPoint2DNormalize)(Point2D& p);
   void (*mathPoint2DNormalizeTo)(Point2D& p, F64 len);
   void (*mathPoint3FNormalize)(Point3F& p);
   void (*mathPoint3FNormalizeTo)(Point3F& p, F32 len);
   void (*mathPoint3FInterpolate)(const Point3F& from, const Point3F& to, F32 t, Point3F& out);
   void (*mathPoint3DNormalize)(Point3D& p);
   void (*mathPoint3DInterpolate)(const Point3D& from, const Point3D& to, F64 t, Point3D& out);
   // Points at byte offsets i x stride from first.
   void (*mathPoint3FBulkDot)(const Point3F& ref, const void* first, U32 count, U32 stride, F32* out);
   // Points at byte offsets index[i] x stride from base.
   void (*mathPoint3FBulkDotIndexed)(const Point3F& ref, const void* base, U32 count, U32 stride,
                                     const U32* index, F32* out);
   void (*mathQuatToMatrix)(F32 x, F32 y, F32 z, F32 w, MatrixF& out);
   void (*mathMatrixFromEuler)(const Point3F& e, MatrixF& out);
   void (*mathMatrixFromEulerPoint)(const Point3F& e, const Point3F& p, MatrixF& out);
   void (*mathMatrixIdentity)(MatrixF& out);
   void (*mathMatrixInverse)(MatrixF& m);
   void (*mathMatrixAffineInverse)(MatrixF& m);
   void (*mathMatrixTranspose)(MatrixF& m);
   void (*mathMatrixScale)(MatrixF& m, const Point3F& s);
   void (*mathMatrixNormalize)(MatrixF& m);
   F32 (*mathMatrixDeterminant)(const MatrixF& m);
   // out = a . b; out must be neither a nor b.
   void (*mathMatrixMul)(const MatrixF& a, const MatrixF& b, MatrixF& out);
   void (*mathMatrixMulPoint4F)(const MatrixF& m, const Point4F& v, Point4F& out);
   void (*mathMatrixScalePlane)(const MatrixF& m, const Point3F& scale, const PlaneF& plane, PlaneF& out);
   void (*mathMatrixMulBox)(const MatrixF& m, Box3F& box);
};

// Starts out holding the portable versions; mathInit rebuilds it.
extern MathFunctionTable gMathFunctionTable;

// Installs the table for the features that are both requested and present:
// requested 0 means everything the processor has. Prints its report lines.
void mathInit(U32 requested, U32 processorProperties);
// The same with the processor properties found by processor detection.
void mathInit(U32 requested = 0);

// The individual routines, for tests and for comparing variants.
namespace MathRoutines
{
void matrixMulC(const MatrixF& a, const MatrixF& b, MatrixF& out);
void matrixMul3DNow(const MatrixF& a, const MatrixF& b, MatrixF& out);
void matrixMulSSE(const MatrixF& a, const MatrixF& b, MatrixF& out);
void installPortable(MathFunctionTable& table);
}

inline S32 mathMulDivS32(S32 a, S32 b, S32 c) { return gMathFunctionTable.mathMulDivS32(a, b, c); }
inline U32 mathMulDivU32(U32 a, U32 b, U32 c) { return gMathFunctionTable.mathMulDivU32(a, b, c); }
inline F32 mathCatmullRom(F32 t, F32 p0, F32 p1, F32 p2, F32 p3)
{
   return gMathFunctionTable.mathCatmullRom(t, p0, p1, p2, p3);
}
inline void mathPoint2FNormalize(Point2F& p) { gMathFunctionTable.mathPoint2FNormalize(p); }
inline void mathPoint2FNormalizeTo(Point2F& p, F32 len) { gMathFunctionTable.mathPoint2FNormalizeTo(p, len); }
inline void mathPoint2DNormalize(Point2D& p) { gMathFunctionTable.mathPoint2DNormalize(p); }
inline void mathPoint2DNormalizeTo(Point2D& p, F64 len) { gMathFunctionTable.mathPoint2DNormalizeTo(p, len); }
inline void mathPoint3FNormalize(Point3F& p) { gMathFunctionTable.mathPoint3FNormalize(p); }
inline void mathPoint3FNormalizeTo(Point3F& p, F32 len) { gMathFunctionTable.mathPoint3FNormalizeTo(p, len); }
inline void mathPoint3FInterpolate(const Point3F& from, const Point3F& to, F32 t, Point3F& out)
{
   gMathFunctionTable.mathPoint3FInterpolate(from, to, t, out);
}
inline void mathPoint3DNormalize(Point3D& p) { gMathFunctionTable.mathPoint3DNormalize(p); }
inline void mathPoint3DInterpolate(const Point3D& from, const Point3D& to, F64 t, Point3D& out)
{
   gMathFunctionTable.mathPoint3DInterpolate(from, to, t, out);
}
inline void mathPoint3FBulkDot(const Point3F& ref, const void* first, U32 count, U32 stride, F32* out)
{
   gMathFunctionTable.mathPoint3FBulkDot(ref, first, count, stride, out);
}
inline void mathPoint3FBulkDotIndexed(const Point3F& ref, const void* base, U32 count, U32 stride,
                                      const U32* index, F32* out)
{
   gMathFunctionTable.mathPoint3FBulkDotIndexed(ref, base, count, stride, index, out);
}
inline void mathQuatToMatrix(F32 x, F32 y, F32 z, F32 w, MatrixF& out)
{
   gMathFunctionTable.mathQuatToMatrix(x, y, z, w, out);
}
inline void mathMatrixFromEuler(const Point3F& e, MatrixF& out) { gMathFunctionTable.mathMatrixFromEuler(e, out); }
inline void mathMatrixFromEulerPoint(const Point3F& e, const Point3F& p, MatrixF& out)
{
   gMathFunctionTable.mathMatrixFromEulerPoint(e, p, out);
}
inline void mathMatrixIdentity(MatrixF& out) { gMathFunctionTable.mathMatrixIdentity(out); }
inline void mathMatrixInverse(MatrixF& m) { gMathFunctionTable.mathMatrixInverse(m); }
inline void mathMatrixAffineInverse(MatrixF& m) { gMathFunctionTable.mathMatrixAffineInverse(m); }
inline void mathMatrixTranspose(MatrixF& m) { gMathFunctionTable.mathMatrixTranspose(m); }
inline void mathMatrixScale(MatrixF& m, const Point3F& s) { gMathFunctionTable.mathMatrixScale(m, s); }
inline void mathMatrixNormalize(MatrixF& m) { gMathFunctionTable.mathMatrixNormalize(m); }
inline F32 mathMatrixDeterminant(const MatrixF& m) { return gMathFunctionTable.mathMatrixDeterminant(m); }
inline void mathMatrixMul(const MatrixF& a, const MatrixF& b, MatrixF& out)
{
   gMathFunctionTable.mathMatrixMul(a, b, out);
}
inline void mathMatrixMulPoint4F(const MatrixF& m, const Point4F& v, Point4F& out)
{
   gMathFunctionTable.mathMatrixMulPoint4F(m, v, out);
}
inline void mathMatrixScalePlane(const MatrixF& m, const Point3F& scale, const PlaneF& plane, PlaneF& out)
{
   gMathFunctionTable.mathMatrixScalePlane(m, scale, plane, out);
}
inline void mathMatrixMulBox(const MatrixF& m, Box3F& box) { gMathFunctionTable.mathMatrixMulBox(m, box); }

#endif
