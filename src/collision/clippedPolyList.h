#ifndef COLLISION_CLIPPEDPOLYLIST_H
#define COLLISION_CLIPPEDPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

// Keeps the polygons clipped to a set of clip planes (the inside of a plane is
// its back side); with a normal set, polygons facing along it are dropped.
class ClippedPolyList : public AbstractPolyList
{
public:
   // Clip masks are 32-bit.
   enum
   {
      MaxClipPlanes = 32
   };

   struct Vertex
   {
      Point3F point;
      U32 mask; // bit i set: outside clip plane i
   };
   struct Poly
   {
      PlaneF plane;
      SceneObject* object;
      U32 material;
      U32 vertexStart; // into mIndexList
      U32 vertexCount;
      U32 surfaceKey;
   };

   Vector<Poly> mPolyList;
   Vector<Vertex> mVertexList;
   Vector<U32> mIndexList;
   Vector<PlaneF> mPolyPlaneList; // planes filed through addPlane
   Point3F mNormal;               // zero: no facing test

   ClippedPolyList();
   ~ClippedPolyList() override;

   // False (and a console line) for the plane past MaxClipPlanes.
   bool addClipPlane(const PlaneF& plane);
   void clearClipPlanes() { mClipPlanes.clear(); }
   const Vector<PlaneF>& getClipPlanes() const { return mClipPlanes; }

   // Empties polygons, vertices, indices and filed planes; clip planes stay.
   virtual void clear();
   // Debug drawing: red translucent faces with grey outlines.
   void render();

   bool isEmpty() const override;
   U32 addPoint(const Point3F& p) override;
   U32 addPlane(const PlaneF& plane) override;
   void begin(U32 material, U32 surfaceKey) override;
   void plane(U32 index) override;
   void plane(const PlaneF& p) override;
   void plane(U32 a, U32 b, U32 c) override;
   void vertex(U32 index) override;
   void end() override;

protected:
   const PlaneF& getIndexedPlane(U32 index) override;
   U32 clipMask(const Point3F& p) const;
   // Clips the newest polygon; false when it was dropped.
   bool clipLastPoly();

   Vector<PlaneF> mClipPlanes;
};

#endif
