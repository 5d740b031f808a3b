#include <gtest/gtest.h>

#include "core/shadowMask.h"

#include <string>
#include <vector>

namespace
{
struct Span
{
   S32 row;
   S32 left;
   S32 right; // inclusive
};

std::vector<U32> emptyMask(U32 size)
{
   return std::vector<U32>(size * size / 32, 0);
}

bool bitSet(const std::vector<U32>& mask, U32 size, S32 x, S32 y)
{
   return (mask[U32(y) * (size / 32) + (U32(x) >> 5)] >> (U32(x) & 31)) & 1;
}

// Every bit of the mask is set exactly when a span covers it.
std::string differences(const std::vector<U32>& mask, U32 size, const std::vector<Span>& spans)
{
   std::string out;
   for (S32 y = 0; y < S32(size); ++y)
      for (S32 x = 0; x < S32(size); ++x)
      {
         bool expected = false;
         for (const Span& s : spans)
            expected |= s.row == y && x >= s.left && x <= s.right;
         if (bitSet(mask, size, x, y) != expected)
            out += "(" + std::to_string(x) + "," + std::to_string(y) + (expected ? " missing) " : " extra) ");
      }
   return out;
}
} // namespace

TEST(ShadowMask, TrianglesFillTheirRowSpans)
{
   struct Case
   {
      const char* name;
      ShadowPoint a, b, c;
      std::vector<Span> spans;
   };
   const Case cases[] = {
      {"flat top, right corner", {0, 0}, {4, 0}, {0, 4}, {{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}, {4, 0, 0}}},
      {"edge with remainder (dx 7, dy 3)", {0, 0}, {7, 3}, {0, 3}, {{0, 0, 0}, {1, 0, 2}, {2, 0, 4}, {3, 0, 7}}},
      {"leftward edge with remainder", {10, 0}, {10, 3}, {3, 3}, {{0, 10, 10}, {1, 8, 10}, {2, 6, 10}, {3, 3, 10}}},
      {"span across a word boundary", {30, 5}, {33, 5}, {31, 5}, {{5, 30, 33}}},
      {"span of whole words", {0, 2}, {63, 2}, {10, 2}, {{2, 0, 63}}},
      {"vertical sliver", {5, 1}, {5, 4}, {5, 9}, {{1, 5, 5}, {2, 5, 5}, {3, 5, 5}, {4, 5, 5}, {5, 5, 5},
                                                 {6, 5, 5}, {7, 5, 5}, {8, 5, 5}, {9, 5, 5}}},
   };
   for (const Case& c : cases)
   {
      std::vector<U32> mask = emptyMask(64);
      rasterizeShadowTriangle(c.a, c.b, c.c, 64, mask.data());
      EXPECT_EQ(differences(mask, 64, c.spans), "") << c.name;
   }

   // The word-boundary span: bits 30 and 31 of word 0, bits 0 and 1 of word 1.
   std::vector<U32> mask = emptyMask(64);
   rasterizeShadowTriangle({30, 0}, {33, 0}, {31, 0}, 64, mask.data());
   EXPECT_EQ(mask[0], 0xC0000000u);
   EXPECT_EQ(mask[1], 0x00000003u);
}

TEST(ShadowMask, ListsSkipBackFacingAndBrokenTriangles)
{
   const ShadowPoint points[] = {{0, 0}, {4, 0}, {0, 4}, {10, 10}, {14, 10}, {10, 14}};
   // Triangle 0 is wound the wrong way; triangle 1 repeats a point entry;
   // triangle 2 names a point that does not exist; triangle 3 is drawn.
   const U16 indices[] = {0, 2, 1, 0, 0, 1, 0, 1, 9, 3, 4, 5};
   const ShadowPrimitive primitives[] = {
      {0, 12, 0},
      {6, 30, 0},  // runs past the index array: skipped
      {-2, 3, 0},  // negative start: skipped
   };
   std::vector<U32> mask = emptyMask(32);
   rasterizeTriangleLists(3, primitives, indices, 12, points, 6, 32, mask.data());
   EXPECT_EQ(differences(mask, 32, {{10, 10, 14}, {11, 10, 13}, {12, 10, 12}, {13, 10, 11}, {14, 10, 10}}), "");
}

TEST(ShadowMask, StripsKeepOneWinding)
{
   // A 4-point strip covering the square (2..6, 2..6): its second triangle is
   // drawn with its first two vertices exchanged and still faces forward.
   const ShadowPoint points[] = {{2, 2}, {6, 2}, {2, 6}, {6, 6}};
   const U16 forward[] = {0, 1, 2, 3};
   const ShadowPrimitive strip = {0, 4, 0};
   std::vector<U32> mask = emptyMask(32);
   rasterizeTriangleStrips(1, &strip, forward, 4, points, 4, 32, mask.data());
   std::vector<Span> square;
   for (S32 y = 2; y <= 6; ++y)
      square.push_back({y, 2, 6});
   EXPECT_EQ(differences(mask, 32, square), "");

   // The same strip the other way round faces away: nothing is drawn.
   const U16 backward[] = {1, 0, 3, 2};
   std::vector<U32> none = emptyMask(32);
   rasterizeTriangleStrips(1, &strip, backward, 4, points, 4, 32, none.data());
   EXPECT_EQ(differences(none, 32, {}), "");
}

TEST(ShadowMask, TrianglesReachingOutsideAreClipped)
{
   // The clipped result must equal the window of the same triangle drawn,
   // shifted, into a mask large enough to hold it whole.
   const U32 size = 32;
   const S32 shift = 128;
   const ShadowPoint triangles[][3] = {
      {{-100, -90}, {120, -40}, {-30, 110}},
      {{-7, 5}, {40, 12}, {3, 60}},
      {{16, -50}, {70, 20}, {-20, 25}},
      {{31, 31}, {90, 31}, {31, 90}},
   };
   for (const auto& t : triangles)
   {
      std::vector<U32> clipped = emptyMask(size);
      rasterizeShadowTriangle(t[0], t[1], t[2], size, clipped.data());

      const U32 bigSize = 512;
      std::vector<U32> whole = emptyMask(bigSize);
      rasterizeShadowTriangle({t[0].x + shift, t[0].y + shift}, {t[1].x + shift, t[1].y + shift},
                              {t[2].x + shift, t[2].y + shift}, bigSize, whole.data());
      U32 setBits = 0;
      for (S32 y = 0; y < S32(size); ++y)
         for (S32 x = 0; x < S32(size); ++x)
         {
            ASSERT_EQ(bitSet(clipped, size, x, y), bitSet(whole, bigSize, x + shift, y + shift))
               << "triangle (" << t[0].x << "," << t[0].y << ") at " << x << "," << y;
            setBits += bitSet(clipped, size, x, y);
         }
      EXPECT_GT(setBits, 0u);
   }

   // Points at the ends of the S32 range: the mask lies inside the triangle.
   std::vector<U32> mask = emptyMask(size);
   rasterizeShadowTriangle({S32_MIN, S32_MIN}, {S32_MAX, 0}, {0, S32_MAX}, size, mask.data());
   for (U32 word : mask)
      ASSERT_EQ(word, 0xFFFFFFFFu);

   // Wholly outside: nothing.
   std::vector<U32> outside = emptyMask(size);
   rasterizeShadowTriangle({40, 0}, {50, 0}, {40, 10}, size, outside.data());
   rasterizeShadowTriangle({0, -20}, {10, -20}, {0, -1}, size, outside.data());
   EXPECT_EQ(differences(outside, size, {}), "");
}

TEST(ShadowMask, ExpandGivesOneBytePerBit)
{
   std::vector<U32> mask = emptyMask(32);
   mask[0] = 0x0000000F;
   mask[1] = 0x80000001; // row 1: first and last pixel
   std::vector<U8> alpha(32 * 32, 0x55);
   expandShadowMask(32, mask.data(), alpha.data());
   for (U32 i = 0; i < 32; ++i)
      EXPECT_EQ(alpha[i], i < 4 ? 0xFF : 0x00) << i;
   EXPECT_EQ(alpha[32], 0xFF);
   EXPECT_EQ(alpha[32 + 31], 0xFF);
   EXPECT_EQ(alpha[32 + 1], 0x00);
   EXPECT_EQ(alpha[32 * 32 - 1], 0x00);
}

TEST(ShadowMask, BlurWeighsTheNeighbourhood)
{
   const U32 size = 32;
   auto setBit = [&](std::vector<U32>& mask, U32 x, U32 y) { mask[y * (size / 32) + (x >> 5)] |= 1u << (x & 31); };

   // One bit in the middle: 3 x 17 on it, 2 x 17 beside, 17 at the corners.
   std::vector<U32> mask = emptyMask(size);
   setBit(mask, 16, 16);
   std::vector<U8> alpha(size * size, 0x55);
   blurShadowMask(mask.data(), size, alpha.data());
   for (S32 y = 0; y < S32(size); ++y)
      for (S32 x = 0; x < S32(size); ++x)
      {
         const S32 dx = x - 16 < 0 ? 16 - x : x - 16;
         const S32 dy = y - 16 < 0 ? 16 - y : y - 16;
         const U8 expected = dx > 1 || dy > 1 ? 0 : dx + dy == 0 ? 51 : dx + dy == 1 ? 34 : 17;
         ASSERT_EQ(alpha[y * size + x], expected) << x << "," << y;
      }

   // The rows are one run of bits: a row's first pixel neighbours the
   // previous row's last one.
   std::vector<U32> wrap = emptyMask(size);
   setBit(wrap, 0, 10);
   blurShadowMask(wrap.data(), size, alpha.data());
   EXPECT_EQ(alpha[10 * size + 0], 51);
   EXPECT_EQ(alpha[9 * size + 31], 34);
   EXPECT_EQ(alpha[8 * size + 31], 17);
   EXPECT_EQ(alpha[11 * size + 31], 0);

   // A full mask: 255 inside, the first and last rows 0.
   std::vector<U32> full(size * size / 32, 0xFFFFFFFFu);
   blurShadowMask(full.data(), size, alpha.data());
   for (U32 x = 0; x < size; ++x)
   {
      EXPECT_EQ(alpha[x], 0) << x;
      EXPECT_EQ(alpha[(size - 1) * size + x], 0) << x;
      EXPECT_EQ(alpha[5 * size + x], 255) << x;
      EXPECT_EQ(alpha[(size - 2) * size + x], x == size - 1 ? 255 - 17 : 255) << x;
   }
}

TEST(ShadowMask, InvalidSizesAreIgnored)
{
   std::vector<U32> mask(4, 0);
   std::vector<U8> alpha(16, 7);
   rasterizeShadowTriangle({0, 0}, {3, 0}, {0, 3}, 0, mask.data());
   rasterizeShadowTriangle({0, 0}, {3, 0}, {0, 3}, 20, mask.data());
   expandShadowMask(20, mask.data(), alpha.data());
   blurShadowMask(mask.data(), 0, alpha.data());
   EXPECT_EQ(mask, std::vector<U32>(4, 0));
   EXPECT_EQ(alpha, std::vector<U8>(16, 7));
}
