// Image readers and writers on fixtures made here with the image libraries
// themselves (PNG, JPEG, GIF) or byte by byte (BMP, ".bm8").

#include "dglTestUtil.h"

#include "dgl/gBitmap.h"

#include <png.h>

#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <utility>

#include <gif_lib.h>
#include <jpeglib.h>

using namespace DglTest;

namespace DglTest
{
// A failed write is recorded as a test failure, but whatever bytes were produced are still
// returned, so the calling test carries on.
std::vector<U8> encodePNG(const GBitmap& bitmap)
{
   VectorStream out;
   EXPECT_TRUE(bitmap.writePNG(out));
   return out.bytes;
}

std::vector<U8> encodeJPEG(const GBitmap& bitmap)
{
   VectorStream out;
   EXPECT_TRUE(bitmap.writeJPEG(out));
   return out.bytes;
}
} // namespace DglTest

namespace
{
// ---- PNG fixtures through libpng ----------------------------------------------

struct PngSpec
{
   // The width, height, colour type and bit depth go straight into the image header that makePng
   // writes.
   U32 width, height;
   int colorType, bitDepth;
   std::vector<U8> pixels; // packed rows as libpng takes them
   std::vector<png_color> palette = {};
   // A non-empty list is written as a tRNS chunk of alpha values, one for each palette entry in
   // order.
   std::vector<U8> trnsAlpha = {}; // paletted: alpha per entry
   // When set, greyTrnsValue is written as the single grey level to treat as transparent.
   bool greyTrns = false;     // grey: one transparent value
   png_uint_16 greyTrnsValue = 0;
};

// libpng calls this to output encoded bytes, which are appended to the vector given as the I/O
// pointer.
void pngAppend(png_structp png, png_bytep data, png_size_t length)
{
   auto* out = static_cast<std::vector<U8>*>(png_get_io_ptr(png));
   out->insert(out->end(), data, data + length);
}

std::vector<U8> makePng(const PngSpec& desc)
{
   std::vector<U8> out;
   png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
   png_infop info = png_create_info_struct(png);
   // libpng jumps back here on an encoding error. The structures are freed and an empty vector is
   // returned along with a recorded failure.
   if (setjmp(png_jmpbuf(png)))
   {
      png_destroy_write_struct(&png, &info);
      ADD_FAILURE() << "fixture encoding failed";
      return {};
   }
   png_set_write_fn(png, &out, pngAppend, nullptr);
   png_set_IHDR(png, info, desc.width, desc.height, desc.bitDepth, desc.colorType, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
   if (!desc.palette.empty())
      png_set_PLTE(png, info, desc.palette.data(), int(desc.palette.size()));
   if (!desc.trnsAlpha.empty())
      png_set_tRNS(png, info, desc.trnsAlpha.data(), int(desc.trnsAlpha.size()), nullptr);
   if (desc.greyTrns)
   {
      png_color_16 value = {};
      value.gray = desc.greyTrnsValue;
      png_set_tRNS(png, info, nullptr, 0, &value);
   }
   png_write_info(png, info);
   // The row length comes from the pixel data, not from the format. For example, a 4 x 1 image at
   // 2 bits per pixel gives 1 byte per row.
   const size_t rowBytes = desc.pixels.size() / desc.height;
   for (U32 y = 0; y < desc.height; y++)
      png_write_row(png, desc.pixels.data() + y * rowBytes);
   png_write_end(png, info);
   png_destroy_write_struct(&png, &info);
   return out;
}

std::vector<U8> pixelsOf(const GBitmap& b)
{
   // Only level 0 is copied, so any mip levels are left out of comparisons.
   return std::vector<U8>(b.getBits(), b.getBits() + b.getLevelSize(0));
}

// ---- JPEG fixtures through libjpeg ----------------------------------------------

std::vector<U8> makeJpeg(U32 w, U32 h, int components, const std::vector<U8>& pixels)
{
   jpeg_compress_struct info;
   jpeg_error_mgr error;
   info.err = jpeg_std_error(&error);
   jpeg_create_compress(&info);
   unsigned char* buffer = nullptr;
   unsigned long size = 0;
   // jpeg_mem_dest allocates the output buffer and sets its size. The buffer is copied into a
   // vector and then freed with free.
   jpeg_mem_dest(&info, &buffer, &size);
   info.image_width = w;
   info.image_height = h;
   info.input_components = components;
   // Three components are encoded as RGB and any other count as greyscale.
   info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
   jpeg_set_defaults(&info);
   jpeg_set_quality(&info, 95, TRUE);
   jpeg_start_compress(&info, TRUE);
   for (U32 y = 0; y < h; y++)
   {
      // Row y begins at y x w x components bytes into the packed input.
      JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + y * w * components);
      jpeg_write_scanlines(&info, &row, 1);
   }
   jpeg_finish_compress(&info);
   jpeg_destroy_compress(&info);
   std::vector<U8> out(buffer, buffer + size);
   free(buffer);
   return out;
}

// ---- GIF fixtures through giflib -------------------------------------------------

int gifAppend(GifFileType* gif, const GifByteType* data, int length)
{
   // giflib calls this with encoded bytes, which are appended to the vector passed to EGifOpen as
   // user data. Returning the full length reports that every byte was written.
   auto* out = static_cast<std::vector<U8>*>(gif->UserData);
   out->insert(out->end(), data, data + length);
   return length;
}

struct GifSpec
{
   // The screen is the full bitmap; the image is a width x height rectangle placed at (left, top)
   // on it, and background is an index into the colour map.
   int screenW, screenH, background;
   int left, top, width, height;
   std::vector<U8> indices; // width x height, top row first
   bool interlaced = false;
};

// Colour i of the 4-entry map is (10 i, 20 i, 30 i).
std::vector<U8> makeGif(const GifSpec& desc)
{
   std::vector<U8> out;
   int error = 0;
   GifFileType* gif = EGifOpen(&out, gifAppend, &error);
   EXPECT_NE(gif, nullptr);
   GifColorType colors[4];
   for (int i = 0; i < 4; i++)
      colors[i] = {GifByteType(10 * i), GifByteType(20 * i), GifByteType(30 * i)};
   ColorMapObject* map = GifMakeMapObject(4, colors);
   // Passing true to EGifSetGifVersion makes the file GIF89a, the version that allows the graphic
   // control extension.
   EGifSetGifVersion(gif, true);
   EGifPutScreenDesc(gif, desc.screenW, desc.screenH, 8, desc.background, map);
   // Graphic control extension: no disposal, no delay, transparent index 0.
   const GifByteType control[4] = {1, 0, 0, 0};
   EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
   EGifPutImageDesc(gif, desc.left, desc.top, desc.width, desc.height, desc.interlaced, nullptr);
   // An interlaced image is written in its four passes: every 8th row from
   // row 0, every 8th from 4, every 4th from 2, every 2nd from 1.
   std::vector<int> order;
   // For a height of 5, the rows are written in the order 0, 4, 2, 1, 3.
   if (desc.interlaced)
   {
      for (const auto& pass : {std::pair<int, int>{0, 8}, {4, 8}, {2, 4}, {1, 2}})
         for (int y = pass.first; y < desc.height; y += pass.second)
            order.push_back(y);
   }
   else
   {
      for (int y = 0; y < desc.height; y++)
         order.push_back(y);
   }
   std::vector<GifPixelType> line(desc.width);
   for (int y : order)
   {
      for (int x = 0; x < desc.width; x++)
         line[x] = desc.indices[y * desc.width + x];
      EGifPutLine(gif, line.data(), desc.width);
   }
   EGifCloseFile(gif, &error);
   GifFreeMapObject(map);
   return out;
}

// ---- byte builders ------------------------------------------------------------

struct Bytes
{
   // Multi-byte values are appended low byte first, as BMP and .bm8 files store them.
   std::vector<U8> data;
   Bytes& u8(U8 v)
   {
      data.push_back(v);
      return *this;
   }
   Bytes& u16(U16 v) { return u8(U8(v)).u8(U8(v >> 8)); }
   Bytes& u32(U32 v) { return u16(U16(v)).u16(U16(v >> 16)); }
   Bytes& fill(size_t count, U8 v)
   {
      data.insert(data.end(), count, v);
      return *this;
   }
};

// A BMP: file header, 40-byte info header, optional palette, gap, rows.
std::vector<U8> makeBmp(U32 w, S32 h, U16 bits, U32 colorsUsed, U32 paletteEntries, U32 gap,
                        const std::vector<U8>& rows)
{
   // The pixel rows start after the 14-byte file header, the 40-byte info header, the palette and
   // the gap. With 256 palette entries and no gap, that is 1078.
   const U32 dataOffset = 14 + 40 + paletteEntries * 4 + gap;
   Bytes b;
   // File header: type, total file size, two reserved zero words, and the offset of the pixel
   // rows.
   b.u16(0x4D42).u32(dataOffset + U32(rows.size())).u16(0).u16(0).u32(dataOffset);
   // Info header: its own size, width, height (stored as raw bits, so a negative value survives),
   // one plane, bits per pixel, no compression, image size, two zero resolutions, colours used,
   // and zero important colours.
   b.u32(40).u32(w).u32(U32(h)).u16(1).u16(bits).u32(0).u32(U32(rows.size())).u32(0).u32(0).u32(colorsUsed).u32(0);
   for (U32 i = 0; i < paletteEntries; i++)
      b.u8(U8(i)).u8(U8(i + 1)).u8(U8(i + 2)).u8(0); // b, g, r, reserved
   // The gap is filled with 0xEE, so a reader that skipped the data offset would take those bytes
   // for pixels.
   b.fill(gap, 0xEE);
   b.data.insert(b.data.end(), rows.begin(), rows.end());
   return b.data;
}

template <class Reader> bool readWith(GBitmap& bitmap, const std::vector<U8>& bytes, Reader reader)
{
   BytesReader in(bytes);
   // The reader is a member-function pointer, which lets one helper drive every GBitmap read
   // method.
   return (bitmap.*reader)(in.stream());
}
} // namespace

TEST(BitmapPNG, ColourTypesMapToFormats)
{
   struct Case
   {
      const char* name;
      PngSpec desc;
      GBitmap::BitmapFormat format;
      std::vector<U8> expected;
   };
   const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
   // For 2-bit grey, the byte 0x1B holds the levels 0, 1, 2, 3, which are scaled by 85 to 0, 85,
   // 170, 255. The 16-bit cases keep only the high byte of each sample. Wherever tRNS is present
   // the result is RGBA, and the grey level 6 there comes out with alpha 0.
   const Case cases[] = {
      {"grey 8-bit", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 200}}, GBitmap::Alpha, {7, 200}},
      {"grey 2-bit is expanded", {4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}}, GBitmap::Alpha, {0, 85, 170, 255}},
      {"grey 16-bit is stripped", {1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD}}, GBitmap::Alpha, {0xAB}},
      {"RGB", {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}}, GBitmap::RGB, {1, 2, 3}},
      {"RGB 16-bit to 8-bit", {1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}, GBitmap::RGB,
       {0x12, 0x56, 0x9A}},
      {"paletted", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0}, palette}, GBitmap::RGB, {0, 0, 255, 255, 0, 0}},
      {"paletted with tRNS", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, palette, {0, 128}}, GBitmap::RGBA,
       {255, 0, 0, 0, 0, 255, 0, 128}},
      {"grey + alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {9, 99}}, GBitmap::RGBA, {9, 9, 9, 99}},
      {"RGBA", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}}, GBitmap::RGBA, {1, 2, 3, 4}},
      {"grey with tRNS becomes RGBA", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {5, 6}, {}, {}, true, 6}, GBitmap::RGBA,
       {5, 5, 5, 255, 6, 6, 6, 0}},
   };
   for (const Case& k : cases)
   {
      GBitmap b;
      ASSERT_TRUE(readWith(b, makePng(k.desc), &GBitmap::readPNG)) << k.name;
      EXPECT_EQ(b.getFormat(), k.format) << k.name;
      EXPECT_EQ(b.getWidth(), k.desc.width) << k.name;
      EXPECT_EQ(b.getNumMipLevels(), 1u) << k.name;
      EXPECT_EQ(pixelsOf(b), k.expected) << k.name;
   }
}

TEST(BitmapPNG, TallImagesLoad)
{
   PngSpec tall{1, 3000, PNG_COLOR_TYPE_GRAY, 8, std::vector<U8>(3000)};
   for (U32 i = 0; i < 3000; i++)
      tall.pixels[i] = U8(i);
   GBitmap b;
   ASSERT_TRUE(readWith(b, makePng(tall), &GBitmap::readPNG));
   EXPECT_EQ(b.getHeight(), 3000u);
   // Row 2999 holds U8(2999), which is 183, so the check reaches the very last row.
   EXPECT_EQ(*b.getAddress(0, 2999), U8(2999));
}

TEST(BitmapPNG, WriteReadRoundTripAndRefusals)
{
   for (GBitmap::BitmapFormat f : {GBitmap::RGB, GBitmap::RGBA, GBitmap::Alpha})
   {
      std::unique_ptr<GBitmap> src(makeBitmap(5, 3, f, [](U32 x, U32 y) {
         return ColorI(U8(x * 40), U8(y * 80), U8(x + y), U8(200 - x));
      }));
      GBitmap back;
      ASSERT_TRUE(readWith(back, encodePNG(*src), &GBitmap::readPNG)) << f;
      EXPECT_EQ(back.getFormat(), f);
      EXPECT_EQ(pixelsOf(back), pixelsOf(*src)) << f;
   }
   // Each of these formats is refused without a single byte being written.
   for (GBitmap::BitmapFormat f : {GBitmap::Palettized, GBitmap::RGB5551, GBitmap::Luminance})
   {
      GBitmap b(2, 2, false, f);
      VectorStream out;
      EXPECT_FALSE(b.writePNG(out)) << f;
      EXPECT_TRUE(out.bytes.empty());
   }
   // A 1 x 4096 Alpha bitmap is refused as well, even though it uses the same format as an Alpha
   // bitmap the round trip accepts.
   GBitmap tooTall(1, 4096, false, GBitmap::Alpha);
   VectorStream out;
   EXPECT_FALSE(tooTall.writePNG(out));
}

TEST(BitmapPNG, DamagedFilesFailWithoutEndingTheProcess)
{
   const std::vector<U8> good = makePng({8, 8, PNG_COLOR_TYPE_RGB, 8, std::vector<U8>(8 * 8 * 3, 77)});
   std::vector<std::pair<const char*, std::vector<U8>>> damaged;
   damaged.push_back({"empty", {}});
   damaged.push_back({"bad signature", std::vector<U8>(good.size(), 0x50)});
   // 33 bytes end just after the header chunk, so the reader runs out before any image data.
   damaged.push_back({"cut after the header", std::vector<U8>(good.begin(), good.begin() + 33)});
   damaged.push_back({"cut in the data", std::vector<U8>(good.begin(), good.end() - 20)});
   std::vector<U8> crc = good;
   crc[45] ^= 0xFF; // inside the image data: its CRC no longer matches
   damaged.push_back({"chunk data corrupted", crc});
   std::vector<U8> header = good;
   // Width is stored big-endian at bytes 16 to 19, so byte 19 is its low byte.
   header[16 + 3] = 0; // width 0 (CRC of the header no longer matches either)
   damaged.push_back({"zero width", header});
   std::vector<U8> huge = good;
   // Setting the top width byte to 0x7F makes the width at least 0x7F000000.
   huge[16] = 0x7F; // width far beyond any limit
   damaged.push_back({"huge width", huge});

   for (const auto& d : damaged)
   {
      // The bitmap already holds a 4 x 4 image, so each failing read starts from a bitmap that has
      // content.
      GBitmap b(4, 4, false, GBitmap::RGB);
      EXPECT_FALSE(readWith(b, d.second, &GBitmap::readPNG)) << d.first;
   }
   // The reader still works afterwards.
   GBitmap b;
   EXPECT_TRUE(readWith(b, good, &GBitmap::readPNG));
}

TEST(BitmapJPEG, RgbAndGreyRead)
{
   std::vector<U8> rgb(16 * 8 * 3);
   for (U32 i = 0; i < 16 * 8; i++)
   {
      rgb[i * 3 + 0] = 200;
      rgb[i * 3 + 1] = 100;
      rgb[i * 3 + 2] = 50;
   }
   GBitmap colour;
   ASSERT_TRUE(readWith(colour, makeJpeg(16, 8, 3, rgb), &GBitmap::readJPEG));
   EXPECT_EQ(colour.getFormat(), GBitmap::RGB);
   EXPECT_EQ(colour.getWidth(), 16u);
   EXPECT_EQ(colour.getHeight(), 8u);
   ColorI c;
   colour.getColor(9, 5, c);
   // The tolerance allows for JPEG's lossy compression of a flat colour.
   EXPECT_NEAR(c.red, 200, 3);
   EXPECT_NEAR(c.green, 100, 3);
   EXPECT_NEAR(c.blue, 50, 3);

   GBitmap grey;
   ASSERT_TRUE(readWith(grey, makeJpeg(5, 3, 1, std::vector<U8>(15, 123)), &GBitmap::readJPEG));
   EXPECT_EQ(grey.getFormat(), GBitmap::Alpha);
   EXPECT_EQ(grey.getWidth(), 5u);
   EXPECT_NEAR(*grey.getAddress(4, 2), 123, 2);
}

TEST(BitmapJPEG, WriterRoundTripsAndRefusesOtherFormats)
{
   std::unique_ptr<GBitmap> src(makeBitmap(8, 8, GBitmap::RGB, [](U32, U32) { return ColorI(10, 150, 240); }));
   GBitmap back;
   ASSERT_TRUE(readWith(back, encodeJPEG(*src), &GBitmap::readJPEG));
   ColorI c;
   back.getColor(3, 3, c);
   EXPECT_NEAR(c.green, 150, 4);

   for (GBitmap::BitmapFormat f : {GBitmap::Palettized, GBitmap::RGBA, GBitmap::RGB5551})
   {
      GBitmap b(2, 2, false, f);
      VectorStream out;
      EXPECT_FALSE(b.writeJPEG(out)) << f;
      EXPECT_TRUE(out.bytes.empty()) << f;
   }
}

TEST(BitmapJPEG, DamagedFilesFailWithoutEndingTheProcess)
{
   const std::vector<U8> good = makeJpeg(32, 32, 3, std::vector<U8>(32 * 32 * 3, 90));
   std::vector<std::pair<const char*, std::vector<U8>>> damaged;
   damaged.push_back({"empty", {}});
   damaged.push_back({"not a JPEG", {1, 2, 3, 4, 5, 6, 7, 8}});
   damaged.push_back({"cut in the header", std::vector<U8>(good.begin(), good.begin() + 30)});
   damaged.push_back({"cut in the data", std::vector<U8>(good.begin(), good.begin() + long(good.size() / 2))});
   std::vector<U8> marker = good;
   marker[2] = 0xFF;
   marker[3] = 0xC3; // lossless frame: not supported by the decoder setup
   damaged.push_back({"bad marker", marker});
   for (const auto& d : damaged)
   {
      GBitmap b;
      EXPECT_FALSE(readWith(b, d.second, &GBitmap::readJPEG)) << d.first;
      // A failed read must leave the bitmap with no pixel bytes.
      EXPECT_EQ(b.getByteSize(), 0u) << d.first;
   }
   GBitmap b;
   EXPECT_TRUE(readWith(b, good, &GBitmap::readJPEG));
}

TEST(BitmapGIF, Gif89aWithGraphicControlExtension)
{
   // Screen 4 x 3, background index 0: RGB; image 2 x 2 at (1, 1).
   GBitmap b;
   // The fields are screen width and height, background index, image left and top, image width and
   // height, and then the indices. The image covers the square from (1, 1) to (2, 2).
   ASSERT_TRUE(readWith(b, makeGif({4, 3, 0, 1, 1, 2, 2, {1, 2, 3, 0}}), &GBitmap::readGIF));
   EXPECT_EQ(b.getFormat(), GBitmap::RGB);
   EXPECT_EQ(b.getWidth(), 4u);
   EXPECT_EQ(b.getHeight(), 3u);
   ColorI c;
   b.getColor(1, 1, c);
   EXPECT_EQ(c, ColorI(10, 20, 30));
   b.getColor(2, 2, c);
   EXPECT_EQ(c, ColorI(0, 0, 0)) << "index 0 keeps its colour in RGB";
   b.getColor(0, 0, c);
   EXPECT_EQ(c, ColorI(255, 255, 255)) << "outside the image keeps the fill";

   // Background index 2: RGBA, the background index transparent, others opaque.
   GBitmap a;
   // Here the background is index 2, which becomes alpha 0, while index 3 is opaque (30, 60, 90).
   ASSERT_TRUE(readWith(a, makeGif({2, 1, 2, 0, 0, 2, 1, {2, 3}}), &GBitmap::readGIF));
   EXPECT_EQ(a.getFormat(), GBitmap::RGBA);
   a.getColor(0, 0, c);
   EXPECT_EQ(c, ColorI(0, 0, 0, 0));
   a.getColor(1, 0, c);
   EXPECT_EQ(c, ColorI(30, 60, 90, 255));
}

TEST(BitmapGIF, InterlacedRowsArePlacedByTheirPasses)
{
   // Row r of the image holds r / 4 and r % 4, so every row differs; heights
   // that leave passes short or empty. The image starts at row 1.
   for (int height : {1, 2, 3, 5, 8, 11, 16})
   {
      // The screen is one row taller than the image, which is placed at (0, 1).
      GifSpec gif = {2, height + 1, 0, 0, 1, 2, height, {}, true};
      for (int r = 0; r < height; r++)
      {
         gif.indices.push_back(U8(r / 4));
         gif.indices.push_back(U8(r % 4));
      }
      GBitmap b;
      ASSERT_TRUE(readWith(b, makeGif(gif), &GBitmap::readGIF)) << height;
      for (int r = 0; r < height; r++)
         for (int x = 0; x < 2; x++)
         {
            const int index = x == 0 ? r / 4 : r % 4;
            ColorI c;
            b.getColor(U32(x), U32(r + 1), c);
            EXPECT_EQ(c, ColorI(U8(10 * index), U8(20 * index), U8(30 * index)))
               << "height " << height << ", row " << r << ", column " << x;
         }
   }
}

TEST(BitmapGIF, ImageIsClippedToTheScreenAndDamageFails)
{
   // A 3 x 3 image at (2, 1) on a 3 x 2 screen: only (2, 1) is on screen.
   GBitmap b;
   // Of the 3 x 3 image, only its top-left index lands at (2, 1) on the 3 x 2 screen; the reader
   // must drop the rest without failing.
   ASSERT_TRUE(readWith(b, makeGif({3, 2, 0, 2, 1, 3, 3, {1, 2, 2, 2, 2, 2, 2, 2, 2}}), &GBitmap::readGIF));
   ColorI c;
   b.getColor(2, 1, c);
   EXPECT_EQ(c, ColorI(10, 20, 30));

   // Without any colour map: the global table (4 entries, 12 bytes) removed.
   std::vector<U8> noMap = makeGif({2, 2, 0, 0, 0, 2, 2, {1, 1, 1, 1}});
   // The top bit of byte 10 is the GIF flag for a global colour table.
   ASSERT_EQ(noMap[10] & 0x80, 0x80);
   noMap[10] = 0;
   // The table follows the 13 bytes of header and screen descriptor and takes 4 entries of 3 bytes
   // each, so 12 bytes are removed.
   noMap.erase(noMap.begin() + 13, noMap.begin() + 13 + 12);
   GBitmap n;
   EXPECT_FALSE(readWith(n, noMap, &GBitmap::readGIF)) << "no colour map";
   const std::vector<U8> good = makeGif({8, 8, 0, 0, 0, 8, 8, std::vector<U8>(64, 1)});
   EXPECT_FALSE(readWith(n, std::vector<U8>(good.begin(), good.begin() + long(good.size()) - 8), &GBitmap::readGIF))
      << "cut";
   // Three bytes are not even a complete signature.
   EXPECT_FALSE(readWith(n, {'G', 'I', 'F'}, &GBitmap::readGIF));
}

TEST(BitmapBMP, TwentyFourBitRowsAreBottomUpAndSwapped)
{
   // Width 4 (rows of 12 bytes, no padding), 2 rows; file rows are b, g, r.
   std::vector<U8> rows;
   for (U8 row = 0; row < 2; row++)
      for (U8 x = 0; x < 4; x++)
      {
         rows.push_back(U8(x));         // blue
         rows.push_back(U8(10 + row));  // green
         rows.push_back(U8(100 + x));   // red
      }
   GBitmap b;
   // Width 4 at 24 bits gives 12-byte rows, so no padding is needed.
   ASSERT_TRUE(readWith(b, makeBmp(4, 2, 24, 0, 0, 0, rows), &GBitmap::readBMP));
   EXPECT_EQ(b.getFormat(), GBitmap::RGB);
   ColorI c;
   b.getColor(3, 0, c);
   // File row 1 becomes bitmap row 0. At x = 3 it holds blue 3, green 11 and red 103.
   EXPECT_EQ(c, ColorI(103, 11, 3)) << "the file's last row is the top";
   b.getColor(0, 1, c);
   EXPECT_EQ(c, ColorI(100, 10, 0));
}

TEST(BitmapBMP, PaddingDataOffsetAndPalette)
{
   // Width 3 at 24 bits: 9 bytes per row padded to 12; a gap before the rows.
   std::vector<U8> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
   GBitmap b;
   // A gap of 6 moves the data offset, and the reader must go by the offset to find the first row.
   ASSERT_TRUE(readWith(b, makeBmp(3, 2, 24, 0, 0, 6, rows), &GBitmap::readBMP));
   ColorI c;
   b.getColor(0, 0, c);
   // The top row comes from the second file row: bytes 11, 12, 13 read as blue, green, red give
   // (13, 12, 11).
   EXPECT_EQ(c, ColorI(13, 12, 11));
   b.getColor(2, 1, c);
   EXPECT_EQ(c, ColorI(9, 8, 7));

   // 8 bits with a colours-used count far above 256: clamped to 256 entries.
   std::vector<U8> indices = {0, 255, 7, 0};
   GBitmap p;
   // The 3 indices are padded to a 4-byte row. Index 7 selects blue 7, green 8, red 9, which is
   // (9, 8, 7).
   ASSERT_TRUE(readWith(p, makeBmp(3, 1, 8, 100000, 256, 0, indices), &GBitmap::readBMP));
   EXPECT_EQ(p.getFormat(), GBitmap::Palettized);
   ASSERT_NE(p.getPalette(), nullptr);
   p.getColor(1, 0, c);
   EXPECT_EQ(c, ColorI(1, 0, 255, 255)); // entry 255: r = 257 & 0xFF, g = 256 & 0xFF
   p.getColor(2, 0, c);
   EXPECT_EQ(c, ColorI(9, 8, 7, 255));

   // A short palette (colours used 2) leaves the rest black.
   GBitmap s;
   ASSERT_TRUE(readWith(s, makeBmp(1, 1, 8, 2, 2, 0, {1, 0, 0, 0}), &GBitmap::readBMP));
   s.getColor(0, 0, c);
   // Index 1 selects blue 1, green 2, red 3.
   EXPECT_EQ(c, ColorI(3, 2, 1, 255));

   // Top-down rows (negative height).
   GBitmap t;
   // Each single-pixel row is 3 bytes plus 1 of padding. With a negative height, the first file
   // row is the top.
   ASSERT_TRUE(readWith(t, makeBmp(1, -2, 24, 0, 0, 0, {1, 1, 1, 0, 2, 2, 2, 0}), &GBitmap::readBMP));
   t.getColor(0, 0, c);
   EXPECT_EQ(c, ColorI(1, 1, 1));
}

TEST(BitmapBMP, DamagedFilesFail)
{
   std::vector<U8> rows(12 * 2, 5);
   const std::vector<U8> good = makeBmp(4, 2, 24, 0, 0, 0, rows);
   struct Case
   {
      const char* name;
      std::vector<U8> bytes;
   };
   const Case cases[] = {
      {"cut in the header", std::vector<U8>(good.begin(), good.begin() + 30)},
      {"cut in the rows", std::vector<U8>(good.begin(), good.end() - 13)},
      {"zero width", makeBmp(0, 2, 24, 0, 0, 0, rows)},
      {"unsupported bit count", makeBmp(4, 2, 4, 0, 0, 0, rows)},
      {"huge size", makeBmp(0x7FFFFFFF, 2, 24, 0, 0, 0, rows)},
   };
   for (const Case& k : cases)
   {
      GBitmap b;
      EXPECT_FALSE(readWith(b, k.bytes, &GBitmap::readBMP)) << k.name;
   }
}

TEST(BitmapBM8, ReadsAndValidates)
{
   // 4 x 2 with 3 levels: 8 + 2 + 1 bytes.
   auto make = [](U32 byteSize, U32 levels, std::vector<U32> offsets, U32 bpp) {
      Bytes b;
      // Header: byte size, width 4, height 2, bytes per pixel, and level count. The level offsets
      // follow, then two more words, a 256-entry palette whose entry i has red i, and finally
      // byteSize data bytes whose values equal their positions.
      b.u32(byteSize).u32(4).u32(2).u32(bpp).u32(levels);
      for (U32 o : offsets)
         b.u32(o);
      b.u32(1).u32(0);
      for (U32 i = 0; i < 256; i++)
         b.u8(U8(i)).u8(0).u8(0).u8(255);
      for (U32 i = 0; i < byteSize; i++)
         b.u8(U8(i));
      return b.data;
   };
   GBitmap b;
   ASSERT_TRUE(readWith(b, make(11, 3, {0, 8, 10}, 1), &GBitmap::readBM8));
   EXPECT_EQ(b.getFormat(), GBitmap::Palettized);
   EXPECT_EQ(b.getNumMipLevels(), 3u);
   // Level 2 starts at offset 10, so its first byte is 10.
   EXPECT_EQ(*b.getBits(2), 10);
   ColorI c;
   b.getColor(3, 1, c);
   // Pixel (3, 1) is byte 1 x 4 + 3 = 7 of level 0, which selects palette entry 7, with red 7.
   EXPECT_EQ(c, ColorI(7, 0, 0, 255));

   struct Case
   {
      const char* name;
      std::vector<U8> bytes;
   };
   // Each case changes one field of the valid 11-byte, 3-level file: too many levels, none at all,
   // a level starting at the end of the data, data smaller than the 8 bytes level 0 needs, or 3
   // bytes per pixel.
   const Case cases[] = {
      {"thirteen levels", make(11, 13, {0, 8, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}, 1)},
      {"no levels", make(11, 0, {}, 1)},
      {"offset past the data", make(11, 3, {0, 8, 11}, 1)},
      {"data smaller than level 0", make(6, 1, {0}, 1)},
      {"three bytes per pixel", make(11, 3, {0, 8, 10}, 3)},
   };
   for (const Case& k : cases)
   {
      GBitmap bad;
      EXPECT_FALSE(readWith(bad, k.bytes, &GBitmap::readBM8)) << k.name;
   }
   std::vector<U8> cut = make(11, 3, {0, 8, 10}, 1);
   // Dropping the last byte leaves 10 data bytes against a declared 11, so level 2 is one byte
   // short.
   cut.pop_back();
   EXPECT_FALSE(readWith(b, cut, &GBitmap::readBM8)) << "cut";
}
