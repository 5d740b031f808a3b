// The interior lighting proxy, box shadows and interior occluders.

#include "lighting/sceneLighting.h"

#include "console/console.h"
#include "dgl/gBitmap.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLightmaps.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkLightingPack.h"
#include "lighting/shadowVolumeBSP.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Lights interior instances in the scene-lighting pass and also serves them as occluders when
// other objects are lit. Static point and spot lights go to mPackLighting. For a Vector light,
// preLight builds a small shadow BSP from the box faces pointing against the light. light then
// fills a fresh BSP with nearby interiors, shadowed terrain triangles and static shapes, adds this
// instance one detail level at a time, and adds light to each lightmap texel by the fraction left
// unshadowed. postLight frees the box BSP, and getPersistInfo and useChunk store and restore the
// results as per-texel deltas plus vertex colours.
extern bool gSceneLightingVertexLightingAtStart;

namespace
{
using SVPoly = ShadowVolumeBSP::SVPoly;

// One face of an axis-aligned box, in the corner numbering used by boxCorner.
struct BoxFace
{
   Point3F normal;
   // Four indices into boxCorner's numbering, taken in this order as the face's winding.
   U8 corners[4];
   // Index into BoxFaces of the face on the other side of the box; buildBoxShadow takes that
   // face's plane for oppositePlanes.
   U8 opposite;
};
const BoxFace BoxFaces[6] = {
    {{1, 0, 0}, {7, 6, 4, 5}, 1},  {{-1, 0, 0}, {0, 2, 3, 1}, 0}, {{0, 1, 0}, {7, 3, 2, 6}, 3},
    {{0, -1, 0}, {0, 1, 5, 4}, 2}, {{0, 0, 1}, {7, 5, 1, 3}, 5},  {{0, 0, -1}, {0, 4, 6, 2}, 4},
};
// Indexed by two accepted face numbers. buildBoxShadow ORs the entries for every accepted pair
// into one mask, whose bits line up one per step with the front chain of a face's shadow volume. A
// set bit keeps that plane out of testPlanes. A face paired with itself or with its opposite gives
// zero.
const U8 SharedEdgeMasks[6][6] = {{0, 0, 1, 4, 8, 2}, {0, 0, 2, 8, 4, 1}, {8, 2, 0, 0, 1, 4},
                                  {4, 1, 0, 0, 2, 8}, {1, 4, 8, 2, 0, 0}, {2, 8, 4, 1, 0, 0}};

// Gives the d of the face's plane n·p + d = 0 in object space. For face 0, with normal (1,0,0) and
// d = -max.x, a point with x = max.x gives max.x - max.x = 0. For face 1, with normal (-1,0,0) and
// d = min.x, it gives -min.x + min.x = 0.
F32 faceD(const Box3F& box, U32 face)
{
   switch (face)
   {
   case 0: return -box.max.x;
   case 1: return box.min.x;
   case 2: return -box.max.y;
   case 3: return box.min.y;
   case 4: return -box.max.z;
   default: return box.min.z;
   }
}

// Bit 4 of k picks max.x, bit 2 picks max.y and bit 1 picks max.z. So k = 5 gives (max.x, min.y,
// max.z) and k = 7 gives the max corner.
Point3F boxCorner(const Box3F& box, U32 k)
{
   return Point3F((k & 4) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                  (k & 1) ? box.max.z : box.min.z);
}

// Two planes count as equal when the dot product of their normals exceeds 0.999 (same facing,
// within about 2.6 degrees) and their d values differ by less than 0.001. Used only to drop
// repeated test planes.
bool samePlane(const PlaneF& a, const PlaneF& b)
{
   return mDot(a, b) > 0.999f && std::fabs(a.d - b.d) < 0.001f;
}

// The same set of points with the opposite facing.
PlaneF negated(const PlaneF& p)
{
   return PlaneF(-p.x, -p.y, -p.z, -p.d);
}

// Scales each axis in object space first, then applies the full transform, translation included.
Point3F toWorld(const MatrixF& transform, const Point3F& scale, const Point3F& p)
{
   Point3F scaled(p.x * scale.x, p.y * scale.y, p.z * scale.z);
   Point3F out;
   transform.mulP(scaled, &out);
   return out;
}

PlaneF planeToWorld(const MatrixF& transform, const Point3F& scale, const PlaneF& plane)
{
   PlaneF out;
   transformPlaneByMatrix(transform, scale, plane, &out);
   return out;
}

// Clamps to [0,1] and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, 1.3 gives 255 and
// -0.2 gives 0.
U8 toByte(F32 v)
{
   v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
   return U8(v * 255.0f + 0.5f);
}

// Adds c with saturation to one texel; texels outside the bitmap are skipped.
void addTexel(GBitmap* bitmap, S32 x, S32 y, const U8 c[3])
{
   if (!bitmap || x < 0 || y < 0 || x >= S32(bitmap->getWidth()) || y >= S32(bitmap->getHeight())) return;
   U8* p = bitmap->getAddress(x, y);
   // Each channel saturates, so 200 + 100 stores 255 instead of wrapping to 44.
   for (U32 k = 0; k < 3; k++)
      p[k] = U8(std::min(255, p[k] + c[k]));
}

// Returns the bitmap that this instance's lightmap slot holds for the given index in the level's
// store entry. Null when the level's store key is negative, or when the store returns no texture
// or no object.
GBitmap* instanceLightMap(Interior* level, InteriorInstance* instance, U32 index)
{
   if (level->lightMapStoreKey < 0) return nullptr;
   TextureRef* ref =
       InteriorLightMapStore::getOrCreateLightMap(index, U32(level->lightMapStoreKey), U32(instance->getLightMapSlot()));
   return ref && ref->object() ? ref->object()->bitmap : nullptr;
}

// The surface's normal map and, with an alarm state and a different index,
// its alarm map.
void surfaceMaps(Interior* level, InteriorInstance* instance, U32 surface, GBitmap* maps[2])
{
   maps[0] = maps[1] = nullptr;
   if (surface < level->normalLightMapIndices.size())
      maps[0] = instanceLightMap(level, instance, level->normalLightMapIndices[surface]);
   // The alarm map is fetched only when its index differs from the normal one. With equal indices
   // both entries would name the same bitmap, and any caller looping over maps[] would add its
   // colour twice.
   if (level->hasAlarmLightMaps && surface < level->alarmLightMapIndices.size() &&
       surface < level->normalLightMapIndices.size() &&
       level->alarmLightMapIndices[surface] != level->normalLightMapIndices[surface])
      maps[1] = instanceLightMap(level, instance, level->alarmLightMapIndices[surface]);
}

// Adds c to every texel of the surface's lightmap rectangle, starting at (mapOffsetX, mapOffsetY)
// and spanning mapSizeX by mapSizeY. This is done in the normal map and, when present, the alarm
// map; null maps reach addTexel and are skipped there.
void addToRect(Interior* level, InteriorInstance* instance, U32 surface, const U8 c[3])
{
   GBitmap* maps[2];
   surfaceMaps(level, instance, surface, maps);
   const Interior::Surface& s = level->surfaces[surface];
   for (GBitmap* map : maps)
      for (S32 y = 0; y < s.mapSizeY; y++)
         for (S32 x = 0; x < s.mapSizeX; x++)
            addTexel(map, s.mapOffsetX + x, s.mapOffsetY + y, c);
}

// True when any of the object's zone references names zone 0; addInteriorToBSP handles only such
// instances.
bool inOutsideZone(SceneObject* object)
{
   for (ObjectReference* ref = object->getZoneReferences(); ref; ref = ref->nextForObject)
      if (ref->zone == 0) return true;
   return false;
}
} // namespace

// ---- box shadows ----------------------------------------------------------

void SceneLighting::buildBoxShadow(const Box3F& box, const MatrixF& transform, const Point3F& scale,
                                   const LightInfo* light, ShadowVolumeBSP* bsp, Vector<void*>& polys,
                                   Vector<PlaneF>* oppositePlanes, Vector<PlaneF>& testPlanes)
{
   // polys starts empty on every call, but testPlanes and oppositePlanes are only appended to;
   // preLight clears both before calling.
   polys.clear();
   U32 accepted[3];
   PlaneF worldPlanes[3];
   U32 count = 0;
   // Scans the faces in table order and keeps at most three whose world plane dots the light
   // direction below 0.01. That covers faces pointing against the light and faces nearly edge-on
   // to it.
   for (U32 i = 0; i < 6 && count < 3; i++)
   {
      const PlaneF objectPlane(BoxFaces[i].normal.x, BoxFaces[i].normal.y, BoxFaces[i].normal.z, faceD(box, i));
      const PlaneF world = planeToWorld(transform, scale, objectPlane);
      if (mDot(world, light->mDirection) < 0.01f)
      {
         accepted[count] = i;
         worldPlanes[count++] = world;
      }
   }
   // Each of the eight corners goes to world space once; every winding and every opposite plane
   // reads from this array.
   Point3F corners[8];
   for (U32 k = 0; k < 8; k++)
      corners[k] = toWorld(transform, scale, boxCorner(box, k));

   for (U32 a = 0; a < count; a++)
   {
      const BoxFace& face = BoxFaces[accepted[a]];
      SVPoly* poly = bsp->createPoly();
      for (U8 c : face.corners)
         poly->winding.push_back(corners[c]);
      // The poly takes the negated face plane, so its normal points into the box. addInteriorToBSP
      // negates surface planes the same way.
      poly->plane = negated(worldPlanes[a]);
      bsp->buildPolyVolume(light, poly);
      // polys keeps a copy made before insertPoly. The loop below reads each copy's shadowVolume,
      // and light() tests these copies against other interiors' box BSPs.
      polys.push_back(bsp->copyPoly(poly));
      bsp->insertPoly(poly);
      // Builds the plane through three corners of the opposite face. Its normal comes from the
      // cross product of two edge vectors, and d is chosen so that corner 0 lies on the plane.
      // light() appends these planes to the terrain test planes.
      if (oppositePlanes)
      {
         const BoxFace& opposite = BoxFaces[face.opposite];
         const Point3F& c0 = corners[opposite.corners[0]];
         Point3F n = mCross(corners[opposite.corners[1]] - c0, corners[opposite.corners[2]] - c0);
         n.normalize();
         oppositePlanes->push_back(PlaneF(n.x, n.y, n.z, -mDot(n, c0)));
      }
   }
   // Collects test planes from each accepted face's shadow volume. The mask ORs SharedEdgeMasks
   // over every accepted pair, then shifts right once per step along the front chain. A plane is
   // pushed only when its current bit is clear. The walk stops at the first node with no front, so
   // that node's plane is never taken.
   for (U32 a = 0; a < count; a++)
   {
      U32 mask = 0;
      for (U32 b = 0; b < count; b++)
         mask |= SharedEdgeMasks[accepted[a]][accepted[b]];
      const SVPoly* copy = static_cast<SVPoly*>(polys[a]);
      for (ShadowVolumeBSP::SVNode* node = bsp->getShadowVolume(copy->shadowVolume); node && node->front;
           node = node->front, mask >>= 1)
         if (!(mask & 1)) testPlanes.push_back(bsp->getPlane(node->planeIndex));
   }
   // With exactly two faces, a plane that has a near-equal partner elsewhere in the list is
   // erased, and i stays put. When the partner is reached later it no longer matches, so one copy
   // of each pair remains.
   if (count == 2)
      for (U32 i = 0; i < testPlanes.size();)
      {
         bool duplicate = false;
         for (U32 j = 0; j < testPlanes.size() && !duplicate; j++)
            duplicate = j != i && samePlane(testPlanes[i], testPlanes[j]);
         if (duplicate)
            testPlanes.erase(i);
         else
            i++;
      }
}

// ---- the proxy ----------------------------------------------------------------

SceneLighting::ObjectProxy* SceneLighting::createInteriorProxy(SceneObject* object)
{
   // The caller owns the returned proxy.
   return new InteriorProxy(object);
}

SceneLighting::InteriorProxy::InteriorProxy(SceneObject* object) : ObjectProxy(object) {}

// Frees a box BSP left by a preLight that had no matching postLight; deleting null does nothing.
SceneLighting::InteriorProxy::~InteriorProxy()
{
   delete mBoxShadowBSP;
}

// Null when the proxied object is gone or is not an InteriorInstance; each method below checks for
// this.
InteriorInstance* SceneLighting::InteriorProxy::getInstance() const
{
   return dynamic_cast<InteriorInstance*>(mObject.getObject());
}

// Succeeds only when the instance has a positive lightmap slot, and every detail level has a
// non-negative store key for which shareResourceLightMaps succeeds. The first failure ends the
// loop.
bool SceneLighting::InteriorProxy::loadResources()
{
   InteriorInstance* instance = getInstance();
   if (!instance || instance->getLightMapSlot() <= 0) return false;
   for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
   {
      Interior* level = instance->getDetailLevel(d);
      if (!level || level->lightMapStoreKey < 0 ||
          !InteriorLightMapStore::shareResourceLightMaps(U32(level->lightMapStoreKey), U32(instance->getLightMapSlot())))
         return false;
   }
   return true;
}

// Clears this instance's lightmaps in the store for each detail level that has a store key, so
// lights then add onto an empty result. Levels without a key are skipped.
void SceneLighting::InteriorProxy::init()
{
   InteriorInstance* instance = getInstance();
   if (!instance) return;
   for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
   {
      Interior* level = instance->getDetailLevel(d);
      if (level && level->lightMapStoreKey >= 0)
         InteriorLightMapStore::clearInstanceLightMaps(U32(level->lightMapStoreKey), U32(instance->getLightMapSlot()));
   }
}

// The return value says whether light() should run for this light. Objects outside the relight
// filter are refused. Static point and spot lights are registered with mPackLighting. A Vector
// light rebuilds mBoxShadowBSP and the plane lists from the object box. Any other type is refused.
bool SceneLighting::InteriorProxy::preLight(LightInfo* light)
{
   InteriorInstance* instance = getInstance();
   if (!instance || !qkRelightFilterAccepts(instance->getWorldBox(), false)) return false;
   if (light->mType == LightInfo::StaticPoint || light->mType == LightInfo::StaticSpot)
   {
      mPackLighting.addLight(light, instance);
      return true;
   }
   if (light->mType != LightInfo::Vector) return false;
   // The BSP from an earlier light is replaced rather than reused. The plane lists are emptied
   // because buildBoxShadow only appends to them.
   delete mBoxShadowBSP;
   mBoxShadowBSP = new ShadowVolumeBSP;
   mOppositeBoxPlanes.clear();
   mTerrainTestPlanes.clear();
   buildBoxShadow(instance->getObjBox(), instance->getTransform(), instance->getScale(), light, mBoxShadowBSP,
                  mBoxShadowPolys, &mOppositeBoxPlanes, mTerrainTestPlanes);
   return true;
}

// Frees the box BSP and the poly copies after every light; only after the last light does the
// instance rebuild its vertex colours.
void SceneLighting::InteriorProxy::postLight(bool lastLight)
{
   delete mBoxShadowBSP;
   mBoxShadowBSP = nullptr;
   mBoxShadowPolys.clear();
   InteriorInstance* instance = getInstance();
   if (lastLight && instance) instance->rebuildVertexColors();
}

// Returns 0 when the object is not an interior instance.
U32 SceneLighting::InteriorProxy::getResourceCRC()
{
   InteriorInstance* instance = getInstance();
   return instance ? instance->getCRC() : 0;
}

// Adds the interior's outside-visible surfaces that face the light to bsp as shadow polys. Only
// Vector lights are handled, and only for instances referenced by zone 0.
void SceneLighting::addInteriorToBSP(ShadowVolumeBSP* bsp, InteriorProxy* proxy, const LightInfo* light, S32 detail)
{
   InteriorInstance* instance = proxy ? proxy->getInstance() : nullptr;
   if (!instance || !bsp || light->mType != LightInfo::Vector || !instance->getNumDetailLevels()) return;
   // A negative detail means use as an occluder: the last detail level is taken, and nothing is
   // recorded or lit. A detail of 0 or more means lighting that level: each poly gets a
   // SurfaceInfo, and surfaces turned away from the light get ambient added.
   const bool lighting = detail >= 0;
   Interior* level = instance->getDetailLevel(lighting ? U32(detail) : instance->getNumDetailLevels() - 1);
   if (!level || !inOutsideZone(instance)) return;
   const MatrixF& transform = instance->getTransform();
   const Point3F& scale = instance->getScale();
   const U8 ambient[3] = {U8(light->mAmbient.red * 255.0f + 0.5f), U8(light->mAmbient.green * 255.0f + 0.5f),
                          U8(light->mAmbient.blue * 255.0f + 0.5f)};

   // Several zones can list the same surface, so visited limits each surface to one pass. A list
   // index past zoneSurfaces ends that zone's scan.
   std::vector<bool> visited(level->surfaces.size(), false);
   Vector<U32> outline;
   for (const Interior::Zone& zone : level->zones)
      for (U32 k = 0; k < zone.surfaceCount; k++)
      {
         const U32 listIndex = zone.surfaceStart + k;
         if (listIndex >= level->zoneSurfaces.size()) break;
         const U32 s = level->zoneSurfaces[listIndex];
         if (!level->isValidSurface(s) || visited[s]) continue;
         visited[s] = true;
         const Interior::Surface& surface = level->surfaces[s];
         // Surfaces without SurfaceOutsideVisible neither cast a shadow nor receive ambient here.
         if (!(surface.surfaceFlags & Interior::SurfaceOutsideVisible)) continue;
         const PlaneF world = planeToWorld(transform, scale, level->getSurfacePlane(surface));
         // A surface whose world normal dots the light direction at -0.01 or less faces the light.
         // With direction (0,0,-1), a floor with normal (0,0,1) gives -1 and becomes a shadow
         // poly. A ceiling facing down gives 1 and, when lighting, only receives ambient.
         if (mDot(world, light->mDirection) <= -0.01f)
         {
            SVPoly* poly = bsp->createPoly();
            outline.clear();
            level->getSurfaceOutline(s, outline);
            // Outline indices past the point list are skipped, so the winding can have fewer
            // points than the outline.
            for (U32 index : outline)
               if (index < level->points.size())
                  poly->winding.push_back(toWorld(transform, scale, level->points[index].point));
            poly->plane = negated(world);
            // The plane index returned here is what the SurfaceInfo stores.
            const U32 planeIndex = bsp->buildPolyVolume(light, poly);
            // bsp->mSurfaces owns the SurfaceInfo. It is linked from every node of the poly's
            // shadow volume and from the poly itself. light() later walks mSurfaces and passes
            // each entry to getClippedSurfaceArea.
            if (lighting)
            {
               bsp->mSurfaces.push_back(std::make_unique<ShadowVolumeBSP::SurfaceInfo>());
               ShadowVolumeBSP::SurfaceInfo* info = bsp->mSurfaces.back().get();
               info->surface = s;
               info->planeIndex = planeIndex;
               info->shadowVolumeNode = bsp->getShadowVolume(poly->shadowVolume);
               for (ShadowVolumeBSP::SVNode* node = info->shadowVolumeNode; node; node = node->front)
                  node->surfaceInfo = info;
               poly->surfaceInfo = info;
            }
            bsp->insertPoly(poly);
         }
         else if (lighting)
            addToRect(level, instance, s, ambient);
      }
}

// Static point and spot lights go to mPackLighting. For a Vector light, occluders from other lit
// objects and static shapes first go into a local BSP, when shadows are allowed. Then each detail
// level of this instance is added in turn. Its surface texels get the light colour times nl times
// the unshadowed fraction, plus ambient.
void SceneLighting::InteriorProxy::light(LightInfo* light)
{
   InteriorInstance* instance = getInstance();
   if (!instance) return;
   if (light->mType == LightInfo::StaticPoint || light->mType == LightInfo::StaticSpot)
   {
      mPackLighting.lightSurfaces(light);
      return;
   }
   if (light->mType != LightInfo::Vector) return;
   const ColorF ambient = light->mAmbient;
   ShadowVolumeBSP bsp;

   // When the profile disallows shadows, the BSP holds only this instance's own surfaces, and
   // every texel gets the full fraction.
   if (gQkLightingProfileAllowShadows)
   {
      SceneLighting* lighting = SceneLighting::getCurrent();
      const Vector<ObjectProxy*> empty;
      const Vector<ObjectProxy*>& others = lighting ? lighting->getLitObjects() : empty;
      for (ObjectProxy* other : others)
      {
         // Skips this proxy and any proxy whose object is gone.
         if (other == this || !other->getObject()) continue;
         if (InteriorProxy* interior = dynamic_cast<InteriorProxy*>(other))
         {
            // Another interior counts as an occluder when the world boxes overlap, or when
            // testPoly on its box BSP returns true for any of this instance's box shadow polys. It
            // is then added at its last detail level.
            bool reaches = instance->getWorldBox().overlaps(interior->getObject()->getWorldBox());
            for (U32 i = 0; !reaches && interior->mBoxShadowBSP && i < mBoxShadowPolys.size(); i++)
               reaches = interior->mBoxShadowBSP->testPoly(
                   interior->mBoxShadowBSP->copyPoly(static_cast<SVPoly*>(mBoxShadowPolys[i])));
            if (reaches) addInteriorToBSP(&bsp, interior, light, -1);
         }
         else if (TerrainProxy* terrain = dynamic_cast<TerrainProxy*>(other))
         {
            TerrainBlock* block = terrain->getTerrain();
            // The terrain test planes and the opposite-face planes from buildBoxShadow go together
            // to findShadowedSquares, which fills squares with packed square indices.
            Vector<PlaneF> planes = mTerrainTestPlanes;
            for (const PlaneF& p : mOppositeBoxPlanes)
               planes.push_back(p);
            Vector<U16> squares;
            findShadowedSquares(terrain, planes, squares);
            const F32 size = F32(block->getSquareSize());
            const Point3F position = block->getTransform().getPosition();
            TerrainFile* file = block->getFile();
            for (U16 square : squares)
            {
               // A square index keeps x in the low 8 bits and y in the high 8, so 0x0305 gives x =
               // 5 and y = 3.
               const S32 x = square & 255, y = square >> 8;
               // Corner heights wrap with & 255, so the far edge of square x = 255 reads column 0.
               // Heights are divided by 32, and x and y are scaled by the square size and offset
               // by the block position.
               auto corner = [&](S32 cx, S32 cy) {
                  return Point3F(F32(cx) * size + position.x, F32(cy) * size + position.y,
                                 file->getHeight(cx & 255, cy & 255) / 32.0f);
               };
               const Point3F c0 = corner(x, y), c1 = corner(x + 1, y), c2 = corner(x + 1, y + 1),
                             c3 = corner(x, y + 1);
               // The Split flag picks the diagonal. When set, the triangles are (c2,c1,c0) and
               // (c3,c2,c0); when clear, they are (c3,c1,c0) and (c3,c2,c1).
               const bool split = file->findSquare(0, x, y)->flags & GridSquare::Split;
               const Point3F tris[2][3] = {{split ? c2 : c3, c1, c0}, {c3, c2, split ? c0 : c1}};
               for (const auto& t : tris)
               {
                  const PlaneF plane = ShadowVolumeBSP::planeThrough(t[0], t[1], t[2]);
                  // Only triangles whose plane dots the light direction above 0.01 are added as
                  // occluders.
                  if (mDot(plane, light->mDirection) <= 0.01f) continue;
                  SVPoly* poly = bsp.createPoly();
                  poly->winding = {t[0], t[1], t[2]};
                  poly->plane = plane;
                  bsp.buildPolyVolume(light, poly);
                  bsp.insertPoly(poly);
               }
            }
         }
      }
      // Extending 1e9 in every direction, the box lets the search cover the whole client
      // container. The callback only collects objects; addShapeToBSP then runs on those that
      // isStaticShape accepts.
      const Box3F everything(Point3F(-1e9f, -1e9f, -1e9f), Point3F(1e9f, 1e9f, 1e9f));
      struct Found
      {
         Vector<SceneObject*> list;
      } found;
      gClientContainer.findObjects(
          everything, 0x80000000u,
          [](SceneObject* object, void* data) { static_cast<Found*>(data)->list.push_back(object); }, &found);
      for (SceneObject* shape : found.list)
         if (isStaticShape(shape)) addShapeToBSP(shape, &bsp, light);
   }

   const MatrixF& transform = instance->getTransform();
   const Point3F& scale = instance->getScale();
   // Sets the sampling step in texels. Without a quality profile it is 1, so every texel is
   // sampled. With one, it is the scene graph's lighting quality scale, or 2 when there is no
   // scene graph.
   const U32 quality = gQkLightingProfileQuality ? (gClientSceneGraph ? gClientSceneGraph->getLightingQualityScale() : 2) : 1;
   for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
   {
      Interior* level = instance->getDetailLevel(d);
      bsp.removeLastInterior();
      addInteriorToBSP(&bsp, this, light, S32(d));
      // Each SurfaceInfo names a light-facing surface of the level just added. Surfaces turned
      // away got their ambient inside addInteriorToBSP and have no entry here.
      for (const auto& infoPtr : bsp.mSurfaces)
      {
         const ShadowVolumeBSP::SurfaceInfo& info = *infoPtr;
         const U32 s = info.surface;
         const Interior::Surface& surface = level->surfaces[s];
         GBitmap* maps[2];
         surfaceMaps(level, instance, s, maps);
         const PlaneF world = planeToWorld(transform, scale, level->getSurfacePlane(surface));
         // nl is positive for surfaces facing the light: a normal of (0,0,1) with direction
         // (0,0,-1) gives nl = 1.
         const F32 nl = -mDot(world, light->mDirection);
         auto texelColour = [&](F32 fraction, U8 out[3]) {
            out[0] = toByte(light->mColour.red * nl * fraction + ambient.red);
            out[1] = toByte(light->mColour.green * nl * fraction + ambient.green);
            out[2] = toByte(light->mColour.blue * nl * fraction + ambient.blue);
         };
         // When no shadow volumes are recorded for the surface, the whole rectangle gets one
         // colour at full fraction.
         if (info.shadowVolumes.empty())
         {
            U8 c[3];
            texelColour(1.0f, c);
            addToRect(level, instance, s, c);
            continue;
         }
         // Surfaces without a lightmap mapping or without a normal map get nothing here.
         if (s >= level->lightMapMappings.size() || !maps[0]) continue;
         const Interior::TexMapping& mapping = level->lightMapMappings[s];
         const PlaneF plane = level->getSurfacePlane(surface);
         // Each equation uses one axis: invert them to texel positions on the plane.
         auto axisOf = [](const PlaneF& p) { return p.x != 0.0f ? 0 : (p.y != 0.0f ? 1 : 2); };
         // axisOf picks the first nonzero coefficient of each mapping equation, and axisN is the
         // axis left over. With S on x (0) and T on y (1), axisN is z (2).
         const S32 axisS = axisOf(mapping.planeS), axisT = axisOf(mapping.planeT);
         const S32 axisN = 3 - axisS - axisT;
         const F32 scaleS = (&mapping.planeS.x)[axisS], scaleT = (&mapping.planeT.x)[axisT];
         const F32 planeN = (&plane.x)[axisN];
         // Skips surfaces where both equations pick the same axis, where a coefficient is zero, or
         // where the plane has no component on the leftover axis; any of these would divide by
         // zero below.
         if (axisS == axisT || scaleS == 0.0f || scaleT == 0.0f || planeN == 0.0f) continue;
         const F32 width = F32(maps[0]->getWidth()), height = F32(maps[0]->getHeight());
         auto texelPoint = [&](F32 tx, F32 ty) {
            F32 v[3] = {0, 0, 0};
            // Inverts s = planeS·v + planeS.d with s = tx / width. For planeS = (0.25,0,0,0.5),
            // width 256 and tx 192: s = 0.75, so v.x = (0.75 - 0.5) / 0.25 = 1.
            v[axisS] = (tx / width - mapping.planeS.d) / scaleS;
            v[axisT] = (ty / height - mapping.planeT.d) / scaleT;
            // The leftover coordinate is solved from the surface plane equation, so the point lies
            // on the surface before it goes to world space.
            v[axisN] = -(plane.d + (&plane.x)[axisS] * v[axisS] + (&plane.x)[axisT] * v[axisT]) / planeN;
            return toWorld(transform, scale, Point3F(v[0], v[1], v[2]));
         };
         // Holds the colours for the whole rectangle, three bytes per texel, row-major with
         // mapSizeX texels per row.
         std::vector<U8> computed(size_t(surface.mapSizeX) * surface.mapSizeY * 3, 0);
         for (S32 y = 0; y < surface.mapSizeY; y++)
            for (S32 x = 0; x < surface.mapSizeX; x++)
            {
               U8* c = &computed[(size_t(y) * surface.mapSizeX + x) * 3];
               // Texels off the sampling grid copy the sample at the rounded-down grid position.
               // That sample comes earlier in row-major order, so it is already computed: with
               // quality 2, (3,5) copies (2,4).
               if (x % S32(quality) || y % S32(quality))
               {
                  const U8* from = &computed[(size_t(y - y % S32(quality)) * surface.mapSizeX + (x - x % S32(quality))) * 3];
                  std::memcpy(c, from, 3);
                  continue;
               }
               const F32 tx = F32(surface.mapOffsetX + x), ty = F32(surface.mapOffsetY + y);
               const Point3F p = texelPoint(tx, ty);
               const Point3F sStep = texelPoint(tx + 1.0f, ty) - p;
               const Point3F tStep = texelPoint(tx, ty + 1.0f) - p;
               F32 fraction = 1.0f;
               // The texel's world-space square spans one texel step in s and one in t. Its area
               // is the length of the cross product of the two steps.
               const F32 area = mCross(sStep, tStep).len();
               if (gQkLightingProfileAllowShadows && area > 0.0f)
               {
                  SVPoly* square = bsp.createPoly();
                  square->winding = {p, p + sStep, p + sStep + tStep, p + tStep};
                  square->plane = world;
                  // The texel square is clipped against the shadow volumes for this surface's
                  // info. The area left, divided by the full area, is the lit fraction, which is
                  // then clamped to [0,1].
                  fraction = bsp.getClippedSurfaceArea(square, &info) / area;
                  bsp.recyclePoly(square);
                  fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
               }
               texelColour(fraction, c);
            }
         // The finished colours are added, with saturation, to the normal map and to any alarm
         // map, on top of what earlier lights left.
         for (GBitmap* map : maps)
            for (S32 y = 0; y < surface.mapSizeY; y++)
               for (S32 x = 0; x < surface.mapSizeX; x++)
                  addTexel(map, surface.mapOffsetX + x, surface.mapOffsetY + y,
                           &computed[(size_t(y) * surface.mapSizeX + x) * 3]);
      }
   }
}

// ---- the cache chunk -----------------------------------------------------------

bool SceneLighting::InteriorProxy::getPersistInfo(PersistInfo::PersistChunk* chunk)
{
   // The base proxy fills its part first. False then means the chunk is not an InteriorChunk or
   // the object is gone.
   ObjectProxy::getPersistInfo(chunk);
   InteriorInstance* instance = getInstance();
   auto* data = dynamic_cast<PersistInfo::InteriorChunk*>(chunk);
   if (!instance || !data) return false;
   // For each detail level, every instance lightmap that has a bitmap becomes a delta against the
   // resource lightmap with the same index. Indices and deltas go into one flat list, and
   // detailLightMapCounts records how many entries each level added.
   const U32 levels = instance->getNumDetailLevels();
   for (U32 d = 0; d < levels; d++)
   {
      Interior* level = instance->getDetailLevel(d);
      U32 stored = 0;
      Vector<TextureRef*>* maps =
          level->lightMapStoreKey >= 0
              ? InteriorLightMapStore::getInstanceLightMaps(U32(level->lightMapStoreKey), U32(instance->getLightMapSlot()))
              : nullptr;
      for (U32 j = 0; maps && j < maps->size(); j++)
      {
         TextureRef* ref = (*maps)[j];
         GBitmap* lit = ref && ref->object() ? ref->object()->bitmap : nullptr;
         if (!lit) continue;
         const GBitmap* original = InteriorLightMapStore::getResourceLightMapBitmap(U32(level->lightMapStoreKey), j);
         // A delta takes the original's size, using 1 for a missing or zero dimension. Texels
         // outside either bitmap count as 0.
         const U32 w = original && original->getWidth() ? original->getWidth() : 1;
         const U32 h = original && original->getHeight() ? original->getHeight() : 1;
         GBitmap* delta = new GBitmap(w, h, false, GBitmap::RGB);
         for (U32 y = 0; y < h; y++)
            for (U32 x = 0; x < w; x++)
            {
               U8* out = delta->getAddress(x, y);
               const bool inLit = x < lit->getWidth() && y < lit->getHeight();
               const bool inOriginal = original && x < original->getWidth() && y < original->getHeight();
               // Each channel is stored modulo 256. Lit 10 over original 250 gives U8(-240) = 16,
               // and useChunk later computes 250 + 16 = 266, which wraps back to 10.
               for (U32 k = 0; k < 3; k++)
                  out[k] = U8((inLit ? lit->getAddress(x, y)[k] : 0) - (inOriginal ? original->getAddress(x, y)[k] : 0));
            }
         data->lightMapIndices.push_back(j);
         data->lightMapDeltas.push_back(delta);
         stored++;
      }
      data->detailLightMapCounts.push_back(stored);
   }
   Interior* first = instance->getDetailLevel(0);
   // The alarm flag is taken from detail level 0 alone, yet it governs the vertex colours of every
   // level.
   data->hasAlarm = first && first->hasAlarmLightMaps;
   // Vertex colours are flattened level after level, and detailVertexCounts gives each level's
   // share. When alarm colours are stored but a level's alarm list is missing or shorter, the
   // normal colour fills in.
   for (U32 d = 0; d < levels; d++)
   {
      Vector<ColorI>* normal = instance->getNormalVertexColours(d);
      Vector<ColorI>* alarm = instance->getAlarmVertexColours(d);
      const U32 count = normal ? normal->size() : 0;
      data->detailVertexCounts.push_back(count);
      for (U32 i = 0; i < count; i++)
      {
         data->normalVertexColours.push_back((*normal)[i]);
         if (data->hasAlarm)
            data->alarmVertexColours.push_back(alarm && i < alarm->size() ? (*alarm)[i] : (*normal)[i]);
      }
   }
   return true;
}

// Checks the chunk against this instance without changing anything.
bool SceneLighting::InteriorProxy::checkPersistInfo(PersistInfo::PersistChunk* chunk)
{
   return useChunk(chunk, false);
}

bool SceneLighting::InteriorProxy::setPersistInfo(PersistInfo::PersistChunk* chunk)
{
   ObjectProxy::setPersistInfo(chunk);
   // The checking pass runs first, so any error it can detect stops the load before anything is
   // written.
   return useChunk(chunk, false) && useChunk(chunk, true);
}

// One routine serves both passes. With apply false it checks only counts, ranges and bitmap
// shapes; with apply true it also writes vertex colours and texels.
bool SceneLighting::InteriorProxy::useChunk(PersistInfo::PersistChunk* chunk, bool apply)
{
   InteriorInstance* instance = getInstance();
   auto* data = dynamic_cast<PersistInfo::InteriorChunk*>(chunk);
   if (!instance || !data) return false;
   const U32 levels = instance->getNumDetailLevels();

   // The vertex colours go back when they were made under the current
   // vertex-lighting preference; the instance's lists need no earlier draw.
   if (data->detailVertexCounts.size() == levels &&
       InteriorInstance::smVertexLighting == gSceneLightingVertexLightingAtStart)
   {
      // Only the applying pass resizes the instance's lists; the checking pass leaves them alone.
      if (apply) instance->sizeVertexColourLists();
      U32 start = 0;
      for (U32 d = 0; d < levels; d++)
      {
         const U32 count = data->detailVertexCounts[d];
         // start moves through the flat lists. The 64-bit sum keeps a huge count from wrapping
         // around past the check.
         if (U64(start) + count > data->normalVertexColours.size()) return false;
         if (data->hasAlarm && U64(start) + count > data->alarmVertexColours.size()) return false;
         if (apply)
         {
            Vector<ColorI>* normal = instance->getNormalVertexColours(d);
            Vector<ColorI>* alarm = instance->getAlarmVertexColours(d);
            if (!normal || !alarm) return false;
            normal->setSize(count);
            alarm->setSize(count);
            for (U32 i = 0; i < count; i++)
            {
               (*normal)[i] = data->normalVertexColours[start + i];
               (*alarm)[i] = data->hasAlarm ? data->alarmVertexColours[start + i] : (*normal)[i];
            }
         }
         start += count;
      }
   }
   // When vertex lighting was on at start, the lightmap part is neither checked nor applied, and
   // the chunk is accepted.
   if (gSceneLightingVertexLightingAtStart) return true;

   // Lightmap data is refused unless there is exactly one count per level and one delta per index.
   if (data->detailLightMapCounts.size() != levels || data->lightMapDeltas.size() != data->lightMapIndices.size())
      return false;
   U32 next = 0;
   for (U32 d = 0; d < levels; d++)
   {
      Interior* level = instance->getDetailLevel(d);
      if (!level || level->lightMapStoreKey < 0) return false;
      const U32 entry = U32(level->lightMapStoreKey);
      const InteriorLightMapStore::Entry* storeEntry = InteriorLightMapStore::getEntry(entry);
      const U32 available = storeEntry ? storeEntry->lightMapCount : 0;
      const U32 count = data->detailLightMapCounts[d];
      // A level may not claim more maps than its store entry holds, nor more entries than remain
      // in the flat list.
      if (count > available || U64(next) + count > data->lightMapIndices.size()) return false;
      for (U32 k = 0; k < count; k++, next++)
      {
         const U32 j = data->lightMapIndices[next];
         const GBitmap* delta = data->lightMapDeltas[next];
         const GBitmap* original = j < available ? InteriorLightMapStore::getResourceLightMapBitmap(entry, j) : nullptr;
         // A delta must be RGB and match the original's size, with each dimension at least 1, as
         // getPersistInfo wrote it. The original needs at least three bytes per pixel for the
         // channel reads below.
         if (!original || !delta || delta->getWidth() != std::max(1u, original->getWidth()) ||
             delta->getHeight() != std::max(1u, original->getHeight()) || delta->getFormat() != GBitmap::RGB ||
             original->getBytesPerPixel() < 3)
            return false;
         if (!apply) continue;
         GBitmap* lit = instanceLightMap(level, instance, j);
         // The target lightmap must exist and match the original's size exactly.
         if (!lit || lit->getWidth() != original->getWidth() || lit->getHeight() != original->getHeight()) return false;
         // Each channel becomes original plus delta modulo 256, reversing the subtraction in
         // getPersistInfo.
         for (U32 y = 0; y < original->getHeight(); y++)
            for (U32 x = 0; x < original->getWidth(); x++)
               for (U32 c = 0; c < 3; c++)
                  lit->getAddress(x, y)[c] = U8(original->getAddress(x, y)[c] + delta->getAddress(x, y)[c]);
      }
   }
   return true;
}
