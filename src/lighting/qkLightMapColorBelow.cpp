// The light-map colour below an object: a ray straight down to the first
// interior or terrain, the baked colour there (interpolated from the
// interior's vertex colours or read from the terrain's light map), and the
// easing toward it so objects do not flash at light-map edges.

#include "lighting/qkObjectLighting.h"

#include "collision/collision.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "lighting/qkLightingPack.h"
#include "math/mPlane.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/terrData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const U32 TerrainTypeMask = 4;
const U32 InteriorTypeMask = 8;
const F32 SampleDepth = 100.0f;
// Per millisecond: a full change from 1 to 0 takes 500 ms.
const F32 EaseRatePerMs = 0.01f * 0.2f;

// Clamps to [0, 1]; used on each interpolated colour channel so that a value extrapolated past the
// triangle's corners stays a valid colour.
F32 clamp01(F32 v)
{
   return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Corner k's channel from a vertex-colour list; an empty list is white.
F32 channelOf(const Vector<ColorI>* colours, U32 index, U32 channel)
{
   // A missing list or an index past its end reads as 1.0 in every channel, so such corners count
   // as white; a present corner's byte is scaled to [0, 1], e.g. red 128 gives about 0.502.
   if (!colours || index >= colours->size()) return 1.0f;
   const ColorI& c = (*colours)[index];
   const U8 v = channel == 0 ? c.red : (channel == 1 ? c.green : c.blue);
   return F32(v) / 255.0f;
}

// Sets the sample from the surface hit below; false leaves it invalid.
bool sampleInterior(InteriorInstance* instance, U32 surfaceIndex, const Point3F& worldHit,
                    qkAmbientSample& sample)
{
   // Only detail level 0 is sampled, so the surface index from the ray is read against that
   // level's surfaces.
   Interior* level = instance->getDetailLevel(0);
   if (!level || !level->isValidSurface(surfaceIndex)) return false;
   const Interior::Surface& surface = level->surfaces[surfaceIndex];
   const U32 count = surface.windingCount;

   // Strip triangles (0, 1, 2), (2, 1, 3), (2, 3, 4), ...; the arrays follow
   // the winding's length, which the file chooses.
   struct Corner
   {
      Point3F point;
      U32 colourIndex;
   };
   std::vector<Corner> corners;
   corners.reserve(count);
   for (U32 k = 0; k < count; k++)
   {
      const U32 windingIndex = surface.windingStart + k;
      const U32 point = level->windings[windingIndex];
      // A winding that points outside the point list gives up on the whole surface; the caller
      // then leaves the sample invalid.
      if (point >= level->points.size()) return false;
      corners.push_back(Corner{level->points[point].point, windingIndex});
   }

   Point3F hit;
   // Brings the world-space hit into the interior's own space: first the world transform, then
   // division by the scale on each axis, leaving any zero-scale axis undivided.
   instance->getWorldTransform().mulP(worldHit, &hit);
   const Point3F& scale = instance->getScale();
   hit.set(scale.x != 0.0f ? hit.x / scale.x : hit.x, scale.y != 0.0f ? hit.y / scale.y : hit.y,
           scale.z != 0.0f ? hit.z / scale.z : hit.z);
   const PlaneF plane = level->getSurfacePlane(surface);
   const Point3F n(plane.x, plane.y, plane.z);

   const Corner* triangle[3] = {nullptr, nullptr, nullptr};
   // Stops at the first strip triangle that holds the hit; odd k swaps the first two corners so
   // every triangle keeps the same winding relative to the surface normal.
   for (U32 k = 0; k + 2 < count && !triangle[0]; k++)
   {
      const Corner* t[3] = {&corners[k & 1 ? k + 1 : k], &corners[k & 1 ? k : k + 1], &corners[k + 2]};
      bool inside = true;
      for (U32 j = 0; j < 3 && inside; j++)
      {
         const Point3F& a = t[j]->point;
         const Point3F& b = t[(j + 1) % 3]->point;
         // The hit is inside when, for all three edges, the cross product of the edge and the
         // corner-to-hit vector points along the normal; a hit exactly on an edge counts as
         // inside.
         inside = mDot(mCross(b - a, hit - a), n) >= 0.0f;
      }
      if (inside) std::copy(t, t + 3, triangle);
   }
   sample.sampleSource = qkAmbientSample::SourceInterior;
   if (!triangle[0]) return true; // the colours stay as they were

   // Interpolate on the plane of the two axes the normal leans on least.
   const F32 an[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
   // Ties go to the later axis because of >=, so a normal with equal |x| and |z| picks z; u and v
   // are the other two axes, e.g. dominant 1 gives u = 0, v = 2.
   U32 dominant = 0;
   for (U32 axis = 1; axis < 3; axis++)
      if (an[axis] >= an[dominant]) dominant = axis;
   const U32 u = dominant == 0 ? 1 : 0, v = dominant == 2 ? 1 : 2;
   (&hit.x)[dominant] = 0.0f;

   for (U32 pass = 0; pass < 2; pass++)
   {
      const bool alarm = pass == 1;
      // Without alarm light maps, the alarm colour copies the normal one and sampleInterior stays
      // null, so the colour lookup never switches to it.
      if (alarm && !level->hasAlarmLightMaps)
      {
         sample.sampleAlarmColor = sample.sampleColor;
         break;
      }
      if (alarm) sample.sampleInterior = instance;
      Vector<ColorI>* colours =
          alarm ? instance->getAlarmVertexColours(0) : instance->getNormalVertexColours(0);
      if (colours && colours->empty()) colours = nullptr;
      F32 result[3];
      for (U32 channel = 0; channel < 3; channel++)
      {
         // Each channel is placed in the dominant coordinate of the corners; the plane through
         // those three points is then solved for that coordinate at the hit's u and v, which gives
         // the linearly interpolated channel.
         Point3F p[3];
         for (U32 j = 0; j < 3; j++)
         {
            p[j] = triangle[j]->point;
            (&p[j].x)[dominant] = channelOf(colours, triangle[j]->colourIndex, channel);
         }
         PlaneF values;
         values.setFromPoints(p[0], p[1], p[2]);
         const F32 c = (&values.x)[dominant];
         const F32 value = c != 0.0f
                               ? -((&values.x)[u] * (&hit.x)[u] + (&values.x)[v] * (&hit.x)[v] + values.d) / c
                               : (&p[0].x)[dominant];
         result[channel] = clamp01(value);
      }
      (alarm ? sample.sampleAlarmColor : sample.sampleColor).set(result[0], result[1], result[2], 1.0f);
   }
   return true;
}

void takeSample(SceneObject* object, qkAmbientSample& sample)
{
   // The ray starts at the centre of the render box and reaches SampleDepth straight down;
   // anything deeper, or a miss, leaves the sample invalid.
   const Box3F& box = object->getRenderWorldBox();
   const Point3F p = (box.min + box.max) * 0.5f;
   // Collision is off during the cast so the ray cannot stop on the object itself; it must be
   // turned back on afterwards, which the last line does on every path.
   object->disableCollision();
   sample.sampleValid = false;
   sample.sampleInterior = nullptr;
   RayInfo info;
   if (gClientContainer.castRay(p, p - Point3F(0.0f, 0.0f, SampleDepth), InteriorTypeMask | TerrainTypeMask,
                                &info))
   {
      if (InteriorInstance* instance = dynamic_cast<InteriorInstance*>(info.object))
      {
         // A face of all ones carries no surface index, so the sample stays invalid.
         if (info.face != 0xFFFFFFFFu)
            sample.sampleValid = sampleInterior(instance, info.face, info.point, sample);
      }
      else if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(info.object))
      {
         sample.sampleColor = qkTerrainLightMap::colourAt(info, terrain->getTransform().getPosition(),
                                                          F32(terrain->getSquareSize()) * 0.5f);
         sample.sampleSource = qkAmbientSample::SourceTerrain;
         sample.sampleValid = true;
      }
   }
   object->enableCollision();
}
} // namespace

// Re-casts the ray only when sampleDirty is set; otherwise it reuses the stored sample and only
// eases lastColor toward the target colour, once per call.
bool qkLightMapColorBelow(SceneObject* object, qkAmbientSample& sample, ColorF* out)
{
   if (sample.sampleDirty)
   {
      sample.sampleDirty = false;
      takeSample(object, sample);
   }
   if (!sample.sampleValid)
   {
      // Clearing hasLastColor makes the next valid sample appear at once instead of easing in from
      // the stale colour.
      sample.hasLastColor = false;
      if (out) *out = sample.lastColor;
      return true;
   }

   ColorF target = sample.sampleColor;
   InteriorInstance* interior = dynamic_cast<InteriorInstance*>(sample.sampleInterior.getObject());
   if (interior && interior->inAlarmState()) target = sample.sampleAlarmColor;
   // Objects that do not receive light-map lighting ease toward black.
   if (!object->getLightingSettings().receiveLMLighting) target.set(0.0f, 0.0f, 0.0f, 1.0f);

   const U32 now = Platform::getVirtualMilliseconds();
   ColorF result = target;
   if (sample.hasLastColor)
   {
      // The unsigned difference stays correct when the millisecond counter wraps. Example: 100 ms
      // gives rate 0.2; with last 0.5 and goal 1.0 the channel becomes 0.7, and with goal 0.6 it
      // stops at 0.6.
      const F32 rate = F32(U32(now - sample.lastColorTime)) * EaseRatePerMs;
      F32* to = &result.red;
      const F32* last = &sample.lastColor.red;
      const F32* goal = &target.red;
      for (U32 k = 0; k < 3; k++)
      {
         if (goal[k] > last[k])
            to[k] = std::max(std::min(goal[k], last[k] + rate), 0.0f);
         else if (goal[k] < last[k])
            to[k] = std::max(std::min(last[k] - rate, 1.0f), goal[k]);
         else
            to[k] = last[k];
      }
      // Alpha is not eased; it takes the target's value directly.
      result.alpha = target.alpha;
   }
   sample.lastColor = result;
   sample.lastColorTime = now;
   sample.hasLastColor = true;
   if (out) *out = result;
   return true;
}
