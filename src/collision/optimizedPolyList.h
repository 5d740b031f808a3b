#ifndef COLLISION_OPTIMIZEDPOLYLIST_H
#define COLLISION_OPTIMIZEDPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

// A mesh with shared points and shared planes (each matched within 0.01),
// plus the edge list that convex brushes fill.
class OptimizedPolyList : public AbstractPolyList
{
public:
   enum EdgeConvexity
   {
      NotTested = 0,
      Concave = 1,
      Convex = 2,
   };
   struct Poly
   {
      U32 plane; // into mPlaneList
      SceneObject* object;
      U32 material;
      U32 vertexStart; // into mIndexList
      U32 vertexCount;
      U32 surfaceKey;
   };
   struct Edge
   {
      U32 type;        // EdgeConvexity
      U32 vertexes[2]; // smaller index first
      S32 faces[2];    // -1 where no face is attached yet
   };

   Vector<Poly> mPolyList;
   Vector<Point3F> mVertexList;
   Vector<U32> mIndexList;
   Vector<PlaneF> mPlaneList;
   Vector<Edge> mEdgeList;

   OptimizedPolyList();
   ~OptimizedPolyList() override;
   void clear();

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

private:
   // Index of a plane already in list space, filed once.
   U32 fileListSpacePlane(const PlaneF& p);
};

#endif
