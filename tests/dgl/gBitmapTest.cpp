/*
 * Checks GBitmap and the extrusion routines directly on their bytes. It covers the mip chain built
 * on allocation, reallocation, per-format mip filtering and border clearing, pixel access, and
 * rectangle blending and drawing. It also covers the native file format and its rejection of
 * inconsistent files, which extrusion routine the installer picks, and resource loading that walks
 * up directories. levelBytes and setBytes copy raw bytes out of one mip level or into the start of
 * the buffer, so the expectations are written as byte lists.
 */
#include "dglTestUtil.h"

#include "core/resManager.h"
#include "dgl/bitmapRoutines.h"
#include "dgl/gBitmap.h"
#include "platform/platformProcessor.h"

#include <cstring>
#include <memory>

using namespace DglTest;

namespace
{
std::vector<U8> levelBytes(const GBitmap& b, U32 level)
{
   const U8* p = b.getBits(level);
   return std::vector<U8>(p, p + b.getLevelSize(level));
}

// Writes from byte 0, the start of level 0; the assert keeps the copy inside the buffer.
void setBytes(GBitmap& b, const std::vector<U8>& bytes)
{
   ASSERT_LE(bytes.size(), b.getByteSize());
   std::memcpy(b.getBits(), bytes.data(), bytes.size());
}
} // namespace

TEST(GBitmap, AllocationBuildsTheChainAndFillsWithFF)
{
   // 256 x 64 halves down to 1 x 1 in 9 levels, with the height clamped at 1 from level 6 on; each
   // offset is the running sum of the earlier level sizes.
   GBitmap b(256, 64, true, GBitmap::RGBA);
   EXPECT_EQ(b.getNumMipLevels(), 9u);
   U32 expected = 0, total = 0;
   for (U32 i = 0; i < 9; i++)
   {
      EXPECT_EQ(b.getMipLevelOffset(i), expected) << "level " << i;
      EXPECT_EQ(b.getWidth(i), getMax<U32>(256 >> i, 1));
      EXPECT_EQ(b.getHeight(i), getMax<U32>(64 >> i, 1));
      expected += b.getLevelSize(i);
      total += b.getLevelSize(i);
   }
   EXPECT_EQ(b.getMipLevelOffset(9), 0xFFFFFFFFu);
   EXPECT_EQ(b.getByteSize(), total);
   for (U32 i = 0; i < b.getByteSize(); i++)
      ASSERT_EQ(b.getBits()[i], 0xFF);

   GBitmap one(1, 1, true, GBitmap::RGB);
   EXPECT_EQ(one.getNumMipLevels(), 1u);

   // The offset table bounds the chain: a 4096-wide strip stops at 12 levels.
   GBitmap wide(4096, 1, true, GBitmap::Alpha);
   EXPECT_EQ(wide.getNumMipLevels(), GBitmap::c_maxMipLevels);

   GBitmap empty;
   EXPECT_EQ(empty.getFormat(), GBitmap::RGB);
   EXPECT_EQ(empty.getNumMipLevels(), 0u);
   EXPECT_EQ(empty.getMipLevelOffset(0), 0xFFFFFFFFu);
   // 40000 x 40000 RGBA would need 6.4 billion bytes, and the call returns false.
   EXPECT_FALSE(empty.allocateBitmap(40000, 40000, false, GBitmap::RGBA)) << "beyond the size limit";
}

TEST(GBitmap, ReallocationKeepsWhatFits)
{
   GBitmap b(2, 2, false, GBitmap::RGB);
   std::vector<U8> first(12);
   for (U32 i = 0; i < 12; i++)
      first[i] = U8(i + 1);
   setBytes(b, first);
   // The old 12 bytes are kept as a flat prefix, not laid out again per row, and the 36 added
   // bytes are 0xFF.
   b.allocateBitmap(4, 4, false, GBitmap::RGB);
   ASSERT_EQ(b.getByteSize(), 48u);
   EXPECT_EQ(std::vector<U8>(b.getBits(), b.getBits() + 12), first);
   for (U32 i = 12; i < 48; i++)
      EXPECT_EQ(b.getBits()[i], 0xFF);
}

TEST(GBitmap, ExtrusionFiltersByFormat)
{
   // 4 x 1 RGB: horizontal pairs, rounded.
   GBitmap strip(4, 1, false, GBitmap::RGB);
   setBytes(strip, {10, 20, 30, 11, 21, 31, 0, 0, 0, 255, 255, 255});
   strip.extrudeMipLevels();
   ASSERT_EQ(strip.getNumMipLevels(), 3u);
   // Pairs are averaged with rounding: (10 + 11 + 1) / 2 = 11 and (0 + 255 + 1) / 2 = 128; level 2
   // then gives (11 + 128 + 1) / 2 = 70.
   EXPECT_EQ(levelBytes(strip, 1), (std::vector<U8>{11, 21, 31, 128, 128, 128}));
   EXPECT_EQ(levelBytes(strip, 2), (std::vector<U8>{70, 75, 80}));

   // 1 x 4 RGBA: rows (0, 1) and (2, 3).
   GBitmap column(1, 4, false, GBitmap::RGBA);
   setBytes(column, {0, 0, 0, 0, 1, 3, 5, 255, 100, 100, 100, 100, 200, 201, 202, 203});
   column.extrudeMipLevels();
   // For example, (100 + 201 + 1) / 2 = 151 and (0 + 5 + 1) / 2 = 3.
   EXPECT_EQ(levelBytes(column, 1), (std::vector<U8>{1, 2, 3, 128, 150, 151, 151, 152}));

   // 2 x 2 RGBA box: (a + b + c + d + 2) >> 2.
   GBitmap box(2, 2, false, GBitmap::RGBA);
   setBytes(box, {1, 0, 0, 4, 1, 0, 3, 4, 1, 0, 3, 4, 2, 1, 3, 5});
   box.extrudeMipLevels();
   // Red is (1 + 1 + 1 + 2 + 2) >> 2 = 1, blue is (0 + 3 + 3 + 3 + 2) >> 2 = 2, and alpha is (4 +
   // 4 + 4 + 5 + 2) >> 2 = 4.
   EXPECT_EQ(levelBytes(box, 1), (std::vector<U8>{1, 0, 2, 4}));

   // 5-5-5-1: fields summed and shifted, alpha bit cleared.
   GBitmap packed(2, 2, false, GBitmap::RGB5551);
   packed.setColor(0, 0, ColorI(31, 0, 1, 255));
   packed.setColor(1, 0, ColorI(31, 4, 1, 255));
   packed.setColor(0, 1, ColorI(30, 8, 1, 255));
   packed.setColor(1, 1, ColorI(30, 8, 2, 255));
   packed.extrudeMipLevels();
   U16 word;
   std::memcpy(&word, packed.getBits(1), 2);
   // Each field is summed and shifted without rounding: red 122 >> 2 = 30, green 20 >> 2 = 5, blue
   // 5 >> 2 = 1. Red sits at bit 11, green at bit 6 and blue at bit 1, and the alpha bit 0 is
   // clear.
   EXPECT_EQ(word, U16((30 << 11) | (5 << 6) | (1 << 1)));

   // A 5-5-5-1 strip (source not twice the destination) stays in bounds.
   GBitmap packedStrip(4, 1, false, GBitmap::RGB5551);
   packedStrip.extrudeMipLevels();
   // 4 x 1 halves to 2 x 1 and then 1 x 1, giving three levels.
   EXPECT_EQ(packedStrip.getNumMipLevels(), 3u);

   // Paletted levels hold index 0; alpha levels keep the fill.
   GBitmap paletted(4, 4, false, GBitmap::Palettized);
   paletted.extrudeMipLevels();
   EXPECT_EQ(levelBytes(paletted, 1), std::vector<U8>(4, 0));
   GBitmap alpha(4, 4, false, GBitmap::Alpha);
   std::memset(alpha.getBits(), 7, 16);
   alpha.extrudeMipLevels();
   // Level 0 is set to 7, but level 1 still holds the 0xFF fill from allocation.
   EXPECT_EQ(levelBytes(alpha, 1), std::vector<U8>(4, 0xFF));
}

TEST(GBitmap, ExtrusionClearsBorders)
{
   GBitmap b(16, 16, false, GBitmap::RGB);
   std::memset(b.getBits(), 200, b.getByteSize());
   // With true, each extruded level has its one-pixel outline zeroed, while level 0 keeps its
   // bytes.
   b.extrudeMipLevels(true);
   // Level 1 (8 x 8): outline zero, inside filtered.
   ColorI c;
   const U8* level1 = b.getBits(1);
   for (U32 y = 0; y < 8; y++)
      for (U32 x = 0; x < 8; x++)
      {
         const bool border = x == 0 || y == 0 || x == 7 || y == 7;
         EXPECT_EQ(level1[(y * 8 + x) * 3], border ? 0 : 200) << x << "," << y;
      }
   // Level 3 (2 x 2) is cleared entirely.
   EXPECT_EQ(levelBytes(b, 3), std::vector<U8>(12, 0));
   // Level 0 is untouched.
   EXPECT_TRUE(b.getColor(0, 0, c));
   EXPECT_EQ(c, ColorI(200, 200, 200, 255));
}

TEST(GBitmap, PixelAccessByFormat)
{
   GBitmap packed(2, 1, false, GBitmap::RGB5551);
   const U16 ones = 0xFFFF;
   std::memcpy(packed.getBits(), &ones, 2);
   ColorI c;
   ASSERT_TRUE(packed.getColor(0, 0, c));
   // All ones read as 31 in each 5-bit field with alpha 255; writing alpha 0 clears only bit 0,
   // giving 0xFFFE.
   EXPECT_EQ(c, ColorI(31, 31, 31, 255));
   ASSERT_TRUE(packed.setColor(1, 0, ColorI(31, 31, 31, 0)));
   U16 word;
   std::memcpy(&word, packed.getAddress(1, 0), 2);
   EXPECT_EQ(word, 0xFFFE);

   // One-byte formats store the alpha byte.
   for (GBitmap::BitmapFormat f : {GBitmap::Alpha, GBitmap::Luminance, GBitmap::Intensity})
   {
      GBitmap b(1, 1, false, f);
      ASSERT_TRUE(b.setColor(0, 0, ColorI(9, 8, 7, 42)));
      EXPECT_EQ(*b.getBits(), 42);
      ASSERT_TRUE(b.getColor(0, 0, c));
      // The stored byte comes back in all four channels.
      EXPECT_EQ(c, ColorI(42, 42, 42, 42));
   }

   GBitmap rgb(2, 2, false, GBitmap::RGB);
   EXPECT_TRUE(rgb.setColor(1, 1, ColorI(1, 2, 3, 4)));
   EXPECT_TRUE(rgb.getColor(1, 1, c));
   // RGB has no alpha byte, so the 4 is dropped and reads return alpha 255; getColorBGRA swaps red
   // and blue.
   EXPECT_EQ(c, ColorI(1, 2, 3, 255));
   EXPECT_TRUE(rgb.getColorBGRA(1, 1, c));
   EXPECT_EQ(c, ColorI(3, 2, 1, 255));
   // Coordinates outside the 2 x 2 bitmap fail for both reads and writes.
   EXPECT_FALSE(rgb.getColor(2, 0, c));
   EXPECT_FALSE(rgb.setColor(0, 2, c));

   GBitmap rgb565(1, 1, false, GBitmap::RGB565);
   // RGB565 pixels are refused both ways.
   EXPECT_FALSE(rgb565.getColor(0, 0, c));
   EXPECT_FALSE(rgb565.setColor(0, 0, c));

   GBitmap paletted(1, 1, false, GBitmap::Palettized);
   *paletted.getBits() = 3;
   EXPECT_FALSE(paletted.getColor(0, 0, c)) << "no palette";
   paletted.setPalette(new GPalette);
   paletted.getPalette()->getColor(3) = ColorI(10, 20, 30, 40);
   EXPECT_TRUE(paletted.getColor(0, 0, c));
   EXPECT_EQ(c, ColorI(10, 20, 30, 40));
   // setColor on a paletted bitmap returns true, yet it leaves the index byte at 3.
   EXPECT_TRUE(paletted.setColor(0, 0, ColorI(1, 1, 1, 1)));
   EXPECT_EQ(*paletted.getBits(), 3) << "setting a paletted pixel changes nothing";
}

TEST(GBitmap, BlendRect)
{
   struct Case
   {
      const char* name;
      ColorI source;
      ColorI destination;
      F32 factor;
      ColorI expected;
   };
   // For half alpha, red is weighted 128 / 255 over blue, giving 128 red and 127 blue. A factor of
   // 0.5 scales alpha 255 to about 127, which reverses the two weights.
   const Case cases[] = {
      {"opaque source copies", ColorI(10, 20, 30, 255), ColorI(200, 200, 200, 255), 1.0f, ColorI(10, 20, 30, 255)},
      {"transparent destination takes the source unchanged", ColorI(10, 20, 30, 100), ColorI(200, 200, 200, 0),
       1.0f, ColorI(10, 20, 30, 100)},
      {"half alpha mixes", ColorI(255, 0, 0, 128), ColorI(0, 0, 255, 255), 1.0f, ColorI(128, 0, 127, 255)},
      {"factor scales the alpha", ColorI(255, 0, 0, 255), ColorI(0, 0, 255, 255), 0.5f, ColorI(127, 0, 128, 255)},
      {"zero source alpha is skipped", ColorI(255, 0, 0, 0), ColorI(0, 0, 255, 77), 1.0f, ColorI(0, 0, 255, 77)},
   };
   for (const Case& k : cases)
   {
      GBitmap src(2, 2, false, GBitmap::RGBA), dst(3, 3, false, GBitmap::RGBA);
      src.setColor(1, 1, k.source);
      dst.setColor(2, 2, k.destination);
      // After the 5 x 5 rect is clipped, only source pixel (1, 1) and destination pixel (2, 2) lie
      // inside both bitmaps.
      dst.blendRect(src, RectI(1, 1, 5, 5), Point2I(2, 2), k.factor); // clipped to both bitmaps
      ColorI c;
      ASSERT_TRUE(dst.getColor(2, 2, c));
      EXPECT_EQ(c, k.expected) << k.name;
   }
}

TEST(GBitmap, FillAndDrawRect)
{
   GBitmap b(4, 4, false, GBitmap::Alpha);
   b.clear();
   // The outline covers the 12 edge pixels, and the fill then overwrites the inner 2 x 2.
   b.drawRect(RectI(0, 0, 4, 4), ColorI(0, 0, 0, 9));
   b.fillRect(RectI(1, 1, 2, 2), ColorI(0, 0, 0, 5));
   const std::vector<U8> expected = {9, 9, 9, 9, 9, 5, 5, 9, 9, 5, 5, 9, 9, 9, 9, 9};
   EXPECT_EQ(levelBytes(b, 0), expected);
}

TEST(GBitmap, NativeFormatRoundTrips)
{
   // An 8 x 4 RGB bitmap with mips, and a 5 x 3 paletted bitmap with a full 256-entry RGBA palette
   // (1024 bytes, compared at the end).
   GBitmap rgb(8, 4, true, GBitmap::RGB);
   for (U32 i = 0; i < rgb.getByteSize(); i++)
      rgb.getBits()[i] = U8(i * 7);
   GBitmap paletted(5, 3, false, GBitmap::Palettized);
   paletted.setPalette(new GPalette);
   paletted.getPalette()->setPaletteType(GPalette::RGBA);
   for (U32 i = 0; i < 256; i++)
      paletted.getPalette()->getColor(i) = ColorI(U8(i), U8(255 - i), 7, U8(i / 2));
   for (U32 i = 0; i < paletted.getByteSize(); i++)
      paletted.getBits()[i] = U8(i);

   for (const GBitmap* original : {&rgb, &paletted})
   {
      VectorStream out;
      ASSERT_TRUE(original->writeBitmap(out));
      BytesReader in(out.bytes);
      GBitmap copy;
      ASSERT_TRUE(copy.readBitmap(in.stream()));
      EXPECT_EQ(copy.getFormat(), original->getFormat());
      EXPECT_EQ(copy.getWidth(), original->getWidth());
      EXPECT_EQ(copy.getHeight(), original->getHeight());
      EXPECT_EQ(copy.getBytesPerPixel(), original->getBytesPerPixel());
      ASSERT_EQ(copy.getNumMipLevels(), original->getNumMipLevels());
      for (U32 i = 0; i < GBitmap::c_maxMipLevels; i++)
         EXPECT_EQ(copy.getMipLevelOffset(i), original->getMipLevelOffset(i));
      ASSERT_EQ(copy.getByteSize(), original->getByteSize());
      EXPECT_EQ(0, std::memcmp(copy.getBits(), original->getBits(), copy.getByteSize()));
      if (original->getPalette())
      {
         ASSERT_NE(copy.getPalette(), nullptr);
         EXPECT_EQ(copy.getPalette()->getPaletteType(), GPalette::RGBA);
         EXPECT_EQ(0, std::memcmp(copy.getPalette()->getColors(), original->getPalette()->getColors(), 1024));
      }

      // The copy constructor also carries over the pixels and whether a palette is present.
      GBitmap deep(*original);
      EXPECT_EQ(0, std::memcmp(deep.getBits(), original->getBits(), deep.getByteSize()));
      EXPECT_EQ(deep.getPalette() != nullptr, original->getPalette() != nullptr);
   }
}

TEST(GBitmap, NativeFormatRejectsInconsistentFiles)
{
   GBitmap b(4, 4, true, GBitmap::RGBA);
   VectorStream out;
   b.writeBitmap(out);
   const std::vector<U8> good = out.bytes;
   // A 12-byte header, with the byte size at offset 8, comes before the pixels; after them come
   // the width, height, level count and offset table.
   const U32 pixelEnd = 12 + b.getByteSize();
   auto setU32 = [](std::vector<U8>& bytes, U32 at, U32 value) { std::memcpy(&bytes[at], &value, 4); };

   struct Case
   {
      const char* name;
      U32 at;
      U32 value;
   };
   // For the past-the-data case, an offset of 81 makes the 4-byte 1 x 1 level end at byte 85,
   // beyond the 84 bytes of a 4 x 4 RGBA chain.
   const Case cases[] = {
      {"byte size beyond the limit", 8, 0x7FFFFFFF},
      {"width larger than the data", pixelEnd, 5},
      {"height zero", pixelEnd + 4, 0},
      {"thirteen levels", pixelEnd + 8, 13},
      {"level offset past the data", pixelEnd + 12 + 4 * 2, 4 * 4 * 4 + 2 * 2 * 4 + 1},
      {"first offset not zero", pixelEnd + 12, 4},
   };
   for (const Case& k : cases)
   {
      std::vector<U8> bad = good;
      setU32(bad, k.at, k.value);
      BytesReader in(bad);
      GBitmap copy;
      EXPECT_FALSE(copy.readBitmap(in.stream())) << k.name;
      // A rejected file leaves the bitmap with no bytes.
      EXPECT_EQ(copy.getByteSize(), 0u) << k.name;
   }
   // The file is cut inside the header, inside the pixel data, and one byte short of the end.
   for (size_t cut : {size_t(5), size_t(pixelEnd - 3), good.size() - 1})
   {
      std::vector<U8> shortFile(good.begin(), good.begin() + long(cut));
      BytesReader in(shortFile);
      GBitmap copy;
      EXPECT_FALSE(copy.readBitmap(in.stream())) << "cut at " << cut;
   }
}

TEST(BitmapRoutines, TruncatingAndRoundingReductionsDiffer)
{
   // One 2 x 2 block of a 4 x 2 RGB level, every channel the same value.
   struct Case
   {
      U8 a, b, c, d;
      U8 mmx, portable;
   };
   // The sums are 5, 7, 1020 and 1: truncating 7 / 4 gives 1 while rounding (7 + 2) / 4 gives 2,
   // and the other three cases agree.
   const Case cases[] = {{1, 1, 1, 2, 1, 1}, {1, 2, 2, 2, 1, 2}, {255, 255, 255, 255, 255, 255}, {0, 0, 0, 1, 0, 0}};
   for (const Case& k : cases)
   {
      U8 src[4 * 2 * 3];
      std::memset(src, 0, sizeof(src));
      const U8 values[4] = {k.a, k.b, k.c, k.d};
      const U32 at[4] = {0, 1, 4, 5}; // pixels (0,0) (1,0) (0,1) (1,1)
      for (U32 i = 0; i < 4; i++)
         std::memset(src + at[i] * 3, values[i], 3);
      U8 mmx[6], portable[6];
      // Both write one 2 x 1 destination level; only its first byte is checked.
      bitmapExtrudeRGB_mmx(src, mmx, 2, 4);
      bitmapExtrudeRGB_c(src, portable, 2, 4);
      EXPECT_EQ(mmx[0], k.mmx) << int(k.a) << int(k.b) << int(k.c) << int(k.d);
      EXPECT_EQ(portable[0], k.portable) << int(k.a) << int(k.b) << int(k.c) << int(k.d);
   }

   // Levels narrower than 4 go to the portable routine.
   const U8 narrow[2 * 2 * 3] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2};
   U8 out[3];
   bitmapExtrudeRGB_mmx(narrow, out, 2, 2);
   EXPECT_EQ(out[0], 1);
   const U8 narrow2[2 * 2 * 3] = {1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2};
   bitmapExtrudeRGB_mmx(narrow2, out, 2, 2);
   EXPECT_EQ(out[0], 2) << "rounded like the portable routine";
}

TEST(BitmapRoutines, InstallerChoosesByProcessor)
{
   const BitmapRoutines saved = bitmapRoutines;
   // Plain C installs the portable RGB and 5551 routines; adding the MMX flag switches RGB to the
   // MMX routine, while RGBA stays portable.
   installBitmapRoutines(ProcessorPlainC);
   EXPECT_EQ(bitmapRoutines.bitmapExtrudeRGB, &bitmapExtrudeRGB_c);
   EXPECT_EQ(bitmapRoutines.bitmapExtrude5551, &bitmapExtrude5551_c);
   installBitmapRoutines(ProcessorPlainC | ProcessorHasMMX);
   EXPECT_EQ(bitmapRoutines.bitmapExtrudeRGB, &bitmapExtrudeRGB_mmx);
   EXPECT_EQ(bitmapRoutines.bitmapExtrudeRGBA, &bitmapExtrudeRGBA_c);

   // The installed routine is what extrusion uses.
   GBitmap b(4, 2, false, GBitmap::RGB);
   // The first 2 x 2 block holds 1, 2, 2, 2, sum 7, which separates truncation (1) from rounding
   // (2).
   setBytes(b, {1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0});
   b.extrudeMipLevels();
   EXPECT_EQ(b.getBits(1)[0], 1) << "truncating";
   // Restored before the second extrusion, so the default routines are in place again for it and
   // for later tests.
   bitmapRoutines = saved;
   b.extrudeMipLevels();
   EXPECT_EQ(b.getBits(1)[0], 2) << "rounding";
}

// Only the resource manager and the bitmap types, in a temporary working folder; no console or
// textures.
class GBitmapResourceTest : public ::testing::Test
{
protected:
   std::unique_ptr<TempWorkingFolder> folder;

   void SetUp() override
   {
      folder.reset(new TempWorkingFolder);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
   }
   void TearDown() override
   {
      ResourceManager::destroy();
      folder.reset();
   }
};

TEST_F(GBitmapResourceTest, LoadResourceWalksUpTheDirectories)
{
   std::unique_ptr<GBitmap> source(makeBitmap(3, 2, GBitmap::RGB, [](U32 x, U32 y) {
      return ColorI(U8(x * 50), U8(y * 90), 7);
   }));
   VectorStream dbm;
   source->writeBitmap(dbm);
   // All three lie under the added path "a": rock.png one level above b, plain.dbm in the native
   // format, and broken.png, three bytes that no reader accepts.
   folder->write("a/rock.png", encodePNG(*source));
   folder->write("a/b/plain.dbm", dbm.bytes);
   folder->write("a/b/broken.png", {1, 2, 3});
   gResourceManager->addPath("a");

   // There is no a/b/c, yet rock is found at a/rock.png; pixel (2, 1) reads (2 * 50, 1 * 90, 7).
   std::unique_ptr<GBitmap> found(GBitmap::loadResource("a/b/c/rock"));
   ASSERT_NE(found, nullptr);
   EXPECT_EQ(found->getWidth(), 3u);
   ColorI c;
   found->getColor(2, 1, c);
   EXPECT_EQ(c, ColorI(100, 90, 7, 255));

   std::unique_ptr<GBitmap> native(GBitmap::loadResource("a/b/plain.dbm"));
   ASSERT_NE(native, nullptr);
   EXPECT_EQ(native->getHeight(), 2u);

   EXPECT_NE(GBitmap::findResource("a/rock"), nullptr);
   // Unlike loadResource, findResource returns null for a/b/rock, while a/rock itself is found.
   EXPECT_EQ(GBitmap::findResource("a/b/rock"), nullptr);
   EXPECT_EQ(GBitmap::loadResource("a/b/broken"), nullptr) << "a reader failure gives null";
   EXPECT_EQ(GBitmap::loadResource("x/y/z/rock"), nullptr);
   // a/rock is only reached from paths with at least one directory above it.
   EXPECT_EQ(GBitmap::loadResource("rock"), nullptr);
}
