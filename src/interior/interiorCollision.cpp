// Collision queries of one interior level in its object space: the BSP ray
// cast, surface outlines and the hull searches.

#include <cmath>

#include "collision/collision.h"
#include "interior/interior.h"

namespace
{
struct RayJob
{
   U16 ref;   // BSP child reference
   U16 split; // plane reference of the last split; 0xFFFF for none
   Point3F a, b;
};

const U16 NoSplit = 0xFFFF;

bool overlaps(const Interior::CollisionHull& h, const Box3F& box)
{
   return h.minX <= box.max.x && h.maxX >= box.min.x && h.minY <= box.max.y && h.maxY >= box.min.y &&
          h.minZ <= box.max.z && h.maxZ >= box.min.z;
}

// Grid cells [first, last) that a box's extent [lo, hi] reaches along one
// axis of the level's extent [min, max].
void cellRange(F32 lo, F32 hi, F32 min, F32 max, U32& first, U32& last)
{
   const F32 cell = (max - min) / Interior::HullGridSize;
   if (hi < min || lo > max)
   {
      first = last = 0;
      return;
   }
   // A flat level has cells of size 0: every cell may hold what the box reaches.
   if (!(cell > 0.0f))
   {
      first = 0;
      last = Interior::HullGridSize;
      return;
   }
   auto clampCell = [](F32 v) { return v < 0.0f ? 0u : v > 16.0f ? 16u : U32(v); };
   first = clampCell(std::floor((std::fmax(lo, min) - min) / cell));
   last = clampCell(std::ceil((std::fmin(hi, max) - min) / cell));
   // A box of no width on a cell line still reaches that cell.
   if (last == first && first < Interior::HullGridSize) last = first + 1;
}
} // namespace

void Interior::getSurfaceOutline(U32 surfaceIndex, Vector<U32>& out) const
{
   out.clear();
   const Surface& s = surfaces[surfaceIndex];
   // The mask has 32 bits: strip positions from 32 on are never kept.
   auto keep = [&](U32 p)
   {
      if (p < 32 && (s.outlineMask >> p) & 1) out.push_back(windings[s.windingStart + p]);
   };
   const U32 n = s.windingCount;
   if (n == 0) return;
   keep(0);
   for (U32 p = 1; p < n; p += 2)
      keep(p);
   for (U32 p = (n - 1) & ~1u; p >= 2; p -= 2)
      keep(p);
}

bool Interior::castRay(const Point3F& start, const Point3F& end, RayInfo& info) const
{
   if (bspNodes.empty()) return false;
   // An explicit stack: the tree is as deep as the file makes it.
   static Vector<RayJob> stack;
   stack.clear();
   stack.push_back(RayJob{0, NoSplit, start, end});
   while (!stack.empty())
   {
      const RayJob job = stack.last();
      stack.pop_back();
      if (job.ref & LeafBit)
      {
         if (!(job.ref & SolidLeafBit)) continue;
         const Point3F hit = job.a;
         Point3F normal(0, 0, 1);
         U32 face = 0xFFFFFFFFu;
         if (job.split == NoSplit)
         {
            Point3F d = job.a - job.b;
            if (d.len() > 0.0f)
            {
               d.normalize();
               normal = d;
            }
         }
         else
         {
            const PlaneF plane = getPlane(job.split);
            normal.set(plane.x, plane.y, plane.z);
            if (plane.distToPlane(job.b) > 0.0f) normal = -normal;

            static Vector<U32> outline;
            const SolidLeaf& leaf = bspSolidLeaves[job.ref & LeafIndexMask];
            for (U32 i = 0; i < leaf.surfaceCount && face == 0xFFFFFFFFu; i++)
            {
               const U32 ref = solidLeafSurfaces[leaf.surfaceStart + i];
               if ((ref & HiddenSurfaceBit) ||
                   (surfaces[ref].planeIndex & PlaneIndexMask) != (job.split & PlaneIndexMask))
                  continue;
               const PlaneF sp = getSurfacePlane(surfaces[ref]);
               const Point3F n(sp.x, sp.y, sp.z);
               getSurfaceOutline(ref, outline);
               bool inside = !outline.empty();
               for (U32 e = 0; e < outline.size() && inside; e++)
               {
                  const Point3F& p0 = points[outline[e]].point;
                  const Point3F& p1 = points[outline[(e + 1) % outline.size()]].point;
                  inside = mDot(mCross(p1 - p0, hit - p0), n) >= 0.0f;
               }
               if (inside) face = ref;
            }
         }
         const Point3F d = end - start;
         const F32 lengthSq = mDot(d, d);
         info.point = hit;
         info.normal = normal;
         info.face = face;
         info.t = std::sqrt(lengthSq) < 0.000001f ? 0.0f : mDot(hit - start, d) / lengthSq;
         return true;
      }

      const BSPNode& node = bspNodes[job.ref];
      const PlaneF& plane = planes[node.planeIndex & PlaneIndexMask];
      const S32 k = 3 * plane.classifyPoint(job.a) + plane.classifyPoint(job.b);
      if (k == 0)
      {
         // In the plane: only inner children, the back one first.
         if (!(node.frontChild & LeafBit)) stack.push_back(RayJob{node.frontChild, job.split, job.a, job.b});
         if (!(node.backChild & LeafBit)) stack.push_back(RayJob{node.backChild, job.split, job.a, job.b});
      }
      else if (k == 2 || k == -2)
      {
         const F32 da = plane.distToPlane(job.a), db = plane.distToPlane(job.b);
         const Point3F m = job.a + (job.b - job.a) * (da / (da - db));
         const U16 first = k == 2 ? node.frontChild : node.backChild;
         const U16 second = k == 2 ? node.backChild : node.frontChild;
         stack.push_back(RayJob{second, node.planeIndex, m, job.b});
         stack.push_back(RayJob{first, job.split, job.a, m});
      }
      else
         stack.push_back(RayJob{k < 0 ? node.backChild : node.frontChild, job.split, job.a, job.b});
   }
   return false;
}

bool Interior::findHullsInBox(const Box3F& box, Vector<U16>& out)
{
   out.clear();
   if (++hullSearchTag == 0)
   {
      for (CollisionHull& hull : collisionHulls)
         hull.searchTag = 0;
      hullSearchTag = 1;
   }
   U32 x0, x1, y0, y1;
   cellRange(box.min.x, box.max.x, boundingBox.min.x, boundingBox.max.x, x0, x1);
   cellRange(box.min.y, box.max.y, boundingBox.min.y, boundingBox.max.y, y0, y1);
   for (U32 i = x0; i < x1; i++)
      for (U32 j = y0; j < y1; j++)
      {
         const HullGridCell& cell = hullGrid[i * HullGridSize + j];
         for (U32 k = 0; k < cell.binCount; k++)
         {
            const U16 index = hullGridIndices[cell.binStart + k];
            CollisionHull& hull = collisionHulls[index];
            if (hull.searchTag == hullSearchTag) continue;
            hull.searchTag = hullSearchTag;
            if (overlaps(hull, box)) out.push_back(index);
         }
      }
   return !out.empty();
}

bool Interior::findVehicleHullsInBox(const Box3F& box, Vector<U16>& out) const
{
   out.clear();
   for (U32 i = 0; i < vehicle.collisionHulls.size(); i++)
      if (overlaps(vehicle.collisionHulls[i], box)) out.push_back(U16(i));
   return !out.empty();
}
