// Terrain files: reading every version, saving version 3, refusing broken
// files, and the grid map built from heights, empties and alphas.

#include "terrainTestFixture.h"

using terrainTest::FileLayout;
using terrainTest::load;
using terrainTest::makeBytes;

namespace
{
// The string must equal one banner line exactly, leading space included.
const char* const Stars = " ****************************************************";

// count ignores the fixture argument. It counts captured console messages whose text matches
// exactly.
U32 count(const TerrainTest&, const std::string& text)
{
   U32 n = 0;
   for (const CapturedMessage& message : ConsoleTest::messages())
      n += message.text == text ? 1 : 0;
   return n;
}
} // namespace

TEST_F(TerrainTest, Version3SaveAndLoadKeepsEverything)
{
   FileLayout layout;
   layout.height = [](S32 x, S32 y) { return U16(x * 7 + y * 3); };
   // The low bits give the base material (x + y) % 3. 0x80 marks only (5, 9), and bits 3..6 are
   // always set.
   layout.materialByte = [](S32 x, S32 y)
   { return U8(((x + y) % 3) | ((x == 5 && y == 9) ? 0x80 : 0) | 0x78); };
   layout.names = {"grass", "sand"};
   // Slot 0 is fully opaque. Slot 1 is zero except at index 300, which tests that a single value
   // survives the save.
   layout.alphas = {std::vector<U8>(65536, 255), std::vector<U8>(65536, 0)};
   layout.alphas[1][300] = 17;
   layout.textureScript = "texture script";
   layout.heightfieldScript = "height\nscript";
   std::unique_ptr<TerrainFile> file = load(makeBytes(layout));
   ASSERT_TRUE(file);
   EXPECT_EQ(file->getHeight(10, 20), 10 * 7 + 20 * 3);
   // (1 + 0) % 3 = 1.
   EXPECT_EQ(file->mBaseMaterialMap[terrIndex(1, 0)], 1);
   // The 0x80 bit becomes the Modified flag. Bits 3..6 set nothing, so the flags equal Modified
   // alone.
   EXPECT_EQ(file->mMaterialMap[terrIndex(5, 9)].flags, SquareMaterial::Modified);
   EXPECT_EQ(file->mMaterialMap[terrIndex(6, 9)].flags, 0); // bits 3..6 ignored

   ASSERT_TRUE(file->save("t/round.ter"));
   Stream* stream = gResourceManager->openStream("t/round.ter");
   ASSERT_NE(stream, nullptr);
   // The saved file is read back through a stream, apart from the first load.
   std::unique_ptr<TerrainFile> again(static_cast<TerrainFile*>(constructTerrainFile(*stream)));
   gResourceManager->closeStream(stream);
   ASSERT_TRUE(again);
   // The whole height and base material arrays are compared byte for byte.
   EXPECT_EQ(std::memcmp(again->mHeightMap, file->mHeightMap, sizeof(file->mHeightMap)), 0);
   EXPECT_EQ(std::memcmp(again->mBaseMaterialMap, file->mBaseMaterialMap, sizeof(file->mBaseMaterialMap)), 0);
   EXPECT_EQ(again->mMaterialMap[terrIndex(5, 9)].flags, SquareMaterial::Modified);
   EXPECT_STREQ(again->mMaterialFileName[0], "grass");
   EXPECT_STREQ(again->mMaterialFileName[1], "sand");
   EXPECT_EQ(again->mMaterialAlphaMap[1][300], 17);
   EXPECT_EQ(again->mMaterialAlphaMap[1][301], 0);
   EXPECT_STREQ(again->getTextureScript(), "texture script");
   EXPECT_STREQ(again->getHeightfieldScript(), "height\nscript");
}

TEST_F(TerrainTest, AllZeroAlphaMapDropsItsMaterialInMemoryAndOnDisk)
{
   FileLayout layout;
   layout.names = {"grass", "sand", "rock"};
   // Slot 1's map is all zero, while slots 0 and 2 have non-zero values.
   layout.alphas = {std::vector<U8>(65536, 9), std::vector<U8>(65536, 0), std::vector<U8>(65536, 4)};
   std::unique_ptr<TerrainFile> file = load(makeBytes(layout));
   ASSERT_TRUE(file);
   ASSERT_TRUE(file->save("t/drop.ter"));
   // Saving clears the name of the slot whose map is all zero, in memory as well as in the file.
   EXPECT_EQ(file->mMaterialFileName[1], nullptr);

   Stream* stream = gResourceManager->openStream("t/drop.ter");
   ASSERT_NE(stream, nullptr);
   const U32 size = stream->getStreamSize();
   gResourceManager->closeStream(stream);
   // Header, heights, materials, names "grass", "", "rock" + 5 empty, two maps, two scripts.
   EXPECT_EQ(size, 1u + 131072 + 65536 + (6 + 1 + 5 + 5) + 2 * 65536 + 8);
   std::unique_ptr<TerrainFile> again(
       static_cast<TerrainFile*>(gResourceManager->loadInstance("t/drop.ter")));
   ASSERT_TRUE(again);
   // On reload the empty name is packed out, so "rock" and its map move down to slot 1.
   EXPECT_STREQ(again->mMaterialFileName[1], "rock");
   EXPECT_EQ(again->mMaterialAlphaMap[1][0], 4);
}

TEST_F(TerrainTest, Version1BuildsAlphaMapsFromBaseMaterialsAndPrintsTheBanner)
{
   FileLayout layout;
   layout.version = 1;
   layout.names = {"a", "b", "c"};
   // Columns below 100 take material 0 and the rest take material 2. Material 1 is never used.
   layout.materialByte = [](S32 x, S32) { return U8(x < 100 ? 0 : 2); };
   std::unique_ptr<TerrainFile> file = load(makeBytes(layout));
   ASSERT_TRUE(file);
   ASSERT_NE(file->mMaterialAlphaMap[0], nullptr);
   // No square uses material 1, so it gets no alpha map.
   EXPECT_EQ(file->mMaterialAlphaMap[1], nullptr);
   ASSERT_NE(file->mMaterialAlphaMap[2], nullptr);
   // Each derived map is 255 where the base material is its slot and 0 everywhere else.
   EXPECT_EQ(file->mMaterialAlphaMap[0][terrIndex(99, 4)], 255);
   EXPECT_EQ(file->mMaterialAlphaMap[0][terrIndex(100, 4)], 0);
   EXPECT_EQ(file->mMaterialAlphaMap[2][terrIndex(100, 4)], 255);
   EXPECT_EQ(file->mMaterialAlphaMap[2][terrIndex(99, 4)], 0);
   // The banner has 6 star lines and one resave line.
   EXPECT_EQ(count(*this, Stars), 6u);
   EXPECT_EQ(count(*this, " PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!"), 1u);
}

TEST_F(TerrainTest, EmptyNameSlotsPackTheNamesAndTheirMaps)
{
   FileLayout layout;
   layout.version = 2;
   // Slot 2 is empty, and the 7 alpha maps belong to the 7 named slots in order.
   layout.names = {"n0", "n1", "", "n3", "n4", "n5", "n6", "n7"};
   for (U8 i = 0; i < 7; i++)
      layout.alphas.push_back(std::vector<U8>(65536, U8(i + 1)));
   std::unique_ptr<TerrainFile> file = load(makeBytes(layout));
   ASSERT_TRUE(file);
   const char* expected[] = {"n0", "n1", "n3", "n4", "n5", "n6", "n7"};
   for (U32 i = 0; i < 7; i++)
   {
      EXPECT_STREQ(file->mMaterialFileName[i], expected[i]);
      // Map i holds the value i + 1 throughout, so each map stays paired with its name after the
      // shift.
      EXPECT_EQ(file->mMaterialAlphaMap[i][1234], i + 1);
   }
   // The last slot is left without a name or a map once the names are packed.
   EXPECT_EQ(file->mMaterialFileName[7], nullptr);
   EXPECT_EQ(file->mMaterialAlphaMap[7], nullptr);
   // This file yields an empty texture script.
   EXPECT_STREQ(file->getTextureScript(), "");
}

TEST_F(TerrainTest, BrokenFilesGiveNoResource)
{
   FileLayout layout;
   std::vector<U8> good = makeBytes(layout);
   struct Case
   {
      const char* name;
      std::vector<U8> bytes;
   };
   std::vector<Case> cases;
   std::vector<U8> v4 = good;
   // The first byte is the version, and 4 is refused.
   v4[0] = 4;
   cases.push_back({"version 4", v4});
   // Cutting 1000 bytes before the two 4-byte script lengths ends the file inside the last alpha
   // map.
   cases.push_back({"cut in the alpha maps", std::vector<U8>(good.begin(), good.end() - 8 - 1000)});
   // The heights take 131072 bytes after the version byte, so 5000 bytes ends inside them.
   cases.push_back({"cut in the heights", std::vector<U8>(good.begin(), good.begin() + 5000)});
   cases.push_back(
       {"cut in the names", std::vector<U8>(good.begin(), good.begin() + 1 + 131072 + 65536 + 3)});
   cases.push_back({"empty", {}});
   // The two script lengths are replaced, the first with 0xFFFFFFFF and the second with 0.
   std::vector<U8> hugeScript(good.begin(), good.end() - 8);
   terrainTest::put32(hugeScript, 0xFFFFFFFFu);
   terrainTest::put32(hugeScript, 0);
   cases.push_back({"script length 0xFFFFFFFF", hugeScript});
   // The last length says 10 bytes, but only one follows.
   std::vector<U8> longScript(good.begin(), good.end() - 4);
   terrainTest::put32(longScript, 10);
   longScript.push_back('x');
   cases.push_back({"script longer than the file", longScript});
   for (const Case& c : cases)
      EXPECT_FALSE(load(c.bytes)) << c.name;
   // The same through the resource manager: no instance.
   addFile("t/v4.ter", v4);
   ResourceObject* entry = gResourceManager->load("t/v4.ter");
   // A file that fails to load leaves the resource manager with no entry.
   EXPECT_EQ(entry, nullptr);
}

TEST_F(TerrainTest, FlatGridMapHasNoDevianceAndCheckerboardSplits)
{
   // The default layout is flat.
   std::unique_ptr<TerrainFile> file = load(makeBytes(FileLayout{}));
   ASSERT_TRUE(file);
   bool allZero = true;
   for (U32 i = 0; i < TerrainConst::GridSquareCount; i++)
      allZero = allZero && file->mGridMapBase[i].heightDeviance == 0;
   EXPECT_TRUE(allZero);
   bool checker = true;
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
         checker =
             checker && (((file->findSquare(0, x, y)->flags & GridSquare::Split) != 0) == ((x + y) % 2 == 0));
   EXPECT_TRUE(checker);
}

TEST_F(TerrainTest, GridWrapsAtTheLastRowAndColumn)
{
   FileLayout layout;
   // Row 0 is 3200 and column 0 is 6400, except at (0, 0), which belongs to row 0. Every other
   // height is 0.
   layout.height = [](S32 x, S32 y) { return U16(y == 0 ? 3200 : (x == 0 ? 6400 : 0)); };
   std::unique_ptr<TerrainFile> file = load(makeBytes(layout));
   ASSERT_TRUE(file);
   // Square (10, 255) has corners on row 0; square (255, 10) on column 0.
   EXPECT_EQ(file->findSquare(0, 10, 255)->maxHeight, 3200);
   EXPECT_EQ(file->findSquare(0, 255, 10)->maxHeight, 6400);
   // Square (10, 254) reaches only rows 254 and 255, which are all zero.
   EXPECT_EQ(file->findSquare(0, 10, 254)->maxHeight, 0);
   // Level 8 covers every point.
   EXPECT_EQ(file->findSquare(8, 0, 0)->maxHeight, 6400);
}

TEST_F(TerrainTest, PlaneHeightErrorIsCapped)
{
   const PlaneF flat(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 1, 0));
   struct
   {
      F32 z;
      U16 error;
   } cases[] = {{70000.0f, 65535}, {-70000.0f, 65535}, {12.7f, 12}, {0.0f, 0}};
   for (const auto& c : cases)
      EXPECT_EQ(getPlaneHeightError(flat, Point3F(5, 5, c.z)), c.error) << c.z;
   // Collinear points: horizontal plane through the base (last) point.
   const PlaneF line(Point3F(0, 0, 0), Point3F(1, 1, 10), Point3F(2, 2, 20));
   // The plane passes through (2, 2, 20), so the error is 150 - 20 = 130.
   EXPECT_EQ(getPlaneHeightError(line, Point3F(7, 3, 150)), 130);
}

TEST_F(TerrainTest, MaterialPresentBitsFollowCornerAlphas)
{
   FileLayout layout;
   layout.names = {"a", "b"};
   layout.alphas = {std::vector<U8>(65536, 0), std::vector<U8>(65536, 0)};
   // (0, 0) is a corner of squares (0, 0), (255, 0), (0, 255) and (255, 255) because the grid
   // wraps.
   layout.alphas[0][0] = 255; // slot 0 at (0, 0) wrapped corner
   // Any non-zero alpha counts, so the value 1 sets the bit for every square that has (40, 40) as
   // a corner.
   layout.alphas[1][terrIndex(40, 40)] = 1;
   std::unique_ptr<TerrainFile> file = load(makeBytes(layout));
   ASSERT_TRUE(file);
   // These are the present bits for slots 0 and 1.
   const U16 a = 0x0008, b = 0x0010;
   struct
   {
      S32 x, y;
      U16 bits;
   } level0[] = {{0, 0, a}, {255, 255, a}, {255, 0, a}, {1, 1, 0}, {39, 39, b}, {40, 40, b}, {41, 40, 0}};
   for (const auto& c : level0)
      EXPECT_EQ(file->findSquare(0, c.x, c.y)->flags & GridSquare::MaterialMask, c.bits) << c.x << "," << c.y;
   // The level-1 square at (38, 38) covers squares 38..39, which include (39, 39). The square at
   // (42, 42) covers none of the marked squares.
   EXPECT_EQ(file->findSquare(1, 38, 38)->flags & GridSquare::MaterialMask, b);
   EXPECT_EQ(file->findSquare(1, 42, 42)->flags & GridSquare::MaterialMask, 0);
   // Level-1 flags are stored 128 to a row, indexed by half coordinates.
   EXPECT_EQ(file->mLevel1Flags[(38 / 2) * 128 + 38 / 2] & GridSquare::MaterialMask, b);
   // Levels above 1 carry no material bits.
   EXPECT_EQ(file->findSquare(2, 40, 40)->flags & GridSquare::MaterialMask, 0);
}
