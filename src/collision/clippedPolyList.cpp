/*
 * Collects polygons while clipping them to a set of planes. Each point is moved into list space
 * when added and tagged with a bit mask of the clip planes it lies outside. A polygon gathers
 * vertex indices between begin and end, and end clips the newest polygon plane by plane in the
 * Sutherland-Hodgman manner, appending intersection points as new vertices. A polygon is dropped
 * when it faces along mNormal, lies wholly outside one plane, or shrinks below three corners.
 */
#include "collision/clippedPolyList.h"

#include "console/console.h"
#include "platform/platformGL.h"

ClippedPolyList::ClippedPolyList() : mNormal(0.0f, 0.0f, 0.0f)
{
   mIndexList.reserve(100);
}

ClippedPolyList::~ClippedPolyList() {}

bool ClippedPolyList::addClipPlane(const PlaneF& plane)
{
   // Each plane owns one bit of a 32-bit mask, so a 33rd plane would have no bit.
   if (mClipPlanes.size() >= MaxClipPlanes)
   {
      Con::errorf("ClippedPolyList::addClipPlane - at most %d clip planes.", S32(MaxClipPlanes));
      return false;
   }
   mClipPlanes.push_back(plane);
   return true;
}

void ClippedPolyList::clear()
{
   mPolyList.clear();
   mVertexList.clear();
   mIndexList.clear();
   mPolyPlaneList.clear();
}

bool ClippedPolyList::isEmpty() const
{
   return mPolyList.empty();
}

U32 ClippedPolyList::clipMask(const Point3F& p) const
{
   U32 mask = 0;
   for (U32 i = 0; i < mClipPlanes.size(); i++)
      if (mClipPlanes[i].distToPlane(p) > 0.0f) mask |= 1u << i;
   return mask;
}

U32 ClippedPolyList::addPoint(const Point3F& p)
{
   Vertex v;
   v.point = toListSpace(p);
   // The mask is fixed here against the clip planes present now; points already stored never see
   // planes added later.
   v.mask = clipMask(v.point);
   mVertexList.push_back(v);
   return mVertexList.size() - 1;
}

U32 ClippedPolyList::addPlane(const PlaneF& plane)
{
   return fileMovedPlane(mPolyPlaneList, plane);
}

void ClippedPolyList::begin(U32 material, U32 surfaceKey)
{
   // A placeholder plane facing +z stands until a plane call replaces it, and the facing test in
   // end uses it if none does.
   openPoly(mPolyList, PlaneF(0.0f, 0.0f, 1.0f, 0.0f), material, surfaceKey, mIndexList.size());
}

void ClippedPolyList::plane(U32 index)
{
   if (mPolyList.empty() || index >= mPolyPlaneList.size()) return;
   mPolyList.last().plane = mPolyPlaneList[index];
}

void ClippedPolyList::plane(const PlaneF& p)
{
   if (mPolyList.empty()) return;
   mPlaneTransformer.transformPlane(p, &mPolyList.last().plane);
}

void ClippedPolyList::plane(U32 a, U32 b, U32 c)
{
   const U32 n = mVertexList.size();
   if (mPolyList.empty() || a >= n || b >= n || c >= n) return;
   mPolyList.last().plane = planeFromPoints(mVertexList[a].point, mVertexList[b].point, mVertexList[c].point);
}

void ClippedPolyList::vertex(U32 index)
{
   mIndexList.push_back(index);
}

void ClippedPolyList::end()
{
   clipLastPoly();
}

bool ClippedPolyList::clipLastPoly()
{
   if (mPolyList.empty()) return false;
   const U32 polyIndex = mPolyList.size() - 1;
   const U32 first = mPolyList[polyIndex].vertexStart;
   auto reject = [&]()
   {
      // Removes the polygon's indices and record; vertices made while clipping stay in
      // mVertexList.
      mIndexList.setSize(first);
      mPolyList.setSize(polyIndex);
      return false;
   };

   // A zero mNormal makes the dot zero, so nothing is dropped for facing.
   if (mDot(mNormal, mPolyList[polyIndex].plane) > 0.0f) return reject();

   U32 outside = 0;
   U32 inside = 0;
   for (U32 i = first; i < mIndexList.size(); i++)
   {
      const U32 mask = mVertexList[mIndexList[i]].mask;
      outside |= mask;
      inside |= ~mask;
   }
   if (outside == 0)
   {
      mPolyList[polyIndex].vertexCount = mIndexList.size() - first;
      return true;
   }
   // Every vertex outside one plane.
   if (outside & ~inside) return reject();

   // Each pass reads the run [runStart, runEnd) and appends its output after it, leaving the
   // original indices untouched until the copy at the end.
   U32 runStart = first;
   U32 runEnd = mIndexList.size();
   for (U32 i = 0; i < mClipPlanes.size(); i++)
   {
      const U32 bit = 1u << i;
      if (!(outside & bit)) continue;
      const PlaneF clip = mClipPlanes[i];
      const U32 outStart = mIndexList.size();
      // Starting from the last vertex makes the first edge the closing one, from last to first.
      U32 prev = mIndexList[runEnd - 1];
      for (U32 k = runStart; k < runEnd; k++)
      {
         const U32 curr = mIndexList[k];
         const Vertex pv = mVertexList[prev];
         const Vertex cv = mVertexList[curr];
         if ((pv.mask ^ cv.mask) & bit)
         {
            const Point3F dir = cv.point - pv.point;
            // Example: pv at distance 2 and cv at -1 give a direction dot of -3, so t = 2/3 and
            // the new point lies on the plane.
            const F32 t = -clip.distToPlane(pv.point) / mDot(clip, dir);
            Vertex nv;
            nv.point = pv.point + dir * t;
            // Only the first later plane that has it outside matters: that
            // pass removes it.
            nv.mask = 0;
            for (U32 j = i + 1; j < mClipPlanes.size(); j++)
               if (mClipPlanes[j].distToPlane(nv.point) > 0.0f)
               {
                  nv.mask = 1u << j;
                  break;
               }
            mVertexList.push_back(nv);
            mIndexList.push_back(mVertexList.size() - 1);
         }
         if (!(cv.mask & bit)) mIndexList.push_back(curr);
         prev = curr;
      }
      if (mIndexList.size() - outStart < 3) return reject();
      runStart = outStart;
      runEnd = mIndexList.size();
   }

   const U32 count = runEnd - runStart;
   // Moves the last run down to first; each source index is at or after its destination, so
   // copying forward never reads an overwritten entry.
   for (U32 k = 0; k < count; k++)
      mIndexList[first + k] = mIndexList[runStart + k];
   mIndexList.setSize(first + count);
   mPolyList[polyIndex].vertexCount = count;
   return true;
}

const PlaneF& ClippedPolyList::getIndexedPlane(U32 index)
{
   AssertFatal(index < mPolyPlaneList.size(), "ClippedPolyList::getIndexedPlane - index out of range");
   return mPolyPlaneList[index];
}

void ClippedPolyList::render()
{
   if (mPolyList.empty()) return;
   // The stride skips each vertex's mask so that GL reads only the points.
   glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &mVertexList[0].point);
   glEnableClientState(GL_VERTEX_ARRAY);

   glColor4f(1.0f, 0.0f, 0.0f, 0.25f);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_CULL_FACE);
   for (const Poly& p : mPolyList)
      glDrawElements(GL_POLYGON, GLsizei(p.vertexCount), GL_UNSIGNED_INT, &mIndexList[p.vertexStart]);

   glColor3f(0.6f, 0.6f, 0.6f);
   glDisable(GL_BLEND);
   for (const Poly& p : mPolyList)
      glDrawElements(GL_LINE_LOOP, GLsizei(p.vertexCount), GL_UNSIGNED_INT, &mIndexList[p.vertexStart]);

   glDisableClientState(GL_VERTEX_ARRAY);
}
