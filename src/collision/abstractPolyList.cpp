/*
 * Holds the placement that every point and plane added to a poly list is moved by: a base matrix
 * times an object matrix, a per-axis scale, and a plane transformer built from both. It also holds
 * an optional interest normal that filters planes. addBox feeds a box through the same virtual
 * addPoint, begin, vertex, plane and end calls a producer would make, so each list kind stores the
 * box in its own way.
 */
#include "collision/abstractPolyList.h"

AbstractPolyList::AbstractPolyList()
    : mCurrObject(nullptr), mBaseMatrix(true), mTransformMatrix(true), mMatrix(true),
      mScale(1.0f, 1.0f, 1.0f), mPlaneTransformer(ScaledPlaneTransform::identity()),
      mInterestNormalRegistered(false), mInterestNormal(0.0f, 0.0f, 0.0f)
{
}

AbstractPolyList::~AbstractPolyList() {}

void AbstractPolyList::setBaseTransform(const MatrixF& mat)
{
   mBaseMatrix = mat;
}

void AbstractPolyList::setTransform(const MatrixF& mat, const Point3F& scale)
{
   mTransformMatrix = mat;
   // The combined matrix is rebuilt only here, so a later setBaseTransform has no effect until the
   // next setTransform.
   mathMatrixMul(mBaseMatrix, mTransformMatrix, mMatrix);
   mScale = scale;
   // Planes are moved with the same matrix and scale as points, so both end up in one space.
   mPlaneTransformer.set(mMatrix, mScale);
}

// Gives back the object transform alone, not its product with the base matrix.
void AbstractPolyList::getTransform(MatrixF* mat, Point3F* scale) const
{
   *mat = mTransformMatrix;
   *scale = mScale;
}

void AbstractPolyList::setInterestNormal(const Point3F& n)
{
   mInterestNormal = n;
   mInterestNormalRegistered = true;
}

void AbstractPolyList::addBox(const Box3F& box)
{
   const Point3F& lo = box.min;
   const Point3F& hi = box.max;
   // Indices kept one by one: a de-duplicating list may merge corners.
   U32 idx[8];
   idx[0] = addPoint(Point3F(lo.x, lo.y, lo.z));
   idx[1] = addPoint(Point3F(lo.x, hi.y, lo.z));
   idx[2] = addPoint(Point3F(hi.x, hi.y, lo.z));
   idx[3] = addPoint(Point3F(hi.x, lo.y, lo.z));
   idx[4] = addPoint(Point3F(hi.x, lo.y, hi.z));
   idx[5] = addPoint(Point3F(lo.x, lo.y, hi.z));
   idx[6] = addPoint(Point3F(lo.x, hi.y, hi.z));
   idx[7] = addPoint(Point3F(hi.x, hi.y, hi.z));

   // Corners of each face, wound so that the plane of the first three faces out.
   static const U32 faces[6][4] = {
       {3, 2, 1, 0}, {7, 4, 5, 6}, {0, 5, 4, 3}, {6, 5, 0, 1}, {7, 6, 1, 2}, {4, 7, 2, 3},
   };
   for (U32 f = 0; f < 6; f++)
   {
      // Material 0; the surface key is the face index.
      begin(0, f);
      for (U32 k = 0; k < 4; k++)
         vertex(idx[faces[f][k]]);
      plane(idx[faces[f][0]], idx[faces[f][1]], idx[faces[f][2]]);
      end();
   }
}

bool AbstractPolyList::getVolumeMapping(MatrixF*, Box3F*)
{
   return false;
}

bool AbstractPolyList::interestTest(const PlaneF& moved) const
{
   if (!mInterestNormalRegistered) return true;
   // Example: with interest normal (0, 0, 1), a plane facing (0, 0, -1) gives -1 and interests the
   // list; a plane facing up does not.
   return mDot(mInterestNormal, moved) < 0.0f;
}

U32 AbstractPolyList::fileMovedPlane(Vector<PlaneF>& list, const PlaneF& plane) const
{
   PlaneF moved;
   mPlaneTransformer.transformPlane(plane, &moved);
   list.push_back(moved);
   return list.size() - 1;
}

bool AbstractPolyList::isInterestedInPlane(U32 index)
{
   // Indexed planes were moved into list space when filed, so they are tested without a second
   // transform.
   return interestTest(getIndexedPlane(index));
}

bool AbstractPolyList::isInterestedInPlane(const PlaneF& plane)
{
   // With no interest normal the plane transform is skipped entirely.
   if (!mInterestNormalRegistered) return true;
   PlaneF moved;
   mPlaneTransformer.transformPlane(plane, &moved);
   return interestTest(moved);
}

PlaneF AbstractPolyList::planeFromPoints(const Point3F& a, const Point3F& b, const Point3F& c)
{
   // PlaneF's own three-point form uses (p1 - p3) x (p2 - p3): (a, c, b) gives (a - b) x (c - b).
   return PlaneF(a, c, b);
}
