// The terrain texture blender: material blending by corner alphas, lighting
// by the light map, the mip chain and wrap-around, checked bit for bit
// against closed forms of the fixed-point arithmetic.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "terrain/blender.h"
#include "terrain/terrFile.h"

namespace
{
// Output level k is (128 >> k) texels square, from 128 down to 1.
const U32 Levels = TerrainTextureBlender::OutputLevels;

// A terrain file with hand-set material flags and alpha maps, source images
// per material and a light map, and the eight output levels.
struct BlendScene
{
   std::unique_ptr<TerrainFile> file{new TerrainFile};
   // images[m][k]: material m's 24-bit image of 256 >> k texels square.
   std::vector<std::vector<U8>> images[TerrainTextureBlender::MaxMaterials];
   // Every lumel starts as lumel(0, 0, 0) == 1: the low bit set and all three light fields zero.
   std::vector<U16> lightMap = std::vector<U16>(512 * 512, 1);
   std::vector<U16> mips[Levels];
   std::unique_ptr<TerrainTextureBlender> blender;

   BlendScene()
   {
      // Prefilled with 0xDEAD so that texels a blend never wrote can be detected.
      for (U32 k = 0; k < Levels; k++)
         mips[k].assign((128u >> k) * (128u >> k), 0xDEAD);
   }

   // count materials, every alpha 0; colour(m, k, x, y, lane) fills the images.
   template <typename Colour> void makeMaterials(U32 count, Colour colour)
   {
      for (U32 m = 0; m < count; m++)
      {
         // 65536 bytes is one alpha per corner of the 256 x 256 grid, and the () zero-fills them.
         file->mMaterialAlphaMap[m] = new U8[65536]();
         images[m].resize(TerrainTextureBlender::SourceLevels);
         for (U32 k = 0; k < TerrainTextureBlender::SourceLevels; k++)
         {
            const U32 side = 256u >> k;
            images[m][k].resize(side * side * 3);
            for (U32 y = 0; y < side; y++)
               for (U32 x = 0; x < side; x++)
                  for (U32 lane = 0; lane < 3; lane++)
                     images[m][k][(y * side + x) * 3 + lane] = colour(m, k, x, y, lane);
         }
      }
      // Built after the alpha maps exist, since the blender is given the array of map pointers.
      blender.reset(new TerrainTextureBlender(count, file->mMaterialAlphaMap));
      for (U32 m = 0; m < count; m++)
      {
         const U8* levels[TerrainTextureBlender::SourceLevels];
         for (U32 k = 0; k < TerrainTextureBlender::SourceLevels; k++)
            levels[k] = images[m][k].data();
         // The blender gets pointers into images, which the scene keeps alive alongside it.
         blender->setSourceImages(m, levels);
      }
   }

   void setMaterials(S32 x, S32 y, U32 mask)
   {
      GridSquare* square = file->findSquare(0, x, y);
      // Only the material bits are replaced. Bit m of mask marks material m present.
      square->flags = U16((square->flags & ~GridSquare::MaterialMask) | (mask << GridSquare::MaterialShift));
   }
   U8& alpha(U32 m, S32 x, S32 y) { return file->mMaterialAlphaMap[m][terrIndex(x, y)]; }

   // x and y are the block origin in squares. All Levels output arrays are passed on each call.
   bool blend(U32 x, U32 y, U32 level)
   {
      U16* out[Levels];
      for (U32 k = 0; k < Levels; k++)
         out[k] = mips[k].data();
      return blender->blend(out, lightMap.data(), x, y, level, file.get());
   }
   U16 texel(U32 k, U32 x, U32 y) const { return mips[k][y * (128u >> k) + x]; }

   // Material m's colour byte at texel (tx, ty) of square (x, y) for a block
   // level, read from the image it was given (the tile repeats every 8 squares).
   U32 source(U32 m, U32 level, U32 x, U32 y, U32 tx, U32 ty, U32 lane) const
   {
      // A level L block gives each square side = 1 << (7 - L) texels from image L - 2. At level 2
      // that is 32 texels of a 256-wide image, so 8 squares span it and the tile repeats. At level
      // 6 it is 2 texels of a 16-wide image.
      const U32 side = 1u << (7 - level), width = 256u >> (level - 2);
      return images[m][level - 2][(((y % 8) * side + ty) * width + (x % 8) * side + tx) * 3 + lane];
   }
};

U16 lumel(U32 red, U32 green, U32 blue)
{
   // Bit 0 is always set, red occupies bits 1-5, green 6-10 and blue 11-15. For example, lumel(16,
   // 16, 16) == 1 + 32 + 1024 + 32768.
   return U16(1 | (red << 1) | (green << 6) | (blue << 11));
}

U32 field(U16 value, U32 lane)
{
   // Lane 0 reads bits 1-5, whichever colour a texel stores there.
   return (value >> (1 + 5 * lane)) & 31;
}

S32 floorShift16(S32 v)
{
   // Rounds toward minus infinity, unlike /, so -1 gives -1 rather than 0.
   return v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
}

S32 floorDiv(S32 a, S32 b)
{
   // Floor division for positive b: floorDiv(-3, 2) is -2 where -3 / 2 is -1.
   return a >= 0 ? a / b : -((-a + b - 1) / b);
}

U32 packTexel(U32 r, U32 g, U32 b, U32 low)
{
   // Output texels put red in bits 11-15, green in 6-10 and blue in 1-5, the reverse of lumel.
   // packTexel(252, 124, 100, 1) is (31 << 11) | (15 << 6) | (12 << 1) | 1.
   return ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | low;
}

// The light lane at texel (c, r) of an n x n quarter square: the bilinear
// blend of the four corner fields x 1024 (exact: 1024 / n^2 is whole).
S32 bilinear(U32 f00, U32 f10, U32 f01, U32 f11, U32 n, U32 c, U32 r)
{
   // With n = 2 and c = r = 0 the result is f00 * 4 * 1024 / 4 = f00 * 1024.
   return S32((f00 * (n - r) * (n - c) + f10 * (n - r) * c + f01 * r * (n - c) + f11 * r * c) * 1024 /
              (n * n));
}
} // namespace

// ConsoleTest supplies messages(), the console output the refusal test inspects.
class TerrainBlenderTest : public ConsoleTest
{
};

TEST_F(TerrainBlenderTest, BlendsPresentMaterialsWithWrappingByteSums)
{
   struct Case
   {
      const char* name;
      std::vector<U8> alphas; // per material, at all four corners
      std::vector<U8> colours;
      U8 expected;
   };
   // With alpha 255 the weight is 32640, and 255 * 32640 >> 16 is 127. Doubled, that gives 254.
   // Three such terms give 2 * 381 = 762, which wraps to 250 in a byte, and four give 1016, which
   // wraps to 248. Halves: 200 * 16384 >> 16 is 50 per term, so the result is 2 * 100 = 200.
   const Case cases[] = {
       {"full and none, 255", {255, 0}, {255, 77}, 254},
       {"full and none, 127", {255, 0}, {127, 77}, 126},
       {"none and full", {0, 255}, {77, 127}, 126},
       {"halves", {128, 128}, {200, 200}, 200},
       {"three full terms wrap", {255, 255, 255}, {255, 255, 255}, 250},
       {"four full terms wrap", {255, 255, 255, 255}, {255, 255, 255, 255}, 248},
       {"only the first four count", {0, 0, 0, 0, 255}, {9, 9, 9, 9, 255}, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      BlendScene scene;
      const U32 count = U32(c.alphas.size());
      scene.makeMaterials(count, [&](U32 m, U32, U32, U32, U32) { return c.colours[m]; });
      for (U32 m = 0; m < count; m++)
         for (S32 k = 0; k < 4; k++)
            scene.alpha(m, 40 + (k & 1), 60 + (k >> 1)) = c.alphas[m];
      scene.setMaterials(40, 60, (1u << count) - 1);
      for (U32 level = 2; level <= 6; level++)
      {
         ASSERT_TRUE(scene.blend(40, 60, level));
         const U32 side = 1u << (7 - level);
         const U32* tile = scene.blender->getScratchTile();
         // The scratch tile is expected to start on a 4096-byte boundary.
         ASSERT_EQ(reinterpret_cast<uintptr_t>(tile) % 4096, 0u);
         for (U32 i = 0; i < side * side; i++)
            ASSERT_EQ(tile[i], c.expected * 0x010101u) << "level " << level << " texel " << i;
      }
   }
}

TEST_F(TerrainBlenderTest, BlendWeightsStepAcrossTheSquareFromTheCornerAlphas)
{
   std::mt19937 random(7);
   for (U32 count = 2; count <= 4; count++)
      for (U32 level = 2; level <= 6; level++)
      {
         SCOPED_TRACE("materials " + std::to_string(count) + ", level " + std::to_string(level));
         BlendScene scene;
         scene.makeMaterials(count, [&](U32, U32, U32, U32, U32) { return U8(random()); });
         // The square at the block's far corner is the last one blended; at
         // x = 255 its right corners wrap to column 0.
         const U32 squares = 1u << level, x = 255, y = 255 & (100 + squares - 1);
         for (U32 m = 0; m < count; m++)
            for (S32 k = 0; k < 4; k++)
               scene.alpha(m, x + (k & 1), y + (k >> 1)) = U8(random());
         scene.setMaterials(x, y, (1u << count) - 1);
         ASSERT_TRUE(scene.blend(x - (squares - 1), 100, level));

         const S32 side = 1 << (7 - level);
         const U32* tile = scene.blender->getScratchTile();
         for (S32 r = 0; r < side; r++)
            for (S32 c = 0; c < side; c++)
               for (U32 lane = 0; lane < 4; lane++)
               {
                  U32 sum = 0;
                  for (U32 m = 0; m < count && lane < 3; m++)
                  {
                     // Corner weights are alpha x 128, so alpha 255 gives 32640.
                     const S32 a00 = scene.alpha(m, x, y) * 128, a10 = scene.alpha(m, x + 1, y) * 128;
                     const S32 a01 = scene.alpha(m, x, y + 1) * 128, a11 = scene.alpha(m, x + 1, y + 1) * 128;
                     // The edges step exactly (128 / side is whole); along a
                     // row the step rounds down.
                     const S32 left = a00 + r * (a01 - a00) / side, right = a10 + r * (a11 - a10) / side;
                     // Along the row the step is floored once and then multiplied by c, so weights
                     // can fall below the exact line.
                     const S32 w = left + c * floorDiv(right - left, side);
                     const S32 term = floorShift16(S32(scene.source(m, level, x, y, c, r, lane)) * w);
                     // Each term is clamped to 0-255 before summing. Lane 3 never sums and so
                     // expects 0.
                     sum += U32(std::min(255, std::max(0, term)));
                  }
                  // The texel byte is the doubled sum kept to 8 bits.
                  ASSERT_EQ((tile[r * side + c] >> (8 * lane)) & 0xFF, (2 * sum) & 0xFF)
                      << "texel " << c << ", " << r << " lane " << lane;
               }
      }
}

TEST_F(TerrainBlenderTest, LightFieldsScaleTheirOwnColour)
{
   struct Case
   {
      const char* name;
      U32 fields[3];
      U8 colour[3];
      U32 expected; // level 0 texel of a level 2 to 5 block
      U32 expectedLevel6;
   };
   // A light field f scales by roughly f / 16 and then clears the byte's two low bits. Field 16
   // and colour 127 give 127 * 16384 >> 16 = 31, and 4 * 31 = 124. Field 31 and colour 100 give
   // 48, and 4 * 48 = 192, while colour 255 overflows to 255. Level 6 keeps six bits of blue in
   // bits 0-5 and has no low flag bit: 100 >> 2 = 25.
   const Case cases[] = {
       {"16 clears the two low bits",
        {16, 16, 16},
        {255, 127, 100},
        packTexel(252, 124, 100, 1),
        (31u << 11) | (15u << 6) | 25u},
       {"31 nearly doubles",
        {31, 31, 31},
        {100, 255, 1},
        packTexel(192, 255, 0, 1),
        (24u << 11) | (31u << 6)},
       {"each colour by its own field",
        {31, 16, 0},
        {100, 255, 200},
        packTexel(192, 252, 0, 1),
        (24u << 11) | (31u << 6)},
       {"dark", {1, 2, 3}, {255, 255, 255}, packTexel(12, 28, 44, 1), (1u << 11) | (3u << 6) | 11u},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      BlendScene scene;
      scene.makeMaterials(1, [&](U32, U32, U32, U32, U32 lane) { return c.colour[lane]; });
      scene.setMaterials(10, 20, 1);
      // A uniform light map makes every interpolated light equal field x 1024.
      std::fill(scene.lightMap.begin(), scene.lightMap.end(), lumel(c.fields[0], c.fields[1], c.fields[2]));
      for (U32 level = 2; level <= 6; level++)
      {
         ASSERT_TRUE(scene.blend(10, 20, level));
         EXPECT_EQ(scene.texel(0, 0, 0), level < 6 ? c.expected : c.expectedLevel6) << "level " << level;
      }
   }
}

TEST_F(TerrainBlenderTest, OneMaterialSquaresCopyTheirTileAndAreLitBilinearly)
{
   struct Case
   {
      U32 level, x, y;
   };
   // Blocks inside the terrain and across both edges (lumels wrap at 512).
   const Case cases[] = {{2, 16, 32}, {3, 252, 248}, {4, 0, 240}, {5, 224, 0}, {6, 192, 192}, {3, 8, 253}};
   std::mt19937 random(11);
   BlendScene scene;
   scene.makeMaterials(3, [&](U32, U32, U32, U32, U32) { return U8(random()); });
   for (U16& value : scene.lightMap)
      value = U16(random());
   // Alphas stay 0: a blend would make the square black.
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
         scene.setMaterials(x, y, 1u << ((x * 7 + y * 3) % 3));

   for (const Case& c : cases)
   {
      SCOPED_TRACE("level " + std::to_string(c.level) + " at " + std::to_string(c.x) + ", " +
                   std::to_string(c.y));
      ASSERT_TRUE(scene.blend(c.x, c.y, c.level));
      // 512 lumels cover 256 squares, so each square holds 2 x 2 lumels and each lumel covers n x
      // n texels. At level 6, n is 1 and each texel takes a single lumel.
      const U32 side = 1u << (7 - c.level), n = side / 2;
      // t = (c x light) >> 16 per texel and colour.
      std::vector<S32> t(128 * 128 * 3);
      for (U32 py = 0; py < 128; py++)
         for (U32 px = 0; px < 128; px++)
         {
            // A block spans 128 / side squares, and square coordinates wrap at 256.
            const U32 x = (c.x + px / side) & 255, y = (c.y + py / side) & 255;
            const U32 material = (x * 7 + y * 3) % 3;
            const U32 tx = px % side, ty = py % side;
            // jj and ii pick which of the square's 2 x 2 lumels the texel's quarter interpolates
            // from.
            const U32 jj = tx / n, ii = ty / n;
            const U32 lx = 2 * x + jj, ly = 2 * y + ii;
            auto at = [&](U32 cx, U32 cy) { return scene.lightMap[(cy & 511) * 512 + (cx & 511)]; };
            U32 bytes[3];
            for (U32 lane = 0; lane < 3; lane++)
            {
               const S32 light = n == 1 ? S32(field(at(lx, ly), lane) * 1024)
                                        : bilinear(field(at(lx, ly), lane), field(at(lx + 1, ly), lane),
                                                   field(at(lx, ly + 1), lane),
                                                   field(at(lx + 1, ly + 1), lane), n, tx % n, ty % n);
               S32& value = t[(py * 128 + px) * 3 + lane];
               value = (S32(scene.source(material, c.level, x, y, tx, ty, lane)) * light) >> 16;
               // The byte is 4 x t clamped to 255, so it keeps two fewer low bits than the source.
               bytes[lane] = U32(std::min(255, 4 * value));
            }
            // At level 6 the output uses the wider blue field with no low flag bit, as in the
            // light-field test.
            const U32 expected = n == 1 ? ((bytes[0] >> 3) << 11) | ((bytes[1] >> 3) << 6) | (bytes[2] >> 2)
                                        : packTexel(bytes[0], bytes[1], bytes[2], 1);
            ASSERT_EQ(scene.texel(0, px, py), expected) << "texel " << px << ", " << py;
         }
      // Level 6 blocks build level 1 differently, as the mip test checks.
      if (n == 1) continue;
      // Level 1: the four t of each 2 x 2 group summed, low bit cleared, at most 255.
      for (U32 y = 0; y < 64; y++)
         for (U32 x = 0; x < 64; x++)
         {
            U32 bytes[3];
            for (U32 lane = 0; lane < 3; lane++)
            {
               S32 sum = 0;
               for (U32 q = 0; q < 4; q++)
                  sum += t[((2 * y + (q >> 1)) * 128 + 2 * x + (q & 1)) * 3 + lane];
               // Level 1 sums the four unclamped t values, not the clamped bytes, and its low flag
               // bit is 0.
               bytes[lane] = U32(std::min(255, sum & ~1));
            }
            ASSERT_EQ(scene.texel(1, x, y), packTexel(bytes[0], bytes[1], bytes[2], 0))
                << "texel " << x << ", " << y;
         }
   }
}

// Square (0, 0) names no material, square (2, 0) only one the blender lacks.
TEST_F(TerrainBlenderTest, SquareWithoutKnownMaterialsIsBlack)
{
   BlendScene scene;
   scene.makeMaterials(2, [](U32, U32, U32, U32, U32) { return U8(200); });
   for (U32 m = 0; m < 2; m++)
      std::fill(scene.file->mMaterialAlphaMap[m], scene.file->mMaterialAlphaMap[m] + 65536, U8(255));
   // At level 6 each square is 2 texels wide, so texels 0, 2 and 4 of row 0 are squares 0, 1 and
   // 2. Only square 1 has materials the blender owns.
   scene.setMaterials(1, 0, 3);
   scene.setMaterials(2, 0, 1u << 5);
   // Light field 16 scales by about 1, so square 1's texel is not black.
   std::fill(scene.lightMap.begin(), scene.lightMap.end(), lumel(16, 16, 16));
   ASSERT_TRUE(scene.blend(0, 0, 6));
   EXPECT_EQ(scene.texel(0, 0, 0), 0);
   EXPECT_NE(scene.texel(0, 2, 0), 0);
   EXPECT_EQ(scene.texel(0, 4, 0), 0);
}

TEST_F(TerrainBlenderTest, RefusesBadArgumentsWithoutWriting)
{
   BlendScene scene;
   scene.makeMaterials(1, [](U32, U32, U32, U32, U32) { return U8(1); });
   U16* out[Levels];
   for (U32 k = 0; k < Levels; k++)
      out[k] = scene.mips[k].data();
   struct Case
   {
      const char* name;
      U16* const* mips;
      const U16* lightMap;
      U32 level;
      const TerrainFile* file;
   };
   const Case cases[] = {
       {"level 1", out, scene.lightMap.data(), 1, scene.file.get()},
       {"level 7", out, scene.lightMap.data(), 7, scene.file.get()},
       {"no light map", out, nullptr, 2, scene.file.get()},
       {"no terrain", out, scene.lightMap.data(), 2, nullptr},
       {"no levels", nullptr, scene.lightMap.data(), 2, scene.file.get()},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      messages().clear();
      // Each bad argument returns false, logs exactly one message that starts with the method's
      // prefix, and leaves every 0xDEAD texel in place.
      EXPECT_FALSE(scene.blender->blend(c.mips, c.lightMap, 0, 0, c.level, c.file));
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0].text.rfind("TerrainTextureBlender::blend - ", 0), 0u) << messages()[0].text;
      for (U32 k = 0; k < Levels; k++)
         for (U16 value : scene.mips[k])
            ASSERT_EQ(value, 0xDEAD);
   }
   // A material the blender does not have.
   messages().clear();
   // The blender has one material, so index 1 is out of range and is reported once.
   const U8* levels[TerrainTextureBlender::SourceLevels] = {};
   scene.blender->setSourceImages(1, levels);
   EXPECT_EQ(messages().size(), 1u);
}

TEST_F(TerrainBlenderTest, MipLevelsArePointSampledOrBoxFiltered)
{
   std::mt19937 random(5);
   BlendScene scene;
   scene.makeMaterials(4, [&](U32, U32, U32, U32, U32) { return U8(random()); });
   for (U16& value : scene.lightMap)
      value = U16(random());
   for (U32 m = 0; m < 4; m++)
      for (U32 i = 0; i < 65536; i++)
         scene.file->mMaterialAlphaMap[m][i] = U8(random());
   // Random masks 0-15 give squares with any subset of the four materials, including none.
   for (S32 i = 0; i < 65536; i++)
      scene.setMaterials(i & 255, i >> 8, random() & 15);

   for (U32 level = 2; level <= 6; level++)
   {
      SCOPED_TRACE("level " + std::to_string(level));
      ASSERT_TRUE(scene.blend(64, 128, level));
      // Below level 6, each level from 2 takes the top-left texel of its 2 x 2 group one level up,
      // with the low bit cleared.
      if (level < 6)
      {
         for (U32 k = 2; k < Levels; k++)
            for (U32 y = 0; y < (128u >> k); y++)
               for (U32 x = 0; x < (128u >> k); x++)
                  ASSERT_EQ(scene.texel(k, x, y), scene.texel(k - 1, 2 * x, 2 * y) & ~1u)
                      << "level " << k << " texel " << x << ", " << y;
      }
      else
      {
         for (U32 k = 1; k < Levels; k++)
            for (U32 y = 0; y < (128u >> k); y++)
               for (U32 x = 0; x < (128u >> k); x++)
               {
                  U32 expected = 0;
                  for (U32 lane = 0; lane < 3; lane++)
                  {
                     U32 sum = 0;
                     for (U32 q = 0; q < 4; q++)
                        sum += field(scene.texel(k - 1, 2 * x + (q & 1), 2 * y + (q >> 1)), lane);
                     // At level 6 every level from 1 averages the four 5-bit fields at bits 1, 6
                     // and 11, rounding down.
                     expected |= (sum / 4) << (1 + 5 * lane);
                  }
                  ASSERT_EQ(scene.texel(k, x, y), expected) << "level " << k << " texel " << x << ", " << y;
               }
      }
      // At every output level from 1 the low bit is clear.
      for (U32 k = 1; k < Levels; k++)
         for (U16 value : scene.mips[k])
            ASSERT_EQ(value & 1, 0) << "level " << k;
   }
}
TEST_F(TerrainBlenderTest, VectorCodeBuildsTheSameTexelsAsThePortableCode)
{
   // setVectorCode returns false when the build has no vector path.
   if (!TerrainTextureBlender::setVectorCode(true)) GTEST_SKIP() << "no SSE2 code in this build";
   std::mt19937 random(3);
   BlendScene scene;
   scene.makeMaterials(6, [&](U32, U32, U32, U32, U32) { return U8(random()); });
   for (U16& value : scene.lightMap)
      value = U16(random());
   // Tiny alphas make weights that step below zero along a row.
   const U8 edgeAlphas[] = {0, 1, 2, 3, 254, 255};
   for (U32 m = 0; m < 6; m++)
      for (U32 i = 0; i < 65536; i++)
         scene.file->mMaterialAlphaMap[m][i] = random() & 1 ? U8(random()) : edgeAlphas[random() % 6];
   for (S32 i = 0; i < 65536; i++)
      scene.setMaterials(i & 255, i >> 8, random() & 63);

   std::vector<U16> portable[Levels];
   for (U32 level = 2; level <= 6; level++)
      for (U32 position : {0u, 0xFCF8u, 0x3C10u})
      {
         const U32 x = position & 255, y = position >> 8;
         SCOPED_TRACE("level " + std::to_string(level) + " at " + std::to_string(x) + ", " +
                      std::to_string(y));
         // The portable output and scratch tile are saved first, then the same blend is repeated
         // with vector code and compared.
         TerrainTextureBlender::setVectorCode(false);
         ASSERT_TRUE(scene.blend(x, y, level));
         for (U32 k = 0; k < Levels; k++)
            portable[k] = scene.mips[k];
         const U32 side = 1u << (7 - level);
         const std::vector<U32> tile(scene.blender->getScratchTile(),
                                     scene.blender->getScratchTile() + side * side);
         TerrainTextureBlender::setVectorCode(true);
         ASSERT_TRUE(scene.blend(x, y, level));
         for (U32 k = 0; k < Levels; k++)
            ASSERT_EQ(scene.mips[k], portable[k]) << "output level " << k;
         ASSERT_EQ(
             std::vector<U32>(scene.blender->getScratchTile(), scene.blender->getScratchTile() + side * side),
             tile);
      }
}
