// Drawing an interior level on the client: preparation of its textures.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "console/simBase.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLightmaps.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"

namespace
{
// Materials that name editor-only faces: no texture is searched for them.
bool isUntexturedMaterial(const char* name)
{
   // Matched case-sensitively, unlike the map parser's material lookups.
   static const char* const names[] = {"NULL", "ORIGIN", "TRIGGER", "FORCEFIELD"};
   for (const char* n : names)
      if (!std::strcmp(name, n)) return true;
   return false;
}
} // namespace

bool Interior::prepForRendering(const char* path)
{
   // A prepared level returns at once; the flag is set only after all textures have loaded.
   if (prepared) return true;
   if (materialList)
   {
      materialList->setTextureType(InteriorMipTexture);
      materialList->setClamp(false);
      for (U32 i = 0; i < materialList->size(); i++)
      {
         const char* name = materialList->getMaterialName(i);
         // Empty and editor-only names are skipped, and an empty path is passed on as null.
         if (!name || !*name || isUntexturedMaterial(name)) continue;
         materialList->loadMaterial(i, path && *path ? path : nullptr);
         // A failed material aborts with prepared still false and the level not yet registered, so
         // a later call retries from the start.
         if (materialList->getMaterial(i).isNull()) return false;
      }
   }

   InteriorLightMapStore::registerLevel(this);

   // Environment maps named by the material property map.
   const MaterialPropertyMap* properties =
       dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
   const U32 materialCount = materialList ? materialList->size() : 0;
   // Both arrays are sized per material and reset to no map and a factor of 1, so any valid
   // texture index can read them.
   environmentMaps.setSize(materialCount);
   environmentFactors.setSize(materialCount);
   environmentMapCount = 0;
   for (U32 i = 0; i < materialCount; i++)
   {
      environmentMaps[i] = nullptr;
      environmentFactors[i] = 1.0f;
      const char* name = materialList->getMaterialName(i);
      const MaterialPropertyMap::MapEntry* entry =
          properties && name ? properties->getMapEntry(name) : nullptr;
      // A material without an entry, or with no environment map name, keeps null;
      // environmentMapCount counts only the maps that were created.
      if (!entry || !entry->environMapName) continue;
      environmentMaps[i] = new TextureRef(entry->environMapName, HeldMipTexture, false);
      environmentFactors[i] = entry->environmentFactor;
      environmentMapCount++;
   }

   whiteAlphaTexture = TextureRef("common/lighting/whiteAlpha255", HeldMipTexture, false);
   whiteNoAlphaTexture = TextureRef("common/lighting/whiteNoAlpha", HeldMipTexture, false);
   lightFalloffTexture = TextureRef("common/lighting/lightFalloffMono", FileTexture, true);

   prepared = true;
   F64 density = 0.0;
   U32 counted = 0;
   for (const Surface& surface : surfaces)
   {
      if (surface.texMappingIndex >= texMappings.size()) continue;
      const PlaneF& s = texMappings[surface.texMappingIndex].planeS;
      U32 width = 0;
      if (materialList && surface.textureIndex < materialList->size())
         width = materialList->getMaterial(surface.textureIndex).getWidth();
      // Average texel density is texture width times the length of the S axis; e.g. width 256 and
      // |S| = 1/128 contribute 2. A surface without a material adds 0 but still counts.
      density += F64(width) * Point3F(s.x, s.y, s.z).len();
      counted++;
   }
   averageTexelDensity = counted ? F32(density / counted) : 0.0f;
   qkDetailMap::buildTextures(detailMap, materialList);
   return true;
}

U32 Interior::getSurfaceBaseTexture(U32 surfaceIndex) const
{
   // Returns 0 when the surface or its material index is out of range.
   if (!materialList || surfaceIndex >= surfaces.size()) return 0;
   const U32 material = surfaces[surfaceIndex].textureIndex;
   if (material >= materialList->size()) return 0;
   return materialList->getMaterial(material).getGLName();
}

// ---- zone views through the scene ------------------------------------------------------

bool Interior::computeZoneViews(SceneState* state, U32 baseZone, S32 startZone, U32 zoneRangeStart,
                                const MatrixF& transform, const Point3F& scale, bool modifyBaseState) const
{
   const bool inside = startZone > 0 && U32(startZone) < zones.size();
   // From outside, the view starts from the scene zone baseZone when it exists; from inside, or
   // when it does not exist, it starts from the scene's base state.
   SceneState::ZoneState& from =
       !inside && baseZone < state->getNumZones() ? state->getZoneState(baseZone) : state->getBaseZoneState();
   ZoneViewSetup setup;
   for (U32 i = 0; i < 4; i++)
      setup.frustum[i] = from.frustum[i];
   const F64 n = state->getNearPlane(), f = state->getFarPlane();
   setup.frustum[4] = n;
   setup.frustum[5] = f;
   setup.viewport = from.viewport;

   // Camera space (x right, y forward, z up) to clip space.
   const F64 l = from.frustum[0], r = from.frustum[1], b = from.frustum[2], t = from.frustum[3];
   MatrixF clip(true);
   const F32 rows[4][4] = {{F32(2 * n / (r - l)), F32(-(r + l) / (r - l)), 0, 0},
                           {0, F32(-(t + b) / (t - b)), F32(2 * n / (t - b)), 0},
                           {0, F32((f + n) / (f - n)), 0, F32(-2 * f * n / (f - n))},
                           {0, 1, 0, 0}};
   for (U32 i = 0; i < 4; i++)
      for (U32 k = 0; k < 4; k++)
         clip(i, k) = rows[i][k];
   MatrixF placed = transform;
   placed.scale(scale);
   // levelToClip = clip * modelview * scaled transform, so level-space points go straight to clip
   // space; the order of the products matters.
   setup.levelToClip = clip;
   setup.levelToClip.mul(state->getModelview());
   setup.levelToClip.mul(placed);

   MatrixF toLevel = transform;
   toLevel.fullInverse();
   Point3F camera = state->getCameraPosition();
   toLevel.mulP(camera);
   // The camera is moved by the inverse of the unscaled transform, then divided by the scale per
   // axis; e.g. a scale of (2,2,2) halves its offsets.
   setup.cameraPoint.set(camera.x / scale.x, camera.y / scale.y, camera.z / scale.z);

   // Inside, the views spread from startZone; outside, they spread from zone 0.
   computeZoneViews(setup, inside ? startZone : 0);
   const Vector<ZoneView>& views = zoneViews();
   for (U32 z = 1; z < zones.size() && z < views.size(); z++)
   {
      if (!views[z].visible) continue;
      // Level zone z, counted from 1, is scene zone zoneRangeStart + z - 1, e.g. 10 + 3 - 1 = 12;
      // zone 0 is the outside and has no scene zone.
      const U32 sceneZone = zoneRangeStart + z - 1;
      if (sceneZone >= state->getNumZones()) continue;
      SceneState::ZoneState& zs = state->getZoneState(sceneZone);
      zs.render = true;
      for (U32 i = 0; i < 4; i++)
         zs.frustum[i] = views[z].frustum[i];
      zs.viewport = views[z].viewport;
      // Marked stale because the frustum was just replaced.
      zs.clipPlanesValid = false;
   }
   const bool outside = !views.empty() && views[0].visible;
   // The base state is narrowed to the outside view only when the camera is inside, the caller
   // allows it, and the outside can be seen.
   if (inside && modifyBaseState && outside)
   {
      SceneState::ZoneState& base = state->getBaseZoneState();
      for (U32 i = 0; i < 4; i++)
         base.frustum[i] = views[0].frustum[i];
      base.viewport = views[0].viewport;
      base.clipPlanesValid = false;
   }
   return outside;
}

bool Interior::isZoneVisible(U32 zone)
{
   const Vector<ZoneView>& views = zoneViews();
   // False for zones past the last computed views.
   return zone < views.size() && views[zone].visible;
}

// ---- per-frame lists -------------------------------------------------------------------

namespace
{
// Per-frame state shared by all levels: setupRender fills it, and render, the fog and environment
// passes and getVisibleSurfaces read it, so a level must be set up right before it is drawn.
Vector<U16> gVisibleSurfaces;
Vector<U16> gEnvironmentSurfaces;
Point3F gEyePoint(0, 0, 0);
// One facing value per plane, rebuilt in each setupRender.
Vector<U16> gPlaneFacing;
bool gFogNeeded = false;
// Textured fog: two coordinates per point into the scene's fog texture.
Vector<F32> gFogCoords;
// Fog texture parameters set by setFogTexture and used only on the textured fog path.
struct
{
   U32 glName = 0;
   F32 distanceScale = 0.0f;
   F32 heightOffset = 0.0f;
   F32 invHeightRange = 0.0f;
} gFogTexture;

// Vertex records of the two paths.
struct LightMappedVertex
{
   // The layouts match the strides and offsetof values given to the GL pointers in render.
   F32 x, y, z, fog;
   F32 s0, t0, s1, t1;
};
struct VertexLitVertex
{
   F32 x, y, z;
   U8 colour[4];
   F32 s0, t0, fog, spare;
};

// A batch is flushed before it would pass either limit.
const U32 MaxBatchVertices = 511;
const U32 MaxBatchIndices = 2047;
} // namespace

const Vector<U16>& Interior::getVisibleSurfaces()
{
   return gVisibleSurfaces;
}

void Interior::setEyePoint(const Point3F& eye)
{
   // Used only by the environment pass to reflect the view at each point.
   gEyePoint = eye;
}

bool Interior::isFogNeeded()
{
   return gFogNeeded;
}

void Interior::setFogTexture(U32 glName, F32 distanceScale, F32 heightOffset, F32 invHeightRange)
{
   gFogTexture.glName = glName;
   gFogTexture.distanceScale = distanceScale;
   gFogTexture.heightOffset = heightOffset;
   gFogTexture.invHeightRange = invHeightRange;
}

bool Interior::usesFogCoordinates()
{
   // Hardware fog coordinates unless textured fog is forced; without them fog is drawn as a
   // separate textured pass.
   return gGLState.fogCoordSupported && glFogCoordPointerEXT && !InteriorInstance::smTexturedFog;
}

void Interior::stripToTriangles(U32 n, U32 base, Vector<U32>& out)
{
   // Turns a polygon whose points are in strip order into triangle indices, swapping the first two
   // on odd steps to keep the winding; e.g. n=5, base=0 gives (0,1,2), (2,1,3), (2,3,4). Fewer
   // than 3 points add none.
   for (U32 k = 0; k + 2 < n; k++)
   {
      if (k & 1)
      {
         out.push_back(base + k + 1);
         out.push_back(base + k);
      }
      else
      {
         out.push_back(base + k);
         out.push_back(base + k + 1);
      }
      out.push_back(base + k + 2);
   }
}

void Interior::setupRender(SceneState* state, const Point3F& camera, const MatrixF& transform,
                           const Point3F& scale)
{
   gVisibleSurfaces.clear();
   gEnvironmentSurfaces.clear();
   gPlaneFacing.setSize(planes.size());
   for (U16& facing : gPlaneFacing)
      facing = 0;

   // Zones not yet viewed this frame count as seen.
   const bool allZones = zoneViews().size() < zones.size();
   Vector<U16> candidates;
   for (U32 z = 0; z < zones.size(); z++)
   {
      if (!allZones && !isZoneVisible(z)) continue;
      const Zone& zone = zones[z];
      for (U32 i = 0; i < zone.planeCount; i++)
      {
         const U32 at = zone.planeStart + i;
         if (at >= zonePlanes.size()) break;
         const U16 plane = zonePlanes[at] & PlaneIndexMask;
         // Only planes listed by visible zones are tested; one the camera is on or in front of
         // gets 0x8000, and every other plane stays 0.
         if (plane < planes.size() && planes[plane].distToPlane(camera) >= 0.0f) gPlaneFacing[plane] = 0x8000;
      }
      for (U32 i = 0; i < zone.surfaceCount; i++)
      {
         const U32 at = zone.surfaceStart + i;
         if (at < zoneSurfaces.size()) candidates.push_back(zoneSurfaces[at]);
      }
   }
   // A surface in two zones is drawn once.
   std::sort(candidates.begin(), candidates.end());
   // Sorting also puts the surfaces in index order; only the prefix up to end is used.
   U16* end = std::unique(candidates.begin(), candidates.end());

   // Fog over the level's box: from the closest point along the view.
   MatrixF placed = transform;
   placed.scale(scale);
   gFogNeeded = false;
   if (state)
   {
      Box3F box = boundingBox;
      // The box is in world space; each corner is checked at the distance to the closest point
      // plus its extra depth along the view direction.
      placed.mul(box);
      const Point3F& eye = state->getCameraPosition();
      const Point3F closest = box.closestPoint(eye);
      Point3F direction = closest - eye;
      const F32 w = direction.len();
      // With the eye inside the box the closest point is the eye, w is 0, the direction stays zero
      // and every corner is checked at distance 0.
      if (w > 0.0f) direction *= 1.0f / w;
      F32 most = 0.0f;
      for (U32 c = 0; c < 8; c++)
      {
         const Point3F corner(c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y,
                              c & 4 ? box.max.z : box.min.z);
         const F32 d = w + std::fabs(mDot(corner, direction) - mDot(closest, direction));
         most = std::max(most, state->getHazeAndFog(d, corner.z - eye.z));
      }
      // Below one step of 8-bit colour the fog is not drawn and no per-point fog is computed.
      gFogNeeded = most >= 1.0f / 255.0f;
   }

   for (U16* s = candidates.begin(); s != end; s++)
   {
      if (*s >= surfaces.size()) continue;
      const Surface& surface = surfaces[*s];
      const U16 plane = surface.planeIndex & PlaneIndexMask;
      if (plane >= planes.size()) continue;
      // The surface is dropped when its flip bit equals its plane's facing value, so it is drawn
      // only when it faces the camera.
      if ((surface.planeIndex & PlaneFlipBit) == gPlaneFacing[plane]) continue;
      gVisibleSurfaces.push_back(*s);
      // Environment surfaces must also have a map for their material, within the arrays built by
      // prepForRendering.
      if (InteriorInstance::smShowEnvironmentMaps && gGLState.multitextureSupported && environmentMapCount &&
          surface.textureIndex < environmentMaps.size() && environmentMaps[surface.textureIndex])
         gEnvironmentSurfaces.push_back(*s);
   }

   if (!gFogNeeded) return;
   // Each point's fog once. The fog value serves the environment pass too,
   // so it is kept on both variants.
   const bool textured = !usesFogCoordinates();
   if (textured) gFogCoords.setSize(points.size() * 2);
   Vector<U8> done;
   done.setSize(points.size());
   // done marks the points already fogged, since surfaces share points through their windings.
   std::memset(done.address(), 0, done.size());
   const Point3F& eye = state->getCameraPosition();
   for (U16 s : gVisibleSurfaces)
   {
      const Surface& surface = surfaces[s];
      for (U32 k = 0; k < surface.windingCount; k++)
      {
         const U32 p = windings[surface.windingStart + k];
         if (done[p]) continue;
         done[p] = 1;
         Point3F world = points[p].point;
         placed.mulP(world);
         const F32 distance = (world - eye).len();
         // The fog is stored on the shared point, so every surface using the point reads this
         // frame's value.
         points[p].fog = state->getHazeAndFog(distance, world.z - eye.z);
         if (textured)
         {
            // Texture fog coordinates: e.g. distanceScale 0.001 and distance 500 give s = 0.5, and
            // t grows linearly with height above heightOffset.
            gFogCoords[p * 2] = 1.0f - distance * gFogTexture.distanceScale;
            gFogCoords[p * 2 + 1] = (world.z - gFogTexture.heightOffset) * gFogTexture.invHeightRange;
         }
      }
   }
}

// ---- drawing -----------------------------------------------------------------------------

void Interior::setupFog(const ColorF& fogColour)
{
   // Linear fog from 0 to 1 makes each vertex's fog coordinate, 0 clear and 1 full, the fog amount
   // itself.
   if (!gFogNeeded || !usesFogCoordinates()) return;
   glEnable(GL_FOG);
   glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT);
   const GLfloat colour[4] = {fogColour.red, fogColour.green, fogColour.blue, 1.0f};
   glFogfv(GL_FOG_COLOR, colour);
   glFogi(GL_FOG_MODE, GL_LINEAR);
   glFogf(GL_FOG_START, 0.0f);
   glFogf(GL_FOG_END, 1.0f);
}

void Interior::clearFog()
{
   if (!gFogNeeded || !usesFogCoordinates()) return;
   // Fog depth becomes the source again before fog is turned off.
   glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FRAGMENT_DEPTH_EXT);
   glDisable(GL_FOG);
}

namespace
{
// Texture unit modulating the previous value by its texture, twice over:
// a light-map value of one half leaves the texture as it is.
void setupModulate2x(GLenum previous)
{
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, previous);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
   // Alpha comes from this unit's texture alone.
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
}

void resetCombiner()
{
   glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

F32 planeAt(const PlaneF& plane, const Point3F& p)
{
   // Evaluates a texture-generation plane at a point, giving one texture coordinate.
   return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.d;
}

bool lockArrays()
{
   return InteriorInstance::smLockArrays && gGLState.compiledVertexArraySupported && glLockArraysEXT;
}
} // namespace

void Interior::render(bool alarm, U32 item, MaterialList* materials, const Vector<ColorI>* normalColours,
                      const Vector<ColorI>* alarmColours, bool vertexLit)
{
   if (gVisibleSurfaces.empty()) return;
   // Light maps need multitexture, a level registered in the light-map store and a caller that did
   // not ask for vertex lighting.
   const bool lightMapped = gGLState.multitextureSupported && !vertexLit && lightMapStoreKey != -1;
   const bool fogCoords = gFogNeeded && usesFogCoordinates();
   // Alarm colours are used only when they exist and are non-empty; otherwise the normal ones are.
   const Vector<ColorI>* colours =
       alarm && alarmColours && !alarmColours->empty() ? alarmColours : normalColours;
   const Vector<U8>& mapIndices = alarm && hasAlarmLightMaps ? alarmLightMapIndices : normalLightMapIndices;
   const S32 savedBin = gGLState.metricsBin;
   // Metrics are counted in bin 2 during the draw, and the caller's bin is restored at the end.
   gGLState.metricsBin = 2;

   static Vector<LightMappedVertex> mapped;
   static Vector<VertexLitVertex> lit;
   static Vector<U32> indices;
   // The buffers are sized before their addresses go to GL and are then only written by index, so
   // the pointers stay valid for the whole call.
   mapped.setSize(MaxBatchVertices);
   lit.setSize(MaxBatchVertices);
   indices.clear();
   U32 vertexCount = 0;

   const GLsizei stride = lightMapped ? sizeof(LightMappedVertex) : sizeof(VertexLitVertex);
   const U8* base = lightMapped ? reinterpret_cast<const U8*>(mapped.address())
                                : reinterpret_cast<const U8*>(lit.address());
   glEnableClientState(GL_VERTEX_ARRAY);
   glVertexPointer(3, GL_FLOAT, stride, base);
   // Unit 0 holds the light map with the s1/t1 coordinates and replaces; unit 1 holds the base
   // texture with s0/t0 and multiplies it by the light, doubled.
   if (lightMapped)
   {
      glActiveTextureARB(GL_TEXTURE0_ARB);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(LightMappedVertex, s1));
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glEnable(GL_TEXTURE_2D);
      setupModulate2x(GL_PREVIOUS);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(LightMappedVertex, s0));
   }
   else
   {
      if (gGLState.multitextureSupported)
      {
         glActiveTextureARB(GL_TEXTURE0_ARB);
         glClientActiveTextureARB(GL_TEXTURE0_ARB);
      }
      glEnable(GL_TEXTURE_2D);
      // With the combiner, vertex colour modulates the texture doubled, as light maps do;
      // otherwise plain modulate.
      if (gGLState.multitextureSupported && gGLState.texEnvCombineSupported)
         setupModulate2x(GL_PRIMARY_COLOR);
      else
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(VertexLitVertex, colour));
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(VertexLitVertex, s0));
   }
   if (fogCoords)
   {
      glEnableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
      // The fog value sits at a different offset in each vertex layout.
      glFogCoordPointerEXT(
          GL_FLOAT, stride,
          base + (lightMapped ? offsetof(LightMappedVertex, fog) : offsetof(VertexLitVertex, fog)));
   }

   if (lightMapped) qkDetailMap::beginRender(mapped.address());

   // Draws the batch and restarts at vertex 0; indices are relative to the buffer start, so both
   // counters reset together.
   auto flush = [&]()
   {
      if (indices.empty()) return;
      if (lockArrays()) glLockArraysEXT(0, vertexCount);
      glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.address());
      if (lockArrays()) glUnlockArraysEXT();
      gGLState.primCount[2]++;
      gGLState.triCount[2] += S32(indices.size() / 3);
      indices.clear();
      vertexCount = 0;
   };

   // Sentinel names force a bind on the first surface.
   U32 boundBase = 0xFFFFFFFFu, boundMap = 0xFFFFFFFFu;
   for (U16 s : gVisibleSurfaces)
   {
      const Surface& surface = surfaces[s];
      const U32 n = surface.windingCount;
      if (n < 3) continue;
      U32 baseName = 0;
      if (materials && surface.textureIndex < materials->size())
         baseName = materials->getMaterial(surface.textureIndex).getGLName();
      U32 mapName = 0;
      if (lightMapped && s < mapIndices.size())
         if (TextureObject* map =
                 InteriorLightMapStore::getLightMap(U32(lightMapStoreKey), mapIndices[s], item))
            mapName = map->texGLName;
      const bool change = baseName != boundBase || (lightMapped && mapName != boundMap);
      // Flushes on a texture change or when the polygon would not fit; e.g. vertexCount 500 and n
      // = 12 give 512 > 511. A polygon needs 3 * (n - 2) indices.
      if (change || vertexCount + n > MaxBatchVertices || indices.size() + 3 * (n - 2) > MaxBatchIndices)
         flush();
      // Binding happens after the flush, so the batch just drawn used its own textures.
      if (baseName != boundBase)
      {
         if (lightMapped) glActiveTextureARB(GL_TEXTURE1_ARB);
         glBindTexture(GL_TEXTURE_2D, baseName);
         boundBase = baseName;
         if (lightMapped) qkDetailMap::bindForMaterial(surface.textureIndex, detailMap);
      }
      if (lightMapped && mapName != boundMap)
      {
         glActiveTextureARB(GL_TEXTURE0_ARB);
         glBindTexture(GL_TEXTURE_2D, mapName);
         boundMap = mapName;
      }

      const TexMapping& tex = texMappings[surface.texMappingIndex];
      // Without a light-map mapping the light-map coordinates are 0.
      const TexMapping* lm = s < lightMapMappings.size() ? &lightMapMappings[s] : nullptr;
      // Indices are added before the vertices, based at the current vertexCount.
      stripToTriangles(n, vertexCount, indices);
      for (U32 k = 0; k < n; k++)
      {
         const U32 windingIndex = surface.windingStart + k;
         const PaddedPoint& p = points[windings[windingIndex]];
         if (lightMapped)
         {
            LightMappedVertex& v = mapped[vertexCount++];
            v = LightMappedVertex{p.point.x,
                                  p.point.y,
                                  p.point.z,
                                  p.fog,
                                  planeAt(tex.planeS, p.point),
                                  planeAt(tex.planeT, p.point),
                                  lm ? planeAt(lm->planeS, p.point) : 0.0f,
                                  lm ? planeAt(lm->planeT, p.point) : 0.0f};
         }
         else
         {
            VertexLitVertex& v = lit[vertexCount++];
            // Colours are indexed by winding entry and default to white.
            const ColorI c = colours && windingIndex < colours->size() ? (*colours)[windingIndex]
                                                                       : ColorI(255, 255, 255, 255);
            v = VertexLitVertex{p.point.x,
                                p.point.y,
                                p.point.z,
                                {c.red, c.green, c.blue, 255},
                                planeAt(tex.planeS, p.point),
                                planeAt(tex.planeT, p.point),
                                p.fog,
                                0.0f};
         }
      }
   }
   flush();
   if (lightMapped) qkDetailMap::endRender();

   if (fogCoords) glDisableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
   // Unit 1 is restored first, then unit 0 is left active with modulate.
   if (lightMapped)
   {
      resetCombiner();
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   }
   else
   {
      if (gGLState.multitextureSupported && gGLState.texEnvCombineSupported) resetCombiner();
      glDisableClientState(GL_COLOR_ARRAY);
   }
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisable(GL_TEXTURE_2D);
   // Textured fog is drawn over the finished surfaces when hardware fog coordinates were not used.
   if (gFogNeeded && !fogCoords) renderFogPass();
   if (!gEnvironmentSurfaces.empty() && InteriorInstance::smShowEnvironmentMaps &&
       gGLState.multitextureSupported)
      renderEnvironmentMaps(materials);
   gGLState.metricsBin = savedBin;
}

void Interior::renderFogPass()
{
   // Needs the fog texture and coordinates for every point; those exist only when setupRender ran
   // on the textured path.
   if (!gFogTexture.glName || gFogCoords.size() < points.size() * 2) return;
   if (gGLState.multitextureSupported)
   {
      glActiveTextureARB(GL_TEXTURE0_ARB);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
   }
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_POLYGON_OFFSET_FILL);
   // Pulls the pass toward the viewer so it passes the depth test over the same surfaces.
   glPolygonOffset(-1.0f, -1.0f);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, gFogTexture.glName);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   for (U16 s : gVisibleSurfaces)
   {
      const Surface& surface = surfaces[s];
      // Points are in strip order, so each winding goes straight into a triangle strip.
      glBegin(GL_TRIANGLE_STRIP);
      for (U32 k = 0; k < surface.windingCount; k++)
      {
         const U32 p = windings[surface.windingStart + k];
         glTexCoord2f(gFogCoords[p * 2], gFogCoords[p * 2 + 1]);
         glVertex3fv(&points[p].point.x);
      }
      glEnd();
   }
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_POLYGON_OFFSET_FILL);
   // Blending returns to plain replacement.
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisable(GL_BLEND);
}

void Interior::renderEnvironmentMaps(MaterialList* materials)
{
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(-1.0f, -1.0f);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glActiveTextureARB(GL_TEXTURE1_ARB);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   for (U16 s : gEnvironmentSurfaces)
   {
      const Surface& surface = surfaces[s];
      // Alpha per surface: its material's environment factor.
      const F32 factor = environmentFactors[surface.textureIndex];
      glActiveTextureARB(GL_TEXTURE0_ARB);
      glBindTexture(GL_TEXTURE_2D, materials && surface.textureIndex < materials->size()
                                       ? materials->getMaterial(surface.textureIndex).getGLName()
                                       : 0);
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glBindTexture(GL_TEXTURE_2D, environmentMaps[surface.textureIndex]->getGLName());
      const PlaneF plane = getSurfacePlane(surface);
      const Point3F n(plane.x, plane.y, plane.z);
      const TexMapping& tex = texMappings[surface.texMappingIndex];
      glBegin(GL_TRIANGLE_STRIP);
      for (U32 k = 0; k < surface.windingCount; k++)
      {
         const PaddedPoint& p = points[windings[surface.windingStart + k]];
         const F32 fog = gFogNeeded ? p.fog : 0.0f;
         const Point3F d = p.point - gEyePoint;
         // Reflects the view direction across the surface: r = d - 2 (d . n) n.
         const Point3F r = d - n * (2.0f * mDot(d, n));
         const F32 m = std::sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0f) * (r.z + 1.0f));
         // Sphere-map coordinates: m = |r + (0,0,1)|, s = r.x / 2m + 0.5; e.g. r = (0,0,1) gives m
         // = 2 and (0.5, 0.5), and r = (0,0,-1) gives m = 0 and the centre as well.
         const F32 inv = m > 0.0f ? 1.0f / (2.0f * m) : 0.0f;
         // Fog fades the reflection; e.g. factor 0.5 and fog 0.2 give alpha 0.4.
         glColor4f(1.0f, 1.0f, 1.0f, factor * (1.0f - fog));
         glMultiTexCoord2fARB(GL_TEXTURE0_ARB, planeAt(tex.planeS, p.point), planeAt(tex.planeT, p.point));
         glMultiTexCoord2fARB(GL_TEXTURE1_ARB, r.x * inv + 0.5f, r.y * inv + 0.5f);
         glVertex3f(p.point.x, p.point.y, p.point.z);
      }
      glEnd();
   }
   glDisable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_POLYGON_OFFSET_FILL);
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisable(GL_BLEND);
   // The current colour is left white for later drawing.
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void Interior::computeVertexColors(U32 item, Vector<ColorI>& normalOut, Vector<ColorI>& alarmOut) const
{
   // Every winding entry starts black; alarm colours exist only when alarm light maps do.
   normalOut.setSize(windings.size());
   for (ColorI& c : normalOut)
      c = ColorI(0, 0, 0, 255);
   if (hasAlarmLightMaps)
   {
      alarmOut.setSize(windings.size());
      for (ColorI& c : alarmOut)
         c = ColorI(0, 0, 0, 255);
   }
   else
      alarmOut.clear();
   // Without a light-map store key every colour stays black.
   if (lightMapStoreKey == -1) return;

   for (U32 s = 0; s < surfaces.size(); s++)
   {
      const Surface& surface = surfaces[s];
      if (s >= lightMapMappings.size()) break;
      const TexMapping& mapping = lightMapMappings[s];
      // A second pass fills the alarm colours from the alarm light maps.
      for (U32 pass = 0; pass < (hasAlarmLightMaps ? 2u : 1u); pass++)
      {
         const Vector<U8>& indices = pass ? alarmLightMapIndices : normalLightMapIndices;
         if (s >= indices.size()) continue;
         TextureObject* map = InteriorLightMapStore::getLightMap(U32(lightMapStoreKey), indices[s], item);
         // A bitmap dropped after a lighting pass leaves the surface black.
         const GBitmap* bitmap = map ? map->bitmap : nullptr;
         if (!bitmap) continue;
         Vector<ColorI>& out = pass ? alarmOut : normalOut;
         const S32 w = S32(bitmap->getWidth()), h = S32(bitmap->getHeight());
         for (U32 k = 0; k < surface.windingCount; k++)
         {
            const U32 windingIndex = surface.windingStart + k;
            const Point3F& p = points[windings[windingIndex]].point;
            // A texel is picked from the light-map mapping and clamped to the bitmap; e.g. w = 64
            // and s = 0.5 give x = 32, and s = 1.0 gives 64, clamped to 63.
            const S32 x = std::min(w - 1, std::max(0, S32(std::floor(F32(w) * planeAt(mapping.planeS, p)))));
            const S32 y = std::min(h - 1, std::max(0, S32(std::floor(F32(h) * planeAt(mapping.planeT, p)))));
            ColorI c;
            bitmap->getColor(U32(x), U32(y), c);
            // Alpha is forced opaque whatever the bitmap holds.
            c.alpha = 255;
            out[windingIndex] = c;
         }
      }
   }
}

// Draws every valid surface, not just the visible list, with GL lighting and one normal per
// surface.
void Interior::renderGLLit(MaterialList* materials)
{
   const S32 savedBin = gGLState.metricsBin;
   gGLState.metricsBin = 2;
   glEnable(GL_LIGHTING);
   const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 0.0f};
   // White ambient and diffuse leave the light colour to modulate the texture.
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
   glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glDisable(GL_BLEND);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   const bool fogCoords = gFogNeeded && usesFogCoordinates();

   static Vector<LightMappedVertex> vertices;
   static Vector<U32> indices;
   vertices.setSize(256);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   // Pointers are set once after the buffer is sized and stay valid while the buffer is only
   // written by index.
   glVertexPointer(3, GL_FLOAT, sizeof(LightMappedVertex), &vertices[0].x);
   glTexCoordPointer(2, GL_FLOAT, sizeof(LightMappedVertex), &vertices[0].s0);
   if (fogCoords)
   {
      glEnableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
      glFogCoordPointerEXT(GL_FLOAT, sizeof(LightMappedVertex), &vertices[0].fog);
   }
   // A sentinel name forces the first bind.
   U32 bound = 0xFFFFFFFFu;
   for (U32 s = 0; s < surfaces.size(); s++)
   {
      if (!isValidSurface(s)) continue;
      const Surface& surface = surfaces[s];
      if (surface.windingCount < 3) continue;
      U32 name = 0;
      if (materials && surface.textureIndex < materials->size())
         name = materials->getMaterial(surface.textureIndex).getGLName();
      if (name != bound)
      {
         glBindTexture(GL_TEXTURE_2D, name);
         bound = name;
      }
      const PlaneF& plane = planes[surface.planeIndex & PlaneIndexMask];
      glNormal3f(plane.x, plane.y, plane.z);
      const TexMapping& tex = texMappings[surface.texMappingIndex];
      indices.clear();
      // Each surface is drawn on its own, so its indices start at 0.
      stripToTriangles(surface.windingCount, 0, indices);
      for (U32 k = 0; k < surface.windingCount; k++)
      {
         const PaddedPoint& p = points[windings[surface.windingStart + k]];
         vertices[k] = LightMappedVertex{p.point.x,
                                         p.point.y,
                                         p.point.z,
                                         p.fog,
                                         planeAt(tex.planeS, p.point),
                                         planeAt(tex.planeT, p.point),
                                         0.0f,
                                         0.0f};
      }
      glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.address());
      gGLState.primCount[2]++;
      gGLState.triCount[2] += S32(indices.size() / 3);
   }
   if (fogCoords) glDisableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_LIGHTING);
   // Textured fog is drawn over the lit surfaces when hardware fog coordinates were not used.
   if (gFogNeeded && !fogCoords) renderFogPass();
   gGLState.metricsBin = savedBin;
}
