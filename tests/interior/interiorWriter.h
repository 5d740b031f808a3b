/*
 * Serializes an in-memory File into the byte layout the InteriorResource reader consumes: its
 * levels, its sub-object levels, then the file-wide triggers, moving parts, named points, vehicle
 * set and entities. It also builds a fixture to feed it. Writer appends every value to one growing
 * byte vector. Writer::file drives the walk and calls level once per detail level and per
 * sub-object level. Before each item, mark records the offset reached so far. The free write()
 * wraps a Writer, and cutAt, putU32 and putU16 then work on copies of its bytes.
 */
#ifndef TESTS_INTERIOR_INTERIORWRITER_H
#define TESTS_INTERIOR_INTERIORWRITER_H

// Writes ".dif" interior files, for tests and fuzz seeds: the in-memory
// records of an InteriorResource go out in the file form the reader takes.
// Each level keeps the per-surface light-map code the file stores. A mark
// names the file offset of every item of the first level, so corrupters can
// cut the file there or overwrite a count or an index. Also builds a small
// building: two rooms along y joined by a portal, with everything a level
// holds.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"
#include "interior/interiorSubObject.h"
#include "brushLevel.h"

namespace interiorWriter
{
// One detail level: the Interior that holds its arrays, plus a light-map code for each surface;
// surfaces past the end of lightMapCodes are written with code 0.
struct Level
{
   // Each Level starts with its own fresh Interior; the unique_ptr makes Level move-only, so a
   // moved Level takes the Interior with it.
   std::unique_ptr<Interior> level = std::make_unique<Interior>();
   std::vector<U16> lightMapCodes; // per surface
};

// Everything Writer::file emits, with flags that switch optional blocks on or off.
struct File
{
   // Written as the file's first word; nothing in the writer changes the layout by version.
   U32 version = 44;
   // When true, a 4 x 4 PNG follows the flag byte; its pixels do not come from this struct.
   bool preview = false;
   std::vector<Level> levels;
   std::vector<Level> subLevels;
   std::vector<InteriorResource::Trigger> triggers;
   std::vector<InteriorResource::MovingInterior> movingInteriors;
   std::vector<InteriorResource::NamedPoint> namedPoints;
   // Adds the vehicle collision set after the named points.
   bool vehicleSet = false;
   // Any other value writes only the flag word; 2 also adds a count, the entities and a trailing
   // zero word.
   U32 entityFlag = 0; // 2 writes the entities
   std::vector<InteriorResource::GameEntity> entities;
   // Flag 1 adds extensionValue and a zero word after each level's reserved words, sub-object
   // levels included; any other flag writes the flag word alone.
   U32 extensionFlag = 0; // of every level
   U32 extensionValue = 0;
};

// A named offset into Writer::bytes: the buffer size just before the named item, so it is where
// that item's first byte lands (for a list, its count word).
struct Mark
{
   std::string name;
   U32 offset;
};

// Appends values in the reader's order; no method seeks back or rewrites, so bytes only grows.
class Writer
{
public:
   std::vector<U8> bytes;
   std::vector<Mark> marks; // items of the first level and of the file

   void u8(U8 v) { bytes.push_back(v); }
   // Multi-byte values are copied from memory as they are, so the file takes the host's byte
   // order.
   void u16(U16 v) { raw(&v, 2); }
   void u32(U32 v) { raw(&v, 4); }
   void f32(F32 v) { raw(&v, 4); }
   void raw(const void* p, size_t n)
   {
      const U8* b = static_cast<const U8*>(p);
      bytes.insert(bytes.end(), b, b + n);
   }
   void point(const Point3F& p)
   {
      f32(p.x);
      f32(p.y);
      f32(p.z);
   }
   void plane(const PlaneF& p)
   {
      f32(p.x);
      f32(p.y);
      f32(p.z);
      f32(p.d);
   }
   // One length byte, then the characters with no terminator: "abc" becomes 3 followed by the
   // three characters.
   void string(const char* s)
   {
      const size_t n = std::strlen(s);
      u8(U8(n));
      raw(s, n);
   }
   // Each channel in 0..1 becomes a rounded byte, in the order red, green, blue, alpha: 1.0 gives
   // 255.5, cut to 255; 0.5 gives 128.
   void colour(const ColorF& c)
   {
      for (F32 v : {c.red, c.green, c.blue, c.alpha})
         u8(U8(v * 255.0f + 0.5f));
   }
   // Does nothing unless record is set, which is how only the first level and the file-level items
   // get marks.
   void mark(const char* name, bool record)
   {
      if (record) marks.push_back(Mark{name, U32(bytes.size())});
   }
   // Something that writes itself to a Stream: a PNG or a material list.
   template <class F> void stream(F write)
   {
      // A 1 MiB scratch buffer: whatever write produces must fit in it. Only the bytes up to the
      // stream's final position are copied, so unused space never reaches the file.
      std::vector<U8> buffer(1 << 20);
      MemStream s(U32(buffer.size()), buffer.data(), false, true);
      write(s);
      raw(buffer.data(), s.getPosition());
   }
   // The element count as a 32-bit word, then each element through the callback; an empty Vector
   // writes just a zero word.
   template <class T, class F> void list(const Vector<T>& v, F each)
   {
      u32(v.size());
      for (const T& e : v)
         each(e);
   }

   // A count, then each entry's name and value as length-prefixed strings.
   void dictionary(const InteriorDict& d)
   {
      u32(d.size());
      for (const InteriorDictEntry& e : d)
      {
         string(e.name);
         string(e.value);
      }
   }

   // Per hull: the start and count of its hull indices, its box as minX, maxX, minY, maxY, minZ,
   // maxZ, then its surface, plane and poly-list starts. The level and the vehicle set both use
   // it.
   void hulls(const Vector<Interior::CollisionHull>& v)
   {
      list(v,
           [&](const Interior::CollisionHull& h)
           {
              u32(h.hullStart);
              u16(h.hullCount);
              for (F32 f : {h.minX, h.maxX, h.minY, h.maxY, h.minZ, h.maxZ})
                 f32(f);
              u32(h.surfaceStart);
              u16(h.surfaceCount);
              u32(h.planeStart);
              u32(h.polyListPlaneStart);
              u32(h.polyListPointStart);
              u32(h.polyListStringStart);
           });
   }
   // The winding start goes out as 32 bits and the plane index as 16, then flags and winding count
   // as one byte each.
   void hidden(const Vector<Interior::HiddenSurface>& v)
   {
      list(v,
           [&](const Interior::HiddenSurface& s)
           {
              u32(s.windingStart);
              u16(s.planeIndex);
              u8(s.surfaceFlags);
              u8(s.windingCount);
           });
   }
   void runs(const Vector<Interior::WindingRun>& v)
   {
      list(v,
           [&](const Interior::WindingRun& r)
           {
              u32(r.windingStart);
              u32(r.windingCount);
           });
   }

   // Writes one level in the reader's order. record is true only for the first detail level. Each
   // mark then names the offset of the item after it, so a corrupter can cut the file before a
   // list or overwrite that list's count word.
   void level(const Level& desc, const File& file, bool record)
   {
      const Interior& l = *desc.level;
      auto u16s = [&](U16 v) { u16(v); };
      auto u32s = [&](U32 v) { u32(v); };
      auto u8s = [&](U8 v) { u8(v); };
      mark("version", record);
      // The level's own version word, always 0.
      u32(0);
      u32(l.detailLevel);
      u32(l.minPixels);
      point(l.boundingBox.min);
      point(l.boundingBox.max);
      point(l.boundingSphereCentre);
      f32(l.boundingSphereRadius);
      // One byte, nonzero when the level has alarm light maps.
      u8(l.hasAlarmLightMaps);
      u32(l.lightSlotCount);
      // One normal per plane.
      mark("normals", record);
      list(l.planes, [&](const PlaneF& p) { point(Point3F(p.x, p.y, p.z)); });
      // Planes go out as two lists: the normals list holds one normal per plane, and this list
      // gives each plane the index of its normal and its distance. Plane i always names normal i,
      // so no normal is shared; plane 2 writes 2, then its d.
      mark("planes", record);
      u32(l.planes.size());
      for (U32 i = 0; i < l.planes.size(); i++)
      {
         u16(U16(i));
         f32(l.planes[i].d);
      }
      mark("points", record);
      // Only the point is written; the PaddedPoint's padding float is dropped.
      list(l.points, [&](const Interior::PaddedPoint& p) { point(p.point); });
      mark("pointBytes", record);
      list(l.pointBytes, u8s);
      mark("texMappings", record);
      list(l.texMappings,
           [&](const Interior::TexMapping& m)
           {
              plane(m.planeS);
              plane(m.planeT);
           });
      mark("bspNodes", record);
      list(l.bspNodes,
           [&](const Interior::BSPNode& n)
           {
              u16(n.planeIndex);
              u16(n.frontChild);
              u16(n.backChild);
           });
      mark("bspSolidLeaves", record);
      list(l.bspSolidLeaves,
           [&](const Interior::SolidLeaf& s)
           {
              u32(s.surfaceStart);
              u16(s.surfaceCount);
           });
      mark("materialList", record);
      // The material list writes itself through a Stream. materialList is dereferenced here, so
      // even an empty level needs one (see emptyLevel).
      stream([&](Stream& s) { l.materialList->write(s); });
      mark("windings", record);
      list(l.windings, u32s);
      mark("windingRuns", record);
      runs(l.windingRuns);
      mark("zones", record);
      list(l.zones,
           [&](const Interior::Zone& z)
           {
              u16(z.portalStart);
              u16(z.portalCount);
              u32(z.surfaceStart);
              u16(z.surfaceCount);
              u16(z.zoneFlags);
           });
      mark("zoneSurfaces", record);
      list(l.zoneSurfaces, u16s);
      mark("zonePortalList", record);
      list(l.zonePortalList, u16s);
      mark("portals", record);
      list(l.portals,
           [&](const Interior::Portal& p)
           {
              u16(p.planeIndex);
              u16(p.windingRunCount);
              u32(p.windingRunStart);
              u16(p.zoneFront);
              u16(p.zoneBack);
           });
      mark("surfaces", record);
      // Written inline rather than through list, so that in the first level the offset of each
      // surface's light-map code can be marked as lightMapCode0, lightMapCode1 and so on.
      u32(l.surfaces.size());
      for (U32 i = 0; i < l.surfaces.size(); i++)
      {
         const Interior::Surface& s = l.surfaces[i];
         u32(s.windingStart);
         u8(s.windingCount);
         u16(s.planeIndex);
         u16(s.textureIndex);
         u32(s.texMappingIndex);
         u8(s.surfaceFlags);
         u32(s.outlineMask);
         if (record) marks.push_back(Mark{"lightMapCode" + std::to_string(i), U32(bytes.size())});
         // Only the code and the distance terms of the surface's light-map S and T planes are
         // stored; a missing code writes 0 and a missing mapping writes 0.0.
         u16(i < desc.lightMapCodes.size() ? desc.lightMapCodes[i] : 0);
         f32(l.lightMapMappings.size() > i ? l.lightMapMappings[i].planeS.d : 0.0f);
         f32(l.lightMapMappings.size() > i ? l.lightMapMappings[i].planeT.d : 0.0f);
         u16(s.lightCount);
         u32(s.lightSlotStart);
         u8(s.mapOffsetX);
         u8(s.mapOffsetY);
         u8(s.mapSizeX);
         u8(s.mapSizeY);
      }
      mark("normalLightMapIndices", record);
      list(l.normalLightMapIndices, u8s);
      mark("alarmLightMapIndices", record);
      list(l.alarmLightMapIndices, u8s);
      mark("hiddenSurfaces", record);
      hidden(l.hiddenSurfaces);
      mark("lightMaps", record);
      // Each light map goes out as a PNG followed by a keep byte; a map with no lightMapKeep entry
      // writes 0.
      u32(l.lightMaps.size());
      for (U32 i = 0; i < l.lightMaps.size(); i++)
      {
         stream([&](Stream& s) { l.lightMaps[i]->writePNG(s); });
         u8(l.lightMapKeep.size() > i && l.lightMapKeep[i]);
      }
      mark("solidLeafSurfaces", record);
      list(l.solidLeafSurfaces, u32s);
      mark("lightAnimations", record);
      list(l.lightAnimations,
           [&](const Interior::LightAnimation& a)
           {
              u32(a.nameIndex);
              u32(a.keyFrameStart);
              u16(a.keyFrameCount);
              u16(a.flags);
              u32(a.duration);
           });
      mark("lightKeyFrames", record);
      list(l.lightKeyFrames,
           [&](const Interior::LightKeyFrame& k)
           {
              u8(k.red);
              u8(k.green);
              u8(k.blue);
              u32(k.activeTime);
              u32(k.surfaceStart);
              u16(k.surfaceCount);
           });
      mark("keyFrameSurfaces", record);
      list(l.keyFrameSurfaces,
           [&](const Interior::KeyFrameSurface& k)
           {
              u32(k.surfaceIndex);
              u32(k.mapIndex);
              u16(k.lightSlot);
           });
      mark("intensityMapBuffer", record);
      u32(l.intensityMapBuffer.size());
      // The byte count, a zero word, then the raw bytes.
      u32(0);
      raw(l.intensityMapBuffer.address(), l.intensityMapBuffer.size());
      mark("lightNameBuffer", record);
      u32(l.lightNameBuffer.size());
      raw(l.lightNameBuffer.address(), l.lightNameBuffer.size());
      mark("subObjects", record);
      // Every sub-object is written as a mirror under the mirror key. The cast is unchecked, so
      // only MirrorSubObject entries may be present.
      list(l.subObjects,
           [&](const InteriorSubObject* o)
           {
              const MirrorSubObject* m = static_cast<const MirrorSubObject*>(o);
              u32(InteriorSubObject::MirrorSubObjectKey);
              u32(m->detailLevel);
              u32(m->zone);
              f32(m->alphaLevel);
              u32(m->surfaceCount);
              u32(m->surfaceStart);
              point(m->centroid);
           });
      mark("collisionHulls", record);
      hulls(l.collisionHulls);
      mark("hullFeatureStrings", record);
      list(l.hullFeatureStrings, u8s);
      mark("hullIndices", record);
      list(l.hullIndices, u32s);
      mark("hullPlaneIndices", record);
      list(l.hullPlaneIndices, u16s);
      mark("hullFeatureStringOffsets", record);
      list(l.hullFeatureStringOffsets, u32s);
      mark("hullSurfaceIndices", record);
      list(l.hullSurfaceIndices, u32s);
      mark("polyListPlanes", record);
      list(l.polyListPlanes, u16s);
      mark("polyListPoints", record);
      list(l.polyListPoints, u32s);
      mark("polyListStrings", record);
      list(l.polyListStrings, u8s);
      mark("hullGrid", record);
      // No count precedes the grid. Every cell goes out as bin start and bin count, so the reader
      // must expect the same number of cells.
      for (const Interior::HullGridCell& c : l.hullGrid)
      {
         u32(c.binStart);
         u32(c.binCount);
      }
      mark("hullGridIndices", record);
      list(l.hullGridIndices, u16s);
      mark("hullGridMode", record);
      u32(l.hullGridMode);
      // The two stored colours follow the grid mode, four bytes each.
      colour(l.storedColour1);
      colour(l.storedColour2);
      mark("reserved", record);
      // Three reserved words, always zero.
      u32(0);
      u32(0);
      u32(0);
      mark("extension", record);
      u32(file.extensionFlag);
      // Flag 1 adds the value and a zero word; any other flag writes nothing more.
      if (file.extensionFlag == 1)
      {
         u32(file.extensionValue);
         u32(0);
      }
      mark("levelEnd", record);
   }

   // Writes the set with no marks: a zero leading word, the hull arrays in the level's order, then
   // hidden surfaces, points, whole planes (unlike the level's split normal and distance lists),
   // windings and runs.
   void vehicle(const Interior::VehicleCollisionSet& v)
   {
      auto u16s = [&](U16 x) { u16(x); };
      auto u32s = [&](U32 x) { u32(x); };
      auto u8s = [&](U8 x) { u8(x); };
      u32(0);
      hulls(v.collisionHulls);
      list(v.hullFeatureStrings, u8s);
      list(v.hullIndices, u32s);
      list(v.hullPlaneIndices, u16s);
      list(v.hullFeatureStringOffsets, u32s);
      list(v.hullSurfaceIndices, u32s);
      list(v.polyListPlanes, u16s);
      list(v.polyListPoints, u32s);
      list(v.polyListStrings, u8s);
      hidden(v.hiddenSurfaces);
      list(v.points, [&](const Interior::PaddedPoint& p) { point(p.point); });
      list(v.planes, [&](const PlaneF& p) { plane(p); });
      list(v.windings, u32s);
      runs(v.windingRuns);
   }

   void file(const File& f)
   {
      // The version word, the preview flag byte and, if set, a 4 x 4 PNG. Marks start after these,
      // so detailLevels is the offset of the level count.
      u32(f.version);
      u8(f.preview);
      if (f.preview)
      {
         GBitmap image(4, 4);
         stream([&](Stream& s) { image.writePNG(s); });
      }
      mark("detailLevels", true);
      u32(U32(f.levels.size()));
      for (size_t i = 0; i < f.levels.size(); i++)
         level(f.levels[i], f, i == 0);
      mark("subObjectLevels", true);
      u32(U32(f.subLevels.size()));
      for (const Level& l : f.subLevels)
         level(l, f, false);
      mark("triggers", true);
      u32(U32(f.triggers.size()));
      // Per trigger: name, datablock name, properties, then the polyhedron's points, planes and
      // edges (two face and two vertex indices each), then its offset.
      for (const InteriorResource::Trigger& t : f.triggers)
      {
         string(t.name);
         string(t.datablockName);
         dictionary(t.properties);
         list(t.polyhedronPoints, [&](const Point3F& p) { point(p); });
         list(t.polyhedronPlanes, [&](const PlaneF& p) { plane(p); });
         list(t.polyhedronEdges,
              [&](const InteriorResource::Trigger::Edge& e)
              {
                 for (U32 v : {e.face0, e.face1, e.vertex0, e.vertex1})
                    u32(v);
              });
         point(t.offset);
      }
      mark("movingInteriors", true);
      u32(U32(f.movingInteriors.size()));
      for (const InteriorResource::MovingInterior& m : f.movingInteriors)
      {
         string(m.name);
         string(m.datablockName);
         u32(m.interiorIndex);
         point(m.offset);
         dictionary(m.properties);
         list(m.triggerIndices, [&](U32 v) { u32(v); });
         list(m.waypoints,
              [&](const InteriorResource::Waypoint& w)
              {
                 point(w.position);
                 for (F32 r : w.rotation)
                    f32(r);
                 u32(w.msToNext);
                 u32(w.smoothingType);
              });
         u32(m.totalTime);
      }
      mark("forceFields", true);
      // The force-field count is always zero, and no force fields follow.
      u32(0);
      mark("namedPoints", true);
      u32(U32(f.namedPoints.size()));
      for (const InteriorResource::NamedPoint& p : f.namedPoints)
      {
         string(p.name);
         point(p.position);
      }
      mark("vehicleFlag", true);
      u32(f.vehicleSet ? 1 : 0);
      // The flag word reads 1 whenever vehicleSet is true, but the set itself is written only when
      // a first level exists, and it always comes from that level's Interior.
      if (f.vehicleSet && !f.levels.empty()) vehicle(f.levels[0].level->vehicle);
      mark("entityFlag", true);
      u32(f.entityFlag);
      if (f.entityFlag == 2)
      {
         u32(U32(f.entities.size()));
         for (const InteriorResource::GameEntity& e : f.entities)
         {
            string(e.datablockName);
            string(e.gameClassName);
            point(e.position);
            dictionary(e.properties);
         }
         // A zero word closes the entity block.
         u32(0);
      }
      // end equals the total size, the offset just past the last byte.
      mark("end", true);
   }

   // Returns the first mark with that name, or ~0u when there is none.
   U32 at(const std::string& name) const
   {
      for (const Mark& m : marks)
         if (m.name == name) return m.offset;
      return ~0u;
   }
};

// Copies the marks out only when asked, then moves the bytes out of the local Writer.
inline std::vector<U8> write(const File& f, std::vector<Mark>* marks = nullptr)
{
   Writer w;
   w.file(f);
   if (marks) *marks = w.marks;
   return std::move(w.bytes);
}

// ---- corrupters

inline std::vector<U8> cutAt(std::vector<U8> bytes, U32 offset)
{
   // The copy is cut to offset bytes; an offset at or past the end, such as ~0u from Writer::at,
   // leaves it whole.
   bytes.resize(offset < bytes.size() ? offset : bytes.size());
   return bytes;
}
// Overwrites four bytes of a copy at offset, in host byte order like Writer::u32, and only when
// offset + 4 is within the size.
inline std::vector<U8> putU32(std::vector<U8> bytes, U32 offset, U32 value)
{
   if (offset + 4 <= bytes.size()) std::memcpy(&bytes[offset], &value, 4);
   return bytes;
}
// The 16-bit form of putU32, for overwriting a light-map code or another 16-bit field.
inline std::vector<U8> putU16(std::vector<U8> bytes, U32 offset, U16 value)
{
   if (offset + 2 <= bytes.size()) std::memcpy(&bytes[offset], &value, 2);
   return bytes;
}

// ---- the two-room building

// Two rooms 4 wide (x -2..2) and 3 high along y: zone 1 for y in 0..4, a wall
// for y in 4..5, zone 2 for y in 5..9; outside is zone 0 below y = 0 and no
// zone (0x0FFF) beyond y = 9. The BSP cuts y = 0, 4, 5, 9 in turn.
inline Level twoRoomLevel()
{
   // desc owns the Interior; l refers into it and is filled in place.
   Level desc;
   Interior& l = *desc.level;
   l.boundingBox = Box3F(Point3F(-2, 0, 0), Point3F(2, 9, 3));
   l.boundingSphereCentre = Point3F(0, 4.5f, 1.5f);
   // Half the box diagonal is sqrt(4*4 + 9*9 + 3*3) / 2, about 5.15, so a radius of 5.5 encloses
   // the box.
   l.boundingSphereRadius = 5.5f;
   l.hasAlarmLightMaps = true;
   // Four light slots; addSurface cycles each surface's slot start through 0..3.
   l.lightSlotCount = 4;
   // Planes: y = 0, 4, 5, 9 and the floor z = 0.
   for (F32 y : {0.0f, 4.0f, 5.0f, 9.0f})
      l.planes.push_back(PlaneF(0, 1, 0, -y));
   // PlaneF(0, 1, 0, -y) is the plane at that y with normal +y; these take indices 0..3, and the
   // floor is plane 4.
   l.planes.push_back(PlaneF(0, 0, 1, 0));
   // Appends four fresh points and four windings naming them, and returns where those windings
   // start. The first call gives points and windings 0..3 and returns 0; the next returns 4. Quads
   // share no points.
   auto addQuad = [&](Point3F a, Point3F b, Point3F c, Point3F d)
   {
      const U32 first = l.points.size();
      for (const Point3F& p : {a, b, c, d})
         l.points.push_back(Interior::PaddedPoint{p, 0.0f});
      const U32 start = l.windings.size();
      for (U32 i = 0; i < 4; i++)
         l.windings.push_back(first + i);
      return start;
   };
   // Builds one surface over four windings. textureIndex alternates 0 and 1 (stone, wood) and
   // lightSlotStart cycles 0..3 by the surface's position. Each call also pushes a normal and an
   // alarm light-map index and a code of 0, keeping those arrays at one entry per surface.
   auto addSurface = [&](U32 windingStart, U16 plane, U8 mapX)
   {
      Interior::Surface s = {};
      s.windingStart = windingStart;
      s.windingCount = 4;
      s.planeIndex = plane;
      s.textureIndex = U16(l.surfaces.size() % 2);
      s.texMappingIndex = 0;
      s.surfaceFlags = Interior::SurfaceOutsideVisible;
      s.outlineMask = 0xF;
      s.lightCount = 1;
      s.lightSlotStart = U32(l.surfaces.size() % 4);
      s.mapOffsetX = mapX;
      s.mapOffsetY = 0;
      s.mapSizeX = 2;
      s.mapSizeY = 2;
      l.surfaces.push_back(s);
      l.normalLightMapIndices.push_back(0);
      l.alarmLightMapIndices.push_back(0);
      desc.lightMapCodes.push_back(0);
   };
   // 0, 1: two halves of zone 1's floor (one plane twice); 2: the wall face
   // at y = 4 facing -y; 3: zone 2's floor; 4: the wall face at y = 5. Each
   // outline runs counter-clockwise seen from the side its normal faces.
   addSurface(addQuad(Point3F(-2, 0, 0), Point3F(0, 0, 0), Point3F(-2, 4, 0), Point3F(0, 4, 0)), 4, 0);
   addSurface(addQuad(Point3F(0, 0, 0), Point3F(2, 0, 0), Point3F(0, 4, 0), Point3F(2, 4, 0)), 4, 2);
   addSurface(addQuad(Point3F(-2, 4, 0), Point3F(2, 4, 0), Point3F(-2, 4, 3), Point3F(2, 4, 3)),
              1 | Interior::PlaneFlipBit, 4);
   // Map offsets 0, 2, 4 and 6 put the 2 x 2 light-map squares of surfaces 0..3 side by side along
   // row 0 of the 8 x 8 map; surface 4 reuses offset 0.
   addSurface(addQuad(Point3F(-2, 5, 0), Point3F(2, 5, 0), Point3F(-2, 9, 0), Point3F(2, 9, 0)), 4, 6);
   addSurface(addQuad(Point3F(2, 5, 0), Point3F(-2, 5, 0), Point3F(2, 5, 3), Point3F(-2, 5, 3)), 2, 0);
   // One light-map mapping per surface, each decoded from code 0 with zero offsets, matching the
   // codes addSurface records.
   l.lightMapMappings.setSize(l.surfaces.size());
   for (Interior::TexMapping& m : l.lightMapMappings)
      Interior::decodeLightMapMapping(0, 0.0f, 0.0f, m);

   Interior::TexMapping mapping;
   // Texture coordinates scale x and y by 0.25, one repeat every 4 units; every surface uses this
   // mapping 0.
   mapping.planeS = PlaneF(0.25f, 0, 0, 0);
   mapping.planeT = PlaneF(0, 0.25f, 0, 0);
   l.texMappings.push_back(mapping);
   // Material 0 is stone and 1 is wood, the two indices addSurface alternates.
   l.materialList = new MaterialList;
   l.materialList->addMaterial("stone");
   l.materialList->addMaterial("wood");

   // A portal in the wall: one run over the wall face's points.
   l.windingRuns.push_back(Interior::WindingRun{l.surfaces[2].windingStart, 4});
   // Run 0 reuses surface 2's windings (start 8, four points), so the portal's outline is the wall
   // face at y = 4; the portal lies on plane 1, with one run starting at run 0.
   l.portals.push_back(Interior::Portal{1, 1, 0, 2, 1}); // zone 2 lies in front of y = 4
   // A hidden surface on the wall's top.
   l.hiddenSurfaces.push_back(Interior::HiddenSurface{l.surfaces[2].windingStart, 1, 0, 4});

   // Zones 0 (outside), 1 and 2.
   l.zones.push_back(Interior::Zone{0, 0, 0, 0, 0, 0, 0, 0});
   // Zone 1's surface list starts at zoneSurfaces 0 with three entries (both floor halves and the
   // wall face at y = 4); zone 2's starts at 3 with two.
   for (U16 s : {0, 1, 2})
      l.zoneSurfaces.push_back(s);
   l.zones.push_back(Interior::Zone{0, 1, 0, 0, 3, 0, 0, 0});
   for (U16 s : {3, 4})
      l.zoneSurfaces.push_back(s);
   // Zone 2's portal list starts at 1. Both zonePortalList entries name portal 0, so each room
   // reaches the other through the same portal.
   l.zones.push_back(Interior::Zone{1, 1, 3, 0, 2, 0, 0, 0});
   l.zonePortalList.push_back(0);
   l.zonePortalList.push_back(0);

   // The wall is solid leaf 0 with its two faces and the hidden surface.
   l.solidLeafSurfaces.push_back(2);
   l.solidLeafSurfaces.push_back(4);
   // HiddenSurfaceBit makes this entry mean hidden surface 0 rather than surface 0.
   l.solidLeafSurfaces.push_back(Interior::HiddenSurfaceBit | 0);
   // Solid leaf 0 takes three entries, starting at solidLeafSurfaces 0.
   l.bspSolidLeaves.push_back(Interior::SolidLeaf{0, 3});
   // A child with 0x8000 is a leaf whose low bits give a zone, 0xC000 marks solid leaf 0, and
   // other values are node indices. A point at y = 4.5 goes front at y = 0 and at y = 4, then back
   // at y = 5, which lands in the wall's solid leaf.
   l.bspNodes.push_back(Interior::BSPNode{0, 1, 0x8000 | 0, 0});               // y = 0: outside below
   l.bspNodes.push_back(Interior::BSPNode{1, 2, 0x8000 | 1, 0});               // y = 4: zone 1 below
   l.bspNodes.push_back(Interior::BSPNode{2, 3, 0xC000 | 0, 0});               // y = 5: the wall below
   l.bspNodes.push_back(Interior::BSPNode{3, 0x8000 | 0x0FFF, 0x8000 | 2, 0}); // y = 9

   // One 8 x 8 light map, white.
   GBitmap* map = new GBitmap(8, 8);
   // Setting every byte of mip level 0 to 255 makes the map white.
   std::memset(map->getBits(), 255, map->getLevelSize(0));
   l.lightMaps.push_back(map);
   // With this flag true, the writer emits keep byte 1.
   l.lightMapKeep.push_back(true);

   // A light of each type (0 to 3) plus an alarm light, one key frame each.
   const char* names[] = {"trigger", "ambient", "loop", "flicker", "alarm"};
   const U16 flags[] = {0, 1, 2, 3, 8};
   for (U32 i = 0; i < 5; i++)
   {
      // Names sit back to back in lightNameBuffer, each ended by a NUL, and nameIndex is each
      // name's offset: trigger at 0, ambient at 8, loop at 16, flicker at 21, alarm at 29.
      const U32 nameIndex = l.lightNameBuffer.size();
      for (const char* c = names[i]; *c; c++)
         l.lightNameBuffer.push_back(*c);
      l.lightNameBuffer.push_back('\0');
      // Light i uses key frame i alone, with duration 1000. Key frame i has colour 255, 128, 0 and
      // covers only keyFrameSurfaces entry i, which names surface i.
      l.lightAnimations.push_back(Interior::LightAnimation{nameIndex, i, 1, flags[i], 1000});
      l.lightKeyFrames.push_back(Interior::LightKeyFrame{255, 128, 0, 0, i, 1});
      // The four typed lights point at intensity maps at offsets 0, 4, 8 and 12 of the 16-byte
      // buffer, and the alarm light has none; light slots cycle 0..3.
      l.keyFrameSurfaces.push_back(
          Interior::KeyFrameSurface{i, i == 4 ? Interior::NoIntensityMap : i * 4, U16(i % 4)});
   }
   // Sixteen intensity bytes: 0, 16, ..., 240.
   for (U32 i = 0; i < 16; i++)
      l.intensityMapBuffer.push_back(U8(i * 16));

   // A mirror on zone 1's first floor half.
   MirrorSubObject* mirror = new MirrorSubObject;
   mirror->zone = 1;
   mirror->alphaLevel = 0.5f;
   mirror->surfaceStart = 0;
   // Covers surface 0 only, the floor half at x -2..0 in zone 1; the centroid (-1, 2, 0) is the
   // middle of that half.
   mirror->surfaceCount = 1;
   mirror->centroid = Point3F(-1, 2, 0);
   l.subObjects.push_back(mirror);

   // One hull: the wall box, with its eight corners and its two faces;
   // every grid cell lists it.
   const Box3F wall(Point3F(-2, 4, 0), Point3F(2, 5, 3));
   addBoxHull(l, l, wall, {2, 4}, false);
   // All 256 grid cells point at hullGridIndices 0 with count 1, which names hull 0.
   for (U32 i = 0; i < 256; i++)
      l.hullGrid[i] = Interior::HullGridCell{0, 1};
   l.hullGridIndices.push_back(0);
   l.storedColour1 = ColorF(1, 0, 0, 1);
   // These go out as bytes 255, 0, 0, 255 and 0, 0, 255, 255.
   l.storedColour2 = ColorF(0, 0, 1, 1);

   // The vehicle set: the same wall box with its own points.
   Interior::VehicleCollisionSet& v = l.vehicle;
   addBoxHull(l, v, wall, {0}, true);
   // PlaneF(0, -1, 0, 4) is y = 4 with its normal toward -y, the wall face that looks into room 1.
   v.planes.push_back(PlaneF(0, -1, 0, 4));
   // Windings 0..3 name the first four vehicle points, one run covers them, and the hidden surface
   // starts at winding 0.
   for (U32 c = 0; c < 4; c++)
      v.windings.push_back(c);
   v.windingRuns.push_back(Interior::WindingRun{0, 4});
   v.hiddenSurfaces.push_back(Interior::HiddenSurface{0, 0, 0, 4});
   return desc;
}

// The smallest level: no BSP, no surfaces, an empty material list.
inline Level emptyLevel()
{
   Level desc;
   // The writer dereferences materialList for every level, so even the empty level needs one.
   desc.level->materialList = new MaterialList;
   return desc;
}

// Copies at most 31 characters into the 32-byte field. strncpy leaves no terminator when the text
// is that long, so the last byte is always set to NUL.
inline void setField(char (&field)[32], const char* text)
{
   std::strncpy(field, text, 31);
   field[31] = '\0';
}

// The two-room building with a preview, a moving part, a trigger, a named
// point, the vehicle set and an entity.
inline File twoRoomFile()
{
   // Version stays 44 and extensionFlag stays 0, so each level ends with the zero extension word
   // alone.
   File f;
   f.preview = true;
   f.levels.push_back(twoRoomLevel());
   // The sub-object level is empty, so the file also holds one level with no BSP or surfaces.
   f.subLevels.push_back(emptyLevel());
   InteriorResource::Trigger t;
   std::strcpy(t.name, "doorTrigger");
   t.datablockName = "DoorTriggerData";
   InteriorDictEntry e;
   setField(e.name, "speed");
   setField(e.value, "2");
   t.properties.push_back(e);
   // A minimal polyhedron: two points, the planes z = 0 and z = 1 facing each other (-z + 1 = 0 is
   // z = 1 with normal -z), and one edge from point 0 to point 1 between faces 0 and 1.
   t.polyhedronPoints.push_back(Point3F(0, 0, 0));
   t.polyhedronPoints.push_back(Point3F(1, 0, 0));
   t.polyhedronPlanes.push_back(PlaneF(0, 0, 1, 0));
   t.polyhedronPlanes.push_back(PlaneF(0, 0, -1, 1));
   t.polyhedronEdges.push_back(InteriorResource::Trigger::Edge{0, 1, 0, 1});
   // An offset of y = 4.5 is the middle of the wall between y = 4 and y = 5; the door below uses
   // it too.
   t.offset = Point3F(0, 4.5f, 0);
   f.triggers.push_back(t);
   InteriorResource::MovingInterior m;
   m.name = "door";
   m.datablockName = "DoorData";
   m.interiorIndex = 0;
   m.offset = Point3F(0, 4.5f, 0);
   // The door lists trigger 0, the doorTrigger above.
   m.triggerIndices.push_back(0);
   // Position, rotation written as four floats, 500 ms to the next waypoint, smoothing 0. The
   // second copy moves up 3, and totalTime 1000 covers the two 500 ms legs.
   InteriorResource::Waypoint w = {Point3F(0, 0, 0), {0, 0, 0, 1}, 500, 0};
   m.waypoints.push_back(w);
   w.position = Point3F(0, 0, 3);
   m.waypoints.push_back(w);
   m.totalTime = 1000;
   f.movingInteriors.push_back(m);
   // The point (0, 2, 1) lies inside room 1.
   f.namedPoints.push_back(InteriorResource::NamedPoint{"spawn", Point3F(0, 2, 1)});
   f.vehicleSet = true;
   f.entityFlag = 2;
   InteriorResource::GameEntity g;
   g.datablockName = "LampData";
   g.gameClassName = "StaticShape";
   // (1, 6, 0) is on room 2's floor; the lamp reuses the speed = 2 property entry.
   g.position = Point3F(1, 6, 0);
   g.properties.push_back(e);
   f.entities.push_back(g);
   return f;
}
} // namespace interiorWriter

#endif
