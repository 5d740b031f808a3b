/*
 * Stores every polygon unclipped. Points move into list space as they are added, each polygon
 * records where its run of vertex indices starts, and end sets the run's length from the index
 * list's size.
 */
#include "collision/concretePolyList.h"

ConcretePolyList::ConcretePolyList()
{
   mIndexList.reserve(100);
}

ConcretePolyList::~ConcretePolyList() {}

void ConcretePolyList::clear()
{
   mPolyList.clear();
   mVertexList.clear();
   mIndexList.clear();
   mPolyPlaneList.clear();
}

bool ConcretePolyList::isEmpty() const
{
   return false;
}

U32 ConcretePolyList::addPoint(const Point3F& p)
{
   mVertexList.push_back(toListSpace(p));
   return mVertexList.size() - 1;
}

U32 ConcretePolyList::addPlane(const PlaneF& plane)
{
   return fileMovedPlane(mPolyPlaneList, plane);
}

void ConcretePolyList::begin(U32 material, U32 surfaceKey)
{
   // The +z placeholder plane stays if no plane call follows.
   openPoly(mPolyList, PlaneF(0.0f, 0.0f, 1.0f, 0.0f), material, surfaceKey, mIndexList.size());
}

void ConcretePolyList::plane(U32 index)
{
   if (mPolyList.empty() || index >= mPolyPlaneList.size()) return;
   mPolyList.last().plane = mPolyPlaneList[index];
}

void ConcretePolyList::plane(const PlaneF& p)
{
   if (mPolyList.empty()) return;
   mPlaneTransformer.transformPlane(p, &mPolyList.last().plane);
}

void ConcretePolyList::plane(U32 a, U32 b, U32 c)
{
   const U32 n = mVertexList.size();
   if (mPolyList.empty() || a >= n || b >= n || c >= n) return;
   // The three points are already in list space, so no plane transform is applied.
   mPolyList.last().plane = planeFromPoints(mVertexList[a], mVertexList[b], mVertexList[c]);
}

void ConcretePolyList::vertex(U32 index)
{
   // There is no range check here: indices must come from addPoint.
   mIndexList.push_back(index);
}

void ConcretePolyList::end()
{
   closePoly(mPolyList, mIndexList.size());
}

const PlaneF& ConcretePolyList::getIndexedPlane(U32 index)
{
   AssertFatal(index < mPolyPlaneList.size(), "ConcretePolyList::getIndexedPlane - index out of range");
   return mPolyPlaneList[index];
}
