/*
 * Gives the collision system one convex hull of a building: its bounding box, its farthest vertex
 * along a direction, the features around that vertex and its polygons. Each query first resolves
 * hullIndex through viewHull into a HullView. The view points either at the level's own hull lists
 * or at its vehicle collision set, so the rest of the code reads both alike. supportVertex picks
 * the vertex that support returns and from which getFeatures parses vertices, edges and triangle
 * faces. getPolyList reads the hull's poly-list string twice, first checking and then emitting.
 */
#include "interior/interiorConvex.h"

#include "collision/abstractPolyList.h"
#include "interior/interior.h"
#include "sceneGraph/sceneObject.h"
#include "math/mMatrix.h"

namespace
{
// The lists one hull reads: the level's own or the vehicle set's.
struct HullView
{
   // The hull record; its hullStart and hullCount pick the run of hullIndices and featureOffsets
   // that belongs to this hull, and its other starts locate its plane and poly-list data.
   const Interior::CollisionHull* hull;
   const Vector<U32>* hullIndices;
   const Vector<U32>* featureOffsets;
   const Vector<U8>* featureStrings;
   const Vector<Interior::PaddedPoint>* points;
   // True for the vehicle set. getFeatures then takes plane numbers straight from the string
   // instead of through the level's hullPlaneIndices, and getPolyList reads the vehicle's
   // poly-list tables.
   bool vehicle;
};

// Fills view and returns true when hullIndex names an existing hull; on false view is left
// untouched. Non-negative values index the level's hulls; negative ones are complemented, so -1
// gives vehicle hull 0 and -3 gives vehicle hull 2.
bool viewHull(const Interior* interior, S32 hullIndex, HullView& view)
{
   if (!interior) return false;
   if (hullIndex >= 0)
   {
      if (U32(hullIndex) >= interior->collisionHulls.size()) return false;
      view = HullView{
          &interior->collisionHulls[hullIndex], &interior->hullIndices, &interior->hullFeatureStringOffsets,
          &interior->hullFeatureStrings,        &interior->points,      false};
      return true;
   }
   const Interior::VehicleCollisionSet& v = interior->vehicle;
   // The complement of a negative S32 is never negative, so the cast to U32 keeps its value.
   const U32 index = U32(~hullIndex);
   if (index >= v.collisionHulls.size()) return false;
   view = HullView{&v.collisionHulls[index], &v.hullIndices, &v.hullFeatureStringOffsets,
                   &v.hullFeatureStrings,    &v.points,      true};
   return true;
}

// Hull-relative number of the vertex farthest along v; -1 for an empty hull.
S32 supportVertex(const HullView& view, const Point3F& v)
{
   S32 best = -1;
   // The start value never matters: the first vertex is always taken because best is still -1.
   F32 bestDot = 0.0f;
   for (U32 i = 0; i < view.hull->hullCount; i++)
   {
      // The hull-relative number i goes through hullIndices at hullStart + i to a point; its dot
      // product with v measures how far along v it lies. A tie keeps the earlier vertex, since
      // only a strictly larger dot replaces it.
      const F32 d = mDot((*view.points)[(*view.hullIndices)[view.hull->hullStart + i]].point, v);
      if (best < 0 || d > bestDot)
      {
         best = S32(i);
         bestDot = d;
      }
   }
   return best;
}
} // namespace

// Scales the hull's local box corner by corner, then takes it through mat, so a box of
// (0,0,0)-(1,2,3) with scale (2,2,2) is (0,0,0)-(2,4,6) before mat applies.
Box3F InteriorConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale)
{
   Box3F scaled = box;
   scaled.min.convolve(scale);
   scaled.max.convolve(scale);
   mathMatrixMulBox(mat, scaled);
   return scaled;
}

Point3F InteriorConvex::support(const Point3F& v) const
{
   HullView view;
   // An unresolvable or empty hull answers with the origin.
   if (!viewHull(interior, hullIndex, view)) return Point3F(0, 0, 0);
   const S32 vertex = supportVertex(view, v);
   if (vertex < 0) return Point3F(0, 0, 0);
   return (*view.points)[(*view.hullIndices)[view.hull->hullStart + vertex]].point;
}

// The feature string holds a vertex count and that many hull-relative vertex numbers, then an edge
// count and pairs of positions in that vertex list. Last come a face count and, per face, a point
// count, a plane number and two first positions followed by pointCount - 2 more. Each face becomes
// a fan: a four-point face with first 0, second 1 and then 2, 3 yields triangles (0,1,2) and
// (0,2,3).
void InteriorConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature)
{
   // Material and object are set even when the parse below gives up.
   feature->material = 0;
   feature->object = mObject;
   HullView view;
   if (!viewHull(interior, hullIndex, view)) return;
   const S32 vertex = supportVertex(view, n);
   if (vertex < 0) return;

   const Vector<U8>& strings = *view.featureStrings;
   // The support vertex's string starts at its own entry of featureOffsets, counted from the
   // hull's start.
   U32 at = (*view.featureOffsets)[view.hull->hullStart + vertex];
   // Reads one byte and advances, or returns false at the end of the strings, so every read below
   // is bounded.
   auto next = [&](U8& out)
   {
      if (at >= strings.size()) return false;
      out = strings[at++];
      return true;
   };

   // Parsed whole before anything is added, so a bad string adds nothing.
   Vector<Point3F> vertices;
   Vector<ConvexFeature::Edge> edges;
   Vector<ConvexFeature::Face> faces;
   // Edges and faces index the feature's vertex list, and the new vertices go after those already
   // in it, so every index is offset by base.
   const U32 base = feature->mVertexList.size();
   U8 count = 0;
   if (!next(count)) return;
   for (U32 i = 0; i < count; i++)
   {
      U8 number = 0;
      if (!next(number) || number >= view.hull->hullCount) return;
      Point3F p = (*view.points)[(*view.hullIndices)[view.hull->hullStart + number]].point;
      mat.mulP(p);
      vertices.push_back(p);
   }
   // Kept because count is reused for the edge and face counts.
   const U32 vertexCount = count;
   if (!next(count)) return;
   for (U32 i = 0; i < count; i++)
   {
      U8 a = 0, b = 0;
      if (!next(a) || !next(b) || a >= vertexCount || b >= vertexCount) return;
      edges.push_back(ConvexFeature::Edge{{base + a, base + b}});
   }
   if (!next(count)) return;
   for (U32 i = 0; i < count; i++)
   {
      U8 pointCount = 0, plane = 0, first = 0, second = 0;
      if (!next(pointCount) || !next(plane) || !next(first) || !next(second)) return;
      // A face of fewer than three points has consumed only its four header bytes and is dropped;
      // parsing goes on with the next face.
      if (pointCount < 3) continue;
      if (first >= vertexCount || second >= vertexCount) return;
      U32 planeIndex;
      if (view.vehicle)
         planeIndex = plane;
      else
      {
         // Widened so a large planeStart cannot wrap before the bounds test.
         const U64 slot = U64(view.hull->planeStart) + plane;
         if (slot >= interior->hullPlaneIndices.size()) return;
         planeIndex = interior->hullPlaneIndices[U32(slot)] & Interior::PlaneIndexMask;
      }
      if (planeIndex >= interior->planes.size()) return;
      const PlaneF& p = interior->planes[planeIndex];
      Point3F normal(p.x, p.y, p.z);
      // mulV turns the normal by mat without moving it.
      mat.mulV(normal);
      U8 previous = second;
      // pointCount is at least 3 here, so the fan has at least one triangle.
      for (U32 k = 0; k < U32(pointCount) - 2; k++)
      {
         U8 current = 0;
         if (!next(current) || current >= vertexCount) return;
         faces.push_back(ConvexFeature::Face{normal, {base + first, base + previous, base + current}});
         previous = current;
      }
   }
   // Reached only after the whole string parsed, so the feature receives all of it or nothing.
   for (const Point3F& p : vertices)
      feature->mVertexList.push_back(p);
   for (const ConvexFeature::Edge& e : edges)
      feature->mEdgeList.push_back(e);
   for (const ConvexFeature::Face& f : faces)
      feature->mFaceList.push_back(f);
}

// The poly-list string holds a plane count and one mask byte per plane, then a two-byte point
// count and one mask byte per point. After that come a polygon count and, per polygon, a vertex
// count, a mask, a plane number and two bytes per vertex naming a point.
void InteriorConvex::getPolyList(AbstractPolyList* list)
{
   if (mObject)
   {
      // Without an owning object the list keeps its current transform and object.
      list->setTransform(mObject->getTransform(), mObject->getScale());
      list->setObject(mObject);
   }
   HullView view;
   if (!viewHull(interior, hullIndex, view)) return;
   const Interior::VehicleCollisionSet& v = interior->vehicle;
   const Vector<U8>& strings = view.vehicle ? v.polyListStrings : interior->polyListStrings;
   const Vector<U16>& planeRefs = view.vehicle ? v.polyListPlanes : interior->polyListPlanes;
   const Vector<U32>& pointRefs = view.vehicle ? v.polyListPoints : interior->polyListPoints;
   const Interior::CollisionHull& hull = *view.hull;

   // Two passes over the string: the first checks every count and index
   // against its list, so a bad string adds nothing; the second emits.
   for (U32 pass = 0; pass < 2; pass++)
   {
      const bool emit = pass == 1;
      U32 at = hull.polyListStringStart;
      auto next = [&](U8& out)
      {
         if (at >= strings.size()) return false;
         out = strings[at++];
         return true;
      };
      U8 planeCount = 0;
      if (!next(planeCount)) return;
      // A hull with no planes adds nothing.
      if (planeCount == 0) return;
      if (U64(hull.polyListPlaneStart) + planeCount > planeRefs.size()) return;
      // 256 entries cover any count a byte can hold.
      U32 planeIndex[256];
      // OR of the mask bytes of the planes the list wants; a point or polygon is used only when
      // its own mask shares a bit with it.
      U8 mask = 0;
      for (U32 i = 0; i < planeCount; i++)
      {
         U8 planeMask = 0;
         if (!next(planeMask)) return;
         const U16 ref = planeRefs[hull.polyListPlaneStart + i];
         if ((ref & Interior::PlaneIndexMask) >= interior->planes.size()) return;
         if (emit)
         {
            planeIndex[i] = list->addPlane(interior->getPlane(ref));
            if (list->isInterestedInPlane(planeIndex[i])) mask |= planeMask;
         }
      }
      U8 hi = 0, lo = 0;
      if (!next(hi) || !next(lo)) return;
      // High byte first: hi 1 and lo 4 give 260 points.
      const U32 pointCount = (U32(hi) << 8) | lo;
      if (U64(hull.polyListPointStart) + pointCount > pointRefs.size()) return;
      // Vertex index of each point in the list, or ~0 when it was not added.
      static Vector<U32> pointIndex;
      // Resized every pass; being static, the storage is reused across calls.
      pointIndex.setSize(pointCount);
      for (U32 p = 0; p < pointCount; p++)
      {
         U8 pointMask = 0;
         if (!next(pointMask)) return;
         const U32 point = pointRefs[hull.polyListPointStart + p];
         if (point >= view.points->size()) return;
         // During the check pass every entry stays ~0u, so no polygon is emitted in that pass.
         pointIndex[p] = ~0u;
         if (emit && (pointMask & mask)) pointIndex[p] = list->addPoint((*view.points)[point].point);
      }
      U8 polygonCount = 0;
      if (!next(polygonCount)) return;
      for (U32 i = 0; i < polygonCount; i++)
      {
         U8 vertexCount = 0, polygonMask = 0, plane = 0;
         if (!next(vertexCount) || !next(polygonMask) || !next(plane) || plane >= planeCount) return;
         // The polygon's two-byte point numbers must lie inside the strings before any of them is
         // read.
         if (U64(at) + 2u * vertexCount > strings.size()) return;
         bool shown = emit && (polygonMask & mask);
         // A polygon whose points were not all added is left out, not cut.
         for (U32 k = 0; k < vertexCount && shown; k++)
            shown = pointIndex[(U32(strings[at + 2 * k]) << 8) | strings[at + 2 * k + 1]] != ~0u;
         if (shown)
         {
            // Opens a polygon tagged with the plane's ref, not with the list's plane index, which
            // is set by plane below.
            list->begin(0, planeRefs[hull.polyListPlaneStart + plane]);
            for (U32 k = 0; k < vertexCount; k++)
               list->vertex(pointIndex[(U32(strings[at + 2 * k]) << 8) | strings[at + 2 * k + 1]]);
            list->plane(planeIndex[plane]);
            list->end();
         }
         else if (!emit)
            for (U32 k = 0; k < vertexCount; k++)
               if (((U32(strings[at + 2 * k]) << 8) | strings[at + 2 * k + 1]) >= pointCount) return;
         // Skips the polygon's point numbers whether or not it was emitted, keeping at on the next
         // polygon.
         at += 2u * vertexCount;
      }
   }
}
