// The terrain lighting proxy, the square search under box shadows and the
// static-shape occluders.

#include "lighting/sceneLighting.h"

#include "collision/concretePolyList.h"
#include "console/console.h"
#include "dgl/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkLightingPack.h"
#include "lighting/shadowVolumeBSP.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/terrData.h"

#include <cstring>

namespace
{
// Each terrain colour buffer holds 512 x 512 lexels; the persist code copies this count times 2
// bytes, so the stored light map uses 2 bytes per lexel.
const U32 LightMapPixels = 512 * 512;
// Type mask passed to the container query in light(); isStaticShape still filters each returned
// object.
const U32 StaticShapeTypeBit = 0x80000000u;

struct ShapeCollect
{
   Vector<SceneObject*> objects;
};

// Container callback that appends every reported object to the ShapeCollect passed as the opaque
// data pointer.
void collectShape(SceneObject* object, void* data)
{
   static_cast<ShapeCollect*>(data)->objects.push_back(object);
}
} // namespace

SceneLighting::TerrainProxy::TerrainProxy(SceneObject* object) : ObjectProxy(object) {}

SceneLighting::TerrainProxy::~TerrainProxy()
{
   // light() deletes the BSP and resets the pointer to null after each pass, so this delete only
   // frees a BSP left over from an unfinished pass.
   delete mShadowBSP;
}

TerrainBlock* SceneLighting::TerrainProxy::getTerrain() const
{
   return static_cast<TerrainBlock*>(mObject.getObject());
}

void SceneLighting::TerrainProxy::init()
{
   // Both accumulators restart at zero, because lightVector adds into mVectorColours for every
   // light rather than overwriting it.
   mVectorColours.assign(LightMapPixels, ColorF(0.0f, 0.0f, 0.0f, 0.0f));
   mStaticColours.assign(LightMapPixels, ColorF(0.0f, 0.0f, 0.0f, 0.0f));
   // The mask is only ever grown here, never shrunk.
   if (mShadowMask.size() < 8192) mShadowMask.resize(8192);
}

bool SceneLighting::TerrainProxy::preLight(LightInfo* light)
{
   if (!getTerrain()) return false;
   // Static point and spot lights are queued in mStaticLights so the terrain light-map helper gets
   // the whole static list on each call; every accepted light starts with a clear square mask.
   if (light->mType == LightInfo::StaticPoint || light->mType == LightInfo::StaticSpot)
   {
      mStaticLights.push_back(light);
      clearMask();
      return true;
   }
   if (light->mType == LightInfo::Vector)
   {
      clearMask();
      return true;
   }
   // Any other light type, or a proxy whose terrain is gone, is rejected.
   return false;
}

void SceneLighting::TerrainProxy::light(LightInfo* light)
{
   TerrainBlock* terrain = getTerrain();
   if (!terrain) return;
   if (light->mType == LightInfo::StaticPoint || light->mType == LightInfo::StaticSpot)
   {
      qkTerrainLightMap::lightTerrain(terrain, mStaticColours, mStaticLights, light);
      return;
   }
   // A fresh BSP is built for every non-static light; it is filled with occluders only for vector
   // lights when the lighting profile allows shadows.
   mShadowBSP = new ShadowVolumeBSP;
   if (light->mType == LightInfo::Vector && gQkLightingProfileAllowShadows)
   {
      if (SceneLighting* lighting = SceneLighting::getCurrent())
         for (ObjectProxy* proxy : lighting->getLitObjects())
         {
            InteriorProxy* interior = dynamic_cast<InteriorProxy*>(proxy);
            // An interior joins the BSP only if its object has type bit 8 and markInteriorShadow
            // found at least one terrain square under its box shadow.
            if (interior && interior->getObject() && (interior->getObject()->getTypeMask() & 8) &&
                markInteriorShadow(this, interior))
               addInteriorToBSP(mShadowBSP, interior, light, -1);
         }
      ShapeCollect shapes;
      // This box spans the whole world, so the query returns every object carrying the
      // static-shape bit.
      const Box3F everything(Point3F(-1e9f, -1e9f, -1e9f), Point3F(1e9f, 1e9f, 1e9f));
      gClientContainer.findObjects(everything, StaticShapeTypeBit, collectShape, &shapes);
      for (SceneObject* shape : shapes.objects)
         if (isStaticShape(shape) && markShapeShadow(this, shape, light)) addShapeToBSP(shape, mShadowBSP, light);
   }
   // lightVector reads mShadowBSP, so the BSP must be built before this call and freed only after
   // it.
   lightVector(light);
   delete mShadowBSP;
   mShadowBSP = nullptr;
}

void SceneLighting::TerrainProxy::lightVector(const LightInfo* light)
{
   TerrainBlock* terrain = getTerrain();
   // Rebuilds the buffers if init has not run yet.
   if (mVectorColours.size() != LightMapPixels) init();
   Point3F direction = light->mDirection;
   direction.normalize();
   // A straight-down light has no horizontal direction to sweep along, so it adds nothing, not
   // even ambient.
   if (direction.x == 0.0f && direction.y == 0.0f) return;

   const S32 level = terrainGenerateLevel();
   TerrainSunSweep sweep(terrain, direction, level);
   const S32 group = sweep.getGroup();
   const bool sweepX = sweep.isSweepX();
   const ColorF ambient = light->mAmbient;
   const ColorF colour = light->mColour;
   const Point3F position = terrain->getTransform().getPosition();
   const F32 w = F32(terrain->getSquareSize()) * 0.5f;
   const bool allowSplits = Con::getBoolVariable("$pref::sceneLighting::terrainAllowLexelSplits", false);

   std::vector<F32> factors(512, 1.0f);
   // Returns how much of a lexel is lit, from 0 to 1. For lexel px=3, py=2 the mask index is 3/2 +
   // 256*(2/2) = 257, so each terrain square covers 2 x 2 lexels. Lexels in unmarked squares are
   // fully lit without a BSP test.
   auto shadowFactor = [&](S32 sx, S32 sy, S32 px, S32 py) -> F32 {
      if (!isMarked(U32(px / 2 + 256 * (py / 2)))) return 1.0f;
      // The normal is sampled at the centre of the sample group; a lexel facing away from the
      // light is fully dark.
      const Point3F normal = sweep.normalAt(sx + group / 2, sy + group / 2);
      const F32 nl = -mDot(normal, direction);
      if (nl <= 0.0f) return 0.0f;
      if (allowSplits || !mShadowBSP) return 1.0f;
      ShadowVolumeBSP::SVPoly* poly = mShadowBSP->createPoly();
      // Each lexel is half a square wide. With a square size of 8, w = 4, so px = 3 starts at
      // world x = 12 + position.x.
      const F32 X = F32(px) * w + position.x, Y = F32(py) * w + position.y;
      poly->winding = {Point3F(X, Y, sweep.heightAt(sx, sy)), Point3F(X + w, Y, sweep.heightAt(sx + group, sy)),
                       Point3F(X + w, Y + w, sweep.heightAt(sx + group, sy + group)),
                       Point3F(X, Y + w, sweep.heightAt(sx, sy + group))};
      poly->plane = ShadowVolumeBSP::planeThrough(poly->winding[2], poly->winding[0], poly->winding[1]);
      const F32 area = ShadowVolumeBSP::getPolyListArea(poly);
      // The lit fraction is the area the BSP leaves lit divided by the quad's full area. A
      // degenerate quad counts as fully lit, and rounding is clamped to 0..1.
      F32 factor = area > 0.0f ? mShadowBSP->getLitArea(poly) / area : 1.0f;
      mShadowBSP->recyclePoly(poly);
      return factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
   };

   sweep.run(
       [&](S32 sx, S32 sy, bool firstRow, bool shaded) {
          // Sample coordinates are shifted down by the level and wrapped into 512. At level 1, sx
          // = 1030 gives 515 & 511 = 3.
          const S32 px = (sx >> level) & 511, py = (sy >> level) & 511;
          const S32 along = sweepX ? sy : sx;
          const S32 column = sweepX ? py : px;
          // The shadow factor is computed once per column, only on the first row of the sweep
          // where the along-sweep coordinate is a multiple of group. It is cached in factors and
          // reused for the rest of that column.
          if (firstRow && along % group == 0) factors[U32(column)] = shadowFactor(sx, sy, px, py);
          ColorF& out = mVectorColours[U32(px + 512 * py)];
          F32 nl = 0.0f;
          if (!shaded) nl = -mDot(sweep.normalAt(sx, sy), direction);
          // Shaded samples, and samples facing away from the light, get k = 0 and so add only the
          // ambient term.
          const F32 k = nl > 0.0f ? nl * factors[U32(column)] : 0.0f;
          out.red += colour.red * k + ambient.red;
          out.green += colour.green * k + ambient.green;
          out.blue += colour.blue * k + ambient.blue;
          out.alpha += colour.alpha * k + ambient.alpha;
       },
       [&](S32, bool) { std::fill(factors.begin(), factors.end(), 1.0f); });

   // Each lexel receives 2^level x 2^level samples, so the sum is divided by 4^level. At level 1
   // the scale is 0.25.
   const F32 scale = 1.0f / F32(1 << (2 * level));
   auto clamp = [](F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
   for (ColorF& c : mVectorColours)
      c.set(clamp(c.red * scale), clamp(c.green * scale), clamp(c.blue * scale), clamp(c.alpha * scale));
}

void SceneLighting::TerrainProxy::postLight(bool lastLight)
{
   TerrainBlock* terrain = getTerrain();
   // The light map is written once, after the last light, and only if the buffers were
   // initialised.
   if (!terrain || !lastLight || mVectorColours.size() != LightMapPixels) return;
   qkWriteTerrainLightMap(terrain, mVectorColours.data(), mStaticColours.data());
   terrain->initMaterialBlender();
}

// Returns 0 when the terrain object is gone.
U32 SceneLighting::TerrainProxy::getResourceCRC()
{
   TerrainBlock* terrain = getTerrain();
   return terrain ? terrain->getCRC() : 0;
}

bool SceneLighting::TerrainProxy::checkPersistInfo(PersistInfo::PersistChunk* chunk)
{
   TerrainBlock* terrain = getTerrain();
   auto* data = dynamic_cast<PersistInfo::TerrainChunk*>(chunk);
   // Persisted data is usable only if the chunk is a terrain chunk holding exactly one entry per
   // lexel and the terrain has a light map to receive it.
   return terrain && terrain->getLightMap() && data && data->lightMapData.size() == LightMapPixels;
}

bool SceneLighting::TerrainProxy::setPersistInfo(PersistInfo::PersistChunk* chunk)
{
   // The base state is restored even when the chunk is then rejected.
   ObjectProxy::setPersistInfo(chunk);
   if (!checkPersistInfo(chunk)) return false;
   TerrainBlock* terrain = getTerrain();
   auto* data = static_cast<PersistInfo::TerrainChunk*>(chunk);
   std::memcpy(terrain->getLightMap()->getBits(), data->lightMapData.data(), LightMapPixels * 2);
   terrain->initMaterialBlender();
   return true;
}

bool SceneLighting::TerrainProxy::getPersistInfo(PersistInfo::PersistChunk* chunk)
{
   ObjectProxy::getPersistInfo(chunk);
   TerrainBlock* terrain = getTerrain();
   auto* data = dynamic_cast<PersistInfo::TerrainChunk*>(chunk);
   if (!terrain || !terrain->getLightMap() || !data) return false;
   data->lightMapData.resize(LightMapPixels);
   std::memcpy(data->lightMapData.data(), terrain->getLightMap()->getBits(), LightMapPixels * 2);
   return true;
}

// ---- squares under a shadow ------------------------------------------------

bool SceneLighting::findShadowedSquares(TerrainProxy* proxy, const Vector<PlaneF>& planes, Vector<U16>& squares)
{
   TerrainBlock* terrain = proxy ? proxy->getTerrain() : nullptr;
   TerrainFile* file = terrain ? terrain->getFile() : nullptr;
   if (!file) return false;
   const U32 before = squares.size();
   const U32 planeCount = planes.size() < 8 ? planes.size() : 8;
   const F32 size = F32(terrain->getSquareSize());
   const Point3F position = terrain->getTransform().getPosition();

   // A work item for the quadtree walk: a grid level, a cell origin in squares, and a bit set of
   // the planes the cell still straddles.
   struct Entry
   {
      U32 level;
      U16 mask;
      S32 x, y;
   };
   std::vector<Entry> stack;
   // The walk starts at the top grid level with the first eight planes active; any planes past
   // eight are ignored.
   stack.push_back({TerrainConst::GridLevels - 1, U16(0x00FF), 0, 0});
   while (!stack.empty())
   {
      const Entry e = stack.back();
      stack.pop_back();
      const GridSquare* node = file->findSquare(e.level, e.x, e.y);
      const F32 extent = size * F32(1 << e.level);
      // Cell bounds come from the square's stored height range, divided by 32.
      const Point3F min(F32(e.x) * size + position.x, F32(e.y) * size + position.y, node->minHeight / 32.0f);
      const Point3F max(min.x + extent, min.y + extent, node->maxHeight / 32.0f);
      U16 mask = 0;
      bool dropped = false;
      for (U32 i = 0; e.mask && i < planeCount; i++)
      {
         if (!(e.mask & (1 << i))) continue;
         const PlaneF& p = planes[i];
         // farCorner is the box corner furthest along the plane normal. If even it lies on or
         // behind the plane, the whole cell is outside and is dropped. For example, with plane
         // (1,0,0,-10) and the box x range 0..8, the far x is 8 and its distance is -2.
         const Point3F farCorner(p.x > 0.0f ? max.x : min.x, p.y > 0.0f ? max.y : min.y, p.z > 0.0f ? max.z : min.z);
         const Point3F nearCorner(p.x > 0.0f ? min.x : max.x, p.y > 0.0f ? min.y : max.y, p.z > 0.0f ? min.z : max.z);
         if (p.distToPlane(farCorner) <= 0.0f)
         {
            dropped = true;
            break;
         }
         // If the nearest corner is behind the plane, the cell straddles it, and the plane stays
         // active for the children. Planes the cell lies fully in front of are not retested below.
         if (p.distToPlane(nearCorner) <= 0.0f) mask |= U16(1 << i);
      }
      if (dropped) continue;
      if (e.level == 0)
      {
         // Leaf squares are encoded as x + 256*y.
         squares.push_back(U16(e.x + 256 * e.y));
         continue;
      }
      const S32 h = 1 << (e.level - 1);
      // Pushed in reverse so the children are visited in order.
      stack.push_back({e.level - 1, mask, e.x + h, e.y + h});
      stack.push_back({e.level - 1, mask, e.x, e.y + h});
      stack.push_back({e.level - 1, mask, e.x + h, e.y});
      stack.push_back({e.level - 1, mask, e.x, e.y});
   }
   // Returns true only if this call appended at least one square.
   return squares.size() > before;
}

bool SceneLighting::markInteriorShadow(TerrainProxy* terrain, InteriorProxy* interior)
{
   // The shadow region is bounded by the interior's terrain test planes together with the plane of
   // every box-shadow polygon.
   Vector<PlaneF> planes = interior->mTerrainTestPlanes;
   for (void* p : interior->mBoxShadowPolys)
      planes.push_back(static_cast<ShadowVolumeBSP::SVPoly*>(p)->plane);
   Vector<U16> squares;
   if (!findShadowedSquares(terrain, planes, squares)) return false;
   for (U16 s : squares)
      terrain->mark(s);
   return true;
}

bool SceneLighting::markShapeShadow(TerrainProxy* terrain, SceneObject* shape, const LightInfo* light)
{
   if (!terrain || !terrain->getTerrain() || !shape || light->mType != LightInfo::Vector) return false;
   ShadowVolumeBSP bsp;
   Vector<void*> polys;
   Vector<PlaneF> planes;
   // Builds the shape's box shadow in a local BSP only to get its bounding planes; the BSP is
   // discarded on return.
   buildBoxShadow(shape->getObjBox(), shape->getTransform(), shape->getScale(), light, &bsp, polys, nullptr, planes);
   for (void* p : polys)
      planes.push_back(static_cast<ShadowVolumeBSP::SVPoly*>(p)->plane);
   Vector<U16> squares;
   const bool found = findShadowedSquares(terrain, planes, squares);
   for (U16 s : squares)
      terrain->mark(s);
   return found;
}

void SceneLighting::addShapeToBSP(SceneObject* shape, ShadowVolumeBSP* bsp, const LightInfo* light)
{
   if (!shape || !bsp || light->mType != LightInfo::Vector) return;
   ConcretePolyList list;
   const Box3F everything(Point3F(-1e9f, -1e9f, -1e9f), Point3F(1e9f, 1e9f, 1e9f));
   // A box and sphere of this size collect all of the shape's polygons.
   shape->buildPolyList(&list, everything, SphereF(Point3F(0.0f, 0.0f, 0.0f), 1e9f));
   for (const ConcretePolyList::Poly& poly : list.mPolyList)
   {
      if (poly.vertexCount < 3) continue;
      const Point3F& a = list.mVertexList[list.mIndexList[poly.vertexStart]];
      const Point3F& b = list.mVertexList[list.mIndexList[poly.vertexStart + 1]];
      const Point3F& c = list.mVertexList[list.mIndexList[poly.vertexStart + 2]];
      const PlaneF plane = ShadowVolumeBSP::planeThrough(c, a, b);
      // Faces whose plane normal points along the light direction, with a dot product of at least
      // 0.01, are skipped. Each kept face is inserted with its plane flipped, as a triangle of its
      // first three vertices, after its shadow volume is built.
      if (mDot(plane, light->mDirection) >= 0.01f) continue;
      ShadowVolumeBSP::SVPoly* svPoly = bsp->createPoly();
      svPoly->winding = {a, b, c};
      svPoly->plane = PlaneF(-plane.x, -plane.y, -plane.z, -plane.d);
      bsp->buildPolyVolume(light, svPoly);
      bsp->insertPoly(svPoly);
   }
}
