#ifndef COLLISION_DEPTHSORTLIST_H
#define COLLISION_DEPTHSORTLIST_H

#include "collision/clippedPolyList.h"
#include "core/tVector.h"

// The polygons inside a box-shaped view volume that face the viewer, ordered
// front to back (the viewer looks along +y of view space); polygons that
// overlap cyclically are split. Shape shadows keep one shared list and cut
// their quadrilateral into pieces on the receiving polygons with
// depthPartition. The sorting state (swap counter, partition flag, working
// lists) is program-wide: main thread only.
class DepthSortList : public ClippedPolyList
{
public:
   struct PolyExtents
   {
      F32 xMin, xMax, yMin, yMax, zMin, zMax;
   };

   Vector<PolyExtents> mPolyExtentsList; // same index as the polygon
   Vector<U32> mPolyIndexList;           // polygon indices in the current order
   Point3F mExtent;                      // half the size given to set
   S32 mBase;                            // sort position of the current front polygon; -1 before sorting
   S32 mMaxTouched;                      // farthest sort position a reordering has reached

   DepthSortList();
   ~DepthSortList() override;

   void clear() override;
   // View volume -hx..hx, 0..2hy, -hz..hz of view space, size = 2h; the list
   // is not emptied.
   void set(const Point3F& size, const MatrixF& worldToView);
   void end() override;
   bool getVolumeMapping(MatrixF* mat, Box3F* box) override;

   // Orders the whole list front to back.
   void sort();
   // Settles the polygon at the next sort position; false past the end.
   bool sortNext();
   // Cuts the quadrilateral corners (view space, x-z) into pieces each lying
   // on the nearest polygon under it; appends one record per piece (its
   // vertexStart indexes points) and the pieces' points.
   void depthPartition(const Point3F* corners, Vector<Poly>& partition, Vector<Point3F>& points);

   // Debug drawing in world space: the sorted polygons (only the one at sort
   // position "$only" when that is 0 or more), then the volume outline.
   void render();

private:
   // The y-minimum ordering step alone.
   void orderSortList();
   void setBase(S32 position);
   void computeExtents(U32 polyIndex);
   // Resolves a conflict of the current polygon with the one at position p;
   // returns the position before the one the scan goes on with.
   S32 resolveConflict(S32 p);
   void simpleMove(S32 p);
   // Splits poly by the plane n . v = k into the front and back pieces.
   bool splitPoly(Poly poly, const Point3F& n, F32 k, Poly* front, Poly* back);
   // Some vertex of poly lies in front of plane by more than the tolerance.
   bool anyInFront(U32 poly, const PlaneF& plane) const;
   bool anyBehind(U32 poly, const PlaneF& plane) const;
   bool overlapXZ(U32 a, U32 b) const;
   void cutByReceiver(const Poly& work, const Poly& receiver, Vector<Poly>& next, Vector<Poly>& partition,
                      Vector<Point3F>& points);

   // The polygon at the sort position.
   U32 mBasePoly;
   PlaneF mBasePlane;
   F32 mBaseYMax;
   PolyExtents mBaseExtents;
};

#endif
