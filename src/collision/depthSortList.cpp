/*
 * Keeps the viewer-facing polygons that survive the box clip and orders their indices front to
 * back. orderSortList sorts them by nearest y. sortNext then settles one position at a time: it
 * checks later polygons for ones that may cover the current one and either moves them ahead or
 * splits one of the pair with splitPoly. Split pieces are appended to the polygon, vertex and
 * index lists and get their own extents, so only mPolyIndexList holds the order. depthPartition
 * runs sortNext only as far as its pieces need while it cuts a quadrilateral receiver by receiver.
 * The file-scope counters, flags and runs below are shared by every list.
 */
#include "collision/depthSortList.h"

#include "console/console.h"
#include "platform/platformGL.h"

#include <algorithm>

namespace
{
// Vertices nearer than this to another polygon's plane do not count as
// in front of or behind it.
const F32 DepthTolerance = 0.01f;
// Polygons whose normal y is at least this face away or are seen edge-on.
const F32 FacingLimit = -0.05f;
// Squared split distance below this (times |n|^2) lies on the plane.
const F32 SplitOnPlane = 2.5e-7f;

// Program-wide sorting state.
U32 sSwapCount = 0;
// Set only while depthPartition cuts pieces. splitPoly then accepts cuts that leave one side empty
// and returns that side with no vertices.
bool sPartitionMode = false;
// Set once a conflict at the current sort position has been settled by a plain move, so the next
// conflict there tries the splits first. sortNext and each split clear it.
bool sSimpleMove = false;
// Vertex indices of the two pieces being built by splitPoly; cleared at the start of each call.
Vector<U32> sFrontRun;
Vector<U32> sBackRun;

// The two working sets of depthPartition.
Vector<DepthSortList::Poly>& workList(U32 k)
{
   // Static, so both lists keep their storage between calls. depthPartition swaps between them and
   // empties both when done.
   static Vector<DepthSortList::Poly> lists[2];
   return lists[k];
}

// Negative or zero: p on the inner side of edge e -> f (x-z projection).
F32 edgeSide(const Point3F& e, const Point3F& f, const Point3F& p)
{
   // Example: edge e = (0,0,0) to f = (1,0,0) gives 1 for p = (0,0,1), which is outside, and -1
   // for p = (0,0,-1), which is inside.
   return (e.z - f.z) * (p.x - e.x) + (f.x - e.x) * (p.z - e.z);
}
} // namespace

DepthSortList::DepthSortList()
    : mExtent(0.0f, 0.0f, 0.0f), mBase(-1), mMaxTouched(0), mBasePoly(0), mBasePlane(0.0f, 0.0f, 1.0f, 0.0f),
      mBaseYMax(0.0f), mBaseExtents{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}
{
}

DepthSortList::~DepthSortList() {}

void DepthSortList::clear()
{
   ClippedPolyList::clear();
   // The extents are indexed like mPolyList, so they are emptied with it. mBase -1 marks the list
   // as unsorted for depthPartition.
   mPolyExtentsList.clear();
   mPolyIndexList.clear();
   mBase = -1;
   mMaxTouched = 0;
}

void DepthSortList::set(const Point3F& size, const MatrixF& worldToView)
{
   setBaseTransform(worldToView);
   mNormal.set(0.0f, 1.0f, 0.0f);
   mExtent = size * 0.5f;
   const F32 hx = mExtent.x;
   const F32 hy = mExtent.y;
   const F32 hz = mExtent.z;
   clearClipPlanes();
   // The six planes bound x to -hx..hx, y to 0..2hy and z to -hz..hz. For example, size (4, 6, 2)
   // gives x -2..2, y 0..6, z -1..1.
   addClipPlane(PlaneF(-1.0f, 0.0f, 0.0f, -hx));
   addClipPlane(PlaneF(1.0f, 0.0f, 0.0f, -hx));
   addClipPlane(PlaneF(0.0f, -1.0f, 0.0f, 0.0f));
   addClipPlane(PlaneF(0.0f, 1.0f, 0.0f, -2.0f * hy));
   addClipPlane(PlaneF(0.0f, 0.0f, -1.0f, -hz));
   addClipPlane(PlaneF(0.0f, 0.0f, 1.0f, -hz));
}

void DepthSortList::end()
{
   if (mPolyList.empty()) return;
   // A normal y of -0.05 or more means the polygon faces away from a viewer looking along +y, or
   // is nearly edge-on. Its indices are cut back to its vertexStart so the next polygon reuses
   // them.
   if (mPolyList.last().plane.y >= FacingLimit)
   {
      mIndexList.setSize(mPolyList.last().vertexStart);
      mPolyList.pop_back();
      return;
   }
   // Only polygons still present after clipping get extents and a sort position.
   if (!clipLastPoly()) return;
   const U32 poly = mPolyList.size() - 1;
   computeExtents(poly);
   mPolyIndexList.push_back(poly);
}

void DepthSortList::computeExtents(U32 polyIndex)
{
   // Split pieces are pushed after the polygons from end, so the index can run past the current
   // size and the list is grown to reach it.
   if (mPolyExtentsList.size() <= polyIndex) mPolyExtentsList.setSize(polyIndex + 1);
   PolyExtents& ext = mPolyExtentsList[polyIndex];
   // Bounds start at ±1e30 so that the first vertex sets every one of them.
   ext = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
   const Poly& poly = mPolyList[polyIndex];
   for (U32 k = 0; k < poly.vertexCount; k++)
   {
      const Point3F& p = mVertexList[mIndexList[poly.vertexStart + k]].point;
      ext.xMin = std::min(ext.xMin, p.x);
      ext.xMax = std::max(ext.xMax, p.x);
      ext.yMin = std::min(ext.yMin, p.y);
      ext.yMax = std::max(ext.yMax, p.y);
      ext.zMin = std::min(ext.zMin, p.z);
      ext.zMax = std::max(ext.zMax, p.z);
   }
}

bool DepthSortList::getVolumeMapping(MatrixF* mat, Box3F* box)
{
   *mat = mMatrix;
   // The inverse of mMatrix is returned with the box of set, whose y runs 0..2hy and is not
   // centred.
   mat->inverse();
   box->min.set(-mExtent.x, 0.0f, -mExtent.z);
   box->max.set(mExtent.x, 2.0f * mExtent.y, mExtent.z);
   return true;
}

void DepthSortList::orderSortList()
{
   const Vector<PolyExtents>& ext = mPolyExtentsList;
   // Ascending y minimum puts the nearest start first. stable_sort keeps polygons with equal
   // minima in insertion order.
   std::stable_sort(mPolyIndexList.begin(), mPolyIndexList.end(),
                    [&ext](U32 a, U32 b) { return ext[a].yMin < ext[b].yMin; });
}

void DepthSortList::sort()
{
   orderSortList();
   // mBase -1 makes the first sortNext settle position 0. The loop runs until every position is
   // settled.
   mBase = -1;
   while (sortNext())
      ;
}

void DepthSortList::setBase(S32 position)
{
   // The plane and extents are copied rather than referenced, because splits push onto mPolyList
   // and mPolyExtentsList and a push can move their storage.
   mBasePoly = mPolyIndexList[position];
   mBasePlane = mPolyList[mBasePoly].plane;
   mBaseExtents = mPolyExtentsList[mBasePoly];
   mBaseYMax = mBaseExtents.yMax;
}

bool DepthSortList::anyInFront(U32 polyIndex, const PlaneF& plane) const
{
   const Poly& poly = mPolyList[polyIndex];
   // A vertex only 0.01 or less in front does not count, so polygons sharing an edge or lying in
   // one plane do not conflict.
   for (U32 k = 0; k < poly.vertexCount; k++)
      if (plane.distToPlane(mVertexList[mIndexList[poly.vertexStart + k]].point) > DepthTolerance)
         return true;
   return false;
}

bool DepthSortList::anyBehind(U32 polyIndex, const PlaneF& plane) const
{
   const Poly& poly = mPolyList[polyIndex];
   for (U32 k = 0; k < poly.vertexCount; k++)
      if (plane.distToPlane(mVertexList[mIndexList[poly.vertexStart + k]].point) < -DepthTolerance)
         return true;
   return false;
}

bool DepthSortList::overlapXZ(U32 aIndex, U32 bIndex) const
{
   const Poly& a = mPolyList[aIndex];
   const Poly& b = mPolyList[bIndex];
   auto at = [this](const Poly& poly, U32 k) -> const Point3F&
   { return mVertexList[mIndexList[poly.vertexStart + k % poly.vertexCount]].point; };

   // Edges crossing properly.
   for (U32 i = 0; i < a.vertexCount; i++)
   {
      const Point3F& a0 = at(a, i);
      const Point3F& a1 = at(a, i + 1);
      for (U32 j = 0; j < b.vertexCount; j++)
      {
         const Point3F& b0 = at(b, j);
         const Point3F& b1 = at(b, j + 1);
         // The products are strict, so edges that only touch or share an endpoint do not count and
         // neighbours with a common edge pass.
         if (edgeSide(a0, a1, b0) * edgeSide(a0, a1, b1) < 0.0f &&
             edgeSide(b0, b1, a0) * edgeSide(b0, b1, a1) < 0.0f)
            return true;
      }
   }
   // A midpoint of an edge of a strictly inside b.
   for (U32 i = 0; i < a.vertexCount; i++)
   {
      // This catches overlaps where no edges cross, such as a lying wholly inside b.
      const Point3F mid = (at(a, i) + at(a, i + 1)) * 0.5f;
      bool inside = true;
      for (U32 j = 0; j < b.vertexCount && inside; j++)
         inside = edgeSide(at(b, j), at(b, j + 1), mid) < 0.0f;
      if (inside) return true;
   }
   // Either centroid inside the other.
   auto centroidInside = [&](const Poly& inner, const Poly& outer)
   {
      Point3F c(0.0f, 0.0f, 0.0f);
      for (U32 k = 0; k < inner.vertexCount; k++)
         c += at(inner, k);
      // This catches identical outlines: their edges never cross strictly and each midpoint lies
      // on an edge of b (edgeSide 0), but each centroid passes the non-strict test.
      c *= 1.0f / F32(inner.vertexCount);
      for (U32 j = 0; j < outer.vertexCount; j++)
         if (edgeSide(at(outer, j), at(outer, j + 1), c) > 0.0f) return false;
      return true;
   };
   return centroidInside(b, a) || centroidInside(a, b);
}

bool DepthSortList::sortNext()
{
   // mBase is advanced before the bound check, so after the last position it stays at count and
   // later calls keep returning false.
   mBase++;
   const S32 count = S32(mPolyIndexList.size());
   if (mBase >= count) return false;
   // The swap budget and the plain-move allowance restart for each new front polygon.
   sSwapCount = 0;
   sPartitionMode = false;
   sSimpleMove = false;
   setBase(mBase);

   // The size is re-read on each pass because resolveConflict inserts split pieces.
   for (S32 p = mBase + 1; p < S32(mPolyIndexList.size()); p++)
   {
      const U32 q = mPolyIndexList[p];
      const PolyExtents& qe = mPolyExtentsList[q];
      // Sorted by y minimum past here: nothing later can be in front.
      if (p > mMaxTouched && !(qe.yMin + DepthTolerance < mBaseYMax)) return true;
      // A later polygon conflicts only when its x-z extents overlap the base's, it reaches in
      // front of the base's plane, the base reaches behind its plane, and the two overlap in
      // projection.
      if (!(qe.xMax > mBaseExtents.xMin && qe.xMin < mBaseExtents.xMax && qe.zMax > mBaseExtents.zMin &&
            qe.zMin < mBaseExtents.zMax))
         continue;
      if (!anyInFront(q, mBasePlane)) continue;
      if (!anyBehind(mBasePoly, mPolyList[q].plane)) continue;
      if (!overlapXZ(q, mBasePoly)) continue;
      // The loop increments the returned position, so the scan resumes just after it.
      p = resolveConflict(p);
   }
   return true;
}

void DepthSortList::simpleMove(S32 p)
{
   // Moves q from p to the base position, pushes the old base one place on and makes q the new
   // base. p goes into mMaxTouched because positions up to it are no longer in y-minimum order.
   const U32 q = mPolyIndexList[p];
   mPolyIndexList.erase(p);
   mPolyIndexList.insert(mBase, q);
   mMaxTouched = std::max(mMaxTouched, p);
   setBase(mBase);
   sSimpleMove = true;
}

S32 DepthSortList::resolveConflict(S32 p)
{
   const S32 s = mBase;
   const U32 q = mPolyIndexList[p];
   const PlaneF qPlane = mPolyList[q].plane;

   // If the base lies wholly behind q's plane, or q wholly in front of the base's plane, q goes
   // first without a split. This is allowed once per base; after that, conflicts go to the splits.
   if (!sSimpleMove && (!anyInFront(mBasePoly, qPlane) || !anyBehind(q, mBasePlane)))
   {
      simpleMove(p);
      return s + 1;
   }

   Poly front, back;
   // Splits the base by q's plane, where a plane n . v + d = 0 is passed as n . v = -d. The front
   // piece stays at the base position and the back piece follows it, which shifts q to p + 1;
   // returning p + 1 resumes the scan after q.
   if (splitPoly(mPolyList[mBasePoly], qPlane, -qPlane.d, &front, &back))
   {
      mPolyList.push_back(front);
      const U32 frontIndex = mPolyList.size() - 1;
      computeExtents(frontIndex);
      mPolyList.push_back(back);
      const U32 backIndex = mPolyList.size() - 1;
      computeExtents(backIndex);
      mPolyIndexList[s] = frontIndex;
      mPolyIndexList.insert(s + 1, backIndex);
      mMaxTouched++;
      sSimpleMove = false;
      setBase(s);
      return p + 1;
   }
   // Otherwise q is split by the base's plane. Its back piece stays at p and its front piece goes
   // ahead of the old base as the new base; returning s rescans every later position.
   if (splitPoly(mPolyList[q], mBasePlane, -mBasePlane.d, &front, &back))
   {
      mPolyList.push_back(front);
      const U32 frontIndex = mPolyList.size() - 1;
      computeExtents(frontIndex);
      mPolyList.push_back(back);
      const U32 backIndex = mPolyList.size() - 1;
      computeExtents(backIndex);
      mPolyIndexList[p] = backIndex;
      mPolyIndexList.insert(s, frontIndex);
      mMaxTouched++;
      sSimpleMove = false;
      setBase(s);
      return s;
   }
   // When neither split works, plain moves continue until the swap count passes twice the number
   // of positions from the base to the end. For example, 10 positions allow 20 moves; beyond that
   // q stays put.
   sSwapCount++;
   if (sSwapCount <= 2 * U32(S32(mPolyIndexList.size()) - s))
   {
      simpleMove(p);
      return s + 1;
   }
   return p;
}

bool DepthSortList::splitPoly(Poly poly, const Point3F& n, F32 k, Poly* front, Poly* back)
{
   // Vertices added here are dropped again if the split fails. Index entries are appended only on
   // success.
   const U32 vertexStart = mVertexList.size();
   sFrontRun.clear();
   sBackRun.clear();
   bool anyFront = false;
   bool anyBack = false;
   if (poly.vertexCount == 0) return false;

   // A vertex is on the plane when dist^2 <= |n|^2 * 2.5e-7, that is |dist| / |n| <= 0.0005. For a
   // unit n, a vertex 0.0004 away counts as on the plane and goes into both pieces.
   const F32 onPlane = mDot(n, n) * SplitOnPlane;
   auto side = [&](const Point3F& p, F32* dist)
   {
      *dist = mDot(n, p) - k;
      if (*dist * *dist <= onPlane) return 0;
      return *dist > 0.0f ? 1 : -1;
   };

   // The walk starts with the edge from the last vertex to the first, so each edge is seen once.
   U32 prev = mIndexList[poly.vertexStart + poly.vertexCount - 1];
   F32 prevDist;
   S32 prevSide = side(mVertexList[prev].point, &prevDist);
   for (U32 i = 0; i < poly.vertexCount; i++)
   {
      const U32 curr = mIndexList[poly.vertexStart + i];
      F32 currDist;
      const S32 currSide = side(mVertexList[curr].point, &currDist);
      if (currSide == 0)
      {
         sFrontRun.push_back(curr);
         sBackRun.push_back(curr);
      }
      else
      {
         // A strict sign change, not passing through an on-plane vertex, adds the crossing point
         // to both pieces. For example, distances 2 and -1 put it 2/3 of the way from prev to
         // curr.
         if (currSide == -prevSide)
         {
            const Point3F a = mVertexList[prev].point;
            const Point3F b = mVertexList[curr].point;
            Vertex v;
            v.point = a + (b - a) * (prevDist / (prevDist - currDist));
            v.mask = 0;
            mVertexList.push_back(v);
            sFrontRun.push_back(mVertexList.size() - 1);
            sBackRun.push_back(mVertexList.size() - 1);
         }
         if (currSide > 0)
         {
            sFrontRun.push_back(curr);
            anyFront = true;
         }
         else
         {
            sBackRun.push_back(curr);
            anyBack = true;
         }
      }
      prev = curr;
      prevDist = currDist;
      prevSide = currSide;
   }

   // In partition mode, a side with no vertex strictly on it becomes empty, and true is returned
   // even with fewer than three vertices.
   if (sPartitionMode)
   {
      if (!anyFront) sFrontRun.clear();
      if (!anyBack) sBackRun.clear();
   }
   else if (sFrontRun.size() < 3 || sBackRun.size() < 3 || !anyFront || !anyBack)
   {
      // Outside partition mode, both pieces need three vertices and a vertex strictly on each
      // side.
      mVertexList.setSize(vertexStart);
      return false;
   }

   *front = poly;
   *back = poly;
   // The pieces keep poly's plane, object and material, and their indices are appended to
   // mIndexList.
   front->vertexStart = mIndexList.size();
   front->vertexCount = sFrontRun.size();
   for (U32 index : sFrontRun)
      mIndexList.push_back(index);
   back->vertexStart = mIndexList.size();
   back->vertexCount = sBackRun.size();
   for (U32 index : sBackRun)
      mIndexList.push_back(index);
   return true;
}

void DepthSortList::cutByReceiver(const Poly& work, const Poly& receiver, Vector<Poly>& next,
                                  Vector<Poly>& partition, Vector<Point3F>& points)
{
   const U32 nextStart = next.size();
   Poly remaining = work;
   for (U32 k = 0; k < receiver.vertexCount; k++)
   {
      const Point3F e = mVertexList[mIndexList[receiver.vertexStart + k]].point;
      const Point3F f = mVertexList[mIndexList[receiver.vertexStart + (k + 1) % receiver.vertexCount]].point;
      // The edge normal in x-z is chosen so that dot(normal, p) - dot(normal, e) equals edgeSide,
      // which makes front the outer side of this receiver edge.
      const Point3F normal(e.z - f.z, 0.0f, f.x - e.x);
      Poly front, back;
      splitPoly(remaining, normal, mDot(normal, e), &front, &back);
      // The part outside this edge is kept for the next receiver, and the rest goes on to the next
      // edge.
      if (front.vertexCount) next.push_back(front);
      if (back.vertexCount == 0)
      {
         // Clear of the receiver: the piece goes on whole.
         next.setSize(nextStart);
         next.push_back(work);
         return;
      }
      remaining = back;
   }
   // What is left lies inside every edge. It is stored as a piece on this receiver, with
   // vertexStart moved to index points.
   Poly piece = remaining;
   piece.vertexStart = points.size();
   partition.push_back(piece);
   for (U32 k = 0; k < remaining.vertexCount; k++)
      points.push_back(mVertexList[mIndexList[remaining.vertexStart + k]].point);
}

void DepthSortList::depthPartition(const Point3F* corners, Vector<Poly>& partition, Vector<Point3F>& points)
{
   // mBase below 0 means nothing is sorted yet. Only the y-minimum order is set up here, and
   // sortNext settles positions as the loop reaches them.
   if (mBase < 0) orderSortList();

   Vector<Poly>* work = &workList(0);
   Vector<Poly>* next = &workList(1);
   work->clear();
   Poly quad;
   // The quad gets its own vertices and indices at the end of the lists, and they stay there after
   // the call.
   quad.plane = PlaneF(0.0f, -1.0f, 0.0f, 0.0f);
   quad.object = nullptr;
   quad.material = 0;
   quad.surfaceKey = 0;
   quad.vertexStart = mIndexList.size();
   quad.vertexCount = 4;
   for (U32 k = 0; k < 4; k++)
   {
      Vertex v;
      v.point = corners[k];
      v.mask = 0;
      mVertexList.push_back(v);
      mIndexList.push_back(mVertexList.size() - 1);
   }
   work->push_back(quad);

   for (S32 i = 0; !work->empty() && i < S32(mPolyIndexList.size()); i++)
   {
      // Sorted only as far as the pieces need.
      if (i > mBase && !sortNext()) break;
      if (i >= S32(mPolyIndexList.size())) break;
      // The receiver is copied because sortNext and splitPoly may push onto mPolyList.
      const Poly receiver = mPolyList[mPolyIndexList[i]];
      const U32 pointStart = points.size();
      next->clear();
      sPartitionMode = true;
      for (U32 w = 0; w < work->size(); w++)
         cutByReceiver((*work)[w], receiver, *next, partition, points);
      sPartitionMode = false;
      const PlaneF& plane = receiver.plane;
      // Each new point is dropped onto the receiver's plane by solving a x + b y + c z + d = 0 for
      // y. b is below -0.05 for every polygon end keeps, and split pieces copy that plane. For
      // example, plane (0, -1, 0, 5) puts every point at y = 5.
      for (U32 k = pointStart; k < points.size(); k++)
      {
         Point3F& p = points[k];
         p.y = -(plane.d + plane.x * p.x + plane.z * p.z) / plane.y;
      }
      // What lies outside this receiver goes on to the next one. Pieces still left when the list
      // runs out are dropped.
      std::swap(work, next);
   }
   work->clear();
   next->clear();
}

void DepthSortList::render()
{
   // The inverse of mBaseMatrix maps the view-space vertices into world space.
   MatrixF toWorld = mBaseMatrix;
   toWorld.inverse();
   // GL takes the matrix column by column.
   F32 gl[16];
   for (U32 r = 0; r < 4; r++)
      for (U32 c = 0; c < 4; c++)
         gl[c * 4 + r] = toWorld[r * 4 + c];
   glPushMatrix();
   glMultMatrixf(gl);

   const S32 only = Con::getIntVariable("$only", -1);
   for (U32 p = 0; p < mPolyIndexList.size(); p++)
   {
      if (only >= 0 && S32(p) != only) continue;
      const Poly& poly = mPolyList[mPolyIndexList[p]];
      glBegin(GL_POLYGON);
      for (U32 k = 0; k < poly.vertexCount; k++)
      {
         const Point3F& v = mVertexList[mIndexList[poly.vertexStart + k]].point;
         glVertex3f(v.x, v.y, v.z);
      }
      glEnd();
   }

   const F32 hx = mExtent.x;
   const F32 hz = mExtent.z;
   // The outline is the rectangles at y = 0 and y = 2hy, then four uprights joining their corners.
   // (k + 1) & 3 wraps corner 3 back to 0.
   const F32 ys[2] = {0.0f, 2.0f * mExtent.y};
   glBegin(GL_LINES);
   for (F32 y : ys)
   {
      const Point3F c[4] = {{-hx, y, -hz}, {hx, y, -hz}, {hx, y, hz}, {-hx, y, hz}};
      for (U32 k = 0; k < 4; k++)
      {
         glVertex3f(c[k].x, c[k].y, c[k].z);
         glVertex3f(c[(k + 1) & 3].x, c[(k + 1) & 3].y, c[(k + 1) & 3].z);
      }
   }
   const F32 corners[4][2] = {{-hx, -hz}, {hx, -hz}, {hx, hz}, {-hx, hz}};
   for (const auto& c : corners)
   {
      glVertex3f(c[0], ys[0], c[1]);
      glVertex3f(c[0], ys[1], c[1]);
   }
   glEnd();
   glPopMatrix();
}
