// Collision queries of one interior level in its object space: the BSP ray
// cast, surface outlines and the hull searches.

#include <algorithm>
#include <cmath>
#include <vector>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "interior/interior.h"
#include "math/mathUtils.h"
#include "math/mMatrix.h"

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
// True when an object-space box and a box with centre c and half-axis vectors
// a[3] overlap (touching counts): no separating axis among the box axes, the
// oriented axes and their cross products.
bool boxMeetsOrientedBox(const Box3F& box, const Point3F& c, const Point3F a[3])
{
   const Point3F h = (box.min + box.max) * 0.5f;
   const Point3F hs = (box.max - box.min) * 0.5f;
   const Point3F d = c - h;
   auto separated = [&](const Point3F& l)
   {
      const F32 r = std::fabs(mDot(a[0], l)) + std::fabs(mDot(a[1], l)) + std::fabs(mDot(a[2], l)) +
                    hs.x * std::fabs(l.x) + hs.y * std::fabs(l.y) + hs.z * std::fabs(l.z);
      return std::fabs(mDot(d, l)) > r * 1.0001f + 1e-5f;
   };
   const Point3F axes[3] = {Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1)};
   for (U32 i = 0; i < 3; i++)
   {
      if (separated(axes[i]) || separated(a[i])) return false;
      for (U32 k = 0; k < 3; k++)
         if (separated(mCross(axes[i], a[k]))) return false;
   }
   return true;
}

// A convex polyhedron as its face polygons.
typedef std::vector<std::vector<Point3F>> Polyhedron;

const F32 SplitTolerance = 0.005f;

// Splits a convex polyhedron by a plane into the parts in front and behind;
// a part with no point clearly on its side stays empty. The cut faces are
// closed by a cap on the plane.
void splitPolyhedron(const Polyhedron& in, const PlaneF& plane, Polyhedron& front, Polyhedron& back)
{
   front.clear();
   back.clear();
   bool anyFront = false, anyBack = false;
   std::vector<Point3F> cap;
   for (const std::vector<Point3F>& face : in)
   {
      std::vector<Point3F> f, b;
      const size_t n = face.size();
      for (size_t i = 0; i < n; i++)
      {
         const Point3F& p = face[i];
         const Point3F& q = face[(i + 1) % n];
         const F32 dp = plane.distToPlane(p), dq = plane.distToPlane(q);
         const S32 sp = dp >= SplitTolerance ? 1 : dp <= -SplitTolerance ? -1 : 0;
         const S32 sq = dq >= SplitTolerance ? 1 : dq <= -SplitTolerance ? -1 : 0;
         if (sp >= 0) f.push_back(p);
         if (sp <= 0) b.push_back(p);
         if (sp == 0) cap.push_back(p);
         anyFront |= sp > 0;
         anyBack |= sp < 0;
         if (sp * sq < 0)
         {
            const Point3F m = p + (q - p) * (dp / (dp - dq));
            f.push_back(m);
            b.push_back(m);
            cap.push_back(m);
         }
      }
      if (f.size() >= 3) front.push_back(f);
      if (b.size() >= 3) back.push_back(b);
   }
   // A flat part lying in the plane goes on in front.
   if (!anyFront && !anyBack)
   {
      front = in;
      back.clear();
      return;
   }
   if (!anyFront) front.clear();
   if (!anyBack) back.clear();
   if (!anyFront || !anyBack) return;

   // The cap: the distinct cut points, ordered around their centre.
   std::vector<Point3F> points;
   for (const Point3F& p : cap)
   {
      bool seen = false;
      for (const Point3F& q : points)
         seen |= (p - q).lenSquared() < 1e-8f;
      if (!seen) points.push_back(p);
   }
   if (points.size() < 3) return;
   Point3F centre(0, 0, 0);
   for (const Point3F& p : points)
      centre += p;
   centre *= 1.0f / F32(points.size());
   const Point3F n(plane.x, plane.y, plane.z);
   Point3F u = points[0] - centre;
   u.normalize();
   const Point3F v = mCross(n, u);
   std::vector<std::pair<F32, Point3F>> sorted;
   for (const Point3F& p : points)
      sorted.push_back({std::atan2(mDot(p - centre, v), mDot(p - centre, u)), p});
   std::sort(sorted.begin(), sorted.end(),
             [](const std::pair<F32, Point3F>& x, const std::pair<F32, Point3F>& y)
             { return x.first < y.first; });
   std::vector<Point3F> ring;
   for (const auto& e : sorted)
      ring.push_back(e.second);
   front.push_back(ring);
   back.push_back(ring);
}
// Front (1), on (0) or back (-1) of a plane at the distance given, with the
// plane's own tolerance.
S32 sideOf(F64 distance)
{
   if (distance >= PlaneF::OnTolerance) return PlaneF::Front;
   if (distance <= -PlaneF::OnTolerance) return PlaneF::Back;
   return PlaneF::On;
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
            const F64 dx = F64(job.a.x) - job.b.x, dy = F64(job.a.y) - job.b.y, dz = F64(job.a.z) - job.b.z;
            const F64 length = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (length > 0.0) normal.set(F32(dx / length), F32(dy / length), F32(dz / length));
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
         info.point = hit;
         info.normal = normal;
         info.face = face;
         info.t = segmentFraction(start, end, hit);
         return true;
      }

      const BSPNode& node = bspNodes[job.ref];
      const PlaneF& plane = planes[node.planeIndex & PlaneIndexMask];
      // Distances in double: a float sum over huge coordinates overflows,
      // and the split point would come out NaN.
      const F64 da = planeDistance(plane, job.a), db = planeDistance(plane, job.b);
      const S32 k = 3 * sideOf(da) + sideOf(db);
      if (k == 0)
      {
         // In the plane: only inner children, the back one first.
         if (!(node.frontChild & LeafBit)) stack.push_back(RayJob{node.frontChild, job.split, job.a, job.b});
         if (!(node.backChild & LeafBit)) stack.push_back(RayJob{node.backChild, job.split, job.a, job.b});
      }
      else if (k == 2 || k == -2)
      {
         const Point3F m = segmentPoint(job.a, job.b, da / (da - db));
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

bool Interior::buildPolyList(AbstractPolyList& list, const Box3F& box, const MatrixF& transform,
                             const Point3F& scale)
{
   MatrixF mat = transform;
   Box3F volume = box;
   if (!list.getVolumeMapping(&mat, &volume))
   {
      mat = transform;
      volume = box;
   }
   if (collisionHulls.empty()) return !list.isEmpty();
   auto unscale = [&](Point3F p) { return Point3F(p.x / scale.x, p.y / scale.y, p.z / scale.z); };

   Point3F centre = (volume.min + volume.max) * 0.5f;
   mat.mulP(centre);
   centre = unscale(centre);
   const Point3F extent = volume.max - volume.min;
   Point3F half;
   for (U32 r = 0; r < 3; r++)
      half[r] = (std::fabs(mat(r, 0)) * extent.x + std::fabs(mat(r, 1)) * extent.y +
                 std::fabs(mat(r, 2)) * extent.z) *
                0.5f / scale[r];
   Point3F axes[3];
   for (U32 k = 0; k < 3; k++)
      axes[k] = unscale(mat.getColumn(k) * (extent[k] * 0.5f));

   static Vector<U16> hulls;
   if (!findHullsInBox(Box3F(centre - half, centre + half), hulls)) return !list.isEmpty();
   static Vector<U32> outline;
   for (U16 index : hulls)
   {
      const CollisionHull& hull = collisionHulls[index];
      const Box3F bounds(Point3F(hull.minX, hull.minY, hull.minZ), Point3F(hull.maxX, hull.maxY, hull.maxZ));
      if (!boxMeetsOrientedBox(bounds, centre, axes)) continue;
      for (U32 i = 0; i < hull.surfaceCount; i++)
      {
         const U32 ref = hullSurfaceIndices[hull.surfaceStart + i];
         U16 planeRef;
         outline.clear();
         if (ref & HiddenSurfaceBit)
         {
            const HiddenSurface& h = hiddenSurfaces[ref & ~HiddenSurfaceBit];
            planeRef = h.planeIndex;
            for (U32 w = 0; w < h.windingCount; w++)
               outline.push_back(windings[h.windingStart + w]);
         }
         else
         {
            planeRef = surfaces[ref].planeIndex;
            getSurfaceOutline(ref, outline);
         }
         list.begin(0, planeRef);
         for (U32 p : outline)
            list.vertex(list.addPoint(points[p].point));
         list.plane(getPlane(planeRef));
         list.end();
      }
   }
   return !list.isEmpty();
}

void Interior::findSurfacesInBox(const Box3F& box, Vector<U32>& surfacesOut) const
{
   surfacesOut.clear();
   if (bspNodes.empty()) return;

   // Distinct surface references, open addressing over 4096 slots.
   enum
   {
      SetSize = 4096,
      EmptySlot = 0xFFFFFFFFu
   };
   static U32 slots[SetSize];
   static Vector<U32> found;
   for (U32& slot : slots)
      slot = EmptySlot;
   found.clear();
   auto insert = [&](U32 ref)
   {
      if (found.size() >= SetSize) return;
      for (U32 h = ref % SetSize;; h = (h + 1) % SetSize)
      {
         if (slots[h] == ref) return;
         if (slots[h] == EmptySlot)
         {
            slots[h] = ref;
            found.push_back(ref);
            return;
         }
      }
   };

   // The box as six faces, each counter-clockwise seen from outside.
   Polyhedron start(6);
   const Point3F& lo = box.min;
   const Point3F& hi = box.max;
   auto corner = [&](U32 c)
   { return Point3F(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z); };
   const U32 faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                            {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
   for (U32 f = 0; f < 6; f++)
      for (U32 c : faces[f])
         start[f].push_back(corner(c));

   // An explicit stack: the tree is as deep as the file makes it. The split
   // planes of each path are a chain of (plane index, parent link).
   struct Job
   {
      U16 ref;
      S32 chain;
      Polyhedron part;
   };
   struct Link
   {
      U16 plane;
      S32 parent;
   };
   std::vector<Job> stack;
   std::vector<Link> chains;
   stack.push_back(Job{0, -1, start});
   Polyhedron front, back;
   while (!stack.empty())
   {
      Job job = std::move(stack.back());
      stack.pop_back();
      if (job.ref & LeafBit)
      {
         if (!(job.ref & SolidLeafBit) || job.chain < 0) continue;
         const SolidLeaf& leaf = bspSolidLeaves[job.ref & LeafIndexMask];
         for (U32 i = 0; i < leaf.surfaceCount; i++)
         {
            const U32 ref = solidLeafSurfaces[leaf.surfaceStart + i];
            const U16 planeRef = ref & HiddenSurfaceBit ? hiddenSurfaces[ref & ~HiddenSurfaceBit].planeIndex
                                                        : surfaces[ref].planeIndex;
            for (S32 l = job.chain; l >= 0; l = chains[l].parent)
               if (chains[l].plane == (planeRef & PlaneIndexMask))
               {
                  insert(ref);
                  break;
               }
         }
         continue;
      }
      const BSPNode& node = bspNodes[job.ref];
      const U16 plane = node.planeIndex & PlaneIndexMask;
      splitPolyhedron(job.part, planes[plane], front, back);
      S32 chain = job.chain;
      if (!front.empty() && !back.empty())
      {
         chains.push_back(Link{plane, job.chain});
         chain = S32(chains.size() - 1);
      }
      if (!back.empty()) stack.push_back(Job{node.backChild, chain, back});
      if (!front.empty()) stack.push_back(Job{node.frontChild, chain, front});
   }
   for (U32 ref : found)
      if (!(ref & HiddenSurfaceBit)) surfacesOut.push_back(ref);
}
