// The terrain generator's registers, arithmetic and files, on small
// registers whose results are worked out by hand.

#include <cmath>
#include <fstream>
#include <iterator>

#include "core/fileStream.h"
#include "editors/filterCurve.h"
#include "editors/terraformer.h"
#include "platform/platformTime.h"
#include "terrain/terrainTestFixture.h"

namespace
{
// Seven values falling from 1 to 0 in steps of 1/6; at t 0.25 the position is 0.25 x 6 = 1.5,
// halfway from 0.833333 to 0.666667, which gives 0.75.
const char* const SoftSelect = "1.000000 0.833333 0.666667 0.500000 0.333333 0.166667 0.000000";

// Builds a curve from space-separated values.
FilterCurve curveOf(const char* text)
{
   FilterCurve curve;
   curve.set(text);
   return curve;
}

// Writes a square PNG of the given format with every byte set to fill; for RGB, pixel (3, 0) is
// also set to 255, 255, 255 so a load can show where the image's top row lands.
void writeImage(const std::filesystem::path& path, U32 size, GBitmap::BitmapFormat format, U8 fill)
{
   GBitmap image(size, size, false, format);
   std::memset(image.getBits(), fill, image.getLevelSize(0));
   if (format == GBitmap::RGB) std::memset(image.getAddress(3, 0), 255, 3);
   FileStream stream;
   ASSERT_TRUE(stream.open(path.string().c_str(), FileStream::AccessWrite));
   ASSERT_TRUE(image.writePNG(stream));
}
} // namespace

// Each test gets a fresh Terraformer registered as "TF", deleted in TearDown before the base
// fixture.
class TerraformerTest : public TerrainTest
{
protected:
   Terraformer* mTf = nullptr;

   void SetUp() override
   {
      TerrainTest::SetUp();
      mTf = new Terraformer;
      ASSERT_TRUE(mTf->registerObject("TF"));
   }

   void TearDown() override
   {
      mTf->deleteObject();
      TerrainTest::TearDown();
   }

   // An 8 x 8 world (mask 7) with every register filled with value.
   Heightfield* small(S32 r, F32 value)
   {
      // A block size of 8 gives registers of 8 x 8 cells and mask 7.
      mTf->setTerrainInfo(8, 8.0f, 100.0f, 300.0f, 0.0f);
      Heightfield* field = mTf->getRegister(r);
      std::fill(field->data.begin(), field->data.end(), value);
      return field;
   }
};

TEST_F(TerraformerTest, RegistersFollowTheBlockSizeAndWrapWithItsMask)
{
   Heightfield* early = mTf->getRegister(5);
   EXPECT_EQ(early->edge(), 256u);
   // A size of 300 needs registers of edge 512; the mask becomes 300 - 1 = 299.
   EXPECT_TRUE(mTf->setTerrainInfo(300, 8.0f, 100.0f, 300.0f, 0.0f));
   EXPECT_EQ(mTf->getEdge(), 512u);
   EXPECT_EQ(mTf->getMask(), 299u);
   // Made before the change, resized with it.
   EXPECT_EQ(early->edge(), 512u);
   EXPECT_EQ(early->data.size(), 512u * 512u);
   // The first of the nine neighbours of (0, 0) wraps to (299, 299), the last cell inside the
   // mask, not to (511, 511).
   early->val(299, 299) = 7.0f;
   F32 n[9];
   mTf->getNeighbours(early, 0, 0, n);
   EXPECT_EQ(n[0], 7.0f);

   // A size with no mask inside the register is refused.
   EXPECT_FALSE(mTf->setTerrainInfo(0, 8.0f, 100.0f, 300.0f, 0.0f));
   EXPECT_FALSE(mTf->setTerrainInfo(-5, 8.0f, 100.0f, 300.0f, 0.0f));
   EXPECT_EQ(mTf->getEdge(), 512u);
   EXPECT_EQ(mTf->getMask(), 299u);
}

TEST_F(TerraformerTest, SeedsFollowTheVirtualClock)
{
   // generateSeed is a fixed function of its argument: 0 and 1 always give these seeds.
   EXPECT_EQ(Terraformer::generateSeed(0), 1376312589);
   EXPECT_EQ(Terraformer::generateSeed(1), 854329141);
   // With no argument, the console method is expected to seed from the same virtual time read
   // here.
   const S32 now = Terraformer::generateSeed(Platform::getVirtualTimeMs());
   EXPECT_EQ(std::atoi(Con::evaluate("return TF.generateSeed();")), now);
}

TEST_F(TerraformerTest, FlatRegisterScalesToZerosEverywhere)
{
   small(1, 3.0f);
   small(2, 4.0f);
   // Each of these steps is expected to turn the flat input into zeros; the hydraulic erosion into
   // register 7 finds no drop and leaves it at 3.
   mTf->scale(1, 3, 0.0f, 1.0f);
   mTf->blend(1, 2, 4, 0.5f, "add");
   mTf->maskHeight(1, 5, curveOf("0 1"), false, 0);
   mTf->maskSlope(1, 6, curveOf("0 1"), false, 0);
   mTf->erodeHydraulic(1, 7, 3);
   for (S32 r : {3, 4, 5, 6})
      for (F32 v : mTf->getRegister(r)->data)
         ASSERT_EQ(v, 0.0f) << "register " << r;
   for (F32 v : mTf->getRegister(7)->data)
      ASSERT_EQ(v, 3.0f);
   // The colour image of a flat register has green 0 at its first pixel.
   GBitmap* image = mTf->makeColorImage(mTf->getRegister(1));
   EXPECT_EQ(image->getAddress(0, 0)[1], 0);
   delete image;
   // filter maps the scaled 0 through the curve: curve(0) x max + min.
   mTf->filter(1, 8, curveOf("0.5 1"));
   for (F32 v : mTf->getRegister(8)->data)
      ASSERT_EQ(v, 0.5f * 3.0f + 3.0f);

   // The file of a flat register holds zeros.
   EXPECT_TRUE(mTf->saveHeightField(1, "flat.raw"));
   std::ifstream in(mFolder / "flat.raw", std::ios::binary);
   const std::vector<U8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   ASSERT_EQ(bytes.size(), 8u * 8u * 2u);
   for (U8 b : bytes)
      ASSERT_EQ(b, 0);
}

TEST_F(TerraformerTest, FilterCurveEvaluates)
{
   struct Case
   {
      const char* name;
      const char* values;
      F32 t;
      F32 expected;
   } cases[] = {
       {"soft select quarter", SoftSelect, 0.25f, 0.75f},
       {"identity middle", "0 0.5 1", 0.5f, 0.5f},
       {"t 1 is the last value", "0 0.3 0.6", 1.0f, 0.6f},
       {"t clamped below", "0.2 0.4", -3.0f, 0.2f},
       {"t clamped above", "0.2 0.4", 9.0f, 0.4f},
       {"result clamped", "2 2 2", 0.4f, 1.0f},
       {"one value", "0.7", 0.5f, 0.0f},
       {"no values", "", 0.5f, 0.0f},
   };
   // Other cases: "2 2 2" clamps its result to 1, t outside 0..1 clamps to the end values, and a
   // curve of one value or none gives 0.
   for (const Case& c : cases)
      EXPECT_NEAR(curveOf(c.values).getValue(c.t), c.expected, 1e-5f) << c.name;
}

TEST_F(TerraformerTest, NoiseTablesAndOctaves)
{
   Noise2D noise;
   noise.setSeed(0);
   // Setting the same seed again does not rebuild the tables; a new seed does.
   EXPECT_EQ(noise.getBuildCount(), 1u);
   noise.setSeed(0);
   EXPECT_EQ(noise.getBuildCount(), 1u);
   noise.setSeed(7);
   EXPECT_EQ(noise.getBuildCount(), 2u);
   // Integer lattice points are gradient zeros.
   EXPECT_EQ(noise.getValue(16, 3.0f, 5.0f), 0.0f);

   struct FrequencyCase
   {
      S32 given, used;
   } frequencies[] = {{0, 1}, {1, 1}, {64, 64}, {500, 128}, {-3, 128}};
   // 0 rises to 1, 500 falls to 128, and -3 also gives 128.
   for (const FrequencyCase& c : frequencies)
      EXPECT_EQ(Noise2D::clampFrequency(c.given), c.used) << c.given;

   F32 w[6];
   // A first argument of 0 weights all three octaves at 1; an argument of 1 halves each octave: 1,
   // 0.5, 0.25.
   EXPECT_EQ(Noise2D::octaveWeights(1.0f - 1.0f, 3, w), 3);
   EXPECT_EQ(w[0], 1.0f);
   EXPECT_EQ(w[1], 1.0f);
   EXPECT_EQ(w[2], 1.0f);
   EXPECT_EQ(Noise2D::octaveWeights(1.0f - 0.0f, 3, w), 3);
   EXPECT_EQ(w[1], 0.5f);
   EXPECT_EQ(w[2], 0.25f);

   // Names match without case; an unknown name gives 3.
   EXPECT_EQ(Terraformer::parseDetail("very low"), 1);
   EXPECT_EQ(Terraformer::parseDetail("VERY HIGH"), 5);
   EXPECT_EQ(Terraformer::parseDetail("lots"), 3);

   // One seed, one result; the register tiles at the frequency.
   small(1, 0.0f);
   mTf->fBm(1, 2, 0.5f, "Normal", 99);
   const std::vector<F32> first = mTf->getRegister(1)->data;
   // A run with seed 98 in between does not change what seed 99 gives afterwards.
   mTf->fBm(1, 2, 0.5f, "Normal", 98);
   mTf->fBm(1, 2, 0.5f, "Normal", 99);
   EXPECT_EQ(mTf->getRegister(1)->data, first);
   F32 min, max;
   mTf->getMinMax(mTf->getRegister(1), &min, &max);
   EXPECT_LT(min, max);
   // A zero curve leaves the sum of bands at 0.
   mTf->sinus(2, curveOf("0 0 0"), 5);
   for (F32 v : mTf->getRegister(2)->data)
      ASSERT_EQ(v, 0.0f);
}

TEST_F(TerraformerTest, SmoothSpreadsASpike)
{
   Heightfield* field = small(1, 0.0f);
   field->val(3, 3) = 12.0f;
   // One full pass spreads 12 as 2 to each edge neighbour and 1 to each diagonal; 4 x 2 + 4 x 1 =
   // 12, so the total is kept.
   mTf->smooth(1, 2, 1.0f, 1);
   const Heightfield* out = mTf->getRegister(2);
   EXPECT_FLOAT_EQ(out->val(3, 3), 0.0f);
   for (auto [x, y] : {std::pair{2, 3}, {4, 3}, {3, 2}, {3, 4}})
      EXPECT_FLOAT_EQ(out->val(x, y), 2.0f);
   for (auto [x, y] : {std::pair{2, 2}, {4, 2}, {2, 4}, {4, 4}})
      EXPECT_FLOAT_EQ(out->val(x, y), 1.0f);

   // Factor 0 and zero or negative passes leave the values as they were.
   for (auto [factor, passes] : {std::pair{0.0f, 3}, {1.0f, 0}, {1.0f, -2}})
   {
      mTf->smooth(1, 3, factor, passes);
      EXPECT_EQ(mTf->getRegister(3)->data, field->data) << factor << " " << passes;
      // Thermal erosion gets 0 passes in the first round and the loop's 0 or -2 passes in the
      // others, so it should only copy the input.
      mTf->erodeThermal(1, 4, 30.0f, 10.0f, passes <= 0 ? passes : 0);
      EXPECT_EQ(mTf->getRegister(4)->data, field->data);
   }
}

TEST_F(TerraformerTest, BlendMasksAndMerge)
{
   Heightfield* a = small(1, 0.0f);
   Heightfield* b = mTf->getRegister(2);
   b->clear();
   a->val(1, 0) = 1.0f; // a scaled: 8 x 0.5 = 4 at (1, 0)
   b->val(2, 0) = 2.0f; // b scaled: 4 at (2, 0)
   b->val(1, 0) = 1.0f; // 2 at (1, 0)
   struct Case
   {
      const char* op;
      F32 at10, at20;
   } cases[] = {{"Min", 2.0f, 0.0f},
                {"MAX", 4.0f, 4.0f},
                {"subtract", 2.0f, -4.0f},
                {"multiply", 8.0f, 0.0f},
                {"anything", 6.0f, 4.0f}};
   for (const Case& c : cases)
   {
      // At (1, 0) the scaled inputs are 4 and 2, at (2, 0) they are 0 and 4; an unknown op such as
      // "anything" adds them (6 and 4), and op names match without case.
      mTf->blend(1, 2, 3, 0.5f, c.op);
      EXPECT_FLOAT_EQ(mTf->getRegister(3)->val(1, 0), c.at10) << c.op;
      EXPECT_FLOAT_EQ(mTf->getRegister(3)->val(2, 0), c.at20) << c.op;
   }

   // Water level 0 marks only the minimum cells.
   a->val(5, 5) = -1.0f;
   // Register 1's minimum is -1, at (5, 5) only, so that is the only cell marked.
   mTf->maskWater(1, 4, false, 0);
   for (U32 y = 0; y < 8; y++)
      for (U32 x = 0; x < 8; x++)
         ASSERT_EQ(mTf->getRegister(4)->val(x, y), x == 5 && y == 5 ? 1.0f : 0.0f);

   mTf->getRegister(6)->data.assign(64, 0.5f);
   mTf->mergeMasks("4 6", 7);
   // Register 4 is 1 at (5, 5) and 0 elsewhere, and register 6 is 0.5 everywhere, so the merge
   // gives 0.5 and 0.
   EXPECT_EQ(mTf->getRegister(7)->val(5, 5), 0.5f);
   EXPECT_EQ(mTf->getRegister(7)->val(1, 1), 0.0f);
   // A list of one register copies it; an empty list gives zeros.
   mTf->mergeMasks("6", 7);
   EXPECT_EQ(mTf->getRegister(7)->data, mTf->getRegister(6)->data);
   mTf->mergeMasks("", 7);
   for (F32 v : mTf->getRegister(7)->data)
      ASSERT_EQ(v, 0.0f);
}

TEST_F(TerraformerTest, HydraulicErosionFollowsTheLaterDiagonalRow)
{
   // Everything else at the maximum, which moves nothing.
   Heightfield* field = small(1, 100.0f);
   field->val(3, 3) = 10.0f;
   field->val(2, 2) = 5.0f; // drops further, but in row y - 1
   field->val(4, 4) = 9.0f; // row y + 1 wins
   field->val(2, 1) = 0.0f; // an edge neighbour of (2, 2): never a target
   mTf->erodeHydraulic(1, 2, 1);
   const Heightfield* out = mTf->getRegister(2);
   // One pass moves 1 x 0.1 x (1 - 10 / 100) = 0.09 from (3, 3) to its chosen neighbour.
   const F32 move = 1.0f * 0.1f * (1.0f - 10.0f / 100.0f);
   EXPECT_FLOAT_EQ(out->val(3, 3), 10.0f - move);
   EXPECT_FLOAT_EQ(out->val(4, 4), 9.0f + move);
   EXPECT_FLOAT_EQ(out->val(2, 2), 5.0f);
   EXPECT_FLOAT_EQ(out->val(2, 1), 0.0f);
   EXPECT_FLOAT_EQ(out->val(6, 6), 100.0f);
}

TEST_F(TerraformerTest, TexturePreviewSamplesWrapAtTheLastCell)
{
   Heightfield* field = mTf->getRegister(1);
   field->clear();
   field->val(255, 0) = 1.0f;
   field->val(0, 0) = 3.0f;
   // Eight pixels a cell: pixel 2044 is halfway from cell 255 to cell 0.
   EXPECT_FLOAT_EQ(mTf->sampleSquared(field, 255 * 8 + 4, 0), 4.0f);
   EXPECT_FLOAT_EQ(mTf->sampleSquared(field, 4, 0), 2.25f);
}

TEST_F(TerraformerTest, HeightFieldFileHoldsScaledSixteenBitValues)
{
   Heightfield* field = mTf->getRegister(1);
   std::fill(field->data.begin(), field->data.end(), 0.5f);
   field->val(0, 0) = 0.0f;
   field->val(5, 7) = 1.0f;
   EXPECT_TRUE(mTf->saveHeightField(1, "out/h.raw"));
   std::ifstream in(mFolder / "out/h.raw", std::ios::binary);
   const std::vector<U8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   // 256 x 256 cells of two bytes each.
   ASSERT_EQ(bytes.size(), 131072u);
   auto at = [&](U32 x, U32 y)
   { return U32(bytes[2 * (y * 256 + x)] | (bytes[2 * (y * 256 + x) + 1] << 8)); };
   EXPECT_EQ(at(0, 0), 0u);
   // 1.0 is saved as 8192 and 0.5 as 4096.
   EXPECT_EQ(at(5, 7), 8192u);
   EXPECT_EQ(at(1, 0), 4096u);
   // The shift is in cells here, truncated toward zero after the add.
   mTf->setShift(1.5f, -0.5f);
   EXPECT_TRUE(mTf->saveHeightField(1, "out/shifted.raw"));
   std::ifstream shifted(mFolder / "out/shifted.raw", std::ios::binary);
   const std::vector<U8> moved((std::istreambuf_iterator<char>(shifted)), std::istreambuf_iterator<char>());
   ASSERT_EQ(moved.size(), 131072u);
   // Written (4, 8) reads trunc(5.5) = 5 and trunc(7.5) = 7.
   EXPECT_EQ(U32(moved[2 * (8 * 256 + 4)] | (moved[2 * (8 * 256 + 4) + 1] << 8)), 8192u);

   // A plain file named "plain" means "plain/..." cannot be created, so both savers fail and the
   // console call returns "0".
   std::ofstream(mFolder / "plain").put('x');
   EXPECT_FALSE(mTf->saveHeightField(1, "plain/h.raw"));
   EXPECT_FALSE(mTf->saveGreyscale(1, "plain/g.png"));
   EXPECT_STREQ(Con::evaluate("return TF.saveGreyscale(1, \"plain/g.png\");"), "0");
}

TEST_F(TerraformerTest, GreyscaleImagesRoundTripAndBadOnesAreRefused)
{
   Heightfield* field = mTf->getRegister(1);
   field->clear();
   field->val(20, 30) = 1.0f;
   ASSERT_TRUE(mTf->saveGreyscale(1, "map.png"));
   // The folder is added so the resource manager can find the saved image.
   gResourceManager->addPath(mFolder.string().c_str());
   ASSERT_TRUE(mTf->loadGreyscale(2, "map.png"));
   const Heightfield* back = mTf->getRegister(2);
   // The maximum is drawn (20, 255, 20).
   EXPECT_NEAR(back->val(20, 30), 157.945f / 256.0f, 1e-5f);
   EXPECT_EQ(back->val(30, 20), 0.0f);
   // Row 225 is row 30 mirrored; it stays 0 because the save and the load flip the rows back to
   // where they were.
   EXPECT_EQ(back->val(20, 225), 0.0f);

   writeImage(mFolder / "white.png", 256, GBitmap::RGB, 0);
   writeImage(mFolder / "tiny.png", 16, GBitmap::RGB, 128);
   writeImage(mFolder / "grey.png", 256, GBitmap::Alpha, 128);
   gResourceManager->addPath(mFolder.string().c_str());
   ASSERT_TRUE(mTf->loadGreyscale(3, "white.png"));
   // Image column 3 of the top row is the register's last row.
   EXPECT_NEAR(mTf->getRegister(3)->val(3, 255), 255.0f / 256.0f, 1e-5f);
   EXPECT_EQ(mTf->getRegister(3)->val(3, 0), 0.0f);
   // Filled with 9 so each refused load can be seen to leave the register untouched.
   mTf->getRegister(4)->data.assign(65536, 9.0f);
   const struct
   {
      const char* file;
      const char* message;
   } refused[] = {
       {"tiny.png", "Terraformer::loadGreyscale - 'tiny.png' is 16x16 with 3 bytes per pixel; needs 256x256 RGB."},
       {"grey.png", "Terraformer::loadGreyscale - 'grey.png' is 256x256 with 1 bytes per pixel; needs 256x256 RGB."},
       {"missing.png", nullptr},
   };
   for (const auto& c : refused)
   {
      // Cleared so that printed sees only this load's message; a missing file is checked for
      // failure only.
      messages().clear();
      EXPECT_FALSE(mTf->loadGreyscale(4, c.file)) << c.file;
      EXPECT_EQ(mTf->getRegister(4)->val(0, 0), 9.0f) << c.file;
      if (c.message)
      {
         EXPECT_TRUE(printed(c.message)) << c.file;
      }
   }
}
