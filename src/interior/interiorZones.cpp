// Zone queries of one interior level: the zones a box reaches and the zones a
// camera sees through portals.

#include <vector>

#include "interior/csgPlane.h"
#include "interior/interior.h"
#include "math/mMatrix.h"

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
         if (ref & LeafBit)
         {
            const U32 zone = ref & LeafIndexMask;
            if ((ref & SolidLeafBit) || zone == OutsideZone) continue;
            bool listed = false;
            for (U32 z : zonesOut)
               listed = listed || z == zone;
            if (!listed) zonesOut.push_back(zone);
            continue;
         }
         const BSPNode& node = bspNodes[ref];
         const S32 side = getPlane(node.planeIndex).whichSideOfBox(centre, a1, a2, a3);
         if (side != PlaneF::Front) stack.push_back(node.backChild);
         if (side != PlaneF::Back) stack.push_back(node.frontChild);
      }
   }
   const bool none = zonesOut.empty();
   bool outside = false;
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
   work.push_back(ScopeVisit{U32(cameraZone), -1, {}});
   Point3F polygon[CSGPlane::MaxWindingPoints];
   while (!work.empty())
   {
      ScopeVisit visit = std::move(work.back());
      work.pop_back();
      marks[visit.zone] = 1;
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

         const S32 side = getPlane(portal.planeIndex).classifyPoint(cameraPoint);
         if (side == PlaneF::On)
         {
            work.push_back(ScopeVisit{other, here, visit.planes});
            continue;
         }
         if (side != (fromFront ? PlaneF::Front : PlaneF::Back)) continue;

         for (U32 r = 0; r < portal.windingRunCount; r++)
         {
            const WindingRun& run = windingRuns[portal.windingRunStart + r];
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
               if (n.len() == 0.0f) continue;
               n.normalize();
               PlaneF plane(n.x, n.y, n.z, -mDot(n, cameraPoint));
               if (plane.distToPlane(centroid) < 0.0f) plane = PlaneF(-n.x, -n.y, -n.z, mDot(n, cameraPoint));
               next.planes.push_back(plane);
            }
            work.push_back(std::move(next));
         }
      }
   }
   return marks.empty() ? false : marks[0] != 0;
}
