/*
 * Carries planes from object space through a per-axis scale and a transform. set prepares the
 * normal matrix once; transformPlane then moves a point of the plane like a vertex and the normal
 * through that matrix, and rebuilds d from the two.
 */
#include "math/mPlaneTransformer.h"

void ScaledPlaneTransform::set(const MatrixF& xform, const Point3F& inScale)
{
   transform = xform;
   scale = inScale;
   normalTransform = xform;
   mathMatrixScale(normalTransform, inScale);
   mathMatrixTranspose(normalTransform);
   mathMatrixInverse(normalTransform);
}

void ScaledPlaneTransform::transformPlane(const PlaneF& plane, PlaneF* out) const
{
   // -d times a unit normal is the plane point nearest the origin, e.g. normal (0, 0, 1), d = -2
   // gives (0, 0, 2).
   Point3F p0(plane.x, plane.y, plane.z);
   p0 *= -plane.d;
   p0.convolve(scale);
   transform.mulP(p0);

   Point3F n;
   normalTransform.mulV(Point3F(plane.x, plane.y, plane.z), &n);
   mathPoint3FNormalize(n);

   out->x = n.x;
   out->y = n.y;
   out->z = n.z;
   out->d = -mDot(n, p0);
}

ScaledPlaneTransform ScaledPlaneTransform::identity()
{
   static const ScaledPlaneTransform shared = [] {
      ScaledPlaneTransform t;
      t.set(MatrixF(true), Point3F(1.0f, 1.0f, 1.0f));
      return t;
   }();
   return shared;
}
