#ifndef MATH_MQUAT_H
#define MATH_MQUAT_H

#include "math/mPoint.h"

class MatrixF;
class AngAxisF;

// Unit quaternion; identity is (0, 0, 0, 1). Its matrix follows the rotation
// sense of the single-axis matrices.
class QuatF
{
public:
   F32 x, y, z, w;
   QuatF() {}
   QuatF(F32 inX, F32 inY, F32 inZ, F32 inW) : x(inX), y(inY), z(inZ), w(inW) {}
   explicit QuatF(const AngAxisF& aa) { set(aa); }
   explicit QuatF(const MatrixF& m) { set(m); }
   void set(F32 inX, F32 inY, F32 inZ, F32 inW) { x = inX; y = inY; z = inZ; w = inW; }
   bool operator==(const QuatF& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

   QuatF& identity() { set(0.0f, 0.0f, 0.0f, 1.0f); return *this; }
   // The axis is used as given.
   QuatF& set(const AngAxisF& aa);
   QuatF& set(const MatrixF& m);
   // The transpose (inverse rotation) of the Euler matrix for the same angles.
   QuatF& set(const Point3F& euler);
   QuatF& fromAngAxis(const AngAxisF& aa) { return set(aa); }
   QuatF& fromMatrix(const MatrixF& m) { return set(m); }
   QuatF& fromEuler(const Point3F& euler) { return set(euler); }
   // Whole matrix written, translation 0; a near-zero vector part gives the identity.
   MatrixF* setMatrix(MatrixF* m) const;
   void toMatrix(MatrixF* m) const { setMatrix(m); }

   // Zero becomes the identity.
   QuatF& normalize();
   QuatF& inverse();
   F32 dot(const QuatF& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
   // this = a b (Hamilton product).
   QuatF& mul(const QuatF& a, const QuatF& b);
   // The vector part of q^-1 (p, 0) q: the same as through the rotation matrix.
   Point3F rotatePoint(const Point3F& p) const;
   // Spherical interpolation on the shorter arc (not renormalised).
   QuatF& interpolate(const QuatF& from, const QuatF& to, F32 t);
   // q such that mid lies at fraction t (not 0) of the way from `from` to q.
   QuatF& extrapolate(const QuatF& from, const QuatF& mid, F32 t);
};

// Unit axis and an angle in radians.
class AngAxisF
{
public:
   Point3F axis;
   F32 angle;
   AngAxisF() {}
   AngAxisF(const Point3F& inAxis, F32 inAngle) : axis(inAxis), angle(inAngle) {}
   explicit AngAxisF(const QuatF& q) { set(q); }
   explicit AngAxisF(const MatrixF& m) { set(m); }
   void set(const Point3F& inAxis, F32 inAngle) { axis = inAxis; angle = inAngle; }
   // Axis (1, 0, 0) for the identity.
   AngAxisF& set(const QuatF& q);
   AngAxisF& set(const MatrixF& m);
   AngAxisF& fromQuat(const QuatF& q) { return set(q); }
   AngAxisF& fromMatrix(const MatrixF& m) { return set(m); }
   MatrixF* setMatrix(MatrixF* m) const;
};

#endif
