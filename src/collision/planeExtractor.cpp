/*
 * Turns each polygon into one entry of the caller's plane list. begin appends a zero placeholder,
 * any plane call overwrites it, and end removes it when it nearly repeats an earlier entry. Points
 * are kept only so plane(a, b, c) can build a plane; vertex adds nothing, and isEmpty always
 * reports true.
 */
#include "collision/planeExtractor.h"

#include <cmath>

#include "console/console.h"

PlaneExtractorPolyList::PlaneExtractorPolyList() : mPlaneList(nullptr) {}

PlaneExtractorPolyList::~PlaneExtractorPolyList() {}

void PlaneExtractorPolyList::clear()
{
   mVertexList.clear();
   mPolyPlaneList.clear();
}

bool PlaneExtractorPolyList::isEmpty() const
{
   return true;
}

U32 PlaneExtractorPolyList::addPoint(const Point3F& p)
{
   mVertexList.push_back(toListSpace(p));
   return mVertexList.size() - 1;
}

U32 PlaneExtractorPolyList::addPlane(const PlaneF& plane)
{
   return fileMovedPlane(mPolyPlaneList, plane);
}

void PlaneExtractorPolyList::begin(U32, U32)
{
   // Without a list nothing is appended, and the plane calls and end then do nothing.
   if (!mPlaneList)
   {
      Con::errorf("PlaneExtractorPolyList::begin - no plane list set.");
      return;
   }
   mPlaneList->push_back(PlaneF(0.0f, 0.0f, 0.0f, 0.0f));
}

void PlaneExtractorPolyList::plane(U32 index)
{
   if (!mPlaneList || mPlaneList->empty() || index >= mPolyPlaneList.size()) return;
   mPlaneList->last() = mPolyPlaneList[index];
}

void PlaneExtractorPolyList::plane(const PlaneF& p)
{
   if (!mPlaneList || mPlaneList->empty()) return;
   mPlaneTransformer.transformPlane(p, &mPlaneList->last());
}

void PlaneExtractorPolyList::plane(U32 a, U32 b, U32 c)
{
   const U32 n = mVertexList.size();
   if (!mPlaneList || mPlaneList->empty() || a >= n || b >= n || c >= n) return;
   mPlaneList->last() = planeFromPoints(mVertexList[a], mVertexList[b], mVertexList[c]);
}

void PlaneExtractorPolyList::vertex(U32) {}

// Compares the newest plane with every earlier entry, including those from earlier polygons.
// Normals with dot 0.95 and d values 50 apart drop it, while dot 0.9 keeps it. A placeholder never
// given a plane has dot 0 and stays.
void PlaneExtractorPolyList::end()
{
   if (!mPlaneList || mPlaneList->empty()) return;
   const U32 newest = mPlaneList->size() - 1;
   const PlaneF& p = (*mPlaneList)[newest];
   for (U32 i = 0; i < newest; i++)
   {
      const PlaneF& q = (*mPlaneList)[i];
      // cos 20 degrees
      if (std::fabs(p.d - q.d) < 100.0f && mDot(p, q) > 0.93969f)
      {
         mPlaneList->pop_back();
         return;
      }
   }
}

const PlaneF& PlaneExtractorPolyList::getIndexedPlane(U32 index)
{
   AssertFatal(index < mPolyPlaneList.size(), "PlaneExtractorPolyList::getIndexedPlane - index out of range");
   return mPolyPlaneList[index];
}
