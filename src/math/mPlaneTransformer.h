#ifndef MATH_MPLANETRANSFORMER_H
#define MATH_MPLANETRANSFORMER_H

// Moves planes from object space to world space for an object with a
// non-uniform scale.

#include "math/mMath.h"

class ScaledPlaneTransform
{
public:
   MatrixF transform; // object to world
   Point3F scale;
   // Inverse of the transpose of transform . diag(scale); only its 3x3 is used.
   MatrixF normalTransform;

   void set(const MatrixF& xform, const Point3F& inScale);
   void transformPlane(const PlaneF& plane, PlaneF* out) const;
   // Identity transform and unit scale.
   static ScaledPlaneTransform identity();
};

#endif
