// Static lights sampled into light maps: one interior surface at a time
// (qkPlanarLightMap, driven by qkInteriorLighting) and the terrain's
// static-light layer (qkTerrainLightMap), and packing the terrain's layers.

#include "lighting/qkLightingPack.h"

#include "collision/collision.h"
#include "dgl/gBitmap.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLightmaps.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkLightingModels.h"
#include "lighting/qkObjectLighting.h"
#include "math/mMatrix.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/terrData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this a diffuse channel cannot change a byte (1/255).
const F32 MinVisibleChannel = 0.0039215f;
// Vector lights have no position, so their shadow rays start this far back along the light
// direction from the sample.
const F32 VectorShadowDistance = 100.0f;
// Side of the terrain's static-light layer in samples; the masks with 511 and shifts by 9 below
// match this size.
const U32 TerrainLightMapSize = 512;

F32 elapsedSince(U32 start)
{
   // The U32 cast keeps the difference correct across a wrap of the millisecond counter.
   return F32(U32(Platform::getRealMilliseconds() - start));
}

bool anyAbove(const ColorF& c, F32 limit)
{
   return c.red > limit || c.green > limit || c.blue > limit;
}

void addColour(ColorF& to, const ColorF& c)
{
   to.red += c.red;
   to.green += c.green;
   to.blue += c.blue;
   to.alpha += c.alpha;
}

// Into object space with the scale removed, as castRay takes it.
Point3F toObjectSpace(const SceneObject* object, const Point3F& world)
{
   Point3F p;
   object->getWorldTransform().mulP(world, &p);
   const Point3F& s = object->getScale();
   // An axis with zero scale is left undivided, so no coordinate becomes infinite.
   return Point3F(s.x != 0.0f ? p.x / s.x : p.x, s.y != 0.0f ? p.y / s.y : p.y,
                  s.z != 0.0f ? p.z / s.z : p.z);
}

void extendBox(Box3F& box, const Point3F& p)
{
   box.min.set(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
   box.max.set(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
}

Point3F toWorldSpace(const SceneObject* object, const Point3F& local)
{
   const Point3F& s = object->getScale();
   Point3F p;
   object->getTransform().mulP(Point3F(local.x * s.x, local.y * s.y, local.z * s.z), &p);
   return p;
}

// Unit 0, 1 or 2 of a plane that uses one world axis; -1 for none.
S32 singleAxis(const PlaneF& p)
{
   // A plane (0, 0.5, 0, d) uses only y and gives 1; (0.5, 0.5, 0, d) uses two axes and gives -1.
   const S32 count = (p.x != 0.0f) + (p.y != 0.0f) + (p.z != 0.0f);
   if (count != 1) return -1;
   return p.x != 0.0f ? 0 : (p.y != 0.0f ? 1 : 2);
}
} // namespace

// ---- base ---------------------------------------------------------------------------

qkLightMap::qkLightMap(U32 w, U32 h)
    : width(w), height(h), samples(size_t(w) * h, ColorF(0.0f, 0.0f, 0.0f, 0.0f)),
      normals(size_t(w) * h, Point3F(0.0f, 0.0f, 0.0f)), origin(0.0f, 0.0f, 0.0f), stepS(0.0f, 0.0f, 0.0f),
      stepT(0.0f, 0.0f, 0.0f)
{
}

Point3F qkLightMap::shadowRayStart(const LightInfo* light, const Point3F& sample)
{
   // For every other light type the ray starts at the light itself.
   if (light->mType == LightInfo::Vector) return sample - light->mDirection * VectorShadowDistance;
   return light->mPosition;
}

// ---- one interior surface ------------------------------------------------------------

qkPlanarLightMap::qkPlanarLightMap(InteriorInstance* inst, Interior* detail, U32 surface)
    : qkLightMap(0, 0), surfaceIndex(S32(surface)), normal(0.0f, 0.0f, 1.0f), instance(inst), interior(detail)
{
   object = inst;
}

U32 qkPlanarLightMap::qualityStep()
{
   // Quality 0 lights every corner, 1 every second one and 2 or above every fourth; fillSubsampled
   // copies values into the gaps.
   return gQkLightingProfileQuality >= 2 ? 4 : (gQkLightingProfileQuality == 1 ? 2 : 1);
}

bool qkPlanarLightMap::setup()
{
   // Fails on a missing instance or interior, a surface without a light-map mapping or index, or
   // an interior without a store key; the caller then skips the surface.
   if (!instance || !interior || !interior->isValidSurface(U32(surfaceIndex)) ||
       U32(surfaceIndex) >= interior->lightMapMappings.size() ||
       U32(surfaceIndex) >= interior->normalLightMapIndices.size() || interior->lightMapStoreKey < 0)
      return false;
   const Interior::Surface& surface = interior->surfaces[surfaceIndex];
   const MatrixF& transform = instance->getTransform();
   const Point3F& scale = instance->getScale();
   const PlaneF local = interior->getSurfacePlane(surface);
   transformPlaneByMatrix(transform, scale, local, &plane);
   normal.set(plane.x, plane.y, plane.z);

   // The light-map bitmap's size turns the texture-generation planes into texels.
   TextureObject* map = InteriorLightMapStore::getLightMap(U32(interior->lightMapStoreKey),
                                                           interior->normalLightMapIndices[surfaceIndex],
                                                           U32(instance->getLightMapSlot()));
   if (!map || !map->bitmap || !map->bitmap->getWidth() || !map->bitmap->getHeight()) return false;
   const F32 mapWidth = F32(map->bitmap->getWidth()), mapHeight = F32(map->bitmap->getHeight());

   const S32 border = S32(interior->getLightMapBorderSize());
   // Samples sit on texel corners, one more than the texels each way. mapSizeX 16 with border 1
   // gives 19 columns, which writeToBitmap averages into 18 texels starting at mapOffsetX - 1.
   width = U32(surface.mapSizeX) + 2 * U32(border) + 1;
   height = U32(surface.mapSizeY) + 2 * U32(border) + 1;
   samples.assign(size_t(width) * height, ColorF(0.0f, 0.0f, 0.0f, 0.0f));
   normals.assign(size_t(width) * height, Point3F(0.0f, 0.0f, 0.0f));
   rectX = S32(surface.mapOffsetX) - border;
   rectY = S32(surface.mapOffsetY) - border;

   // Each equation uses one axis; the third coordinate follows from the plane.
   const Interior::TexMapping& mapping = interior->lightMapMappings[surfaceIndex];
   const S32 axisS = singleAxis(mapping.planeS), axisT = singleAxis(mapping.planeT);
   if (axisS < 0 || axisT < 0 || axisS == axisT) return false;
   const S32 axisN = 3 - axisS - axisT;
   // scaleS is the S plane's factor on its own axis, so texel tx lies at (tx / mapWidth - d) /
   // scaleS along that axis. The third axis is solved from the surface plane, which must not be
   // parallel to it.
   const F32 scaleS = (&mapping.planeS.x)[axisS], scaleT = (&mapping.planeT.x)[axisT];
   const F32 planeN = (&local.x)[axisN];
   if (planeN == 0.0f) return false;
   auto texelCorner = [&](F32 tx, F32 ty)
   {
      F32 v[3] = {0.0f, 0.0f, 0.0f};
      v[axisS] = (tx / mapWidth - mapping.planeS.d) / scaleS;
      v[axisT] = (ty / mapHeight - mapping.planeT.d) / scaleT;
      v[axisN] = -(local.d + (&local.x)[axisS] * v[axisS] + (&local.x)[axisT] * v[axisT]) / planeN;
      return toWorldSpace(instance, Point3F(v[0], v[1], v[2]));
   };
   // origin is the world point of the first corner, and stepS and stepT are one texel along S and
   // T, so sample (c, r) lies at origin + c stepS + r stepT.
   origin = texelCorner(F32(rectX), F32(rectY));
   stepS = texelCorner(F32(rectX + 1), F32(rectY)) - origin;
   stepT = texelCorner(F32(rectX), F32(rectY + 1)) - origin;

   Vector<U32> outline;
   interior->getSurfaceOutline(U32(surfaceIndex), outline);
   mWinding.clear();
   for (U32 index : outline)
      if (index < interior->points.size())
         mWinding.push_back(toWorldSpace(instance, interior->points[index].point));
   // An outline with fewer than 3 points gives no map. surfaceBox bounds the outline for the reach
   // and occluder tests.
   if (mWinding.size() < 3) return false;
   surfaceBox = Box3F(mWinding[0], mWinding[0]);
   for (const Point3F& p : mWinding)
      extendBox(surfaceBox, p);
   return true;
}

void qkPlanarLightMap::buildSamples()
{
   qkGetLightingStats().interiorSurfaceIncludedCount++;
   innerSamples.clear();
   borderSamples.clear();
   const U32 step = qualityStep();
   // Only every step-th row and column is lit here; the others are filled by copying at write
   // time.
   for (U32 r = 0; r < height; r += step)
      for (U32 c = 0; c < width; c += step)
      {
         const Point3F p = origin + stepS * F32(c) + stepT * F32(r);
         // Outlines run counter-clockwise seen from the side the normal faces.
         bool inside = true;
         for (U32 k = 0; k < mWinding.size() && inside; k++)
         {
            const Point3F& a = mWinding[k];
            const Point3F& b = mWinding[(k + 1) % mWinding.size()];
            // A sample is inside when it lies to the left of every edge about the normal. Samples
            // outside go to borderSamples and are lit in the second pass.
            inside = mDot(normal, mCross(b - a, p - a)) >= 0.0f;
         }
         (inside ? innerSamples : borderSamples).push_back(Sample{F64(c), F64(r), p});
      }
}

bool qkPlanarLightMap::inZone(const LightInfo* light) const
{
   auto isLightZone = [&](S64 zone) { return zone == light->mZone[0] || zone == light->mZone[1]; };
   U32 occupied = 0;
   bool first = true;
   // The surface is in the light's zone if the instance occupies any zone above 0 that the light
   // names. The first reference's zone, even 0, is kept for the fallback.
   for (const ObjectReference* ref = instance->getZoneReferences(); ref; ref = ref->nextForObject)
   {
      if (first) occupied = ref->zone;
      first = false;
      if (ref->zone > 0 && isLightZone(ref->zone)) return true;
   }
   // The surface's own zone: its interior zone placed in the instance's zone
   // range; surfaces outside every interior zone take the instance's zone.
   const S32 local =
       U32(surfaceIndex) < interior->surfaceZones.size() ? interior->surfaceZones[surfaceIndex] : -1;
   const U32 managed = instance->getFirstManagedZone();
   // A surface in interior zone 2 of an instance whose managed zones start at 40 is in zone 42.
   // With the managed-zone value 0xFFFFFFFF the surface's own zone is not used.
   if (local >= 0 && managed != 0xFFFFFFFFu) return isLightZone(S64(managed) + local);
   // An instance with no zone references is never in the light's zones.
   return !first && isLightZone(occupied);
}

void qkPlanarLightMap::collectOccluders(const LightInfo* light,
                                        const std::vector<SimObjectPtr<SceneObject>>& statics)
{
   occluders.clear();
   // Occluders are the static objects whose world box meets the box enclosing the surface and the
   // light position.
   Box3F reach = surfaceBox;
   extendBox(reach, light->mPosition);
   for (SceneObject* candidate : statics)
      if (candidate && candidate->getWorldBox().overlaps(reach)) occluders.push_back(candidate);
}

U32 qkPlanarLightMap::sharedVertexCount(U32 blocking) const
{
   // Counts the blocker's winding points that also appear in the lit surface's winding; an invalid
   // index shares none.
   if (!interior->isValidSurface(blocking)) return 0;
   const Interior::Surface& lit = interior->surfaces[surfaceIndex];
   const Interior::Surface& other = interior->surfaces[blocking];
   U32 shared = 0;
   for (U32 i = 0; i < other.windingCount; i++)
   {
      const U32 point = interior->windings[other.windingStart + i];
      for (U32 j = 0; j < lit.windingCount; j++)
         if (interior->windings[lit.windingStart + j] == point)
         {
            shared++;
            break;
         }
   }
   return shared;
}

bool qkPlanarLightMap::isShadowed(const LightInfo* light, const Point3F& position, bool innerPass)
{
   const Point3F start = shadowRayStart(light, position);
   qkLightingStats& stats = qkGetLightingStats();
   for (SceneObject* occluder : occluders)
   {
      // The lit instance is skipped here because its own geometry is tested below, where hits are
      // classified.
      if (occluder == instance) continue;
      stats.interiorOccluderCount++;
      RayInfo info;
      if (occluder->castRay(toObjectSpace(occluder, start), toObjectSpace(occluder, position), &info))
         return true;
   }
   // Self-shadowing is tested only when allowSelfShadow is set. With noBlockerClassification, any
   // hit on another surface is a shadow.
   if (!allowSelfShadow) return false;
   RayInfo info;
   if (!interior->castRay(toObjectSpace(instance, start), toObjectSpace(instance, position), info))
      return false;
   // A hit on the lit surface itself is not a shadow.
   if (info.face == U32(surfaceIndex)) return false;
   if (noBlockerClassification) return true;
   const U32 shared = sharedVertexCount(info.face);
   if (shared >= 2) return false; // an adjacent surface along an edge
   // One shared point means the blocker meets this surface at a corner. In the inner pass it
   // shadows and is remembered; in the border pass it shadows only if it already blocked an inner
   // sample, so a corner neighbour that blocked nothing inside leaves the border lit.
   if (shared == 0) return true;
   if (innerPass)
   {
      if (std::find(mixedBlockers.begin(), mixedBlockers.end(), info.face) == mixedBlockers.end())
         mixedBlockers.push_back(info.face);
      return true;
   }
   return std::find(mixedBlockers.begin(), mixedBlockers.end(), info.face) != mixedBlockers.end();
}

void qkPlanarLightMap::addLightSource(LightInfo* light)
{
   const U32 start = Platform::getRealMilliseconds();
   qkLightingStats& stats = qkGetLightingStats();
   stats.interiorSurfaceIlluminationCount++;

   bool diffuseAllowed = true, ambientAllowed = true;
   // Zone restriction is split: a light outside the surface's zones still adds ambient when only
   // its diffuse is restricted, and the reverse.
   if (light->mDiffuseRestrictZone || light->mAmbientRestrictZone)
   {
      const bool in = inZone(light);
      diffuseAllowed = !light->mDiffuseRestrictZone || in;
      ambientAllowed = !light->mAmbientRestrictZone || in;
   }
   if (!diffuseAllowed && !ambientAllowed)
   {
      stats.interiorLexelTime += elapsedSince(start);
      return;
   }

   qkLightingModel* model = qkLightingModelManager::getLightingModel(light->mLightingModelName);
   model->setState(light);
   // The model culls by the surface box before any sample is lit; every exit after setState resets
   // the model's state.
   if (!model->canIlluminate(surfaceBox))
   {
      model->resetState();
      stats.interiorLexelTime += elapsedSince(start);
      return;
   }
   stats.interiorSurfaceIlluminatedCount++;
   model->initStateLM();

   const bool shadows = light->mCastsShadows && gQkLightingProfileAllowShadows;
   if (shadows && mStatics) collectOccluders(light, *mStatics);
   stats.interiorLexelCount += innerSamples.size() + borderSamples.size();
   // mixedBlockers is rebuilt for each light, and inner samples come first so the border pass can
   // consult it.
   mixedBlockers.clear();

   for (U32 pass = 0; pass < 2; pass++)
      for (const Sample& s : pass == 0 ? innerSamples : borderSamples)
      {
         ColorF diffuse, ambient;
         Point3F lightVector;
         model->lightingLM(s.position, normal, diffuse, ambient, lightVector);
         ColorF& out = sample(U32(s.column), U32(s.row));
         // Diffuse is added only when a channel can change a byte and the sample is not shadowed.
         // Ambient is added whenever any channel is positive and ignores shadows.
         if (diffuseAllowed && anyAbove(diffuse, MinVisibleChannel) &&
             !(shadows && isShadowed(light, s.position, pass == 0)))
         {
            addColour(out, diffuse);
            // modified lets lightSurface skip writing maps that no light touched.
            modified = true;
         }
         if (ambientAllowed && anyAbove(ambient, 0.0f))
         {
            addColour(out, ambient);
            modified = true;
         }
      }
   model->resetState();
   stats.interiorLexelTime += elapsedSince(start);
}

void qkPlanarLightMap::fillSubsampled()
{
   const U32 step = qualityStep();
   if (step == 1) return;
   for (U32 r = 0; r < height; r++)
      for (U32 c = 0; c < width; c++)
         if (r % step || c % step) sample(c, r) = sample(c - c % step, r - r % step);
}

void qkPlanarLightMap::writeToBitmap(GBitmap* bitmap)
{
   // Needs at least 3 bytes per pixel and a 2 x 2 sample grid, which yields one texel.
   if (!bitmap || bitmap->getBytesPerPixel() < 3 || width < 2 || height < 2) return;
   fillSubsampled();
   const S32 bitmapWidth = S32(bitmap->getWidth()), bitmapHeight = S32(bitmap->getHeight());
   for (U32 r = 0; r + 1 < height; r++)
      for (U32 c = 0; c + 1 < width; c++)
      {
         // The offsets come from the interior file.
         const S32 x = rectX + S32(c), y = rectY + S32(r);
         if (x < 0 || y < 0 || x >= bitmapWidth || y >= bitmapHeight) continue;
         const ColorF& a = sample(c, r);
         const ColorF& b = sample(c + 1, r);
         const ColorF& d = sample(c, r + 1);
         const ColorF& e = sample(c + 1, r + 1);
         const F32 sums[3] = {a.red + b.red + d.red + e.red, a.green + b.green + d.green + e.green,
                              a.blue + b.blue + d.blue + e.blue};
         U8* texel = bitmap->getAddress(x, y);
         for (U32 k = 0; k < 3; k++)
         {
            // Each texel gets the mean of its four corners added, in bytes. Corner reds 0.5, 0.5,
            // 0.3 and 0.3 add 0.25 x 255 x 1.6 = 102 to the red byte, with the result clamped at
            // 255.
            const F32 add = 0.25f * 255.0f * sums[k];
            // A zero or negative sum adds nothing; light is never subtracted.
            const S32 value = S32(texel[k]) + (add > 0.0f ? S32(std::min(add, 255.0f)) : 0);
            texel[k] = U8(std::min(value, 255));
         }
      }
}

void qkPlanarLightMap::lightSurface(qkInteriorLighting& record, U32 surfaceIndex, Interior* detail,
                                    bool alarm)
{
   // Each surface gets its own map on the stack; the record's occluder list is shared by pointer.
   qkPlanarLightMap map(record.instance, detail, surfaceIndex);
   map.mStatics = &record.occluders;
   if (!map.setup()) return;
   map.buildSamples();
   for (LightInfo* light : record.lights)
   {
      // Behind the surface only a local ambient can reach it.
      if (light->mType != LightInfo::Vector && map.plane.distToPlane(light->mPosition) <= 0.0f &&
          light->mLocalAmbientAmount <= 0.0f)
         continue;
      map.addLightSource(light);
   }
   // Surfaces that no light changed keep their light maps as they were.
   if (!map.modified) return;
   const U32 entry = U32(detail->lightMapStoreKey);
   const U32 item = U32(record.instance->getLightMapSlot());
   const U8 normalIndex = detail->normalLightMapIndices[surfaceIndex];
   // The normal light map is always written. A surface whose alarm light map differs from its
   // normal one also gets the same light written into the alarm map.
   TextureRef* normalMap = InteriorLightMapStore::getOrCreateLightMap(normalIndex, entry, item);
   if (normalMap && normalMap->object()) map.writeToBitmap(normalMap->object()->bitmap);
   if (alarm && surfaceIndex < detail->alarmLightMapIndices.size() &&
       detail->alarmLightMapIndices[surfaceIndex] != normalIndex)
   {
      TextureRef* alarmMap =
          InteriorLightMapStore::getOrCreateLightMap(detail->alarmLightMapIndices[surfaceIndex], entry, item);
      if (alarmMap && alarmMap->object()) map.writeToBitmap(alarmMap->object()->bitmap);
   }
}

// ---- an interior's static lights --------------------------------------------------------

void qkInteriorLighting::addLight(LightInfo* light, InteriorInstance* lit)
{
   if (!light || !lit) return;
   qkLightingModel* model = qkLightingModelManager::getLightingModel(light->mLightingModelName);
   model->setState(light);
   // Lights whose model cannot reach the instance's world box are dropped before any work is done.
   const bool reaches = model->canIlluminate(lit->getWorldBox());
   model->resetState();
   if (!reaches) return;
   lights.push_back(light);
   // The first accepted light sets up the record: the instance, the static occluders in its
   // container, and every surface of every detail level.
   if (lights.size() == 1)
   {
      qkGetLightingStats().interiorObjectIncludedCount++;
      instance = lit;
      occluders.clear();
      Vector<SceneObject*> found;
      if (Container* container = lit->getContainer())
         container->findAllObjects(
             QkStaticObjectTypeMask,
             [](SceneObject* object, void* data)
             { static_cast<Vector<SceneObject*>*>(data)->push_back(object); },
             &found);
      occluders.assign(found.begin(), found.end());
      surfaces.clear();
      nextSurface = 0;
      for (U32 d = 0; d < lit->getNumDetailLevels(); d++)
      {
         Interior* detail = lit->getDetailLevel(d);
         if (!detail) continue;
         for (U32 s = 0; s < detail->surfaces.size(); s++)
            surfaces.push_back(SurfaceEntry{s, detail, detail->hasAlarmLightMaps});
      }
   }
   // Recomputed as each light is added. With 100 surfaces and 3 lights it is 33 per call, and the
   // last light's call takes whatever remains.
   surfacesPerStep = surfaces.size() / lights.size();
}

void qkInteriorLighting::lightSurfaces(LightInfo* light)
{
   qkGetLightingStats().interiorObjectIlluminationCount++;
   if (lights.empty() || !instance) return;
   // Each surface is lit with all of the record's lights at once, so the per-light calls only pace
   // the work; the last light's call finishes every remaining surface.
   const bool lastLight = light == lights.last();
   for (U32 done = 0; nextSurface < surfaces.size() && (lastLight || done < surfacesPerStep); done++)
   {
      const SurfaceEntry& entry = surfaces[nextSurface++];
      qkPlanarLightMap::lightSurface(*this, entry.index, entry.detail, entry.alarm);
   }
}

// ---- the terrain ----------------------------------------------------------------------

qkTerrainLightMap::qkTerrainLightMap(TerrainBlock* block)
    : qkLightMap(TerrainLightMapSize, TerrainLightMapSize), terrain(block)
{
   object = block;
   // A block spans 256 squares, so square size 8 gives 2048 units and a step of 2048 / 512 = 4 per
   // sample.
   const F32 size = F32(block->getSquareSize()) * 256.0f;
   // Pixel (c, r) of the light map lies at the block's position plus c, r steps.
   const Point3F position = block->getTransform().getPosition();
   origin.set(position.x, position.y, 0.0f);
   stepS.set(size / F32(TerrainLightMapSize), 0.0f, 0.0f);
   stepT.set(0.0f, size / F32(TerrainLightMapSize), 0.0f);
}

void qkTerrainLightMap::lightTerrain(TerrainBlock* terrain, std::vector<ColorF>& colours,
                                     const Vector<LightInfo*>& lights, LightInfo* light)
{
   const size_t pixels = size_t(TerrainLightMapSize) * TerrainLightMapSize;
   // Runs only when light is the first in the list and then adds every light, so calling it once
   // per light computes the layer once. colours must hold exactly 512 x 512 entries.
   if (!terrain || lights.empty() || lights[0] != light || colours.size() != pixels ||
       terrain->getSquareSize() <= 0)
      return;
   qkTerrainLightMap map(terrain);
   for (LightInfo* each : lights)
      map.addLightSource(each);
   const U32 n = TerrainLightMapSize, mask = n - 1;
   // Each output pixel adds the mean of its sample and its right, lower-right and lower
   // neighbours; the mask wraps the edges so the layer tiles.
   for (U32 r = 0; r < n; r++)
      for (U32 c = 0; c < n; c++)
      {
         const ColorF& a = map.sample(c, r);
         const ColorF& b = map.sample((c + 1) & mask, r);
         const ColorF& d = map.sample((c + 1) & mask, (r + 1) & mask);
         const ColorF& e = map.sample(c, (r + 1) & mask);
         ColorF& out = colours[size_t(r) * n + c];
         out.red += 0.25f * (a.red + b.red + d.red + e.red);
         out.green += 0.25f * (a.green + b.green + d.green + e.green);
         out.blue += 0.25f * (a.blue + b.blue + d.blue + e.blue);
         out.alpha += 0.25f * (a.alpha + b.alpha + d.alpha + e.alpha);
      }
}

void qkTerrainLightMap::addLightSource(LightInfo* light)
{
   const U32 start = Platform::getRealMilliseconds();
   qkLightingStats& stats = qkGetLightingStats();
   // The terrain is the outside, zone 0.
   const bool in = light->mZone[0] == 0 || light->mZone[1] == 0;
   const bool diffuseAllowed = !light->mDiffuseRestrictZone || in;
   const bool ambientAllowed = !light->mAmbientRestrictZone || in;
   // A light barred from both diffuse and ambient returns before the model is used.
   if (!diffuseAllowed && !ambientAllowed) return;

   qkLightingModel* model = qkLightingModelManager::getLightingModel(light->mLightingModelName);
   model->setState(light);
   model->initStateLM();
   // Only samples within the light's maximum radius in x and y are visited.
   const F32 radius = model->getMaxRadius(false, false);
   const F32 step = stepS.x;
   // Limited in floating point first: a huge radius must not overflow.
   auto index = [&](F32 world, F32 from, U32 count)
   {
      const F32 v = (world - from) / step;
      // A negative or NaN offset gives 0, and anything at or beyond count gives count.
      if (!(v >= 0.0f)) return S32(0);
      return v >= F32(count) ? S32(count) : S32(v);
   };
   S32 c0 = index(light->mPosition.x - radius, origin.x, width),
       c1 = index(light->mPosition.x + radius, origin.x, width);
   S32 r0 = index(light->mPosition.y - radius, origin.y, height),
       r1 = index(light->mPosition.y + radius, origin.y, height);
   if (c0 < 1) c0 = 0;
   if (r0 < 1) r0 = 0;
   if (c1 > S32(width) - 1) c1 = S32(width) - 1;
   if (r1 > S32(height) - 1) r1 = S32(height) - 1;

   const bool shadows = light->mCastsShadows && gQkLightingProfileAllowShadows;
   const F32 baseZ = terrain->getTransform().getPosition().z;
   Container* container = terrain->getContainer();
   for (S32 r = r0; r < r1; r++)
      for (S32 c = c0; c < c1; c++)
      {
         Point3F n;
         F32 h;
         // Heights are looked up in the block's own coordinates; samples where the block returns
         // none are skipped.
         if (!terrain->getNormalAndHeight(Point2F(F32(c) * step, F32(r) * step), &n, &h)) continue;
         const Point3F p(origin.x + F32(c) * step, origin.y + F32(r) * step, baseZ + h);
         ColorF diffuse, ambient;
         Point3F lightVector;
         model->lightingLM(p, n, diffuse, ambient, lightVector);
         stats.terrainLexelCount++;
         ColorF& out = sample(U32(c), U32(r));
         if (diffuseAllowed && anyAbove(diffuse, MinVisibleChannel))
         {
            bool shadowed = false;
            if (shadows && container)
            {
               RayInfo info;
               // The ray starts at the sample offset by half the light vector, so the ground under
               // the sample does not block it. It runs to the light, or 100 units back along a
               // vector light's direction, and any static object hit removes the diffuse.
               shadowed = container->castRay(p + lightVector * 0.5f, shadowRayStart(light, p),
                                             QkStaticObjectTypeMask, &info);
            }
            if (!shadowed) addColour(out, diffuse);
         }
         if (ambientAllowed && anyAbove(ambient, 0.0f)) addColour(out, ambient);
      }
   model->resetState();
   stats.terrainLexelTime += elapsedSince(start);
}

ColorF qkTerrainLightMap::colourAt(const RayInfo& hit, const Point3F& objectPosition, F32 texelSize)
{
   TerrainBlock* block = dynamic_cast<TerrainBlock*>(hit.object);
   const GBitmap* map = block ? block->getLightMap() : nullptr;
   // Unusable hits return mid grey: no terrain, no light map, a map smaller than 512 or a texel
   // size of 0 or less.
   if (!map || texelSize <= 0.0f || map->getWidth() < TerrainLightMapSize ||
       map->getHeight() < TerrainLightMapSize)
      return ColorF(0.5f, 0.5f, 0.5f, 1.0f);
   const F32 fx = (hit.point.x - objectPosition.x) / texelSize;
   const F32 fy = (hit.point.y - objectPosition.y) / texelSize;
   if (!std::isfinite(fx) || !std::isfinite(fy)) return ColorF(0.5f, 0.5f, 0.5f, 1.0f);
   const F32 x0 = std::floor(fx), y0 = std::floor(fy);
   const F32 ax = fx - x0, ay = fy - y0;
   const U32 mask = TerrainLightMapSize - 1;
   // Texel coordinates wrap at 512, so positions outside the block repeat the map.
   const U32 x = U32(S64(x0) & mask), y = U32(S64(y0) & mask);
   auto texel = [&](U32 tx, U32 ty)
   {
      const U16 v = *reinterpret_cast<const U16*>(map->getAddress(S32(tx & mask), S32(ty & mask)));
      // Pixels are 16-bit: red in bits 1-5, green in 6-10, blue in 11-15, each scaled from 0..31
      // to 0..1; bit 0 is not read.
      return ColorF(F32((v >> 1) & 31) / 31.0f, F32((v >> 6) & 31) / 31.0f, F32((v >> 11) & 31) / 31.0f,
                    1.0f);
   };
   const ColorF c00 = texel(x, y), c10 = texel(x + 1, y), c01 = texel(x, y + 1), c11 = texel(x + 1, y + 1);
   // Bilinear mix of the four texels, weighted by the fractions ax and ay.
   auto blend = [&](F32 a, F32 b, F32 c, F32 d)
   { return (a * (1.0f - ax) + b * ax) * (1.0f - ay) + (c * (1.0f - ax) + d * ax) * ay; };
   return ColorF(blend(c00.red, c10.red, c01.red, c11.red), blend(c00.green, c10.green, c01.green, c11.green),
                 blend(c00.blue, c10.blue, c01.blue, c11.blue), 1.0f);
}

// ---- terrain output ---------------------------------------------------------------------

void qkWriteTerrainLightMap(TerrainBlock* terrain, const ColorF* vectorColours, const ColorF* staticColours)
{
   GBitmap* map = terrain ? terrain->getLightMap() : nullptr;
   if (!map || !vectorColours || !staticColours) return;
   auto field = [](F32 v)
   {
      // Each sum is clamped to 0..1 and rounded to 5 bits: 0.5 gives 16 and 1.2 gives 31.
      v = v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
      return U16(v * 31.0f + 0.5f);
   };
   // i walks the 512 x 512 map row by row, with column i & 511 and row i >> 9.
   for (U32 i = 0; i < TerrainLightMapSize * TerrainLightMapSize; i++)
   {
      const ColorF& a = vectorColours[i];
      const ColorF& b = staticColours[i];
      // Packs the layout colourAt reads, with bit 0 set; the vector and static layers are added
      // per channel before clamping.
      const U16 value = U16((field(a.blue + b.blue) << 11) | (field(a.green + b.green) << 6) |
                            (field(a.red + b.red) << 1) | 1);
      *reinterpret_cast<U16*>(map->getAddress(i & 511, i >> 9)) = value;
   }
}
