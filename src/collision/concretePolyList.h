#ifndef COLLISION_CONCRETEPOLYLIST_H
#define COLLISION_CONCRETEPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

// Keeps every polygon as given, in list space.
class ConcretePolyList : public AbstractPolyList
{
public:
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
   Vector<Point3F> mVertexList;
   Vector<U32> mIndexList;
   Vector<PlaneF> mPolyPlaneList;

   ConcretePolyList();
   ~ConcretePolyList() override;
   void clear();

   // Always false, even with nothing added: callers treat a concrete list as
   // something to look at, not as a test.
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
};

#endif
