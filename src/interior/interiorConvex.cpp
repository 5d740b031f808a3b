#include "interior/interiorConvex.h"

#include "interior/interior.h"
#include "math/mMatrix.h"

namespace
{
// The lists one hull reads: the level's own or the vehicle set's.
struct HullView
{
   const Interior::CollisionHull* hull;
   const Vector<U32>* hullIndices;
   const Vector<U32>* featureOffsets;
   const Vector<U8>* featureStrings;
   const Vector<Interior::PaddedPoint>* points;
   bool vehicle;
};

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
   F32 bestDot = 0.0f;
   for (U32 i = 0; i < view.hull->hullCount; i++)
   {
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
   if (!viewHull(interior, hullIndex, view)) return Point3F(0, 0, 0);
   const S32 vertex = supportVertex(view, v);
   if (vertex < 0) return Point3F(0, 0, 0);
   return (*view.points)[(*view.hullIndices)[view.hull->hullStart + vertex]].point;
}

void InteriorConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature)
{
   feature->material = 0;
   feature->object = mObject;
   HullView view;
   if (!viewHull(interior, hullIndex, view)) return;
   const S32 vertex = supportVertex(view, n);
   if (vertex < 0) return;

   const Vector<U8>& strings = *view.featureStrings;
   U32 at = (*view.featureOffsets)[view.hull->hullStart + vertex];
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
      if (pointCount < 3) continue;
      if (first >= vertexCount || second >= vertexCount) return;
      U32 planeIndex;
      if (view.vehicle)
         planeIndex = plane;
      else
      {
         const U64 slot = U64(view.hull->planeStart) + plane;
         if (slot >= interior->hullPlaneIndices.size()) return;
         planeIndex = interior->hullPlaneIndices[U32(slot)] & Interior::PlaneIndexMask;
      }
      if (planeIndex >= interior->planes.size()) return;
      const PlaneF& p = interior->planes[planeIndex];
      Point3F normal(p.x, p.y, p.z);
      mat.mulV(normal);
      U8 previous = second;
      for (U32 k = 0; k < U32(pointCount) - 2; k++)
      {
         U8 current = 0;
         if (!next(current) || current >= vertexCount) return;
         faces.push_back(ConvexFeature::Face{normal, {base + first, base + previous, base + current}});
         previous = current;
      }
   }
   for (const Point3F& p : vertices)
      feature->mVertexList.push_back(p);
   for (const ConvexFeature::Edge& e : edges)
      feature->mEdgeList.push_back(e);
   for (const ConvexFeature::Face& f : faces)
      feature->mFaceList.push_back(f);
}
