/*
 * Tests the reader of binary ".dif" interiors. Each test builds a File model with interiorWriter,
 * writes it to bytes and reads them back through InteriorResource::read on a memory stream,
 * capturing console lines to check the error text. Some tests patch a word at a named Mark offset,
 * cut the bytes short or break one index in the model to drive each refusal path. Others check the
 * loaded tables, the zone data derived on load, light-map mapping codes and the light-map memory
 * budget. load() clears the captured lines and attaches its consumer only around the read, so
 * printed() sees only the latest load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "../core/zipTestArchive.h"
#include "core/crc.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "interiorWriter.h"

using namespace interiorWriter;

namespace
{
std::vector<std::string>& lines()
{
   // One static list shared by capture(), allLines() and printed(); load() empties it at the start
   // of each read.
   static std::vector<std::string> sLines;
   return sLines;
}

// Console consumer; the level argument is ignored, so every line, error or not, is kept.
void capture(S32, const char* text)
{
   lines().push_back(text);
}

// Joins every captured line, each with its newline, for the failure output of assertions.
std::string allLines()
{
   std::string text;
   for (const std::string& l : lines())
      text += l + "\n";
   return text;
}

// Reads bytes as a ".dif" file; null when the reader refuses them.
std::unique_ptr<InteriorResource> load(std::vector<U8> bytes)
{
   lines().clear();
   Con::addConsumer(capture);
   // An empty vector passes a null pointer with size 0 instead of data() of an empty vector.
   MemStream stream(U32(bytes.size()), bytes.empty() ? nullptr : bytes.data(), true, false);
   std::unique_ptr<InteriorResource> res(new InteriorResource);
   // The consumer is removed right after the read, so lines printed later by the test are not
   // captured.
   const bool ok = res->read(stream);
   Con::removeConsumer(capture);
   // On a failed read the partial resource is dropped, so callers only need to test the returned
   // pointer.
   if (!ok) res.reset();
   return res;
}

// Substring match, so a test can name just the distinctive part of a longer error line.
bool printed(const char* text)
{
   for (const std::string& l : lines())
      if (l.find(text) != std::string::npos) return true;
   return false;
}
} // namespace

TEST(InteriorRead, TwoRoomBuildingLoadsWhole)
{
   // The two-room file carries one detail level, trigger, moving interior, named point and game
   // entity, so every record type is read.
   auto res = load(write(twoRoomFile()));
   ASSERT_TRUE(res) << allLines();
   ASSERT_EQ(res->detailLevels.size(), 1u);
   const Interior& l = *res->detailLevels[0];
   // Five planes of the rooms, five more facing out of the wall hull.
   EXPECT_EQ(l.planes.size(), 10u);
   EXPECT_EQ(l.surfaces.size(), 5u);
   EXPECT_EQ(l.materialList->size(), 2u);
   EXPECT_EQ(l.lightMaps.size(), 1u);
   EXPECT_EQ(l.lightMaps[0]->getWidth(), 8u);
   EXPECT_EQ(l.numTriggerableLights, 3u); // flags 0, 2 and 8
   EXPECT_EQ(l.subObjects.size(), 1u);
   EXPECT_EQ(l.vehicle.collisionHulls.size(), 1u);
   EXPECT_EQ(l.vehicle.planes.size(), 1u);
   EXPECT_EQ(l.lightMapStoreKey, -1);
   EXPECT_EQ(l.getLightMapBorderSize(), 0u);
   EXPECT_EQ(l.storedColour2.blue, 1.0f);
   // The wall face names the flipped plane y = 4: normal -y.
   const PlaneF wall = l.getSurfacePlane(l.surfaces[2]);
   EXPECT_EQ(wall.y, -1.0f);
   EXPECT_EQ(wall.d, 4.0f);

   // Sub-objects are also counted at the resource level, separately from those inside the detail
   // level.
   EXPECT_EQ(res->subObjects.size(), 1u);
   ASSERT_EQ(res->triggers.size(), 1u);
   EXPECT_STREQ(res->triggers[0]->name, "doorTrigger");
   EXPECT_STREQ(res->triggers[0]->properties[0].value, "2");
   ASSERT_EQ(res->movingInteriors.size(), 1u);
   EXPECT_EQ(res->movingInteriors[0]->waypoints.size(), 2u);
   // The moving interior's first trigger index refers to triggers[0], the doorTrigger checked
   // above.
   EXPECT_EQ(res->movingInteriors[0]->triggerIndices[0], 0u);
   ASSERT_EQ(res->namedPoints.size(), 1u);
   EXPECT_STREQ(res->namedPoints[0]->name, "spawn");
   ASSERT_EQ(res->gameEntities.size(), 1u);
   EXPECT_STREQ(res->gameEntities[0]->gameClassName, "StaticShape");
   EXPECT_EQ(res->gameEntities[0]->position.y, 6.0f);
}

TEST(InteriorRead, DerivedZoneTables)
{
   auto res = load(write(twoRoomFile()));
   ASSERT_TRUE(res) << allLines();
   const Interior& l = *res->detailLevels[0];
   // Zone 1's floor halves share the floor plane, listed once.
   const Interior::Zone& z1 = l.zones[1];
   // Zone 1 has three surfaces but only two planes, 1 and 4, since the shared floor plane is
   // listed once.
   ASSERT_EQ(z1.planeCount, 2u);
   EXPECT_EQ(l.zonePlanes[z1.planeStart], 1u);
   EXPECT_EQ(l.zonePlanes[z1.planeStart + 1], 4u);
   // Zone 0, the outside, lists no planes.
   EXPECT_EQ(l.zones[0].planeCount, 0u);
   // surfaceZones is zone - 1.
   const S32 expected[] = {0, 0, 0, 1, 1};
   // Surfaces 0 to 2 belong to zone 1 and surfaces 3 and 4 to zone 2.
   for (U32 i = 0; i < 5; i++)
      EXPECT_EQ(l.surfaceZones[i], expected[i]) << i;
   // Leaves differ under the root; node 3 holds 0x0FFF and zone 2: mixed too.
   EXPECT_EQ(l.bspNodes[0].terminalZone, 0u);
   EXPECT_EQ(l.bspNodes[3].terminalZone, 0u);

   struct
   {
      const char* name;
      Point3F p;
      S32 zone;
   } cases[] = {
       {"room 1", Point3F(0, 1, 1), 1},         {"room 2", Point3F(0, 7, 1), 2},
       {"wall", Point3F(0, 4.5f, 1), -1},       {"outside, zone 0", Point3F(0, -1, 1), 0},
       {"no-zone leaf", Point3F(0, 10, 1), -1},
   };
   // Points inside each room give its zone; a point in the wall or in the leaf with no zone gives
   // −1, and a point outside the building gives zone 0.
   for (const auto& c : cases)
      EXPECT_EQ(l.zoneAtPoint(c.p), c.zone) << c.name;
}

TEST(InteriorRead, TerminalZonesMarkUniformSubtrees)
{
   // Hand-built trees over 6 zones: the marks need only the nodes and leaves.
   struct Case
   {
      const char* name;
      std::vector<Interior::BSPNode> nodes;
      std::vector<U16> marks;
   } cases[] = {
       {"all zone 5", {{0, 1, 0x8005, 0}, {0, 0x8005, 0x8005, 0}}, {0x8005, 0}},
       {"all solid", {{0, 0xC000, 1, 0}, {0, 0xC000, 0xC000, 0}}, {0xFFFF, 0}},
       {"mixed", {{0, 1, 2, 0}, {0, 0x8003, 0x8003, 0}, {0, 0xC000, 0x8001, 0}}, {0, 0x8003, 0}},
   };
   for (const Case& c : cases)
   {
      // A minimal level: one plane for the nodes, one solid leaf and six empty zones so that child
      // code 0x8005 names a valid zone 5.
      File f;
      f.levels.push_back(emptyLevel());
      Interior& l = *f.levels[0].level;
      l.planes.push_back(PlaneF(1, 0, 0, 0));
      l.bspSolidLeaves.push_back(Interior::SolidLeaf{0, 0});
      for (U32 z = 0; z < 6; z++)
         l.zones.push_back(Interior::Zone{0, 0, 0, 0, 0, 0, 0, 0});
      for (const Interior::BSPNode& n : c.nodes)
         l.bspNodes.push_back(n);
      // The marks are computed on load, not written, so reading the tree back is what produces
      // them.
      auto res = load(write(f));
      ASSERT_TRUE(res) << c.name << allLines();
      // In the expected marks only the topmost node of a uniform subtree gets the mark and the
      // nodes below it keep 0; in "mixed" the root is 0 because its children differ, node 1 holds
      // 0x8003 and node 2, mixing solid and zone 1, holds 0.
      for (size_t i = 0; i < c.marks.size(); i++)
         EXPECT_EQ(res->detailLevels[0]->bspNodes[i].terminalZone, c.marks[i]) << c.name << " node " << i;
   }
}

TEST(InteriorRead, FileForms)
{
   {
      // A default File with no levels still loads, giving empty level and entity lists.
      auto res = load(write(File{}));
      ASSERT_TRUE(res) << allLines();
      EXPECT_TRUE(res->detailLevels.empty());
      EXPECT_TRUE(res->gameEntities.empty());
   }
   {
      // Vehicle flag 1 without levels: the next word is the entity flag.
      Writer w;
      // Hand-written bytes: version word 44, one zero byte, then six zero words, with no detail
      // levels.
      w.u32(44);
      w.u8(0);
      for (U32 i = 0; i < 6; i++)
         w.u32(0);
      w.u32(1); // vehicle flag
      w.u32(2); // entity flag
      w.u32(0); // no entities
      // The trailing word after the entity count is part of the form the reader expects.
      w.u32(0); // trailing word
      EXPECT_TRUE(load(w.bytes)) << allLines();
   }
   {
      // Entity flag 3 ends the file: bytes after it are not read.
      File f;
      f.entityFlag = 3;
      std::vector<U8> bytes = write(f);
      // One extra byte after a file ending with entity flag 3 does not make the read fail.
      bytes.push_back(0xAB);
      EXPECT_TRUE(load(bytes)) << allLines();
   }
   // Flag 1 makes the level keep its extension value; flag 7 still loads but leaves the value at
   // 0.
   for (U32 flag : {1u, 7u})
   {
      File f = File{};
      f.levels.push_back(emptyLevel());
      f.extensionFlag = flag;
      f.extensionValue = 1234;
      auto res = load(write(f));
      ASSERT_TRUE(res) << flag << allLines();
      // 1234 survives only with flag 1.
      EXPECT_EQ(res->detailLevels[0]->extensionValue, flag == 1 ? 1234u : 0u);
   }
}

TEST(InteriorRead, LightMapCodes)
{
   struct
   {
      U16 code;
      PlaneF s, t;
   } cases[] = {
       {0x0000, PlaneF(1, 0, 0, 3), PlaneF(0, 1, 0, 4)},
       {0x2000 | (3 << 6) | 4, PlaneF(0.125f, 0, 0, 3), PlaneF(0, 0, 0.0625f, 4)},
       {0x4000 | (32 << 6) | 33, PlaneF(0, 1, 0, 3), PlaneF(0.5f, 0, 0, 4)},
       {0xA000, PlaneF(0, 0, 1, 3), PlaneF(0, 1, 0, 4)},
   };
   // The 3 and 4 passed in always end up as the d of planeS and planeT; the code picks the axes
   // and scales, for example 0xA000 gives S along z and T along y, both with scale 1.
   for (const auto& c : cases)
   {
      Interior::TexMapping m;
      ASSERT_TRUE(Interior::decodeLightMapMapping(c.code, 3, 4, m)) << c.code;
      for (int k = 0; k < 2; k++)
      {
         const PlaneF& got = k ? m.planeT : m.planeS;
         const PlaneF& want = k ? c.t : c.s;
         EXPECT_EQ(got.x, want.x) << c.code;
         EXPECT_EQ(got.y, want.y) << c.code;
         EXPECT_EQ(got.z, want.z) << c.code;
         EXPECT_EQ(got.d, want.d) << c.code;
      }
   }
   Interior::TexMapping m;
   // Codes 0xC000 and 0xE000 are refused, and the mapping is not checked.
   EXPECT_FALSE(Interior::decodeLightMapMapping(0xC000, 0, 0, m));
   EXPECT_FALSE(Interior::decodeLightMapMapping(0xE000, 0, 0, m));

   // In a file, code 6 fails the level with its error line.
   std::vector<Mark> marks;
   // The marks record the byte offset of each named field as it is written; the second Writer only
   // serves to look them up through at().
   std::vector<U8> bytes = write(twoRoomFile(), &marks);
   Writer w;
   w.marks = marks;
   // Writing 0xC000 over the first light-map code in the file fails the whole resource, printing
   // the decode error and then the detail-level error.
   EXPECT_FALSE(load(putU16(bytes, w.at("lightMapCode1"), 0xC000)));
   EXPECT_TRUE(printed("Invalid st coord encoding in Interior::readLMapTG")) << allLines();
   EXPECT_TRUE(printed("Unable to read detail level 0 in interior resource"));
}

TEST(InteriorRead, VersionAndReservedErrors)
{
   File f;
   f.version = 43;
   // A resource version of 43 is refused before any level is read, with the resource-level
   // message.
   EXPECT_FALSE(load(write(f)));
   EXPECT_TRUE(printed("InteriorResource::read: incompatible file version found.")) << allLines();

   std::vector<Mark> marks;
   std::vector<U8> bytes = write(twoRoomFile(), &marks);
   Writer w;
   w.marks = marks;
   // The level carries its own version word; setting it to 1 gives the Interior::read message
   // instead.
   EXPECT_FALSE(load(putU32(bytes, w.at("version"), 1)));
   EXPECT_TRUE(printed("Interior::read: incompatible file version found.")) << allLines();

   // Writing 7 into the word after the reserved mark fails with exactly one line, the detail-level
   // error, and no other detail.
   EXPECT_FALSE(load(putU32(bytes, w.at("reserved") + 4, 7)));
   ASSERT_EQ(lines().size(), 1u) << allLines();
   EXPECT_EQ(lines()[0], "Unable to read detail level 0 in interior resource");
}

// Every cut and every inflated count fails cleanly (the sanitizers watch for
// reads past the end and for huge allocations).
TEST(InteriorRead, CutsAndInflatedCountsFail)
{
   std::vector<Mark> marks;
   const std::vector<U8> bytes = write(twoRoomFile(), &marks);
   ASSERT_TRUE(load(bytes)) << allLines();
   for (const Mark& m : marks)
   {
      // Cutting at "end" would keep the whole file, so it is skipped.
      if (m.name == "end") continue;
      // Each field is cut both at its start and two bytes into it, so a read that stops in the
      // middle of a word must also fail.
      EXPECT_FALSE(load(cutAt(bytes, m.offset))) << "cut at " << m.name;
      EXPECT_FALSE(load(cutAt(bytes, m.offset + 2))) << "cut inside " << m.name;
   }
   // Count words of the first level, and the file's own record counts.
   for (const char* name : {"normals",
                            "planes",
                            "points",
                            "pointBytes",
                            "texMappings",
                            "bspNodes",
                            "bspSolidLeaves",
                            "windings",
                            "windingRuns",
                            "zones",
                            "zoneSurfaces",
                            "zonePortalList",
                            "portals",
                            "surfaces",
                            "normalLightMapIndices",
                            "alarmLightMapIndices",
                            "hiddenSurfaces",
                            "lightMaps",
                            "solidLeafSurfaces",
                            "lightAnimations",
                            "lightKeyFrames",
                            "keyFrameSurfaces",
                            "intensityMapBuffer",
                            "lightNameBuffer",
                            "subObjects",
                            "collisionHulls",
                            "hullFeatureStrings",
                            "hullIndices",
                            "hullPlaneIndices",
                            "hullFeatureStringOffsets",
                            "hullSurfaceIndices",
                            "polyListPlanes",
                            "polyListPoints",
                            "polyListStrings",
                            "hullGridIndices",
                            "detailLevels",
                            "subObjectLevels",
                            "triggers",
                            "movingInteriors",
                            "namedPoints"})
   {
      Writer w;
      w.marks = marks;
      // Both the largest word and 0x10000000 must be refused, from a count far past the bytes that
      // are left.
      for (U32 value : {0xFFFFFFFFu, 0x10000000u})
         EXPECT_FALSE(load(putU32(bytes, w.at(name), value))) << name << " = " << value;
   }
}

// Each index the level stores, pointed one past its list: the level fails
// with an error line naming what is broken.
TEST(InteriorRead, BrokenIndicesFail)
{
   struct Case
   {
      const char* name;
      void (*breakIt)(Interior&);
      const char* message;
   } cases[] = {
       {"BSP plane", [](Interior& l) { l.bspNodes[1].planeIndex = U16(l.planes.size()); },
        "BSP node plane 1"},
       {"BSP child", [](Interior& l) { l.bspNodes[1].frontChild = 4; }, "BSP node child 1"},
       {"BSP solid leaf", [](Interior& l) { l.bspNodes[2].backChild = 0xC001; }, "BSP node child 2"},
       {"BSP zone", [](Interior& l) { l.bspNodes[1].backChild = 0x8003; }, "BSP node child 1"},
       {"BSP node twice", [](Interior& l) { l.bspNodes[3].frontChild = 1; }, "reached twice"},
       {"BSP cycle", [](Interior& l) { l.bspNodes[3].frontChild = 0; }, "reached twice"},
       {"winding point", [](Interior& l) { l.windings[3] = l.points.size(); }, "winding point 3"},
       {"winding run", [](Interior& l) { l.windingRuns[0].windingCount = 100; }, "winding run 0"},
       {"zone surfaces", [](Interior& l) { l.zones[2].surfaceCount = 3; }, "zone 2"},
       {"zone surface", [](Interior& l) { l.zoneSurfaces[4] = 5; }, "zone surface 4"},
       {"zone portal", [](Interior& l) { l.zonePortalList[1] = 1; }, "zone portal 1"},
       {"portal zone", [](Interior& l) { l.portals[0].zoneBack = 3; }, "portal 0"},
       {"surface winding", [](Interior& l) { l.surfaces[4].windingStart = l.windings.size() - 2; },
        "surface 4"},
       {"surface plane", [](Interior& l) { l.surfaces[0].planeIndex = U16(l.planes.size()); }, "surface 0"},
       {"material", [](Interior& l) { l.surfaces[0].textureIndex = 2; }, "surface 0"},
       {"mapping", [](Interior& l) { l.surfaces[0].texMappingIndex = 1; }, "surface 0"},
       {"light slots", [](Interior& l) { l.surfaces[3].lightCount = 2; }, "surface 3"},
       {"light map", [](Interior& l) { l.normalLightMapIndices[1] = 1; }, "surface light map 1"},
       {"alarm map", [](Interior& l) { l.alarmLightMapIndices[1] = 1; }, "surface light map 1"},
       {"map rectangle", [](Interior& l) { l.surfaces[3].mapOffsetX = 7; }, "surface light map 3"},
       {"map index list", [](Interior& l) { l.normalLightMapIndices.pop_back(); }, "light-map index list"},
       {"hidden surface", [](Interior& l) { l.hiddenSurfaces[0].planeIndex = U16(l.planes.size()); },
        "hidden surface 0"},
       {"solid leaf run", [](Interior& l) { l.bspSolidLeaves[0].surfaceCount = 4; }, "solid leaf 0"},
       {"solid leaf hidden", [](Interior& l) { l.solidLeafSurfaces[2] = Interior::HiddenSurfaceBit | 1; },
        "solid-leaf surface 2"},
       {"light name", [](Interior& l) { l.lightNameBuffer.last() = 'x'; }, "animated light 4"},
       {"light name offset", [](Interior& l) { l.lightAnimations[0].nameIndex = 1000; }, "animated light 0"},
       {"no key frame", [](Interior& l) { l.lightAnimations[2].keyFrameCount = 0; }, "animated light 2"},
       {"key frames", [](Interior& l) { l.lightAnimations[4].keyFrameCount = 2; }, "animated light 4"},
       {"key-frame surfaces", [](Interior& l) { l.lightKeyFrames[4].surfaceCount = 2; }, "light key frame 4"},
       {"light slot", [](Interior& l) { l.keyFrameSurfaces[0].lightSlot = 4; }, "key-frame surface 0"},
       {"intensity map", [](Interior& l) { l.keyFrameSurfaces[3].mapIndex = 13; },
        "key-frame intensity map 3"},
       {"mirror", [](Interior& l) { static_cast<MirrorSubObject*>(l.subObjects[0])->surfaceCount = 6; },
        "mirror 0"},
       {"hull run", [](Interior& l) { l.collisionHulls[0].hullCount = 9; }, "collision hull 0"},
       {"hull point", [](Interior& l) { l.hullIndices[7] = l.points.size(); }, "hull point 7"},
       {"feature string", [](Interior& l) { l.hullFeatureStringOffsets[2] = l.hullFeatureStrings.size(); },
        "hull feature string 2"},
       {"poly-list plane", [](Interior& l) { l.polyListPlanes[0] = U16(l.planes.size()); },
        "poly-list plane 0"},
       {"poly-list point", [](Interior& l) { l.polyListPoints[0] = 1000; }, "poly-list point 0"},
       {"poly-list strings",
        [](Interior& l) { l.collisionHulls[0].polyListStringStart = l.polyListStrings.size() + 1; },
        "collision hull 0"},
       {"hull surface", [](Interior& l) { l.hullSurfaceIndices[1] = 5; }, "hull surface 1"},
       {"hull plane", [](Interior& l) { l.hullPlaneIndices[0] = U16(l.planes.size()); }, "hull plane 0"},
       {"grid cell", [](Interior& l) { l.hullGrid[17].binCount = 2; }, "hull grid cell 17"},
       {"grid entry", [](Interior& l) { l.hullGridIndices[0] = 1; }, "hull grid entry 0"},
       {"vehicle point", [](Interior& l) { l.vehicle.hullIndices[0] = 8; }, "hull point 0"},
       {"vehicle winding", [](Interior& l) { l.vehicle.windings[0] = 8; }, "vehicle winding point 0"},
       {"vehicle run", [](Interior& l) { l.vehicle.windingRuns[0].windingStart = 1; },
        "vehicle winding run 0"},
   };
   // Each case takes a fresh two-room file, changes one field of its first level and expects the
   // load to fail with a line containing the case's message.
   for (const Case& c : cases)
   {
      File f = twoRoomFile();
      c.breakIt(*f.levels[0].level);
      EXPECT_FALSE(load(write(f))) << c.name;
      EXPECT_TRUE(printed(c.message)) << c.name << ":\n" << allLines();
   }
}

// Damage outside the levels fails the record with its own line.
TEST(InteriorRead, BrokenRecordsFail)
{
   struct Case
   {
      const char* name;
      void (*breakIt)(File&);
      const char* message;
   } cases[] = {
       {"trigger edge", [](File& f) { f.triggers[0].polyhedronEdges[0].vertex1 = 2; },
        "Unable to read trigger 0 in interior resource"},
       {"moving part level", [](File& f) { f.movingInteriors[0].interiorIndex = 1; },
        "Unable to read child 0 in interior resource"},
       {"moving part trigger", [](File& f) { f.movingInteriors[0].triggerIndices[0] = 1; },
        "Unable to read child 0 in interior resource"},
       {"sub-object level", [](File& f) { f.subLevels[0].level->zonePortalList.push_back(0); },
        "Unable to read subobject 0 in interior resource"},
   };
   for (const Case& c : cases)
   {
      // These cases damage a trigger, the moving interior or a sub-object level, and each fails
      // with the line naming that record's kind and index.
      File f = twoRoomFile();
      c.breakIt(f);
      EXPECT_FALSE(load(write(f))) << c.name;
      EXPECT_TRUE(printed(c.message)) << c.name << ":\n" << allLines();
   }

   // A short vehicle set fails the resource.
   std::vector<Mark> marks;
   std::vector<U8> bytes = write(twoRoomFile(), &marks);
   Writer w;
   w.marks = marks;
   // Cutting two bytes before the entity-flag mark ends the file inside the vehicle collision
   // data, which fails the whole resource.
   bytes = cutAt(bytes, w.at("entityFlag") - 2);
   EXPECT_FALSE(load(bytes));
   EXPECT_TRUE(printed("vehicle collision set")) << allLines();

   // An entity cut short names its index.
   std::vector<U8> whole = write(twoRoomFile());
   // Dropping the last 8 bytes cuts into the single game entity, so index 0 is named.
   EXPECT_FALSE(load(cutAt(whole, U32(whole.size()) - 8)));
   EXPECT_TRUE(printed("Unable to read entity 0 in interior resource")) << allLines();
}

TEST(InteriorRead, UnknownSubObjectKeyLeavesANullEntry)
{
   File f;
   f.levels.push_back(emptyLevel());
   std::vector<Mark> marks;
   std::vector<U8> bytes = write(f, &marks);
   Writer w;
   w.marks = marks;
   // One sub-object of key 9 and no body: the reader goes on with the hulls.
   const U32 at = w.at("subObjects");
   bytes = putU32(bytes, at, 1);
   const U32 key = 9;
   bytes.insert(bytes.begin() + at + 4, reinterpret_cast<const U8*>(&key),
                reinterpret_cast<const U8*>(&key) + 4);
   // An unknown key still loads: the list keeps a null entry in its place and the reader prints a
   // warning.
   auto res = load(bytes);
   ASSERT_TRUE(res) << allLines();
   ASSERT_EQ(res->detailLevels[0]->subObjects.size(), 1u);
   EXPECT_EQ(res->detailLevels[0]->subObjects[0], nullptr);
   EXPECT_TRUE(printed("Bad key in subObject stream!"));
}

TEST(InteriorRead, LongPropertyTextsKeep31Characters)
{
   File f = twoRoomFile();
   std::vector<U8> bytes = write(f);
   // Rewrite the entity's property value as a 40-character text.
   const std::string value(40, 'v');
   // The file ends with the value "2", written as a length byte and one character, then the
   // trailing zero word; these 6 bytes are removed and rewritten.
   bytes.resize(bytes.size() - 4 - 2); // trailing word and the value "2"
   // A length byte of 40, the 40 characters, then four zero bytes for the trailing word again.
   bytes.push_back(U8(value.size()));
   bytes.insert(bytes.end(), value.begin(), value.end());
   bytes.insert(bytes.end(), 4, 0);
   auto res = load(bytes);
   ASSERT_TRUE(res) << allLines();
   // Only the first 31 characters are stored, and the load succeeds with a warning.
   EXPECT_EQ(std::string(res->gameEntities[0]->properties[0].value), value.substr(0, 31));
   EXPECT_TRUE(printed("cut to 31 characters")) << allLines();
}

TEST(InteriorRead, LoadsThroughTheResourceManagerWithItsCRC)
{
   // The files go into a working folder that the resource manager reaches through the "art" path.
   ZipTest::WorkingFolder folder;
   ResourceManager::create();
   gResourceManager->registerExtension(".dif", constructInteriorResource);
   const std::vector<U8> bytes = write(twoRoomFile());
   ZipTest::writeFile(folder.file("art/rooms.dif"), bytes);
   // short.dif is rooms.dif minus its last 3 bytes, so its read fails.
   ZipTest::writeFile(folder.file("art/short.dif"), std::vector<U8>(bytes.begin(), bytes.end() - 3));
   gResourceManager->addPath("art");
   {
      Resource<InteriorResource> rooms = gResourceManager->load("art/rooms.dif");
      ASSERT_FALSE(rooms.isNull());
      EXPECT_EQ(rooms->detailLevels.size(), 1u);
      // The CRC the manager records equals the CRC of the whole file bytes.
      EXPECT_EQ(rooms.getCRC(), calculateCRC(InitialCRC, U32(bytes.size()), bytes.data()));
      // A file that fails to read loads as null rather than as a partial resource.
      EXPECT_TRUE(gResourceManager->load("art/short.dif") == nullptr);
   }
   ResourceManager::destroy();
}

// The light maps of a file share one budget of pixel memory: 64 MiB plus 32
// bytes per byte of the file, so a file of 1 MB makes at most about 95 MiB
// of images whatever they claim. Maps that compress to almost nothing show
// it: one of 48 MiB loads, a second is refused before its pixels are taken,
// and a side above 4096 is refused at once.
TEST(InteriorRead, LightMapsStayWithinTheFilesImageBudget)
{
   struct Case
   {
      const char* name;
      std::vector<std::pair<U32, U32>> maps;
      bool loads;
   } cases[] = {
       {"one map of 4096 x 4095", {{4096, 4095}}, true},
       {"two maps of 4096 x 4095", {{4096, 4095}, {4096, 4095}}, false},
       {"a map 4097 wide", {{4097, 1}}, false},
   };
   for (const Case& c : cases)
   {
      std::vector<U8> bytes;
      {
         // The File, which holds the new bitmaps, lives only inside this scope; only the written
         // bytes are kept for the load.
         File f = twoRoomFile();
         Interior& level = *f.levels[0].level;
         for (const auto& size : c.maps)
         {
            GBitmap* map = new GBitmap(size.first, size.second);
            // Zero pixels keep the written file small, under the 1 MB checked below, while the
            // maps still claim their full size.
            std::memset(map->getBits(), 0, map->getLevelSize(0));
            level.lightMaps.push_back(map);
            // lightMapKeep gets one entry for each map added.
            level.lightMapKeep.push_back(false);
         }
         bytes = write(f);
      }
      EXPECT_LT(bytes.size(), 1000000u) << c.name;
      // A single 4096 × 4095 map fits the budget, a second one goes over it, and a width of 4097
      // is refused on its own.
      EXPECT_EQ(bool(load(bytes)), c.loads) << c.name;
      // The budget error is printed exactly when the load fails, so no other check refuses these
      // files.
      EXPECT_EQ(printed("Interior::read: an image is damaged, has a side above 4096 or goes beyond the"),
                !c.loads)
          << c.name << "\n"
          << allLines();
   }
}
