#ifndef TESTS_INTERIOR_BRUSHLEVEL_H
#define TESTS_INTERIOR_BRUSHLEVEL_H

// Solid geometry of a level from axis-aligned brushes (boxes), for the
// interior writer's buildings: planes by axis, a BSP whose solid leaves are
// the space inside the brushes, one collision hull per brush with its
// per-corner feature strings and its poly-list string, and the hull grid.

#include <cmath>
#include <functional>
#include <vector>

#include "interior/interior.h"

namespace interiorWriter
{
// Faces of a box: 2 x axis + (1 on the maximum side); a face's corners run
// so that (c0 - c1) x (c2 - c1) faces out. Corner c has x from bit 0, y
// from bit 1, z from bit 2 (1 = the maximum).
inline const U32 (&boxFaceCorners(U32 face))[4]
{
   static const U32 corners[6][4] = {{0, 2, 6, 4}, {3, 1, 5, 7}, {0, 4, 5, 1},
                                     {3, 7, 6, 2}, {0, 1, 3, 2}, {4, 6, 7, 5}};
   return corners[face];
}

inline Point3F boxCorner(const Box3F& b, U32 c)
{
   return Point3F(c & 1 ? b.max.x : b.min.x, c & 2 ? b.max.y : b.min.y, c & 4 ? b.max.z : b.min.z);
}

// The plane of a box face, its normal pointing out of the box.
inline PlaneF boxFacePlane(const Box3F& b, U32 face)
{
   const U32 axis = face / 2;
   const bool high = face & 1;
   Point3F n(0, 0, 0);
   n[axis] = high ? 1.0f : -1.0f;
   return PlaneF(n.x, n.y, n.z, high ? -b.max[axis] : b.min[axis]);
}

// Index of the plane in the level's table, added when missing. With
// flipped allowed, the opposite plane serves as a reference with the flip
// bit set.
inline U16 findPlane(Interior& l, const PlaneF& p, bool flipped)
{
   const F32 tolerance = 1e-4f;
   for (U32 i = 0; i < l.planes.size(); i++)
   {
      const PlaneF& q = l.planes[i];
      if (std::fabs(q.x - p.x) < tolerance && std::fabs(q.y - p.y) < tolerance &&
          std::fabs(q.z - p.z) < tolerance && std::fabs(q.d - p.d) < tolerance)
         return U16(i);
      if (flipped && std::fabs(q.x + p.x) < tolerance && std::fabs(q.y + p.y) < tolerance &&
          std::fabs(q.z + p.z) < tolerance && std::fabs(q.d + p.d) < tolerance)
         return U16(i | Interior::PlaneFlipBit);
   }
   l.planes.push_back(p);
   return U16(l.planes.size() - 1);
}

// Appends a box hull to a hull set (the level itself, or its vehicle set):
// the eight corners as points of the set, the faces' outward planes, one
// feature string per corner (its three faces, their corners and its three
// edges) and a poly-list string of the six faces, each face with a mask bit
// of its own. Feature faces name the hull's plane run, or for the vehicle
// set the level's plane table itself.
template <class HullSet>
void addBoxHull(Interior& l, HullSet& set, const Box3F& b, const std::vector<U32>& surfaces, bool vehicle)
{
   Interior::CollisionHull hull = {};
   hull.minX = b.min.x;
   hull.maxX = b.max.x;
   hull.minY = b.min.y;
   hull.maxY = b.max.y;
   hull.minZ = b.min.z;
   hull.maxZ = b.max.z;
   const U32 firstPoint = set.points.size();
   for (U32 c = 0; c < 8; c++)
      set.points.push_back(Interior::PaddedPoint{boxCorner(b, c), 0.0f});
   U16 refs[6], outward[6];
   for (U32 f = 0; f < 6; f++)
   {
      refs[f] = findPlane(l, boxFacePlane(b, f), true);
      outward[f] = findPlane(l, boxFacePlane(b, f), false);
   }

   hull.hullStart = set.hullIndices.size();
   hull.hullCount = 8;
   hull.planeStart = set.hullPlaneIndices.size();
   for (U32 f = 0; f < 6; f++)
      set.hullPlaneIndices.push_back(outward[f]);
   hull.surfaceStart = set.hullSurfaceIndices.size();
   hull.surfaceCount = U16(surfaces.size());
   for (U32 s : surfaces)
      set.hullSurfaceIndices.push_back(s);
   for (U32 c = 0; c < 8; c++)
   {
      set.hullIndices.push_back(firstPoint + c);
      set.hullFeatureStringOffsets.push_back(set.hullFeatureStrings.size());
      // The corner's faces: on each axis the side the corner lies on.
      U32 faces[3];
      for (U32 axis = 0; axis < 3; axis++)
         faces[axis] = 2 * axis + ((c >> axis) & 1);
      std::vector<U32> vertices;
      auto position = [&](U32 corner)
      {
         for (U32 i = 0; i < vertices.size(); i++)
            if (vertices[i] == corner) return U8(i);
         vertices.push_back(corner);
         return U8(vertices.size() - 1);
      };
      position(c);
      std::vector<U8> faceBytes;
      for (U32 f : faces)
      {
         faceBytes.push_back(4);
         faceBytes.push_back(U8(vehicle ? outward[f] : f));
         for (U32 k : boxFaceCorners(f))
            faceBytes.push_back(position(k));
      }
      set.hullFeatureStrings.push_back(U8(vertices.size()));
      for (U32 v : vertices)
         set.hullFeatureStrings.push_back(U8(v));
      set.hullFeatureStrings.push_back(3);
      for (U32 axis = 0; axis < 3; axis++)
      {
         set.hullFeatureStrings.push_back(0);
         set.hullFeatureStrings.push_back(position(c ^ (1u << axis)));
      }
      set.hullFeatureStrings.push_back(3);
      for (U8 v : faceBytes)
         set.hullFeatureStrings.push_back(v);
   }

   hull.polyListPlaneStart = set.polyListPlanes.size();
   hull.polyListPointStart = set.polyListPoints.size();
   hull.polyListStringStart = set.polyListStrings.size();
   Vector<U8>& s = set.polyListStrings;
   s.push_back(6);
   for (U32 f = 0; f < 6; f++)
   {
      set.polyListPlanes.push_back(refs[f]);
      s.push_back(U8(1u << f));
   }
   s.push_back(0);
   s.push_back(8);
   for (U32 c = 0; c < 8; c++)
   {
      set.polyListPoints.push_back(firstPoint + c);
      U8 mask = 0;
      for (U32 axis = 0; axis < 3; axis++)
         mask |= U8(1u << (2 * axis + ((c >> axis) & 1)));
      s.push_back(mask);
   }
   s.push_back(6);
   for (U32 f = 0; f < 6; f++)
   {
      s.push_back(4);
      s.push_back(U8(1u << f));
      s.push_back(U8(f));
      for (U32 k : boxFaceCorners(f))
      {
         s.push_back(0);
         s.push_back(U8(k));
      }
   }
   set.collisionHulls.push_back(hull);
}

// Every cell of the 16 x 16 grid over the level's box lists the hulls that
// reach into it in x and y.
inline void buildHullGrid(Interior& l)
{
   l.hullGridIndices.clear();
   const Box3F& box = l.boundingBox;
   const F32 cellX = (box.max.x - box.min.x) / Interior::HullGridSize;
   const F32 cellY = (box.max.y - box.min.y) / Interior::HullGridSize;
   for (U32 i = 0; i < Interior::HullGridSize; i++)
      for (U32 j = 0; j < Interior::HullGridSize; j++)
      {
         const F32 x0 = box.min.x + cellX * F32(i), x1 = x0 + cellX;
         const F32 y0 = box.min.y + cellY * F32(j), y1 = y0 + cellY;
         Interior::HullGridCell& cell = l.hullGrid[i * Interior::HullGridSize + j];
         cell.binStart = l.hullGridIndices.size();
         for (U32 h = 0; h < l.collisionHulls.size(); h++)
         {
            const Interior::CollisionHull& hull = l.collisionHulls[h];
            if (hull.minX <= x1 && hull.maxX >= x0 && hull.minY <= y1 && hull.maxY >= y0)
               l.hullGridIndices.push_back(U16(h));
         }
         cell.binCount = l.hullGridIndices.size() - cell.binStart;
      }
}

// The BSP over the brushes: space inside a brush is solid, the rest empty
// leaves of the zone given. Split planes are the brushes' faces, named as
// the axis planes of the level's table (normal along +axis, so the front
// child holds the larger coordinates). Each solid leaf lists the visible
// surfaces lying on its faces and facing out of it, which the ray cast and
// the box query look up by the split plane.
class BrushBsp
{
public:
   BrushBsp(Interior& level, U16 emptyZone) : mLevel(level), mEmpty(U16(Interior::LeafBit | emptyZone)) {}

   void build(const std::vector<Box3F>& brushes)
   {
      mLevel.bspNodes.clear();
      mLevel.bspSolidLeaves.clear();
      mLevel.solidLeafSurfaces.clear();
      const F32 reach = 1e6f;
      const Box3F all(Point3F(-reach, -reach, -reach), Point3F(reach, reach, reach));
      const U16 root = node(all, brushes);
      // A tree of one leaf still needs a root node.
      if (root & Interior::LeafBit)
         mLevel.bspNodes.push_back(Interior::BSPNode{axisPlane(2, 0.0f), root, root, 0});
   }

   // The plane along +axis at the coordinate, added once.
   U16 axisPlane(U32 axis, F32 at)
   {
      Point3F n(0, 0, 0);
      n[axis] = 1.0f;
      return findPlane(mLevel, PlaneF(n.x, n.y, n.z, -at), false);
   }

private:
   static constexpr F32 Tolerance = 1e-4f;

   static bool clip(const Box3F& b, const Box3F& region, Box3F& out)
   {
      for (U32 a = 0; a < 3; a++)
      {
         out.min[a] = std::fmax(b.min[a], region.min[a]);
         out.max[a] = std::fmin(b.max[a], region.max[a]);
         if (out.max[a] - out.min[a] < Tolerance) return false;
      }
      return true;
   }

   U16 node(const Box3F& region, const std::vector<Box3F>& parts)
   {
      if (parts.empty()) return mEmpty;
      for (const Box3F& p : parts)
      {
         bool whole = true;
         for (U32 a = 0; a < 3 && whole; a++)
            whole = p.min[a] <= region.min[a] + Tolerance && p.max[a] >= region.max[a] - Tolerance;
         if (whole) return solidLeaf(region);
      }
      // The face inside the region that cuts the fewest parts, then the
      // one that shares them out most evenly.
      U32 bestAxis = 0;
      F32 bestAt = 0.0f;
      S32 bestScore = -1;
      for (const Box3F& p : parts)
         for (U32 a = 0; a < 3; a++)
            for (F32 at : {p.min[a], p.max[a]})
            {
               if (at <= region.min[a] + Tolerance || at >= region.max[a] - Tolerance) continue;
               S32 front = 0, back = 0, cut = 0;
               for (const Box3F& q : parts)
               {
                  if (q.min[a] >= at - Tolerance)
                     front++;
                  else if (q.max[a] <= at + Tolerance)
                     back++;
                  else
                     cut++;
               }
               const S32 score = cut * 64 + std::abs(front - back);
               if (bestScore < 0 || score < bestScore)
               {
                  bestScore = score;
                  bestAxis = a;
                  bestAt = at;
               }
            }
      const U32 index = mLevel.bspNodes.size();
      mLevel.bspNodes.push_back(Interior::BSPNode{axisPlane(bestAxis, bestAt), 0, 0, 0});
      Box3F frontRegion = region, backRegion = region;
      frontRegion.min[bestAxis] = bestAt;
      backRegion.max[bestAxis] = bestAt;
      std::vector<Box3F> frontParts, backParts;
      for (const Box3F& p : parts)
      {
         Box3F c;
         if (clip(p, frontRegion, c)) frontParts.push_back(c);
         if (clip(p, backRegion, c)) backParts.push_back(c);
      }
      const U16 front = node(frontRegion, frontParts);
      const U16 back = node(backRegion, backParts);
      mLevel.bspNodes[index].frontChild = front;
      mLevel.bspNodes[index].backChild = back;
      return U16(index);
   }

   // A solid leaf: the visible surfaces on the region's faces, facing out.
   U16 solidLeaf(const Box3F& region)
   {
      Interior::SolidLeaf leaf = {mLevel.solidLeafSurfaces.size(), 0};
      for (U32 s = 0; s < mLevel.surfaces.size(); s++)
      {
         const Interior::Surface& surface = mLevel.surfaces[s];
         const PlaneF plane = mLevel.getSurfacePlane(surface);
         Box3F bounds(Point3F(1e30f, 1e30f, 1e30f), Point3F(-1e30f, -1e30f, -1e30f));
         for (U32 w = 0; w < surface.windingCount; w++)
         {
            const Point3F& p = mLevel.points[mLevel.windings[surface.windingStart + w]].point;
            bounds.min.setMin(p);
            bounds.max.setMax(p);
         }
         bool onFace = false;
         for (U32 f = 0; f < 6 && !onFace; f++)
         {
            const PlaneF face = boxFacePlane(region, f);
            if (std::fabs(face.x - plane.x) > Tolerance || std::fabs(face.y - plane.y) > Tolerance ||
                std::fabs(face.z - plane.z) > Tolerance || std::fabs(face.d - plane.d) > Tolerance)
               continue;
            onFace = true;
            for (U32 a = 0; a < 3 && onFace; a++)
               if (a != f / 2)
                  onFace =
                      bounds.min[a] < region.max[a] - Tolerance && bounds.max[a] > region.min[a] + Tolerance;
         }
         if (!onFace) continue;
         mLevel.solidLeafSurfaces.push_back(s);
         leaf.surfaceCount++;
      }
      mLevel.bspSolidLeaves.push_back(leaf);
      return U16(Interior::LeafBit | Interior::SolidLeafBit | (mLevel.bspSolidLeaves.size() - 1));
   }

   Interior& mLevel;
   U16 mEmpty;
};
} // namespace interiorWriter

#endif
