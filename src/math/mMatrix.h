#ifndef MATH_MMATRIX_H
#define MATH_MMATRIX_H

#include "platform/types.h"
#include "math/mMathFn.h"
#include "math/mPoint.h"
#include "math/mBox.h"

class AngAxisF;
class QuatF;

// 4x4 matrix, row-major: element index = 4 x row + column. Points are column
// vectors multiplied from the right; the translation is column 3. Column 0 is
// the object's right axis, column 1 forward, column 2 up.
class MatrixF
{
public:
   F32 m[16];
   MatrixF() {}
   // true builds the identity.
   explicit MatrixF(bool identity)
   {
      if (identity)
         this->identity();
   }
   F32& operator[](U32 i) { return m[i]; }
   F32 operator[](U32 i) const { return m[i]; }
   F32& operator()(U32 row, U32 col) { return m[4 * row + col]; }
   F32 operator()(U32 row, U32 col) const { return m[4 * row + col]; }
   operator F32*() { return m; }
   operator const F32*() const { return m; }

   MatrixF& identity()
   {
      mathMatrixIdentity(*this);
      return *this;
   }
   bool isIdentity() const
   {
      for (U32 i = 0; i < 16; i++)
         if (m[i] != ((i % 5) == 0 ? 1.0f : 0.0f))
            return false;
      return true;
   }
   // Affine inverse with any invertible 3x3 part (the determinant is not checked).
   MatrixF& inverse()
   {
      mathMatrixInverse(*this);
      return *this;
   }
   // Inverse of a rigid transform.
   MatrixF& affineInverse()
   {
      mathMatrixAffineInverse(*this);
      return *this;
   }
   // General 4x4 inverse; false (and unchanged) when |determinant| < 1e-5.
   bool fullInverse();
   MatrixF& transpose()
   {
      mathMatrixTranspose(*this);
      return *this;
   }
   void transposeTo(F32* dst) const;
   // this = this . diag(s.x, s.y, s.z, 1).
   MatrixF& scale(const Point3F& s)
   {
      mathMatrixScale(*this, s);
      return *this;
   }
   void scaleAll(F32 s)
   {
      for (U32 i = 0; i < 16; i++)
         m[i] *= s;
   }
   // Re-orthonormalises the rotation; column 0 keeps its direction.
   MatrixF& normalize()
   {
      mathMatrixNormalize(*this);
      return *this;
   }
   // Of the upper 3x3.
   F32 determinant() const { return mathMatrixDeterminant(*this); }

   // Euler angles (x, y, z) whose Euler matrix reproduces this rotation.
   Point3F toEuler() const;
   MatrixF& set(const Point3F& euler)
   {
      mathMatrixFromEuler(euler, *this);
      return *this;
   }
   MatrixF& set(const Point3F& euler, const Point3F& position)
   {
      mathMatrixFromEulerPoint(euler, position, *this);
      return *this;
   }
   // Whole matrix overwritten (translation 0).
   MatrixF& set(const AngAxisF& aa);
   MatrixF& set(const QuatF& q);
   void setFromAngAxis(const AngAxisF& aa) { set(aa); }

   // Column k (0 to 3) = (m[k], m[4 + k], m[8 + k]).
   void getColumn(U32 k, Point3F* out) const { out->set(m[k], m[4 + k], m[8 + k]); }
   Point3F getColumn(U32 k) const { return Point3F(m[k], m[4 + k], m[8 + k]); }
   void setColumn(U32 k, const Point3F& v)
   {
      m[k] = v.x;
      m[4 + k] = v.y;
      m[8 + k] = v.z;
   }
   void getRow(U32 r, Point3F* out) const { out->set(m[4 * r], m[4 * r + 1], m[4 * r + 2]); }
   Point3F getPosition() const { return getColumn(3); }
   void setPosition(const Point3F& p) { setColumn(3, p); }

   // this = this . other; other must not be this.
   MatrixF& mul(const MatrixF& other)
   {
      MatrixF left = *this;
      mathMatrixMul(left, other, *this);
      return *this;
   }
   MatrixF& mulMatrix(const MatrixF& other) { return mul(other); }
   // this = a . b.
   MatrixF& mul(const MatrixF& a, const MatrixF& b)
   {
      MatrixF result;
      mathMatrixMul(a, b, result);
      *this = result;
      return *this;
   }

   // Point with translation.
   void mulP(Point3F& p) const
   {
      Point3F in = p;
      mulP(in, &p);
   }
   void mulP(const Point3F& p, Point3F* out) const
   {
      out->set(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
               m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
               m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
   }
   // Vector through the upper 3x3 only.
   void mulV(Point3F& v) const
   {
      Point3F in = v;
      mulV(in, &v);
   }
   void mulV(const Point3F& v, Point3F* out) const
   {
      out->set(m[0] * v.x + m[1] * v.y + m[2] * v.z,
               m[4] * v.x + m[5] * v.y + m[6] * v.z,
               m[8] * v.x + m[9] * v.y + m[10] * v.z);
   }
   void mulPoint(Point3F& p) const { mulP(p); }
   void mulPointTo(const Point3F& p, Point3F* out) const { mulP(p, out); }
   void mulVector(Point3F& v) const { mulV(v); }
   void mulVectorTo(const Point3F& v, Point3F* out) const { mulV(v, out); }
   void mul(Point4F& v) const
   {
      Point4F in = v;
      mathMatrixMulPoint4F(*this, in, v);
   }
   void mul(Box3F& box) const { mathMatrixMulBox(*this, box); }

   bool operator==(const MatrixF& o) const
   {
      for (U32 i = 0; i < 16; i++)
         if (m[i] != o.m[i])
            return false;
      return true;
   }
   bool operator!=(const MatrixF& o) const { return !(*this == o); }
};

// Calls the table's plane transform with the same arguments.
void transformPlaneByMatrix(const MatrixF& m, const Point3F& scale, const PlaneF& plane, PlaneF* out);

#endif
