#ifndef COLLISION_PLANEEXTRACTOR_H
#define COLLISION_PLANEEXTRACTOR_H

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

// Collects one plane per polygon into a caller-owned list, dropping planes
// that repeat an earlier one (within 100 units and about 20 degrees).
class PlaneExtractorPolyList : public AbstractPolyList
{
public:
   Vector<Point3F> mVertexList;
   Vector<PlaneF> mPolyPlaneList; // planes filed through addPlane

   PlaneExtractorPolyList();
   ~PlaneExtractorPolyList() override;
   // The list that receives the planes; must be set before polygons arrive.
   void setPlaneList(Vector<PlaneF>* list) { mPlaneList = list; }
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
   Vector<PlaneF>* mPlaneList;
};

#endif
