/*
 * Treats an owner's box as a convex shape given by a centre and half extents, with corners
 * numbered by three sign bits. support picks the corner farthest along a direction. getFeatures
 * starts from that same corner and uses the tables below to return it alone, an edge, or a whole
 * face, depending on how many neighbouring corners lie nearly level with it across the direction.
 * getPolyList sends the same corners and face table to a poly list as six quads.
 */
#include "collision/boxConvex.h"

#include "collision/abstractPolyList.h"
#include "sceneGraph/sceneObject.h"

namespace
{
// Corners of each face, wound so that (c0 - c1) x (c2 - c1) faces out; the
// face's axis and whether it is the minimum side.
struct FaceEntry
{
   U32 corner[4];
   U32 axis;
   bool minimum;
};
const FaceEntry FaceTable[6] = {
    {{0, 4, 5, 1}, 1, true},  {{0, 2, 6, 4}, 0, true}, {{3, 7, 6, 2}, 1, false},
    {{3, 1, 5, 7}, 0, false}, {{0, 1, 3, 2}, 2, true}, {{4, 6, 7, 5}, 2, false},
};

// Three neighbours of each corner, then the faces shared by neighbours
// (1, 2), (1, 3) and (2, 3).
struct CornerEntry
{
   U32 neighbour[3];
   U32 face[3];
};
const CornerEntry CornerTable[8] = {
    {{1, 2, 4}, {4, 0, 1}}, {{0, 3, 5}, {4, 0, 3}}, {{0, 3, 6}, {4, 1, 2}}, {{1, 2, 7}, {4, 3, 2}},
    {{0, 5, 6}, {0, 1, 5}}, {{1, 4, 7}, {0, 3, 5}}, {{2, 4, 7}, {1, 2, 5}}, {{3, 5, 6}, {3, 2, 5}},
};

// Neighbours closer than this to the feature plane lie on it.
const F32 OnPlane = 0.1f;
} // namespace

BoxConvex::BoxConvex() : mCenter(0.0f, 0.0f, 0.0f), mSize(0.0f, 0.0f, 0.0f)
{
   mType = BoxConvexType;
}

void BoxConvex::setBox(const Box3F& box)
{
   mCenter = (box.min + box.max) * 0.5f;
   // Half of the box's size on each axis, so getVertex reaches min and max exactly.
   mSize = (box.max - box.min) * 0.5f;
}

Point3F BoxConvex::getVertex(U32 corner) const
{
   return Point3F(mCenter.x + ((corner & 1) ? mSize.x : -mSize.x),
                  mCenter.y + ((corner & 2) ? mSize.y : -mSize.y),
                  mCenter.z + ((corner & 4) ? mSize.z : -mSize.z));
}

Point3F BoxConvex::support(const Point3F& v) const
{
   // A zero component picks the plus side, matching the corner choice in getFeatures.
   return Point3F(mCenter.x + (v.x >= 0.0f ? mSize.x : -mSize.x),
                  mCenter.y + (v.y >= 0.0f ? mSize.y : -mSize.y),
                  mCenter.z + (v.z >= 0.0f ? mSize.z : -mSize.z));
}

void BoxConvex::emitEdge(U32 c1, U32 c2, const MatrixF& mat, ConvexFeature* feature) const
{
   // Indices are offset from whatever the feature already holds, so a feature can grow on an
   // existing list.
   const U32 base = feature->mVertexList.size();
   Point3F p;
   mat.mulP(getVertex(c1), &p);
   feature->mVertexList.push_back(p);
   mat.mulP(getVertex(c2), &p);
   feature->mVertexList.push_back(p);
   ConvexFeature::Edge e;
   e.vertex[0] = base;
   e.vertex[1] = base + 1;
   feature->mEdgeList.push_back(e);
}

void BoxConvex::emitFace(U32 face, const MatrixF& mat, ConvexFeature* feature) const
{
   const FaceEntry& f = FaceTable[face];
   const U32 b = feature->mVertexList.size();
   for (U32 k = 0; k < 4; k++)
   {
      Point3F p;
      mat.mulP(getVertex(f.corner[k]), &p);
      feature->mVertexList.push_back(p);
   }
   for (U32 k = 0; k < 4; k++)
   {
      ConvexFeature::Edge e;
      e.vertex[0] = b + k;
      e.vertex[1] = b + (k + 1) % 4;
      feature->mEdgeList.push_back(e);
   }
   // The matrix's axis column, unnormalised: it carries the owner's scale.
   Point3F normal = mat.getColumn(f.axis);
   if (f.minimum) normal = -normal;
   // The quad is split along its b to b + 2 diagonal into two triangles that share one normal and
   // keep the table's winding.
   ConvexFeature::Face tri;
   tri.normal = normal;
   tri.vertex[0] = b;
   tri.vertex[1] = b + 1;
   tri.vertex[2] = b + 2;
   feature->mFaceList.push_back(tri);
   tri.vertex[1] = b + 2;
   tri.vertex[2] = b + 3;
   feature->mFaceList.push_back(tri);
}

void BoxConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature)
{
   feature->material = 0;
   feature->object = mObject;

   // One bit per non-negative component, giving the corner farthest along n.
   const U32 corner = (n.x >= 0.0f ? 1 : 0) | (n.y >= 0.0f ? 2 : 0) | (n.z >= 0.0f ? 4 : 0);
   Point3F normal = n;
   normal.normalize();
   const Point3F origin = getVertex(corner);
   const CornerEntry& entry = CornerTable[corner];

   U32 onPlane[3];
   U32 count = 0;
   for (U32 k = 0; k < 3; k++)
   {
      // Distances are taken in box space against the unit direction, so OnPlane is in the owner's
      // unscaled units.
      const F32 d = mDot(normal, getVertex(entry.neighbour[k]) - origin);
      if (d > -OnPlane && d < OnPlane) onPlane[count++] = k;
   }

   if (count == 0)
   {
      Point3F p;
      mat.mulP(origin, &p);
      feature->mVertexList.push_back(p);
   }
   else if (count == 1)
      emitEdge(corner, entry.neighbour[onPlane[0]], mat, feature);
   else if (count == 2)
   {
      // Neighbour pairs (0, 1), (0, 2), (1, 2) share faces 0, 1, 2 of the entry.
      const U32 pair = onPlane[0] == 0 ? (onPlane[1] == 1 ? 0 : 1) : 2;
      // Example: half size (1, 1, 1) and n = (0, 0, 1) give corner 7. Neighbours 5 and 6 lie at
      // distance 0 and neighbour 3 at -2, so onPlane is {1, 2}, pair is 2, and face 5, the top
      // face, is emitted.
      emitFace(entry.face[pair], mat, feature);
   }
   // All three on the plane: nothing faces that way distinctly.
}

void BoxConvex::getPolyList(AbstractPolyList* list)
{
   // getTransform is virtual, so an OrthoBoxConvex hands over its translation-only matrix here.
   list->setTransform(getTransform(), getScale());
   list->setObject(mObject);

   // Returned indices are kept because a list may merge or renumber points.
   U32 idx[8];
   for (U32 c = 0; c < 8; c++)
      idx[c] = list->addPoint(getVertex(c));
   for (U32 f = 0; f < 6; f++)
   {
      const FaceEntry& face = FaceTable[f];
      list->begin(0, f);
      for (U32 k = 0; k < 4; k++)
         list->vertex(idx[face.corner[k]]);
      list->plane(idx[face.corner[0]], idx[face.corner[1]], idx[face.corner[2]]);
      list->end();
   }
}

OrthoBoxConvex::OrthoBoxConvex() : mOrthoMatrixCache(true) {}

const MatrixF& OrthoBoxConvex::getTransform()
{
   // Only the translation column is rewritten; the rotation part keeps what the cache was built
   // with. The returned reference stays valid until the next call on this object.
   mOrthoMatrixCache.setColumn(3, mObject->getTransform().getPosition());
   return mOrthoMatrixCache;
}
