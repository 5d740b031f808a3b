// The terrain editor's whole-map operations: mirroring with undo, empty
// squares under a building, the modified flags, the base material stack and
// the material name lists.

#include <algorithm>
#include <cstring>
#include <vector>

#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "interior/interiorWriter.h"
#include "terrainEditorFixture.h"

namespace
{
// Every point distinct: heights, base materials 0..7 and the modified flag.
terrainTest::FileLayout patterned()
{
   // Supplies per-point height and material functions, so each mirrored square can be traced back
   // to its source square.
   terrainTest::FileLayout layout;
   // Heights grow by 3 per step in x and by 257 per step in y, wrapping at 60000. For example, (2,
   // 1) gets 6 + 257 = 263.
   layout.height = [](S32 x, S32 y) { return U16((x * 3 + y * 257) % 60000); };
   // The low three bits give base material (x + 2y) mod 8, and bit 0x80 is set where x + y is odd.
   // So (1, 0) gives 0x81 and (1, 1) gives 3.
   layout.materialByte = [](S32 x, S32 y) { return U8(((x + 2 * y) & 7) | ((x ^ y) & 1 ? 0x80 : 0)); };
   // Slots 1 and 2 stay empty, and the name-list expectations below rely on that.
   layout.names = {"grass", "", "", "sand"};
   return layout;
}

// Holds a by-value copy of heights, base materials and per-square flags, in the file's index
// order, so a map can be compared across mirror, undo and redo.
struct Snapshot
{
   std::vector<U16> heights;
   std::vector<U8> base;
   std::vector<U8> flags;

   explicit Snapshot(const TerrainFile* file)
       : heights(file->mHeightMap, file->mHeightMap + TerrainConst::SquareCount),
         base(file->mBaseMaterialMap, file->mBaseMaterialMap + TerrainConst::SquareCount)
   {
      for (const SquareMaterial& m : file->mMaterialMap)
         flags.push_back(m.flags);
   }
   bool operator==(const Snapshot& o) const
   {
      // Two snapshots are equal only when all three layers match.
      return heights == o.heights && base == o.base && flags == o.flags;
   }
};

// Where a point of the mirrored map comes from, per mode 0..7.
Point2I mirrorSource(S32 mode, S32 x, S32 y)
{
   // Each row pairs a test for the half that gets overwritten with the point that half copies
   // from. Rows 0/4 reflect y, 1/5 swap x and y, 2/6 reflect x, and 3/7 reflect across the
   // anti-diagonal. Each pair differs only in which half is kept.
   const struct
   {
      bool (*copies)(S32 x, S32 y);
      Point2I (*from)(S32 x, S32 y);
   } table[8] = {
       {[](S32, S32 y) { return y <= 127; }, [](S32 x, S32 y) { return Point2I(x, 255 - y); }},
       {[](S32 x, S32 y) { return y <= x; }, [](S32 x, S32 y) { return Point2I(y, x); }},
       {[](S32 x, S32) { return x >= 128; }, [](S32 x, S32 y) { return Point2I(255 - x, y); }},
       {[](S32 x, S32 y) { return x + y >= 255; }, [](S32 x, S32 y) { return Point2I(255 - y, 255 - x); }},
       {[](S32, S32 y) { return y >= 128; }, [](S32 x, S32 y) { return Point2I(x, 255 - y); }},
       {[](S32 x, S32 y) { return y >= x; }, [](S32 x, S32 y) { return Point2I(y, x); }},
       {[](S32 x, S32) { return x <= 127; }, [](S32 x, S32 y) { return Point2I(255 - x, y); }},
       {[](S32 x, S32 y) { return x + y <= 255; }, [](S32 x, S32 y) { return Point2I(255 - y, 255 - x); }},
   };
   // Points outside the overwritten half keep their own value. In mode 0, (5, 10) reads (5, 245)
   // while (5, 200) keeps itself. In mode 3, (10, 250) has 260 >= 255 and reads (5, 245).
   return table[mode].copies(x, y) ? table[mode].from(x, y) : Point2I(x, y);
}
} // namespace

class TerrainEditorOpsTest : public TerrainEditorTest
{
protected:
   terrainTest::FileLayout layout() override { return patterned(); }
};

TEST_F(TerrainEditorOpsTest, MirrorCopiesHalfTheMapAsOneUndoStep)
{
   const Snapshot original(file());
   struct
   {
      S32 mode;
      S32 actsAs;
   } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {9, 1}, {-1, 7}, {-8, 0}};
   for (const auto& c : cases)
   {
      eval("TEdit.mirrorTerrain(" + std::to_string(c.mode) + ");");
      const Snapshot mirrored(file());
      U32 wrong = 0;
      for (S32 y = 0; y < 256; y++)
         for (S32 x = 0; x < 256; x++)
         {
            const Point2I s = mirrorSource(c.actsAs, x, y);
            const U32 to = terrIndex(x, y), from = terrIndex(s.x, s.y);
            // Each true comparison adds 1, so a point counts once if any layer differs from its
            // expected source.
            wrong += mirrored.heights[to] != original.heights[from] ||
                     mirrored.base[to] != original.base[from] || mirrored.flags[to] != original.flags[from];
         }
      EXPECT_EQ(wrong, 0u) << c.mode;
      // Each mirror, in any mode, is exactly one undo step.
      EXPECT_EQ(mEditor->getUndoCount(), 1u) << c.mode;
      eval("TEdit.undo();");
      // Undo must restore every layer exactly, so each case starts from the same map.
      EXPECT_TRUE(Snapshot(file()) == original) << c.mode;
      // Only mode 1 also checks redo; it is undone again so the next case still starts from the
      // original.
      if (c.mode != 1) continue;
      eval("TEdit.redo();");
      EXPECT_TRUE(Snapshot(file()) == mirrored);
      eval("TEdit.undo();");
   }
   // The dirty flag stays set even after every mirror has been undone.
   EXPECT_EQ(eval("return TEdit.isDirty;"), "1");
}

TEST_F(TerrainEditorOpsTest, EmptySquaresFollowTheBuildings)
{
   // With no building present, squares flagged empty by hand at row 7 must be cleared.
   for (S32 x : {3, 200})
      file()->mMaterialMap[terrIndex(x, 7)].flags |= SquareMaterial::Empty;
   eval("TEdit.markEmptySquares();");
   U32 empty = 0;
   for (const SquareMaterial& m : file()->mMaterialMap)
      empty += (m.flags & SquareMaterial::Empty) != 0;
   EXPECT_EQ(empty, 0u);

   // The rooms (y 0..4 and 5..9 of the building, open along x) stand with
   // their floors below the flat ground, across terrain rows 100 and 101.
   for (SquareMaterial& m : file()->mMaterialMap)
      m.flags = 0;
   // The ground is made flat at 0, and the grid map is rebuilt so the terrain reflects the new
   // heights.
   std::memset(file()->mHeightMap, 0, sizeof(file()->mHeightMap));
   mTerrain->buildGridMap();
   // Registering the .dif extension lets the interior added on the next line load as a resource.
   gResourceManager->registerExtension(".dif", constructInteriorResource);
   addFile("t/rooms.dif", interiorWriter::write(interiorWriter::twoRoomFile()));
   InteriorInstance::consoleInit();
   eval("new InteriorInstance(TEditRooms) { interiorFile = \"t/rooms.dif\"; position = \"-220 -223 -1\"; };");
   InteriorInstance* rooms = dynamic_cast<InteriorInstance*>(Sim::findObject("TEditRooms"));
   ASSERT_NE(rooms, nullptr);
   // The scan for buildings only sees objects in the mission group.
   mMission->addObject(rooms);
   messages().clear();
   eval("TEdit.markEmptySquares();");
   U32 wrong = 0;
   empty = 0;
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
      {
         const bool marked = file()->mMaterialMap[terrIndex(x, y)].flags & SquareMaterial::Empty;
         // A square counts as wrong when its Empty flag disagrees with lying on row 100 or 101.
         wrong += marked != (y == 100 || y == 101);
         empty += marked;
      }
   EXPECT_EQ(wrong, 0u);
   // Two full rows are marked: 2 × 256 = 512.
   EXPECT_EQ(empty, 512u);
   // Each marked row is reported on the console; unmarked row 102 is not.
   EXPECT_TRUE(printed("37 100"));
   EXPECT_TRUE(printed("37 101"));
   EXPECT_FALSE(printed("37 102"));
   EXPECT_FALSE(mTerrain->getEmptySquares().empty());
}

TEST_F(TerrainEditorOpsTest, MaterialNamesAndTheBaseMaterialStack)
{
   // Loading packs the names; slots 1 and 2 are emptied here.
   const char* slots[] = {"grass", nullptr, nullptr, "sand"};
   mTerrain->setMaterialNames(4, slots);
   // Only non-empty names count, so grass and sand give 2.
   EXPECT_EQ(eval("return TEdit.getNumTextures();"), "2");
   struct
   {
      const char* index;
      const char* name;
   } names[] = {{"0", "grass"}, {"1", "sand"}, {"2", ""}, {"8", ""}, {"-1", ""}};
   for (const auto& c : names)
      EXPECT_EQ(eval(std::string("return TEdit.getTextureName(") + c.index + ");"), c.name) << c.index;
   // The list keeps all eight slots in their positions, with empty slots as blank lines.
   EXPECT_EQ(eval("return TEdit.getTerrainMaterials();"), "grass\n\n\nsand\n\n\n\n\n");

   // Modified flags go; the base map stays.
   const Snapshot before(file());
   eval("TEdit.clearModifiedFlags();");
   for (const SquareMaterial& m : file()->mMaterialMap)
      ASSERT_EQ(m.flags & SquareMaterial::Modified, 0);
   EXPECT_TRUE(Snapshot(file()).base == before.base);

   // Push, replace by one material, pop: names and base map come back.
   eval("TEdit.pushBaseMaterialInfo(); TEdit.setLoneBaseMaterial(\"stone\");");
   // Only slot 0 takes the lone material; slot 3 keeps sand, and every base index becomes 0.
   EXPECT_STREQ(file()->mMaterialFileName[0], "stone");
   EXPECT_STREQ(file()->mMaterialFileName[3], "sand");
   EXPECT_TRUE(std::all_of(file()->mBaseMaterialMap, file()->mBaseMaterialMap + TerrainConst::SquareCount,
                           [](U8 b) { return b == 0; }));
   EXPECT_EQ(mEditor->getBaseMaterialStackDepth(), 1u);
   // The second pop finds the stack empty and leaves the restored state alone.
   eval("TEdit.popBaseMaterialInfo(); TEdit.popBaseMaterialInfo();");
   EXPECT_STREQ(file()->mMaterialFileName[0], "grass");
   EXPECT_TRUE(Snapshot(file()).base == before.base);
   EXPECT_EQ(mEditor->getBaseMaterialStackDepth(), 0u);

   // Names split on newlines fill the slots in order, and the remaining slots are padded empty.
   // The empty third name is not counted, so the count is 3.
   eval("TEdit.setTerrainMaterials(\"rock\\nmud\\n\\ndirt\");");
   EXPECT_EQ(eval("return TEdit.getTerrainMaterials();"), "rock\nmud\n\ndirt\n\n\n\n\n");
   EXPECT_EQ(eval("return TEdit.getNumTextures();"), "3");
   // A single name clears all other slots.
   eval("TEdit.setTerrainMaterials(\"grass\");");
   EXPECT_EQ(eval("return TEdit.getTerrainMaterials();"), "grass\n\n\n\n\n\n\n\n");
   EXPECT_EQ(eval("return TEdit.getTextureName(1);"), "");
}
