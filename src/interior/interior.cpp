/*
 * Reads an interior level from a binary stream, checks every cross-reference in it, and builds
 * derived lookup tables. read runs readBody, which fills each list in file order. It then runs
 * validate, which rejects any index or run that falls outside its target list. Only after that
 * does it run the builders for zone planes, terminal zones and surface zones, which index without
 * checks. Helper functions read repeated record lists and check hull sets, both for the level and
 * for the vehicle collision set that readVehicleHulls reads from its own section. zoneAtPoint
 * descends the checked BSP tree to find the zone of a point.
 */
#include "interior/interior.h"
#include "interior/interiorLightmaps.h"

#include <algorithm>

#include "console/console.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "dgl/imageBudget.h"
#include "dgl/materialList.h"
#include "interior/interiorReadUtil.h"
#include "interior/interiorSubObject.h"

using namespace InteriorRead;

namespace
{
// Logs and returns false, so a check can end with "return outOfRange(...)".
bool outOfRange(const char* what, U32 index)
{
   Con::errorf("Interior::read: %s %u refers outside its list.", what, index);
   return false;
}

bool readHulls(Stream& stream, Vector<Interior::CollisionHull>& hulls)
{
   U32 n = 0;
   // The last argument is the smallest byte size of one record, as with the nine bytes of a light
   // map below.
   if (!readCount(stream, n, 52)) return false;
   hulls.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      Interior::CollisionHull& h = hulls[i];
      // The search tag is not stored in the file. It starts at 0 for collision queries.
      h.searchTag = 0;
      if (!stream.read(&h.hullStart) || !stream.read(&h.hullCount) || !stream.read(&h.minX) ||
          !stream.read(&h.maxX) || !stream.read(&h.minY) || !stream.read(&h.maxY) || !stream.read(&h.minZ) ||
          !stream.read(&h.maxZ) || !stream.read(&h.surfaceStart) || !stream.read(&h.surfaceCount) ||
          !stream.read(&h.planeStart) || !stream.read(&h.polyListPlaneStart) ||
          !stream.read(&h.polyListPointStart) || !stream.read(&h.polyListStringStart))
         return false;
   }
   return true;
}

bool readHiddenSurfaces(Stream& stream, Vector<Interior::HiddenSurface>& list)
{
   U32 n = 0;
   if (!readCount(stream, n, 8)) return false;
   list.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      Interior::HiddenSurface& s = list[i];
      if (!stream.read(&s.windingStart) || !stream.read(&s.planeIndex) || !stream.read(&s.surfaceFlags) ||
          !stream.read(&s.windingCount))
         return false;
   }
   return true;
}

bool readPoints(Stream& stream, Vector<Interior::PaddedPoint>& list)
{
   U32 n = 0;
   if (!readCount(stream, n, 12)) return false;
   list.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      // Fog is not stored in the file and starts at zero.
      list[i].fog = 0.0f;
      if (!readPoint(stream, list[i].point)) return false;
   }
   return true;
}

bool readWindingRuns(Stream& stream, Vector<Interior::WindingRun>& list)
{
   U32 n = 0;
   if (!readCount(stream, n, 8)) return false;
   list.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!stream.read(&list[i].windingStart) || !stream.read(&list[i].windingCount)) return false;
   return true;
}

bool readColour(Stream& stream, ColorF& colour)
{
   U8 c[4];
   if (!stream.read(4, c)) return false;
   // Each byte maps onto 0 to 1. For example, 255 gives 1.0 and 128 gives about 0.502.
   colour.set(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
   return true;
}

// Surface index lists: bit 31 names a hidden surface.
bool surfaceRefInside(U32 ref, U32 surfaceCount, U32 hiddenCount)
{
   // Example: ref 0x80000003 names hidden surface 3 and is valid when there are at least four
   // hidden surfaces. Ref 3 names ordinary surface 3.
   return (ref & Interior::HiddenSurfaceBit) ? (ref & ~Interior::HiddenSurfaceBit) < hiddenCount
                                             : ref < surfaceCount;
}

// Every hull's runs, and the indices inside them, against one hull set.
bool validateHullSet(const Vector<Interior::CollisionHull>& hulls, const Vector<U32>& hullIndices,
                     const Vector<U32>& featureOffsets, const Vector<U8>& featureStrings,
                     const Vector<U16>& polyListPlanes, const Vector<U32>& polyListPoints,
                     const Vector<U8>& polyListStrings, U32 pointCount, U32 planeCount)
{
   for (U32 i = 0; i < hulls.size(); i++)
   {
      const Interior::CollisionHull& h = hulls[i];
      // A hull's run indexes both hullIndices and featureOffsets, so it must fit in each. The
      // poly-list starts are compared with > because a start equal to the size is an empty tail.
      if (!runInside(h.hullStart, h.hullCount, hullIndices.size()) ||
          !runInside(h.hullStart, h.hullCount, featureOffsets.size()) ||
          h.polyListPlaneStart > polyListPlanes.size() || h.polyListPointStart > polyListPoints.size() ||
          h.polyListStringStart > polyListStrings.size())
         return outOfRange("collision hull", i);
   }
   for (U32 i = 0; i < hullIndices.size(); i++)
      if (hullIndices[i] >= pointCount) return outOfRange("hull point", i);
   for (U32 i = 0; i < featureOffsets.size(); i++)
      if (featureOffsets[i] >= featureStrings.size()) return outOfRange("hull feature string", i);
   // Only the plane-index bits are compared. The bits outside PlaneIndexMask carry other data.
   for (U32 i = 0; i < polyListPlanes.size(); i++)
      if ((polyListPlanes[i] & Interior::PlaneIndexMask) >= planeCount)
         return outOfRange("poly-list plane", i);
   for (U32 i = 0; i < polyListPoints.size(); i++)
      if (polyListPoints[i] >= pointCount) return outOfRange("poly-list point", i);
   return true;
}
} // namespace

Interior::Interior()
    : extensionValue(0), lightMapStoreKey(-1), detailLevel(0), minPixels(0), averageTexelDensity(0.0f),
      boundingBox(Point3F(0, 0, 0), Point3F(0, 0, 0)), boundingSphereCentre(0, 0, 0),
      boundingSphereRadius(0.0f), storedColour1(0, 0, 0, 0), storedColour2(0, 0, 0, 0), prepared(false),
      materialList(nullptr), hasAlarmLightMaps(false), lightSlotCount(0), numTriggerableLights(0),
      hullGridMode(0), hullSearchTag(0)
{
   // The grid cells are not set by the member initialisers, so each one starts as an empty run.
   for (HullGridCell& cell : hullGrid)
      cell = HullGridCell{0, 0};
}

Interior::~Interior()
{
   // -1 means the light-map store never registered this level.
   if (lightMapStoreKey != -1) InteriorLightMapStore::unregisterLevel(U32(lightMapStoreKey));
   qkDetailMap::releaseTextures(detailMap);
   // The level owns its environment maps, material list, light maps and sub-objects. Null entries
   // left by a failed read are harmless to delete.
   for (TextureRef* map : environmentMaps)
      delete map;
   delete materialList;
   for (GBitmap* bitmap : lightMaps)
      delete bitmap;
   for (InteriorSubObject* object : subObjects)
      delete object;
}

bool Interior::decodeLightMapMapping(U16 code, F32 distanceS, F32 distanceT, TexMapping& out)
{
   // Each row gives the axes that the S and T planes use. For example, pair 1 puts S on x and T on
   // z.
   static const U8 axes[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
   // Bits 13 to 15 select the axis pair, bits 6 to 11 hold the S exponent and bits 0 to 5 hold the
   // T exponent, while bit 12 is not read. Example: code 0x20C4 gives pair 1, S exponent 3 and T
   // exponent 4, so S scales x by 1/8 and T scales z by 1/16. Pairs 6 and 7 are rejected.
   const U32 pair = code >> 13;
   if (pair > 5) return false;
   // Only the low five bits of each six-bit exponent take effect.
   const F32 scaleS = 1.0f / F32(1u << (((code >> 6) & 0x3F) & 31));
   const F32 scaleT = 1.0f / F32(1u << ((code & 0x3F) & 31));
   F32 s[3] = {0, 0, 0}, t[3] = {0, 0, 0};
   s[axes[pair][0]] = scaleS;
   t[axes[pair][1]] = scaleT;
   out.planeS = PlaneF(s[0], s[1], s[2], distanceS);
   out.planeT = PlaneF(t[0], t[1], t[2], distanceT);
   return true;
}

bool Interior::read(Stream& stream, ImageBudget* budget)
{
   // This budget is sized by the stream and is used only when the caller supplies none.
   ImageBudget own(stream.getStreamSize());
   if (!readBody(stream, budget ? *budget : own) || !validate()) return false;
   // The builders run only after validate, because they index the lists without range checks.
   buildZonePlanes();
   buildTerminalZones();
   buildSurfaceZones();
   return true;
}

bool Interior::readBody(Stream& stream, ImageBudget& budget)
{
   U32 version = 0;
   if (!stream.read(&version)) return false;
   // Only version 0 is accepted. The sections below must be read in exactly this order.
   if (version != 0)
   {
      Con::errorf("Interior::read: incompatible file version found.");
      return false;
   }
   U8 alarm = 0;
   if (!stream.read(&detailLevel) || !stream.read(&minPixels) || !readPoint(stream, boundingBox.min) ||
       !readPoint(stream, boundingBox.max) || !readPoint(stream, boundingSphereCentre) ||
       !stream.read(&boundingSphereRadius) || !stream.read(&alarm) || !stream.read(&lightSlotCount))
      return false;
   hasAlarmLightMaps = alarm != 0;

   // Planes copy their normal by index; the normals are not kept.
   U32 n = 0;
   if (!readCount(stream, n, 12)) return false;
   Vector<Point3F> normals;
   normals.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!readPoint(stream, normals[i])) return false;
   if (!readCount(stream, n, 6)) return false;
   planes.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      U16 normalIndex = 0;
      F32 distance = 0.0f;
      if (!stream.read(&normalIndex) || !stream.read(&distance)) return false;
      // The normals are discarded after this loop, so each plane's normal index has to be checked
      // here instead of in validate.
      if (normalIndex >= normals.size()) return outOfRange("plane normal", i);
      const Point3F& normal = normals[normalIndex];
      planes[i] = PlaneF(normal.x, normal.y, normal.z, distance);
   }

   if (!readPoints(stream, points) || !readBytes(stream, pointBytes)) return false;

   if (!readCount(stream, n, 32)) return false;
   texMappings.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!readPlane(stream, texMappings[i].planeS) || !readPlane(stream, texMappings[i].planeT))
         return false;

   if (!readCount(stream, n, 6)) return false;
   bspNodes.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      BSPNode& node = bspNodes[i];
      // terminalZone is not stored in the file. buildTerminalZones fills it in after validation.
      node.terminalZone = 0;
      if (!stream.read(&node.planeIndex) || !stream.read(&node.frontChild) || !stream.read(&node.backChild))
         return false;
   }

   if (!readCount(stream, n, 6)) return false;
   bspSolidLeaves.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!stream.read(&bspSolidLeaves[i].surfaceStart) || !stream.read(&bspSolidLeaves[i].surfaceCount))
         return false;

   // Any earlier list is freed so a second read does not keep it. The new list is stored before it
   // is read, so the destructor frees it if reading fails.
   delete materialList;
   materialList = new MaterialList;
   if (!materialList->read(stream)) return false;

   if (!readList(stream, windings) || !readWindingRuns(stream, windingRuns)) return false;

   if (!readCount(stream, n, 12)) return false;
   zones.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      Zone& zone = zones[i];
      // The plane range is filled in by buildZonePlanes, and the file holds no value for it.
      zone.planeStart = 0;
      zone.planeCount = 0;
      zone.reserved = 0;
      if (!stream.read(&zone.portalStart) || !stream.read(&zone.portalCount) ||
          !stream.read(&zone.surfaceStart) || !stream.read(&zone.surfaceCount) ||
          !stream.read(&zone.zoneFlags))
         return false;
   }
   if (!readList(stream, zoneSurfaces) || !readList(stream, zonePortalList)) return false;

   if (!readCount(stream, n, 12)) return false;
   portals.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      Portal& portal = portals[i];
      if (!stream.read(&portal.planeIndex) || !stream.read(&portal.windingRunCount) ||
          !stream.read(&portal.windingRunStart) || !stream.read(&portal.zoneFront) ||
          !stream.read(&portal.zoneBack))
         return false;
   }

   if (!readCount(stream, n, 38)) return false;
   surfaces.setSize(n);
   // lightMapMappings runs parallel to surfaces, one entry per surface index.
   lightMapMappings.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      Surface& s = surfaces[i];
      U16 code = 0;
      F32 distanceS = 0.0f, distanceT = 0.0f;
      if (!stream.read(&s.windingStart) || !stream.read(&s.windingCount) || !stream.read(&s.planeIndex) ||
          !stream.read(&s.textureIndex) || !stream.read(&s.texMappingIndex) ||
          !stream.read(&s.surfaceFlags) || !stream.read(&s.outlineMask) || !stream.read(&code) ||
          !stream.read(&distanceS) || !stream.read(&distanceT) || !stream.read(&s.lightCount) ||
          !stream.read(&s.lightSlotStart) || !stream.read(&s.mapOffsetX) || !stream.read(&s.mapOffsetY) ||
          !stream.read(&s.mapSizeX) || !stream.read(&s.mapSizeY))
         return false;
      if (!decodeLightMapMapping(code, distanceS, distanceT, lightMapMappings[i]))
      {
         Con::errorf("Invalid st coord encoding in Interior::readLMapTG");
         return false;
      }
   }

   if (!readBytes(stream, normalLightMapIndices) || !readBytes(stream, alarmLightMapIndices) ||
       !readHiddenSurfaces(stream, hiddenSurfaces))
      return false;

   // A light map is at least a PNG signature and its keep flag.
   if (!readCount(stream, n, 9)) return false;
   lightMaps.setSize(n);
   lightMapKeep.setSize(n);
   // Every slot is cleared before any bitmap is made, so a failure part way leaves only null or
   // real bitmaps for the destructor.
   for (U32 i = 0; i < n; i++)
   {
      lightMaps[i] = nullptr;
      lightMapKeep[i] = false;
   }
   for (U32 i = 0; i < n; i++)
   {
      lightMaps[i] = new GBitmap;
      U8 keep = 0;
      if (!budget.read(stream, *lightMaps[i], false, "Interior::read") || !stream.read(&keep)) return false;
      lightMapKeep[i] = keep != 0;
   }

   if (!readList(stream, solidLeafSurfaces)) return false;

   if (!readCount(stream, n, 16)) return false;
   lightAnimations.setSize(n);
   numTriggerableLights = 0;
   for (U32 i = 0; i < n; i++)
   {
      LightAnimation& light = lightAnimations[i];
      if (!stream.read(&light.nameIndex) || !stream.read(&light.keyFrameStart) ||
          !stream.read(&light.keyFrameCount) || !stream.read(&light.flags) || !stream.read(&light.duration))
         return false;
      // A light whose flag bit 0 is clear counts as triggerable.
      if (!(light.flags & 1)) numTriggerableLights++;
   }

   if (!readCount(stream, n, 13)) return false;
   lightKeyFrames.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      LightKeyFrame& frame = lightKeyFrames[i];
      if (!stream.read(&frame.red) || !stream.read(&frame.green) || !stream.read(&frame.blue) ||
          !stream.read(&frame.activeTime) || !stream.read(&frame.surfaceStart) ||
          !stream.read(&frame.surfaceCount))
         return false;
   }

   if (!readCount(stream, n, 10)) return false;
   keyFrameSurfaces.setSize(n);
   for (U32 i = 0; i < n; i++)
   {
      KeyFrameSurface& s = keyFrameSurfaces[i];
      if (!stream.read(&s.surfaceIndex) || !stream.read(&s.mapIndex) || !stream.read(&s.lightSlot))
         return false;
   }

   // Count, a flags word that nothing uses, then the bytes.
   U32 flags = 0;
   if (!stream.read(&n) || !stream.read(&flags)) return false;
   // This count comes before a flags word, so it is checked here against the bytes left in the
   // stream. The U64 arithmetic keeps the subtraction from wrapping.
   if (U64(n) > U64(stream.getStreamSize()) - stream.getPosition()) return false;
   intensityMapBuffer.setSize(n);
   if (n && !stream.read(n, intensityMapBuffer.address())) return false;

   if (!readCount(stream, n, 1)) return false;
   lightNameBuffer.setSize(n);
   if (n && !stream.read(n, lightNameBuffer.address())) return false;

   if (!readCount(stream, n, 4)) return false;
   subObjects.setSize(n);
   // The slots are cleared first for the same reason as the light maps, so a failed sub-object
   // read leaves nothing dangling.
   for (U32 i = 0; i < n; i++)
      subObjects[i] = nullptr;
   for (U32 i = 0; i < n; i++)
   {
      bool ok = false;
      subObjects[i] = InteriorSubObject::readISO(stream, ok);
      if (!ok) return false;
   }

   if (!readHulls(stream, collisionHulls) || !readBytes(stream, hullFeatureStrings) ||
       !readList(stream, hullIndices) || !readList(stream, hullPlaneIndices) ||
       !readList(stream, hullFeatureStringOffsets) || !readList(stream, hullSurfaceIndices) ||
       !readList(stream, polyListPlanes) || !readList(stream, polyListPoints) ||
       !readBytes(stream, polyListStrings))
      return false;
   for (HullGridCell& cell : hullGrid)
      if (!stream.read(&cell.binStart) || !stream.read(&cell.binCount)) return false;
   if (!readList(stream, hullGridIndices) || !stream.read(&hullGridMode) ||
       !readColour(stream, storedColour1) || !readColour(stream, storedColour2))
      return false;

   // Three reserved words follow, and any nonzero one rejects the file.
   for (U32 i = 0; i < 3; i++)
   {
      U32 reserved = 0;
      if (!stream.read(&reserved) || reserved != 0) return false;
   }
   U32 extension = 0;
   if (!stream.read(&extension)) return false;
   // Extension 1 carries one value and then a word that must be zero. Any other extension value is
   // accepted with nothing more read.
   if (extension == 1)
   {
      U32 zero = 0;
      if (!stream.read(&extensionValue) || !stream.read(&zero) || zero != 0) return false;
   }
   // A read error that the individual reads did not report still fails the whole load here.
   return stream.getStatus() == Stream::StatusOk;
}

bool Interior::validate() const
{
   const U32 planeCount = planes.size();
   const U32 pointCount = points.size();
   const U32 surfaceCount = surfaces.size();
   const U32 hiddenCount = hiddenSurfaces.size();

   for (U32 i = 0; i < bspNodes.size(); i++)
   {
      const BSPNode& node = bspNodes[i];
      if ((node.planeIndex & PlaneIndexMask) >= planeCount) return outOfRange("BSP node plane", i);
      // A child without LeafBit is a node index. A solid leaf indexes bspSolidLeaves, and any
      // other leaf must be OutsideZone or an existing zone.
      for (U16 child : {node.frontChild, node.backChild})
      {
         const bool inside = !(child & LeafBit)       ? child < bspNodes.size()
                             : (child & SolidLeafBit) ? (child & LeafIndexMask) < bspSolidLeaves.size()
                                                      : (child & LeafIndexMask) == OutsideZone ||
                                                            (child & LeafIndexMask) < zones.size();
         if (!inside) return outOfRange("BSP node child", i);
      }
   }
   // The tree must be a tree: the descents and the zone builder walk it.
   if (!bspNodes.empty())
   {
      Vector<bool> reached;
      reached.setSize(bspNodes.size());
      for (U32 i = 0; i < reached.size(); i++)
         reached[i] = false;
      Vector<U16> stack;
      stack.push_back(0);
      while (!stack.empty())
      {
         const U16 index = stack.last();
         stack.pop_back();
         // A node reached a second time means it is shared or lies in a cycle, and either would
         // break the descents and the terminal-zone pass. Each node is pushed at most once before
         // the walk returns, so the walk stops.
         if (reached[index]) return outOfRange("BSP node reached twice, node", index);
         reached[index] = true;
         for (U16 child : {bspNodes[index].frontChild, bspNodes[index].backChild})
            if (!(child & LeafBit)) stack.push_back(child);
      }
   }
   for (U32 i = 0; i < bspSolidLeaves.size(); i++)
      if (!runInside(bspSolidLeaves[i].surfaceStart, bspSolidLeaves[i].surfaceCount,
                     solidLeafSurfaces.size()))
         return outOfRange("solid leaf", i);
   for (U32 i = 0; i < solidLeafSurfaces.size(); i++)
      if (!surfaceRefInside(solidLeafSurfaces[i], surfaceCount, hiddenCount))
         return outOfRange("solid-leaf surface", i);

   for (U32 i = 0; i < windings.size(); i++)
      if (windings[i] >= pointCount) return outOfRange("winding point", i);
   for (U32 i = 0; i < windingRuns.size(); i++)
      if (!runInside(windingRuns[i].windingStart, windingRuns[i].windingCount, windings.size()))
         return outOfRange("winding run", i);

   for (U32 i = 0; i < zones.size(); i++)
   {
      const Zone& zone = zones[i];
      if (!runInside(zone.portalStart, zone.portalCount, zonePortalList.size()) ||
          !runInside(zone.surfaceStart, zone.surfaceCount, zoneSurfaces.size()))
         return outOfRange("zone", i);
   }
   for (U32 i = 0; i < zoneSurfaces.size(); i++)
      if (zoneSurfaces[i] >= surfaceCount) return outOfRange("zone surface", i);
   for (U32 i = 0; i < zonePortalList.size(); i++)
      if (zonePortalList[i] >= portals.size()) return outOfRange("zone portal", i);
   for (U32 i = 0; i < portals.size(); i++)
   {
      const Portal& portal = portals[i];
      if ((portal.planeIndex & PlaneIndexMask) >= planeCount ||
          !runInside(portal.windingRunStart, portal.windingRunCount, windingRuns.size()) ||
          portal.zoneFront >= zones.size() || portal.zoneBack >= zones.size())
         return outOfRange("portal", i);
   }

   // Each surface needs its own entry in both light-map index lists, even when there is no alarm
   // state.
   if (normalLightMapIndices.size() != surfaceCount || alarmLightMapIndices.size() != surfaceCount)
      return outOfRange("light-map index list of surface count", surfaceCount);
   const U32 materialCount = materialList ? materialList->size() : 0;
   for (U32 i = 0; i < surfaceCount; i++)
   {
      const Surface& s = surfaces[i];
      if (!runInside(s.windingStart, s.windingCount, windings.size()) ||
          (s.planeIndex & PlaneIndexMask) >= planeCount || s.textureIndex >= materialCount ||
          s.texMappingIndex >= texMappings.size() ||
          !runInside(s.lightSlotStart, s.lightCount, lightSlotCount))
         return outOfRange("surface", i);
      // The alarm maps exist only in a level that has an alarm state.
      for (U32 mode = 0; mode < (hasAlarmLightMaps ? 2u : 1u); mode++)
      {
         const U8 map = mode ? alarmLightMapIndices[i] : normalLightMapIndices[i];
         // The surface's rectangle must fit inside its light map. For example, offset 60 plus size
         // 8 needs a map at least 68 texels wide.
         if (map >= lightMaps.size() || U32(s.mapOffsetX) + s.mapSizeX > lightMaps[map]->getWidth() ||
             U32(s.mapOffsetY) + s.mapSizeY > lightMaps[map]->getHeight())
            return outOfRange("surface light map", i);
      }
   }
   for (U32 i = 0; i < hiddenCount; i++)
   {
      const HiddenSurface& s = hiddenSurfaces[i];
      if (!runInside(s.windingStart, s.windingCount, windings.size()) ||
          (s.planeIndex & PlaneIndexMask) >= planeCount)
         return outOfRange("hidden surface", i);
   }

   for (U32 i = 0; i < lightAnimations.size(); i++)
   {
      const LightAnimation& light = lightAnimations[i];
      // The name must end inside the buffer.
      bool named = false;
      // A nameIndex at or beyond the buffer runs no steps, so it is rejected like a name with no
      // terminator.
      for (U32 c = light.nameIndex; c < lightNameBuffer.size() && !named; c++)
         named = lightNameBuffer[c] == '\0';
      // A light must have at least one key frame.
      if (!named || light.keyFrameCount == 0 ||
          !runInside(light.keyFrameStart, light.keyFrameCount, lightKeyFrames.size()))
         return outOfRange("animated light", i);
   }
   for (U32 i = 0; i < lightKeyFrames.size(); i++)
      if (!runInside(lightKeyFrames[i].surfaceStart, lightKeyFrames[i].surfaceCount, keyFrameSurfaces.size()))
         return outOfRange("light key frame", i);
   for (U32 i = 0; i < keyFrameSurfaces.size(); i++)
   {
      const KeyFrameSurface& k = keyFrameSurfaces[i];
      if (k.surfaceIndex >= surfaceCount || k.lightSlot >= lightSlotCount)
         return outOfRange("key-frame surface", i);
      const Surface& s = surfaces[k.surfaceIndex];
      // The intensity map takes one byte per light-map texel. For example, a 16 by 8 surface needs
      // 128 bytes starting at mapIndex.
      if (k.mapIndex != NoIntensityMap &&
          !runInside(k.mapIndex, U32(s.mapSizeX) * s.mapSizeY, intensityMapBuffer.size()))
         return outOfRange("key-frame intensity map", i);
   }

   for (U32 i = 0; i < subObjects.size(); i++)
   {
      const InteriorSubObject* object = subObjects[i];
      // Only mirror sub-objects refer to surfaces, so only they are checked here.
      if (object && object->getSubObjectKey() == InteriorSubObject::MirrorSubObjectKey)
      {
         const MirrorSubObject* mirror = static_cast<const MirrorSubObject*>(object);
         if (!runInside(mirror->surfaceStart, mirror->surfaceCount, surfaceCount))
            return outOfRange("mirror", i);
      }
   }

   if (!validateHullSet(collisionHulls, hullIndices, hullFeatureStringOffsets, hullFeatureStrings,
                        polyListPlanes, polyListPoints, polyListStrings, pointCount, planeCount))
      return false;
   // These hull fields are checked here rather than in validateHullSet. The plane start, like the
   // poly-list starts, may equal the list size.
   for (U32 i = 0; i < collisionHulls.size(); i++)
      if (!runInside(collisionHulls[i].surfaceStart, collisionHulls[i].surfaceCount,
                     hullSurfaceIndices.size()) ||
          collisionHulls[i].planeStart > hullPlaneIndices.size())
         return outOfRange("collision hull", i);
   for (U32 i = 0; i < hullSurfaceIndices.size(); i++)
      if (!surfaceRefInside(hullSurfaceIndices[i], surfaceCount, hiddenCount))
         return outOfRange("hull surface", i);
   for (U32 i = 0; i < hullPlaneIndices.size(); i++)
      if ((hullPlaneIndices[i] & PlaneIndexMask) >= planeCount) return outOfRange("hull plane", i);
   // Every grid cell is a run into hullGridIndices, and every entry in that list names a hull.
   for (U32 i = 0; i < HullGridSize * HullGridSize; i++)
      if (!runInside(hullGrid[i].binStart, hullGrid[i].binCount, hullGridIndices.size()))
         return outOfRange("hull grid cell", i);
   for (U32 i = 0; i < hullGridIndices.size(); i++)
      if (hullGridIndices[i] >= collisionHulls.size()) return outOfRange("hull grid entry", i);
   return true;
}

bool Interior::readVehicleHulls(Stream& stream)
{
   U32 version = 0;
   // The vehicle section has its own version word, and only version 0 is accepted.
   if (!stream.read(&version)) return false;
   if (version != 0)
   {
      Con::errorf("Interior::read: incompatible file version found.");
      return false;
   }
   VehicleCollisionSet& v = vehicle;
   if (!readHulls(stream, v.collisionHulls) || !readBytes(stream, v.hullFeatureStrings) ||
       !readList(stream, v.hullIndices) || !readList(stream, v.hullPlaneIndices) ||
       !readList(stream, v.hullFeatureStringOffsets) || !readList(stream, v.hullSurfaceIndices) ||
       !readList(stream, v.polyListPlanes) || !readList(stream, v.polyListPoints) ||
       !readBytes(stream, v.polyListStrings) || !readHiddenSurfaces(stream, v.hiddenSurfaces) ||
       !readPoints(stream, v.points))
      return false;
   U32 n = 0;
   // Unlike the level's planes, which share normals by index, the vehicle planes are stored as
   // whole planes of 16 bytes each.
   if (!readCount(stream, n, 16)) return false;
   v.planes.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!readPlane(stream, v.planes[i])) return false;
   if (!readList(stream, v.windings) || !readWindingRuns(stream, v.windingRuns)) return false;
   // The set is used only when the stream is still good and every index checks out.
   return stream.getStatus() == Stream::StatusOk && validateVehicleHulls();
}

bool Interior::validateVehicleHulls() const
{
   // Vehicle convexes use the set's own points with the level's planes.
   const VehicleCollisionSet& v = vehicle;
   if (!validateHullSet(v.collisionHulls, v.hullIndices, v.hullFeatureStringOffsets, v.hullFeatureStrings,
                        v.polyListPlanes, v.polyListPoints, v.polyListStrings, v.points.size(),
                        planes.size()))
      return false;
   for (U32 i = 0; i < v.windings.size(); i++)
      if (v.windings[i] >= v.points.size()) return outOfRange("vehicle winding point", i);
   for (U32 i = 0; i < v.windingRuns.size(); i++)
      if (!runInside(v.windingRuns[i].windingStart, v.windingRuns[i].windingCount, v.windings.size()))
         return outOfRange("vehicle winding run", i);
   for (U32 i = 0; i < v.hiddenSurfaces.size(); i++)
      if (!runInside(v.hiddenSurfaces[i].windingStart, v.hiddenSurfaces[i].windingCount, v.windings.size()))
         return outOfRange("vehicle hidden surface", i);
   return true;
}

// Appends each zone's distinct plane indices to zonePlanes and records where that zone's run
// starts. Example: a zone whose surfaces lie on planes 5, 2 and 5 gets the run 2, 5 with
// planeCount 2.
void Interior::buildZonePlanes()
{
   Vector<U16> used;
   for (Zone& zone : zones)
   {
      used.clear();
      for (U32 i = 0; i < zone.surfaceCount; i++)
         used.push_back(surfaces[zoneSurfaces[zone.surfaceStart + i]].planeIndex & PlaneIndexMask);
      // Sorting brings equal indices next to each other, so unique can drop the repeats.
      std::sort(used.begin(), used.end());
      U16* end = std::unique(used.begin(), used.end());
      zone.planeStart = zonePlanes.size();
      zone.planeCount = U16(end - used.begin());
      for (U16* p = used.begin(); p != end; p++)
         zonePlanes.push_back(*p);
   }
}

void Interior::buildTerminalZones()
{
   // Nodes are reset first, so a node whose leaves mix zones keeps 0.
   for (BSPNode& node : bspNodes)
      node.terminalZone = 0;
   if (bspNodes.empty()) return;

   // The zone value of each node's leaves: -1 solid, a zone, or Mixed.
   // Children follow their parent in pre-order, so the reverse order sees
   // children first. The tree was checked to reach no node twice.
   const S32 Mixed = -2;
   auto leafValue = [](U16 child) -> S32 { return (child & SolidLeafBit) ? -1 : S32(child & LeafIndexMask); };
   Vector<U16> order;
   Vector<U16> stack;
   stack.push_back(0);
   // A node is recorded before its children are pushed, so every child appears later in order than
   // its parent.
   while (!stack.empty())
   {
      const U16 index = stack.last();
      stack.pop_back();
      order.push_back(index);
      for (U16 child : {bspNodes[index].frontChild, bspNodes[index].backChild})
         if (!(child & LeafBit)) stack.push_back(child);
   }
   Vector<S32> value;
   value.setSize(bspNodes.size());
   for (U32 i = order.size(); i-- > 0;)
   {
      const BSPNode& node = bspNodes[order[i]];
      const S32 front = (node.frontChild & LeafBit) ? leafValue(node.frontChild) : value[node.frontChild];
      const S32 back = (node.backChild & LeafBit) ? leafValue(node.backChild) : value[node.backChild];
      // A node whose two sides agree on one value takes that value. Example: front leaf zone 3 and
      // back leaf zone 3 give 3, while solid on one side and zone 3 on the other gives Mixed.
      value[order[i]] = (front == back && front != Mixed) ? front : Mixed;
   }

   // The top-down walk stops at the first uniform node, so only the highest such node on each path
   // is marked. A solid node is marked 0xFFFF and a zone node gets its zone with bit 15 set, for
   // example 0x8003 for zone 3.
   stack.push_back(0);
   while (!stack.empty())
   {
      const U16 index = stack.last();
      stack.pop_back();
      if (value[index] != Mixed)
      {
         bspNodes[index].terminalZone = value[index] == -1 ? 0xFFFF : U16(value[index] | 0x8000);
         continue;
      }
      // The back child is pushed first, so the front child is popped and handled first.
      for (U16 child : {bspNodes[index].backChild, bspNodes[index].frontChild})
         if (!(child & LeafBit)) stack.push_back(child);
   }
}

void Interior::buildSurfaceZones()
{
   // A surface that no zone lists keeps -1.
   surfaceZones.setSize(surfaces.size());
   for (U32 i = 0; i < surfaceZones.size(); i++)
      surfaceZones[i] = -1;
   for (U32 z = 0; z < zones.size(); z++)
      for (U32 i = 0; i < zones[z].surfaceCount; i++)
         surfaceZones[zoneSurfaces[zones[z].surfaceStart + i]] = S32(z) - 1;
}

S32 Interior::zoneAtPoint(const Point3F& p) const
{
   // An empty tree has no zones to find.
   if (bspNodes.empty()) return -1;
   U16 ref = 0;
   // A checked tree reaches a leaf within one step per node.
   for (U32 steps = 0; !(ref & LeafBit) && steps <= bspNodes.size(); steps++)
   {
      const BSPNode& node = bspNodes[ref];
      // A point exactly on the plane goes to the front child.
      ref = getPlane(node.planeIndex).distToPlane(p) >= 0.0f ? node.frontChild : node.backChild;
   }
   // A solid leaf or a descent that ran out of steps gives -1, and so does the outside zone.
   if (!(ref & LeafBit) || (ref & SolidLeafBit)) return -1;
   const U16 zone = ref & LeafIndexMask;
   return zone == OutsideZone ? -1 : S32(zone);
}
