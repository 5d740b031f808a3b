// Writes seed files for bitmapReadersFuzz into the folder given: one small
// valid file per reader, each behind its selector byte.

#include <cstdio>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "core/stream.h"
#include "dgl/gBitmap.h"

namespace
{
// A stream that can only append. It reports write as its sole capability, its position is its
// size, and it refuses reads and seeks, so everything a writer produces collects in bytes.
class VectorStream : public Stream
{
public:
   std::vector<U8> bytes;
   VectorStream() { setStatus(StatusOk); }
   bool hasCapability(U32 bits) const override { return (bits & ~U32(CanWrite)) == 0; }
   U32 getPosition() const override { return U32(bytes.size()); }
   bool setPosition(U32) override { return false; }
   U32 getStreamSize() override { return U32(bytes.size()); }

protected:
   bool _read(U32, void*) override { return false; }
   bool _write(U32 size, const void* buffer) override
   {
      bytes.insert(bytes.end(), static_cast<const U8*>(buffer), static_cast<const U8*>(buffer) + size);
      return true;
   }
};

// Appends v little-endian, lowest byte first: 54 becomes 36 00 00 00 in hex.
void put32(std::vector<U8>& out, U32 v)
{
   for (int i = 0; i < 4; i++)
      out.push_back(U8(v >> (8 * i)));
}

// Each file twice: read straight from memory, and (selector + 6) through a
// window over it.
void save(const std::string& folder, const char* name, U8 selector, const std::vector<U8>& bytes)
{
   for (int windowed = 0; windowed < 2; windowed++)
   {
      FILE* f = std::fopen((folder + "/" + name + (windowed ? "-window" : "")).c_str(), "wb");
      // A file that cannot be opened ends the call, so if the plain file fails its windowed twin
      // is not written either.
      if (!f)
         return;
      // Adding 6 keeps the reader, since the byte modulo 6 is unchanged, and makes the byte
      // divided by 6 odd: selector 2 becomes 8, with 8 % 6 = 2 and 8 / 6 = 1.
      std::fputc(selector + 6 * windowed, f);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
   }
}

// The giflib output callback: it appends the encoded bytes to the vector handed to EGifOpen as
// user data and reports every byte as written.
int gifAppend(GifFileType* gif, const GifByteType* data, int length)
{
   auto* out = static_cast<std::vector<U8>*>(gif->UserData);
   out->insert(out->end(), data, data + length);
   return length;
}
}

int main(int argc, char** argv)
{
   const std::string folder = argc > 1 ? argv[1] : ".";
   for (GBitmap::BitmapFormat f : {GBitmap::RGB, GBitmap::RGBA, GBitmap::Alpha})
   {
      GBitmap b(7, 5, false, f);
      VectorStream png, jpg;
      b.writePNG(png);
      // Each seed is named after the format's enum value.
      save(folder, ("png" + std::to_string(f)).c_str(), 0, png.bytes);
      // The JPEG seed is saved only for formats whose write succeeds.
      if (b.writeJPEG(jpg))
         save(folder, ("jpg" + std::to_string(f)).c_str(), 1, jpg.bytes);
   }
   // Files cut short: the signature alone, a few header bytes, half.
   {
      GBitmap b(7, 5, false, GBitmap::RGB);
      VectorStream png, jpg;
      b.writePNG(png);
      b.writeJPEG(jpg);
      for (size_t length : {size_t(8), size_t(30), png.bytes.size() / 2})
         save(folder, ("png-cut" + std::to_string(length)).c_str(), 0,
              std::vector<U8>(png.bytes.begin(), png.bytes.begin() + length));
      for (size_t length : {size_t(30), jpg.bytes.size() / 2})
         save(folder, ("jpg-cut" + std::to_string(length)).c_str(), 1,
              std::vector<U8>(jpg.bytes.begin(), jpg.bytes.begin() + length));
   }

   std::vector<U8> gif;
   int error = 0;
   GifFileType* g = EGifOpen(&gif, gifAppend, &error);
   GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
   ColorMapObject* map = GifMakeMapObject(4, colors);
   // true selects the GIF89 version.
   EGifSetGifVersion(g, true);
   // A 4 x 4 screen with colour resolution 8, background index 1 and the four-colour global map.
   EGifPutScreenDesc(g, 4, 4, 8, 1, map);
   // A 2 x 2 image at (1, 1), not interlaced, with no local map, so it uses the global one.
   EGifPutImageDesc(g, 1, 1, 2, 2, false, nullptr);
   GifPixelType line[2] = {1, 2};
   // Both rows hold colour indices 1 and 2, red and green.
   EGifPutLine(g, line, 2);
   EGifPutLine(g, line, 2);
   EGifCloseFile(g, &error);
   GifFreeMapObject(map);
   save(folder, "gif", 2, gif);

   // 24-bit BMP, 3 x 2 (rows padded to 12 bytes).
   std::vector<U8> bmp = {'B', 'M'};
   // The file size is 54 header bytes plus 24 pixel bytes: each row is 3 pixels x 3 bytes = 9,
   // padded to 12, over 2 rows.
   put32(bmp, 54 + 24);
   put32(bmp, 0);
   // Pixel data starts right after the two headers, at byte 54.
   put32(bmp, 54);
   // The info header is 40 bytes, then the width of 3 and the height of 2.
   put32(bmp, 40);
   put32(bmp, 3);
   put32(bmp, 2);
   // One plane, then 24 bits per pixel.
   bmp.push_back(1);
   bmp.push_back(0);
   bmp.push_back(24);
   bmp.push_back(0);
   // Compression, image size, both resolutions and both colour counts are all zero.
   for (int i = 0; i < 6; i++)
      put32(bmp, 0);
   bmp.insert(bmp.end(), 24, 0x40);
   save(folder, "bmp", 3, bmp);

   // ".bm8", 4 x 2 with 3 levels.
   std::vector<U8> bm8;
   for (U32 v : {11u, 4u, 2u, 1u, 3u, 0u, 8u, 10u, 1u, 0u})
      put32(bm8, v);
   bm8.insert(bm8.end(), 1024, 0x80);
   // The three levels hold 4 x 2 + 2 x 1 + 1 x 1 = 11 pixel bytes.
   bm8.insert(bm8.end(), 11, 2);
   save(folder, "bm8", 4, bm8);

   // A 4 x 4 RGBA image with mip levels, saved in the engine's own format behind selector 5.
   GBitmap native(4, 4, true, GBitmap::RGBA);
   VectorStream dbm;
   native.writeBitmap(dbm);
   save(folder, "dbm", 5, dbm.bytes);
   return 0;
}
