// Loads arbitrary bytes as a ".dif" interior file and walks what a loaded
// file offers: zone lookups, ray casts, hull searches and hull convexes
// (features and polygons) through every level's box, zones in that box,
// portal scoping from each zone, the light names and the surfaces' points.
// Input that starts with "MAP\n" is read as a ".map" text instead: parse,
// brushes, geometry scale, texture-axis normalisation, rays and polygons.
// Seeds: fuzz/interiorSeeds.cpp (writer-made buildings).

#include <cstring>
#include <memory>

#include "console/console.h"
#include "collision/collision.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "fuzzUse.h"
#include "interior/interior.h"
#include "collision/concretePolyList.h"
#include "interior/interiorConvex.h"
#include "collision/convexBrush.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRes.h"
#include "math/mMatrix.h"

namespace
{
// Drives one loaded level through its query methods using only points from its own bounding box,
// so every probe depends on the file's data; results are added to a volatile sink so the calls are
// kept.
void useLevel(Interior& level)
{
   const Box3F& box = level.boundingBox;
   volatile S32 sink = 0;
   // Nine probe points: for c from 0 to 7, bit 0 picks max or min x, bit 1 picks y and bit 2 picks
   // z; c = 8 is the box centre. For example, c = 5 (binary 101) gives (max.x, min.y, max.z).
   for (U32 c = 0; c < 9; c++)
   {
      const Point3F p = c == 8 ? (box.min + box.max) * 0.5f
                               : Point3F(c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y,
                                         c & 4 ? box.max.z : box.min.z);
      sink = sink + level.zoneAtPoint(p);
   }
   RayInfo info;
   for (U32 c = 0; c < 4; c++)
   {
      // Each ray runs from a bottom corner to the diagonally opposite top corner, so it crosses
      // the whole box. For c = 1, a is (max.x, min.y, min.z) and b is (min.x, max.y, max.z).
      const Point3F a(c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y, box.min.z);
      const Point3F b(c & 1 ? box.min.x : box.max.x, c & 2 ? box.min.y : box.max.y, box.max.z);
      if (level.castRay(a, b, info)) sink = sink + S32(info.face) + S32(info.t);
   }
   Vector<U16> hulls;
   level.findHullsInBox(box, hulls);
   // Every hull's convex, and vehicle hull 0: features and polygons.
   InteriorConvex convex;
   convex.interior = &level;
   // The loop starts at -1 and stops after index 63, so a file that claims many hulls still gives
   // a short run.
   for (S32 h = -1; h < S32(level.collisionHulls.size()) && h < 64; h++)
   {
      convex.hullIndex = h;
      ConvexFeature feature;
      // Identity transform with a fixed direction that is not along an axis.
      convex.getFeatures(MatrixF(true), Point3F(0.3f, -0.5f, 0.8f), &feature);
      sink = sink + S32(feature.mVertexList.size() + feature.mFaceList.size());
      ConcretePolyList list;
      list.setTransform(MatrixF(true), Point3F(1, 1, 1));
      convex.getPolyList(&list);
      sink = sink + S32(list.mPolyList.size());
   }
   level.findVehicleHullsInBox(box, hulls);
   Vector<U32> zones;
   sink = sink + level.getZonesInBox(box, MatrixF(true), zones) + S32(zones.size());
   Vector<U8> marks;
   // At most the first 8 zones are scoped, each from the box centre; the same marks vector is
   // reused across calls and not cleared here.
   for (U32 z = 0; z < level.zones.size() && z < 8; z++)
      sink = sink + level.scopeZones(S32(z), (box.min + box.max) * 0.5f, marks);
   Vector<U32> outline;
   for (U32 s = 0; s < level.surfaces.size(); s++)
      level.getSurfaceOutline(s, outline);
   for (const Interior::LightAnimation& light : level.lightAnimations)
   {
      // The name starts at the file's nameIndex within the name buffer, and strlen reads until a
      // zero byte.
      const char* name = level.lightNameBuffer.address() + light.nameIndex;
      fuzzUseBytes(name, std::strlen(name));
   }
   for (U32 i = 0; i < level.surfaces.size(); i++)
   {
      const Interior::Surface& s = level.surfaces[i];
      sink = sink + level.surfaceZones[i];
      // Two levels of indexing: windingStart + w picks an entry in windings, and that entry picks
      // the point.
      for (U32 w = 0; w < s.windingCount; w++)
         fuzzUseBytes(&level.points[level.windings[s.windingStart + w]], sizeof(Interior::PaddedPoint));
   }
}
} // namespace

// Reads the text after the prefix as a map, then scales it, normalises texture axes and probes
// each brush.
void useMap(const U8* data, size_t size)
{
   InteriorMapResource res;
   res.readText(reinterpret_cast<const char*>(data), U32(size));
   res.applyGeometryScale();
   Vector<U32> sizes;
   for (U32 i = 0; i < res.mMaterials.size(); i++)
      sizes.push_back(i % 3 == 0 ? 0 : 64);
   res.normaliseTextureAxes(sizes, sizes);
   volatile S32 sink = 0;
   for (InteriorMapResource::Brush& b : res.mBrushes)
   {
      const Box3F& box = b.brush->mBounds;
      RayInfo info;
      // The ray starts one unit below the min corner and ends one unit past the max corner, so
      // both ends lie outside the brush bounds.
      if (b.brush->castRay(box.min - Point3F(1, 1, 1), box.max + Point3F(1, 1, 1), &info)) sink = sink + S32(info.t);
      ConcretePolyList list;
      list.setTransform(MatrixF(true), Point3F(1, 1, 1));
      if (b.brush->mStatus == ConvexBrush::Good) b.brush->getPolyList(&list);
      sink = sink + S32(list.mPolyList.size());
   }
}

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   // The string table and console are created once and kept for all later inputs.
   static bool initialised = false;
   if (!initialised)
   {
      StringTable::create();
      Con::init();
      initialised = true;
   }
   if (size >= 4 && std::memcmp(data, "MAP\n", 4) == 0)
   {
      useMap(data + 4, size - 4);
      return 0;
   }
   // An exact-size copy; an empty input still allocates 1 byte so the stream gets a valid pointer.
   std::unique_ptr<U8[]> bytes(new U8[size ? size : 1]);
   if (size) std::memcpy(bytes.get(), data, size);
   MemStream stream(U32(size), bytes.get(), true, false);
   // A null result ends the input; otherwise the unique_ptr deletes the resource when the input is
   // done.
   std::unique_ptr<InteriorResource> res(static_cast<InteriorResource*>(constructInteriorResource(stream)));
   if (!res) return 0;
   for (Interior* level : res->detailLevels)
      useLevel(*level);
   for (Interior* level : res->subObjects)
      useLevel(*level);
   return 0;
}
