// Zone queries of one interior level: the zones a box reaches and the zones a
// camera sees through portals.

#include <algorithm>
#include <cmath>
#include <vector>

#include "interior/csgPlane.h"
#include "interior/interior.h"
#include "math/mMatrix.h"

// The box is given in its own space, with transform taking it into level space. The centre and
// three half-axis vectors describe the placed, oriented box for whichSideOfBox. The BSP walk
// gathers each empty leaf's zone once. It returns true when no zone was reached or zone 0 was
// among them, and zone 0 is removed from the list.
bool Interior::getZonesInBox(const Box3F& box, const MatrixF& transform, Vector<U32>& zonesOut) const
{
   zonesOut.clear();
   Point3F centre = (box.min + box.max) * 0.5f;
   transform.mulP(centre);
   const Point3F half = (box.max - box.min) * 0.5f;
   const Point3F a1 = transform.getColumn(0) * half.x;
   const Point3F a2 = transform.getColumn(1) * half.y;
   const Point3F a3 = transform.getColumn(2) * half.z;

   if (!bspNodes.empty())
   {
      // An explicit stack: the tree is as deep as the file makes it.
      static Vector<U16> stack;
      stack.clear();
      stack.push_back(0);
      while (!stack.empty())
      {
         const U16 ref = stack.last();
         stack.pop_back();
         // A reference with LeafBit set is a leaf, and its low bits give the zone.
         if (ref & LeafBit)
         {
            const U32 zone = ref & LeafIndexMask;
            // Solid leaves and OutsideZone leaves add nothing.
            if ((ref & SolidLeafBit) || zone == OutsideZone) continue;
            bool listed = false;
            // A linear search keeps each zone in the list only once.
            for (U32 z : zonesOut)
               listed = listed || z == zone;
            if (!listed) zonesOut.push_back(zone);
            continue;
         }
         const BSPNode& node = bspNodes[ref];
         const S32 side = getPlane(node.planeIndex).whichSideOfBox(centre, a1, a2, a3);
         // A box that straddles the plane pushes both children. The front child is pushed last, so
         // it is visited first.
         if (side != PlaneF::Front) stack.push_back(node.backChild);
         if (side != PlaneF::Back) stack.push_back(node.frontChild);
      }
   }
   const bool none = zonesOut.empty();
   bool outside = false;
   // Zone 0 is swapped with the last entry, and i is not advanced, so the moved entry is checked
   // too. [3,0,5] becomes [3,5] with outside true. The order of the remaining zones changes.
   for (U32 i = 0; i < zonesOut.size();)
      if (zonesOut[i] == 0)
      {
         zonesOut[i] = zonesOut.last();
         zonesOut.pop_back();
         outside = true;
      }
      else
         i++;
   return none || outside;
}

namespace
{
// One zone to visit: its clip planes and the path that led to it (an index
// into the path list, whose entries link to their parents).
struct ScopeVisit
{
   U32 zone;
   S32 pathParent;
   std::vector<PlaneF> planes;
};

struct PathEntry
{
   U32 zone;
   S32 parent;
};
} // namespace

// marks gets one byte per zone. A negative camera zone marks every zone and returns true. An
// out-of-range zone leaves them all 0 and returns false. Otherwise zones are marked depth-first
// through portals the camera looks through, each narrowed by the view so far. The result is
// whether zone 0 was reached.
bool Interior::scopeZones(S32 cameraZone, const Point3F& cameraPoint, Vector<U8>& marks) const
{
   marks.setSize(zones.size());
   const bool all = cameraZone < 0;
   for (U32 i = 0; i < marks.size(); i++)
      marks[i] = all ? 1 : 0;
   if (all) return true;
   if (U32(cameraZone) >= zones.size()) return false;

   // Depth-first over the portals with a work list: a chain of zones can be
   // as long as the file makes it.
   std::vector<PathEntry> paths;
   std::vector<ScopeVisit> work;
   // Each visit carries the clip planes of the portals crossed to reach it; the camera's zone
   // starts with none.
   work.push_back(ScopeVisit{U32(cameraZone), -1, {}});
   Point3F polygon[CSGPlane::MaxWindingPoints];
   while (!work.empty())
   {
      ScopeVisit visit = std::move(work.back());
      work.pop_back();
      marks[visit.zone] = 1;
      const S32 here = S32(paths.size());
      // Path entries are never removed, so each visit can walk back through its ancestors by
      // parent index.
      paths.push_back(PathEntry{visit.zone, visit.pathParent});

      const Zone& zone = zones[visit.zone];
      for (U32 p = 0; p < zone.portalCount; p++)
      {
         const Portal& portal = portals[zonePortalList[zone.portalStart + p]];
         const bool fromFront = portal.zoneFront == visit.zone;
         const U32 other = fromFront ? portal.zoneBack : portal.zoneFront;
         bool onPath = false;
         // A zone already on this visit's own path is not entered again, which ends portal cycles.
         // A zone reached along several paths is visited once per path.
         for (S32 e = here; e >= 0 && !onPath; e = paths[e].parent)
            onPath = paths[e].zone == other;
         if (onPath) continue;

         const S32 side = getPlane(portal.planeIndex).classifyPoint(cameraPoint);
         // A camera on the portal plane cannot build edge planes, so the neighbour inherits the
         // current planes unchanged.
         if (side == PlaneF::On)
         {
            work.push_back(ScopeVisit{other, here, visit.planes});
            continue;
         }
         // The camera must lie on the current zone's side of the portal to see through it.
         if (side != (fromFront ? PlaneF::Front : PlaneF::Back)) continue;

         for (U32 r = 0; r < portal.windingRunCount; r++)
         {
            const WindingRun& run = windingRuns[portal.windingRunStart + r];
            // Runs with fewer than 3 points, or more than the polygon buffer holds, are skipped.
            if (run.windingCount < 3 || run.windingCount > CSGPlane::MaxWindingPoints) continue;
            U32 count = run.windingCount;
            for (U32 i = 0; i < count; i++)
               polygon[i] = points[windings[run.windingStart + i]].point;
            for (const PlaneF& plane : visit.planes)
               if (count) CSGPlane::clipWindingToPlaneFront(plane, polygon, count);
            if (count < 3) continue;

            // The view through the polygon: a plane through the camera and
            // each edge, facing the polygon's inside.
            Point3F centroid(0, 0, 0);
            for (U32 i = 0; i < count; i++)
               centroid += polygon[i];
            centroid *= 1.0f / count;
            ScopeVisit next{other, here, {}};
            for (U32 i = 0; i < count; i++)
            {
               const Point3F& a = polygon[i];
               const Point3F& b = polygon[(i + 1) % count];
               Point3F n = mCross(a - cameraPoint, b - cameraPoint);
               // A zero cross product means a degenerate edge, and it adds no plane.
               if (n.len() == 0.0f) continue;
               n.normalize();
               PlaneF plane(n.x, n.y, n.z, -mDot(n, cameraPoint));
               // Each plane is flipped when needed so the polygon's centroid is in front. For an
               // edge whose raw plane puts the centroid at distance −0.3, the negated plane gives
               // +0.3.
               if (plane.distToPlane(centroid) < 0.0f) plane = PlaneF(-n.x, -n.y, -n.z, mDot(n, cameraPoint));
               next.planes.push_back(plane);
            }
            // Each visible run pushes its own visit, so one portal can lead to the same zone more
            // than once.
            work.push_back(std::move(next));
         }
      }
   }
   return marks.empty() ? false : marks[0] != 0;
}

namespace
{
// A rectangle on the near plane in frustum units.
struct ZoneRect
{
   F64 x, y, w, h;
};

struct ViewVisit
{
   U32 zone;
   S32 pathParent;
   std::vector<ZoneRect> rects;
};

// The union of two rectangles; an empty one (width 0) takes the other.
ZoneRect unite(const ZoneRect& a, const ZoneRect& b)
{
   // The union of {0,0,1,1} and {2,0,1,1} is {0,0,3,1}.
   if (a.w <= 0.0) return b;
   const F64 x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y);
   const F64 x1 = std::fmax(a.x + a.w, b.x + b.w), y1 = std::fmax(a.y + a.h, b.y + b.h);
   return ZoneRect{x0, y0, x1 - x0, y1 - y0};
}
} // namespace

Vector<Interior::ZoneView>& Interior::zoneViews()
{
   // One vector is shared by all levels. It grows to the largest zone count seen, never shrinks,
   // and holds the last call's results.
   static Vector<ZoneView> views;
   return views;
}

// frustum holds left, right, bottom and top. A negative start zone makes every entry visible with
// the full frustum and viewport. An out-of-range one makes them all invisible. Otherwise each
// entry is reset, and each zone seen through portals gets the bounds of all rectangles that
// reached it, rounded to pixels.
void Interior::computeZoneViews(const ZoneViewSetup& setup, S32 startZone) const
{
   Vector<ZoneView>& views = zoneViews();
   if (views.size() < zones.size()) views.setSize(zones.size());
   const F64 left = setup.frustum[0], right = setup.frustum[1];
   const F64 bottom = setup.frustum[2], top = setup.frustum[3];
   const RectI& vp = setup.viewport;
   if (startZone < 0 || U32(startZone) >= zones.size())
   {
      for (ZoneView& view : views)
         view = ZoneView{U8(startZone < 0 ? 1 : 0), {left, right, bottom, top}, vp};
      return;
   }
   for (ZoneView& view : views)
      view = ZoneView{0, {0, 0, 0, 0}, RectI(0, 0, 0, 0)};

   // The frustum's side and near planes in level space, inside in front,
   // taken from the rows of the level-to-clip matrix.
   const MatrixF& m = setup.levelToClip;
   auto row = [&](U32 r, F32 sign)
   {
      // Row 3 plus or minus row r of the level-to-clip matrix gives a clip plane in level space:
      // left, right, bottom and top for r = 0 and 1, and near for row 2 plus row 3.
      return Point4F(m(3, 0) + sign * m(r, 0), m(3, 1) + sign * m(r, 1), m(3, 2) + sign * m(r, 2),
                     m(3, 3) + sign * m(r, 3));
   };
   PlaneF clipPlanes[5];
   const Point4F rows[5] = {row(0, 1), row(0, -1), row(1, 1), row(1, -1), row(2, 1)};
   for (U32 i = 0; i < 5; i++)
   {
      const F32 len = Point3F(rows[i].x, rows[i].y, rows[i].z).len();
      // A zero-length normal leaves an all-zero plane instead of dividing by zero.
      const F32 inv = len > 0.0f ? 1.0f / len : 0.0f;
      clipPlanes[i] = PlaneF(rows[i].x * inv, rows[i].y * inv, rows[i].z * inv, rows[i].w * inv);
   }

   std::vector<ZoneRect> accumulated(zones.size(), ZoneRect{0, 0, 0, 0});
   std::vector<U8> seen(zones.size(), 0);
   std::vector<PathEntry> paths;
   std::vector<ViewVisit> work;
   // The start zone sees the whole near-plane rectangle.
   work.push_back(ViewVisit{U32(startZone), -1, {ZoneRect{left, bottom, right - left, top - bottom}}});
   Point3F polygon[CSGPlane::MaxWindingPoints];
   while (!work.empty())
   {
      ViewVisit visit = std::move(work.back());
      work.pop_back();
      for (const ZoneRect& r : visit.rects)
         accumulated[visit.zone] = unite(accumulated[visit.zone], r);
      seen[visit.zone] = 1;
      const S32 here = S32(paths.size());
      paths.push_back(PathEntry{visit.zone, visit.pathParent});

      const Zone& zone = zones[visit.zone];
      for (U32 p = 0; p < zone.portalCount; p++)
      {
         const Portal& portal = portals[zonePortalList[zone.portalStart + p]];
         const bool fromFront = portal.zoneFront == visit.zone;
         const U32 other = fromFront ? portal.zoneBack : portal.zoneFront;
         bool onPath = false;
         for (S32 e = here; e >= 0 && !onPath; e = paths[e].parent)
            onPath = paths[e].zone == other;
         if (onPath) continue;

         const S32 side = getPlane(portal.planeIndex).classifyPoint(setup.cameraPoint);
         if (side == PlaneF::On)
         {
            // A camera on the portal plane passes the current rectangles on unchanged.
            work.push_back(ViewVisit{other, here, visit.rects});
            continue;
         }
         if (side != (fromFront ? PlaneF::Front : PlaneF::Back)) continue;

         // One visit per portal gathers the rectangles of all its winding runs.
         ViewVisit next{other, here, {}};
         for (U32 r = 0; r < portal.windingRunCount; r++)
         {
            const WindingRun& run = windingRuns[portal.windingRunStart + r];
            if (run.windingCount < 3 || run.windingCount > CSGPlane::MaxWindingPoints) continue;
            U32 count = run.windingCount;
            for (U32 i = 0; i < count; i++)
               polygon[i] = points[windings[run.windingStart + i]].point;
            // The polygon is clipped only to the frustum planes; narrowing by earlier portals
            // comes from the rectangle intersection below.
            for (const PlaneF& plane : clipPlanes)
               if (count) CSGPlane::clipWindingToPlaneFront(plane, polygon, count);
            if (count < 3) continue;

            // Bounding rectangle in device coordinates, onto the frustum.
            F64 x0 = 1.0, y0 = 1.0, x1 = -1.0, y1 = -1.0;
            for (U32 i = 0; i < count; i++)
            {
               Point4F c(polygon[i].x, polygon[i].y, polygon[i].z, 1.0f);
               m.mul(c);
               // w is kept at least 1e-6 so the divide never flips sign or divides by zero. The
               // device coordinates are clamped to [−1,1].
               const F64 w = c.w > 1e-6f ? c.w : 1e-6;
               const F64 nx = std::fmax(-1.0, std::fmin(1.0, c.x / w));
               const F64 ny = std::fmax(-1.0, std::fmin(1.0, c.y / w));
               x0 = std::fmin(x0, nx);
               x1 = std::fmax(x1, nx);
               y0 = std::fmin(y0, ny);
               y1 = std::fmax(y1, ny);
            }
            // Device [−1,1] maps onto [left,right]: with left −2 and right 2, x0 = −0.5 gives −2 +
            // 0.25·4 = −1.
            const ZoneRect seenRect{left + (x0 + 1.0) * 0.5 * (right - left),
                                    bottom + (y0 + 1.0) * 0.5 * (top - bottom),
                                    (x1 - x0) * 0.5 * (right - left), (y1 - y0) * 0.5 * (top - bottom)};
            // Each incoming rectangle is cut to the portal's rectangle and empty cuts are dropped.
            // A portal with no rectangles left is not followed.
            for (const ZoneRect& in : visit.rects)
            {
               const F64 ix0 = std::fmax(in.x, seenRect.x), iy0 = std::fmax(in.y, seenRect.y);
               const F64 ix1 = std::fmin(in.x + in.w, seenRect.x + seenRect.w);
               const F64 iy1 = std::fmin(in.y + in.h, seenRect.y + seenRect.h);
               if (ix1 - ix0 > 0.0 && iy1 - iy0 > 0.0)
                  next.rects.push_back(ZoneRect{ix0, iy0, ix1 - ix0, iy1 - iy0});
            }
         }
         if (!next.rects.empty()) work.push_back(std::move(next));
      }
   }

   // Rectangles to whole pixels of the starting viewport, rounded outward;
   // the frustum widens to the rounded borders.
   const F64 fw = right - left, fh = top - bottom;
   for (U32 z = 0; z < zones.size(); z++)
   {
      if (!seen[z]) continue;
      const ZoneRect& r = accumulated[z];
      // Frustum units become viewport pixels: with left −1, right 1, a viewport at x 0 and 800
      // wide, r.x = −0.501 gives 199.6, floored to 199.
      const F64 px0 = vp.point.x + (r.x - left) / fw * vp.extent.x;
      const F64 px1 = vp.point.x + (r.x + r.w - left) / fw * vp.extent.x;
      const F64 py0 = vp.point.y + (r.y - bottom) / fh * vp.extent.y;
      const F64 py1 = vp.point.y + (r.y + r.h - bottom) / fh * vp.extent.y;
      S32 ix0 = S32(std::floor(px0)), ix1 = S32(std::ceil(px1));
      S32 iy0 = S32(std::floor(py0)), iy1 = S32(std::ceil(py1));
      ix0 = std::max(ix0, vp.point.x);
      iy0 = std::max(iy0, vp.point.y);
      ix1 = std::min(ix1, vp.point.x + vp.extent.x);
      iy1 = std::min(iy1, vp.point.y + vp.extent.y);
      // Each visible zone keeps at least one pixel in each direction.
      if (ix1 - ix0 < 1) ix1 = ix0 + 1;
      if (iy1 - iy0 < 1) iy1 = iy0 + 1;
      ZoneView& view = views[z];
      view.visible = 1;
      view.viewport = RectI(ix0, iy0, ix1 - ix0, iy1 - iy0);
      // The frustum is recomputed from the rounded pixels, so it widens with them: pixel 199 gives
      // −1 + 199/800·2 = −0.5025.
      view.frustum[0] = left + F64(ix0 - vp.point.x) / vp.extent.x * fw;
      view.frustum[1] = left + F64(ix1 - vp.point.x) / vp.extent.x * fw;
      view.frustum[2] = bottom + F64(iy0 - vp.point.y) / vp.extent.y * fh;
      view.frustum[3] = bottom + F64(iy1 - vp.point.y) / vp.extent.y * fh;
   }
}
