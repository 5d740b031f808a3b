/*
 * Overrides every ClippedPolyList entry point so that once mEarlyOut is set, points, planes and
 * polygons are ignored. isEmpty then reports whether it was set, and clear resets it for the next
 * query.
 */
#include "collision/earlyOutPolyList.h"

EarlyOutPolyList::EarlyOutPolyList() : mEarlyOut(false) {}

void EarlyOutPolyList::clear()
{
   ClippedPolyList::clear();
   mEarlyOut = false;
}

bool EarlyOutPolyList::isEmpty() const
{
   return !mEarlyOut;
}

U32 EarlyOutPolyList::addPoint(const Point3F& p)
{
   if (mEarlyOut) return 0;
   const U32 index = ClippedPolyList::addPoint(p);
   // A mask of 0 means the point lies outside none of the clip planes, which ends the query before
   // any polygon is built.
   if (mVertexList[index].mask == 0) mEarlyOut = true;
   return index;
}

U32 EarlyOutPolyList::addPlane(const PlaneF& plane)
{
   if (mEarlyOut) return 0;
   return ClippedPolyList::addPlane(plane);
}

void EarlyOutPolyList::begin(U32 material, U32 surfaceKey)
{
   if (!mEarlyOut) ClippedPolyList::begin(material, surfaceKey);
}

void EarlyOutPolyList::plane(U32 index)
{
   if (!mEarlyOut) ClippedPolyList::plane(index);
}

void EarlyOutPolyList::plane(const PlaneF& p)
{
   if (!mEarlyOut) ClippedPolyList::plane(p);
}

void EarlyOutPolyList::plane(U32 a, U32 b, U32 c)
{
   if (!mEarlyOut) ClippedPolyList::plane(a, b, c);
}

void EarlyOutPolyList::vertex(U32 index)
{
   if (!mEarlyOut) ClippedPolyList::vertex(index);
}

void EarlyOutPolyList::end()
{
   if (mEarlyOut) return;
   if (clipLastPoly()) mEarlyOut = true;
}
