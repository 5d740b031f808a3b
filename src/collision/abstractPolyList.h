#ifndef COLLISION_ABSTRACTPOLYLIST_H
#define COLLISION_ABSTRACTPOLYLIST_H

// Receiver of an object's collision polygons. A producer calls setObject and
// setTransform, then per polygon: addPoint for its points (or reuses earlier
// indices), begin, vertex for each corner, one of the plane forms, end. Each
// list kind decides what it keeps.

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPlaneTransformer.h"
#include "math/mPoint.h"

class SceneObject;

class AbstractPolyList
{
public:
   AbstractPolyList();
   virtual ~AbstractPolyList();

   void setObject(SceneObject* object) { mCurrObject = object; }
   SceneObject* getObject() const { return mCurrObject; }
   // Outer transform applied after every object transform.
   void setBaseTransform(const MatrixF& mat);
   // Object transform and per-axis scale for the points and planes that follow.
   void setTransform(const MatrixF& mat, const Point3F& scale);
   void getTransform(MatrixF* mat, Point3F* scale) const;

   // Eight points and six outward faces (surface keys 0 to 5).
   void addBox(const Box3F& box);

   // Only planes facing against n interest the list from now on.
   void setInterestNormal(const Point3F& n);
   void clearInterestNormal() { mInterestNormalRegistered = false; }

   virtual bool isEmpty() const = 0;
   // Point in object space; returns its vertex index.
   virtual U32 addPoint(const Point3F& p) = 0;
   // Plane in object space; returns its plane index.
   virtual U32 addPlane(const PlaneF& plane) = 0;
   virtual void begin(U32 material, U32 surfaceKey) = 0;
   virtual void plane(U32 index) = 0;
   virtual void plane(const PlaneF& p) = 0;
   // The plane through the stored points a, b, c: normal (a - b) x (c - b).
   virtual void plane(U32 a, U32 b, U32 c) = 0;
   virtual void vertex(U32 index) = 0;
   virtual void end() = 0;
   virtual bool getVolumeMapping(MatrixF* mat, Box3F* box);
   virtual bool isInterestedInPlane(U32 index);
   virtual bool isInterestedInPlane(const PlaneF& plane);

protected:
   virtual const PlaneF& getIndexedPlane(U32 index) = 0;

   // Plane through a, b, c with normal normalised (a - b) x (c - b).
   static PlaneF planeFromPoints(const Point3F& a, const Point3F& b, const Point3F& c);
   // Object-space point scaled and moved into list space.
   Point3F toListSpace(const Point3F& p) const
   {
      Point3F v(p.x * mScale.x, p.y * mScale.y, p.z * mScale.z);
      mMatrix.mulP(v);
      return v;
   }
   bool interestTest(const PlaneF& moved) const;
   // Moves an object-space plane into list space and appends it; returns its index.
   U32 fileMovedPlane(Vector<PlaneF>& list, const PlaneF& plane) const;

   // Appends a polygon record whose vertices start at vertexStart in the index list.
   template <class Poly, class PlaneRef>
   void openPoly(Vector<Poly>& polys, const PlaneRef& plane, U32 material, U32 surfaceKey,
                 U32 vertexStart) const
   {
      Poly poly;
      poly.plane = plane;
      poly.object = mCurrObject;
      poly.material = material;
      poly.vertexStart = vertexStart;
      poly.vertexCount = 0;
      poly.surfaceKey = surfaceKey;
      polys.push_back(poly);
   }
   // The newest polygon's vertices run to the end of the index list.
   template <class Poly>
   static void closePoly(Vector<Poly>& polys, U32 indexCount)
   {
      if (polys.empty()) return;
      Poly& poly = polys.last();
      poly.vertexCount = indexCount - poly.vertexStart;
   }

   SceneObject* mCurrObject;
   MatrixF mBaseMatrix;
   MatrixF mTransformMatrix;
   MatrixF mMatrix; // base x transform
   Point3F mScale;
   ScaledPlaneTransform mPlaneTransformer;
   bool mInterestNormalRegistered;
   Point3F mInterestNormal;
};

#endif
