#ifndef TESTS_INTERIOR_BUILDINGFILES_H
#define TESTS_INTERIOR_BUILDINGFILES_H

// Building files for placed-interior tests: the two-room building with a
// doorway to the outside and floors that count as inside, written into a
// working folder that the resource manager reads.

#include <string>
#include <vector>

#include "../core/zipTestArchive.h"
#include "core/resManager.h"
#include "interior/interiorRes.h"
#include "interiorWriter.h"

namespace buildingFiles
{
// The two-room building; zone 1 also opens to the outside through a doorway
// in y = 0 whose centre is (0, 0, 1), and both rooms stand on solid ground
// below z = 0. Floor surfaces 0 (x < 0) and 3 are inside surfaces; surface
// 1 (zone 1's floor at x > 0) and the walls are seen from outside.
inline interiorWriter::File building()
{
   interiorWriter::File f = interiorWriter::twoRoomFile();
   Interior& l = *f.levels[0].level;
   for (U32 s : {0u, 3u})
      l.surfaces[s].surfaceFlags = 0;
   // Ground: each room's leaf splits at z = 0 (plane 4) into the room and a
   // solid leaf holding the room's floor.
   l.bspSolidLeaves.push_back(Interior::SolidLeaf{l.solidLeafSurfaces.size(), 2});
   l.solidLeafSurfaces.push_back(0);
   l.solidLeafSurfaces.push_back(1);
   l.bspSolidLeaves.push_back(Interior::SolidLeaf{l.solidLeafSurfaces.size(), 1});
   l.solidLeafSurfaces.push_back(3);
   l.bspNodes[1].backChild = 4;
   l.bspNodes[3].backChild = 5;
   l.bspNodes.push_back(Interior::BSPNode{4, 0x8000 | 1, 0xC000 | 1, 0});
   l.bspNodes.push_back(Interior::BSPNode{4, 0x8000 | 2, 0xC000 | 2, 0});
   const U32 first = l.points.size();
   for (const Point3F& p : {Point3F(-1, 0, 0), Point3F(1, 0, 0), Point3F(1, 0, 2), Point3F(-1, 0, 2)})
      l.points.push_back(Interior::PaddedPoint{p, 0.0f});
   const U32 start = l.windings.size();
   for (U32 i = 0; i < 4; i++)
      l.windings.push_back(first + i);
   l.windingRuns.push_back(Interior::WindingRun{start, 4});
   l.portals.push_back(Interior::Portal{0, 1, l.windingRuns.size() - 1, 1, 0}); // zone 1 in front of y = 0
   l.zonePortalList.clear();
   for (U16 p : {0, 1, 0})
      l.zonePortalList.push_back(p);
   l.zones[1].portalStart = 0;
   l.zones[1].portalCount = 2;
   l.zones[2].portalStart = 2;
   l.zones[2].portalCount = 1;
   return f;
}

// Replaces a level's animated lights: one animation per entry, with its key
// frames (surfaceCount 0 unless given).
struct LightDesc
{
   U16 flags;
   U32 duration;
   std::vector<Interior::LightKeyFrame> frames;
   const char* name;
};
inline void setLights(Interior& l, const std::vector<LightDesc>& lights)
{
   l.lightAnimations.clear();
   l.lightKeyFrames.clear();
   l.lightNameBuffer.clear();
   for (const LightDesc& d : lights)
   {
      const U32 nameIndex = l.lightNameBuffer.size();
      for (const char* c = d.name; *c; c++)
         l.lightNameBuffer.push_back(*c);
      l.lightNameBuffer.push_back('\0');
      l.lightAnimations.push_back(Interior::LightAnimation{nameIndex, l.lightKeyFrames.size(),
                                                           U16(d.frames.size()), d.flags, d.duration});
      for (const Interior::LightKeyFrame& k : d.frames)
         l.lightKeyFrames.push_back(k);
   }
}

inline Interior::LightKeyFrame frame(U8 grey, U32 time, U32 surfaceStart = 0, U16 surfaceCount = 0)
{
   return Interior::LightKeyFrame{grey, grey, grey, time, surfaceStart, surfaceCount};
}

// A working folder whose "art" folder the resource manager searches; the
// manager lives as long as the folder.
class BuildingFolder
{
public:
   BuildingFolder()
   {
      ResourceManager::create();
      gResourceManager->registerExtension(".dif", constructInteriorResource);
   }
   ~BuildingFolder() { ResourceManager::destroy(); }

   // Writes art/<name> and returns "art/<name>".
   std::string write(const char* name, const interiorWriter::File& f)
   {
      return writeBytes(name, interiorWriter::write(f));
   }
   std::string writeBytes(const char* name, const std::vector<U8>& bytes)
   {
      ZipTest::writeFile(mFolder.file(std::string("art/") + name), bytes);
      gResourceManager->addPath("art");
      return std::string("art/") + name;
   }

private:
   ZipTest::WorkingFolder mFolder;
};
} // namespace buildingFiles

#endif
