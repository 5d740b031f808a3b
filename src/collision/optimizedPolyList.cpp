/*
 * Builds a welded mesh. Points and planes are taken to list space and matched against those
 * already stored, so polygons sharing a corner or a plane share its index. begin and end mark each
 * polygon's run of indices in mIndexList.
 */
#include "collision/optimizedPolyList.h"

#include <cmath>

namespace
{
const F32 WeldTolerance = 0.01f;

// Compared per component: 1.0 and 1.005 weld, while 1.0 and 1.02 do not.
bool withinWeld(F32 a, F32 b)
{
   return std::fabs(a - b) < WeldTolerance;
}
} // namespace

OptimizedPolyList::OptimizedPolyList()
{
   mIndexList.reserve(100);
}

OptimizedPolyList::~OptimizedPolyList() {}

void OptimizedPolyList::clear()
{
   mPolyList.clear();
   mVertexList.clear();
   mIndexList.clear();
   mPlaneList.clear();
   mEdgeList.clear();
}

bool OptimizedPolyList::isEmpty() const
{
   return mPolyList.empty();
}

// Linear scan where the first match wins: a point within 0.01 of a stored one on every axis reuses
// that index.
U32 OptimizedPolyList::addPoint(const Point3F& p)
{
   const Point3F v = toListSpace(p);
   for (U32 i = 0; i < mVertexList.size(); i++)
   {
      const Point3F& q = mVertexList[i];
      if (withinWeld(q.x, v.x) && withinWeld(q.y, v.y) && withinWeld(q.z, v.z)) return i;
   }
   mVertexList.push_back(v);
   return mVertexList.size() - 1;
}

U32 OptimizedPolyList::fileListSpacePlane(const PlaneF& p)
{
   for (U32 i = 0; i < mPlaneList.size(); i++)
   {
      const PlaneF& q = mPlaneList[i];
      if (withinWeld(q.x, p.x) && withinWeld(q.y, p.y) && withinWeld(q.z, p.z) && withinWeld(q.d, p.d))
         return i;
   }
   mPlaneList.push_back(p);
   return mPlaneList.size() - 1;
}

// Caller planes are moved to list space first; fileListSpacePlane then welds them on both normal
// and d.
U32 OptimizedPolyList::addPlane(const PlaneF& plane)
{
   PlaneF moved;
   mPlaneTransformer.transformPlane(plane, &moved);
   return fileListSpacePlane(moved);
}

void OptimizedPolyList::begin(U32 material, U32 surfaceKey)
{
   // The polygon starts at the current end of the index list and has plane 0 until a plane call
   // sets it.
   openPoly(mPolyList, U32(0), material, surfaceKey, mIndexList.size());
}

void OptimizedPolyList::plane(U32 index)
{
   // Calls made before any begin, and unknown plane indices, are ignored.
   if (mPolyList.empty() || index >= mPlaneList.size()) return;
   mPolyList.last().plane = index;
}

void OptimizedPolyList::plane(const PlaneF& p)
{
   if (mPolyList.empty()) return;
   mPolyList.last().plane = addPlane(p);
}

void OptimizedPolyList::plane(U32 a, U32 b, U32 c)
{
   const U32 n = mVertexList.size();
   if (mPolyList.empty() || a >= n || b >= n || c >= n) return;
   // The stored points are already in list space: the plane is not moved again.
   mPolyList.last().plane =
       fileListSpacePlane(planeFromPoints(mVertexList[a], mVertexList[b], mVertexList[c]));
}

// Indices are not range-checked here.
void OptimizedPolyList::vertex(U32 index)
{
   mIndexList.push_back(index);
}

void OptimizedPolyList::end()
{
   closePoly(mPolyList, mIndexList.size());
}

const PlaneF& OptimizedPolyList::getIndexedPlane(U32 index)
{
   AssertFatal(index < mPlaneList.size(), "OptimizedPolyList::getIndexedPlane - index out of range");
   return mPlaneList[index];
}
