/*
 * Sweeps a convex polyhedron along a movement vector and finds where polygons handed in by objects
 * are first struck. extrude builds clip planes around the sweep of each face turned toward the
 * movement, and addPoint marks each vertex against those planes. end, after begin, plane and
 * vertex, clips the polygon against each face's planes in testFace and records the earliest
 * contacts in the collision list. setCollisionList comes before the polygons, and
 * adjustCollisionTime afterwards pulls the time back by the reach tolerance.
 */
#include "collision/extrudedPolyList.h"

#include "collision/collision.h"
#include "collision/polyhedron.h"
#include "console/console.h"
#include "platform/platformGL.h"

namespace
{
// Points nearer than this to an extrusion plane count as inside it.
const F32 PlaneTolerance = 0.01f;
// Contacts within this time of the earliest are kept together.
const F32 TimeTolerance = 0.0001f;
// Reach beyond the end of the movement that still counts as a hit.
const F32 ReachTolerance = 0.01f;
} // namespace

ExtrudedPolyList::ExtrudedPolyList()
    : mVelocity(0.0f, 0.0f, 0.0f), mNormalVelocity(0.0f, 0.0f, 0.0f), mFaceShift(0.0f),
      mPolyPlane(0.0f, 0.0f, 1.0f, 0.0f), mPolyObject(nullptr), mPolyMaterial(0), mCollisionList(nullptr)
{
   mVertexList.reserve(64);
   mIndexList.reserve(128);
   mPlaneList.reserve(64);
   mPolyPlaneList.reserve(64);
}

ExtrudedPolyList::~ExtrudedPolyList() {}

bool ExtrudedPolyList::extrude(const Polyhedron& polyhedron, const Point3F& vector)
{
   mVertexList.clear();
   mIndexList.clear();
   mPlaneList.clear();
   mPolyPlaneList.clear();
   mFaceShift = 0.0f;

   const U32 faceCount = polyhedron.planeList.size();
   const U32 pointCount = polyhedron.pointList.size();
   mExtrudedList.resize(faceCount);
   U32 needed = 0;
   for (U32 f = 0; f < faceCount; f++)
   {
      ExtrudedFace& face = mExtrudedList[f];
      const PlaneF& plane = polyhedron.planeList[f];
      const F32 dot = mDot(plane, vector);
      // Only faces turned toward the movement, with normal . vector above 0.0001, can strike
      // anything.
      face.active = dot > 0.0001f;
      face.planeMask = 0;
      if (face.active) needed += 2;
   }
   // This first pass only counts planes: two per active face and two per edge beside an active
   // face. An overlong polyhedron is therefore refused before any plane is added, and both passes
   // skip the same out-of-range edges so the count matches.
   for (const Polyhedron::Edge& edge : polyhedron.edgeList)
   {
      if (edge.face[0] >= faceCount || edge.face[1] >= faceCount || edge.vertex[0] >= pointCount ||
          edge.vertex[1] >= pointCount)
         continue;
      if (mExtrudedList[edge.face[0]].active || mExtrudedList[edge.face[1]].active) needed += 2;
   }
   if (needed > MaxExtrusionPlanes)
   {
      Con::errorf("ExtrudedPolyList::extrude - the polyhedron needs %u extrusion planes, at most %d.", needed,
                  S32(MaxExtrusionPlanes));
      // With every face inactive, end finds no face to test and records nothing.
      for (ExtrudedFace& face : mExtrudedList)
         face.active = false;
      return false;
   }

   for (U32 f = 0; f < faceCount; f++)
   {
      ExtrudedFace& face = mExtrudedList[f];
      if (!face.active) continue;
      const PlaneF& plane = polyhedron.planeList[f];
      const F32 dot = mDot(plane, vector);
      face.plane = plane;
      // maxDistance is how far the face moves along its own normal. faceShift is ReachTolerance in
      // time units; for example, dot 2 gives 0.005.
      face.maxDistance = dot;
      face.faceShift = ReachTolerance / dot;
      // The face's mask bit is that of the reversed face plane pushed next. A vertex gets this bit
      // when it lies at least PlaneTolerance behind the face, which puts it outside the swept
      // volume.
      face.planeMask = 1u << U32(mPlaneList.size());
      mPlaneList.push_back(PlaneF(-plane.x, -plane.y, -plane.z, -plane.d));
      mPlaneList.push_back(plane);
   }
   for (const Polyhedron::Edge& edge : polyhedron.edgeList)
   {
      if (edge.face[0] >= faceCount || edge.face[1] >= faceCount || edge.vertex[0] >= pointCount ||
          edge.vertex[1] >= pointCount)
         continue;
      ExtrudedFace& f0 = mExtrudedList[edge.face[0]];
      ExtrudedFace& f1 = mExtrudedList[edge.face[1]];
      if (!f0.active && !f1.active) continue;
      const Point3F& p0 = polyhedron.pointList[edge.vertex[0]];
      const Point3F& p1 = polyhedron.pointList[edge.vertex[1]];
      // The side plane contains the edge and the movement direction. f0 takes the bit set in front
      // of it and f1 the paired bit, so each face counts vertices beyond its own side of the edge
      // as outside.
      Point3F normal = mCross(vector, p1 - p0);
      normal.normalize();
      const PlaneF side(normal.x, normal.y, normal.z, -mDot(normal, p0));
      mPlaneList.push_back(side);
      mPlaneList.push_back(PlaneF(-side.x, -side.y, -side.z, -side.d));
      const U32 n = U32(mPlaneList.size());
      f0.planeMask |= 1u << (n - 2);
      f1.planeMask |= 1u << (n - 1);
   }
   return true;
}

void ExtrudedPolyList::setVelocity(const Point3F& velocity)
{
   mVelocity = velocity;
   // Each component of 0.01 or less in size counts as no movement. For example, (0.005, 0, 0.01)
   // clears the interest normal.
   if (velocity.x * velocity.x <= 0.0001f && velocity.y * velocity.y <= 0.0001f &&
       velocity.z * velocity.z <= 0.0001f)
   {
      mNormalVelocity.set(0.0f, 0.0f, 0.0f);
      clearInterestNormal();
      return;
   }
   mNormalVelocity = velocity;
   mNormalVelocity.normalize();
   setInterestNormal(mNormalVelocity);
}

void ExtrudedPolyList::setCollisionList(CollisionList* list)
{
   mCollisionList = list;
   if (!list) return;
   list->count = 0;
   // t starts at 2, so the first contact earlier than 2 - TimeTolerance resets the list and sets
   // the time.
   list->t = 2.0f;
}

void ExtrudedPolyList::adjustCollisionTime()
{
   if (!mCollisionList || mCollisionList->count == 0) return;
   // Subtracts the kept contacts' reach tolerance in time units and clamps the result to 0..1. For
   // example, t 0.25 with shift 0.005 gives 0.245.
   F32 t = mCollisionList->t - mFaceShift;
   if (t < 0.0f) t = 0.0f;
   if (t > 1.0f) t = 1.0f;
   mCollisionList->t = t;
}

bool ExtrudedPolyList::isEmpty() const
{
   return !mCollisionList || mCollisionList->count == 0;
}

U32 ExtrudedPolyList::addPoint(const Point3F& p)
{
   Vertex v;
   v.point = toListSpace(p);
   v.mask = 0;
   const U32 planeCount = U32(mPlaneList.size());
   for (U32 i = 0; i < planeCount; i += 2)
      v.mask |= mPlaneList[i].distToPlane(v.point) >= PlaneTolerance ? 1u << i : 1u << (i + 1);
   mVertexList.push_back(v);
   return U32(mVertexList.size()) - 1;
}

U32 ExtrudedPolyList::addPlane(const PlaneF& plane)
{
   PlaneF moved;
   mPlaneTransformer.transformPlane(plane, &moved);
   mPolyPlaneList.push_back(moved);
   return U32(mPolyPlaneList.size()) - 1;
}

void ExtrudedPolyList::begin(U32 material, U32)
{
   mPolyObject = mCurrObject;
   mPolyMaterial = material;
   // The index list holds only the current polygon, and testFace reads it from position 0.
   mIndexList.clear();
}

void ExtrudedPolyList::plane(U32 index)
{
   if (index < mPolyPlaneList.size()) mPolyPlane = mPolyPlaneList[index];
}

void ExtrudedPolyList::plane(const PlaneF& p)
{
   mPlaneTransformer.transformPlane(p, &mPolyPlane);
}

void ExtrudedPolyList::plane(U32 a, U32 b, U32 c)
{
   const U32 n = U32(mVertexList.size());
   if (a >= n || b >= n || c >= n) return;
   mPolyPlane = planeFromPoints(mVertexList[a].point, mVertexList[b].point, mVertexList[c].point);
}

void ExtrudedPolyList::vertex(U32 index)
{
   if (index < mVertexList.size()) mIndexList.push_back(index);
}

void ExtrudedPolyList::end()
{
   if (!mCollisionList || mCollisionList->isFull()) return;
   // Polygons whose plane faces along the movement are skipped. With no movement the dot is 0 and
   // every polygon is tested.
   if (mDot(mPolyPlane, mNormalVelocity) > 0.0f) return;
   if (mIndexList.empty()) return;

   S32 best = -1;
   F32 bestDot = 0.0f;
   // Pass 0 stores faceDot for every active face and tests the faces meeting the polygon head-on
   // (faceDot above 0). Pass 1 runs only when none of those hit, and tries the rest. The highest
   // faceDot among the hits wins.
   for (U32 pass = 0; pass < 2 && best < 0; pass++)
      for (U32 f = 0; f < U32(mExtrudedList.size()); f++)
      {
         ExtrudedFace& face = mExtrudedList[f];
         if (!face.active) continue;
         if (pass == 0)
         {
            face.faceDot = -mDot(face.plane, mPolyPlane);
            if (face.faceDot <= 0.0f) continue;
         }
         else if (face.faceDot > 0.0f)
            continue;
         if (!testFace(face)) continue;
         if (best < 0 || face.faceDot > bestDot)
         {
            best = S32(f);
            bestDot = face.faceDot;
         }
      }
   if (best < 0) return;

   const ExtrudedFace& face = mExtrudedList[best];
   CollisionList& list = *mCollisionList;
   // Contacts more than TimeTolerance later are ignored and clearly earlier ones replace the list.
   // Those within the tolerance join the group and raise its height and shift.
   if (face.time > list.t + TimeTolerance) return;
   if (face.time < list.t - TimeTolerance)
   {
      mFaceShift = face.faceShift;
      list.t = face.time;
      list.count = 0;
      list.maxHeight = face.height;
   }
   else
   {
      if (face.height > list.maxHeight) list.maxHeight = face.height;
      if (face.faceShift > mFaceShift) mFaceShift = face.faceShift;
   }

   Collision& c = list.collision[list.count++];
   c.object = mPolyObject;
   c.point = face.point;
   c.normal = mPolyPlane;
   c.material = mPolyMaterial;
   c.face = U32(best);
   c.faceDot = face.faceDot;
}

bool ExtrudedPolyList::testFace(ExtrudedFace& face)
{
   const U32 vertexStart = U32(mVertexList.size());
   const U32 indexStart = U32(mIndexList.size());
   const U32 mask = face.planeMask;

   // outside collects every masked bit any vertex has, and inside every bit some vertex lacks. A
   // bit in outside but not in inside is set on all vertices.
   U32 outside = 0;
   U32 inside = 0;
   for (U32 k = 0; k < indexStart; k++)
   {
      const U32 m = mVertexList[mIndexList[k]].mask & mask;
      outside |= m;
      inside |= ~m;
   }

   U32 runStart = 0;
   U32 runEnd = indexStart;
   // Clips against each plane that some vertex is outside of, writing each new polygon after the
   // old one in mIndexList. runStart..runEnd marks the current polygon.
   if (outside)
   {
      // Every vertex outside one plane: the polygon is clear of the prism.
      if (outside & ~inside) return false;
      const U32 planeCount = U32(mPlaneList.size());
      for (U32 i = 0; i < planeCount; i++)
      {
         const U32 bit = 1u << i;
         if (!(outside & bit)) continue;
         const PlaneF& clip = mPlaneList[i];
         const U32 outStart = U32(mIndexList.size());
         U32 prev = mIndexList[runEnd - 1];
         for (U32 k = runStart; k < runEnd; k++)
         {
            const U32 curr = mIndexList[k];
            const Vertex pv = mVertexList[prev];
            const Vertex cv = mVertexList[curr];
            if ((pv.mask ^ cv.mask) & bit)
            {
               const Point3F dir = cv.point - pv.point;
               // Fraction of the edge from prev to curr at which its distance to the clip plane
               // reaches 0.
               const F32 t = -clip.distToPlane(pv.point) / mDot(clip, dir);
               Vertex nv;
               nv.point = pv.point + dir * t;
               nv.mask = 0;
               // A crossing point gets only the first later face plane it lies outside, which is
               // the next plane to clip it.
               for (U32 j = i + 1; j < planeCount; j++)
                  if ((mask & (1u << j)) && mPlaneList[j].distToPlane(nv.point) > 0.0f)
                  {
                     nv.mask = 1u << j;
                     break;
                  }
               mVertexList.push_back(nv);
               mIndexList.push_back(U32(mVertexList.size()) - 1);
            }
            if (!(cv.mask & bit)) mIndexList.push_back(curr);
            prev = curr;
         }
         // Fewer than three vertices left means no area remains, and the temporary entries are
         // rolled back.
         if (mIndexList.size() - outStart < 3)
         {
            mVertexList.resize(vertexStart);
            mIndexList.resize(indexStart);
            return false;
         }
         runStart = outStart;
         runEnd = U32(mIndexList.size());
      }
   }

   F32 minDist = 1e30f;
   F32 height = -1e30f;
   Point3F point(0.0f, 0.0f, 0.0f);
   for (U32 k = runStart; k < runEnd; k++)
   {
      const Point3F& p = mVertexList[mIndexList[k]].point;
      // The vertex nearest the face plane gives the hit point, with negative distances counted as
      // 0. height is the highest z among the vertices the face reaches before the move ends.
      const F32 dist = face.plane.distToPlane(p);
      if (dist <= minDist)
      {
         minDist = dist < 0.0f ? 0.0f : dist;
         point = p;
      }
      if (p.z > height && dist < face.maxDistance) height = p.z;
   }

   mVertexList.resize(vertexStart);
   mIndexList.resize(indexStart);

   // For example, with maxDistance 2 a nearest vertex 0.5 in front gives time 0.25, while one at
   // 2.01 or more is out of reach.
   if (minDist >= face.maxDistance + ReachTolerance) return false;
   face.point = point;
   face.time = minDist / face.maxDistance;
   face.height = height;
   return true;
}

const PlaneF& ExtrudedPolyList::getIndexedPlane(U32 index)
{
   AssertFatal(index < mPolyPlaneList.size(), "ExtrudedPolyList::getIndexedPlane - index out of range");
   return mPolyPlaneList[index];
}

void ExtrudedPolyList::render()
{
   // Draws a yellow line from each contact point along its polygon normal.
   if (!mCollisionList) return;
   glColor3f(1.0f, 1.0f, 0.0f);
   glBegin(GL_LINES);
   for (U32 i = 0; i < mCollisionList->count; i++)
   {
      const Collision& c = mCollisionList->collision[i];
      glVertex3f(c.point.x, c.point.y, c.point.z);
      const Point3F tip = c.point + c.normal;
      glVertex3f(tip.x, tip.y, tip.z);
   }
   glEnd();
}
