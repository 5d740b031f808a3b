/*
 * Clips a polygon against a plane by copying it into the shared scene-graph winding, clipping it
 * there and copying the result back in place.
 */
#include "interior/csgPlane.h"

#include "console/console.h"
#include "sceneGraph/sgUtil.h"

void CSGPlane::clipWindingToPlaneFront(const PlaneF& plane, Point3F* points, U32& count)
{
   static_assert(U32(MaxWindingPoints) == U32(SGUtil::MaxWindingPoints), "one winding size");
   if (count > MaxWindingPoints)
   {
      Con::errorf("CSGPlane::clipWindingToPlaneFront - winding of %u points exceeds %u; emptied.", count,
                  U32(MaxWindingPoints));
      count = 0;
      return;
   }
   // A single static winding is reused, so calls must not overlap.
   static SGUtil::Winding winding;
   for (U32 i = 0; i < count; i++)
      winding.points[i] = points[i];
   winding.numPoints = count;
   SGUtil::clipWindingNamed("CSGPlane::clipWindingToPlaneFront", plane, winding);
   for (U32 i = 0; i < winding.numPoints; i++)
      points[i] = winding.points[i];
   count = winding.numPoints;
}
