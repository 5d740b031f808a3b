// A file of a few bytes whose header claims a huge length, count or image
// must be refused by every reader before memory is taken for the claim: the
// reader may only ask for what the rest of the file can hold or a small fixed
// amount. The memory asked for is counted, so no clock is needed.

#include "allocationWatch.h"

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/materialList.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"
#include "shapes/tsShape.h"
#include "terrain/terrFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Little-endian unless a big-endian writer is named.
struct ClaimBytes
{
   std::vector<U8> bytes;

   ClaimBytes& u8(U32 v)
   {
      bytes.push_back(U8(v));
      return *this;
   }
   ClaimBytes& u16(U32 v) { return u8(v).u8(v >> 8); }
   ClaimBytes& u32(U32 v) { return u16(v).u16(v >> 16); }
   ClaimBytes& be32(U32 v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
   ClaimBytes& be16(U32 v) { return u8(v >> 8).u8(v); }
   ClaimBytes& text(const std::string& s)
   {
      bytes.insert(bytes.end(), s.begin(), s.end());
      return *this;
   }
   ClaimBytes& zeros(size_t n)
   {
      bytes.insert(bytes.end(), n, 0);
      return *this;
   }
   ClaimBytes& add(const std::vector<U8>& more)
   {
      bytes.insert(bytes.end(), more.begin(), more.end());
      return *this;
   }
   // A PNG chunk with its CRC; length as claimed, data as given.
   ClaimBytes& pngChunk(const char* type, const std::vector<U8>& data, U32 claimed)
   {
      be32(claimed);
      const size_t start = bytes.size();
      text(type).add(data);
      return be32(U32(crc32(0, bytes.data() + start, uInt(bytes.size() - start))));
   }
};

std::vector<U8> pngHeader(U32 width, U32 height, U8 colourType)
{
   ClaimBytes ihdr;
   ihdr.be32(width).be32(height).u8(8).u8(colourType).u8(0).u8(0).u8(0);
   ClaimBytes png;
   png.u8(0x89).text("PNG\r\n\x1a\n").pngChunk("IHDR", ihdr.bytes, 13);
   return png.bytes;
}

// The header of a PNG followed by an ancillary chunk that claims almost
// 1 GB and holds four bytes.
std::vector<U8> pngWithHugeChunk(const char* type)
{
   ClaimBytes png;
   png.add(pngHeader(1, 1, 2)).pngChunk(type, {'a', 0, 0, 0}, 0x3FFFFFF0u);
   return png.bytes;
}

// A grey baseline JPEG of the given size whose scan holds two bytes.
std::vector<U8> jpegHeader(U32 width, U32 height)
{
   ClaimBytes jpeg;
   jpeg.be16(0xFFD8);
   jpeg.be16(0xFFDB).be16(67).u8(0);
   for (int i = 0; i < 64; i++)
      jpeg.u8(1);
   jpeg.be16(0xFFC0).be16(11).u8(8).be16(height).be16(width).u8(1).u8(1).u8(0x11).u8(0);
   jpeg.be16(0xFFDA).be16(8).u8(1).u8(1).u8(0).u8(0).u8(63).u8(0);
   jpeg.u8(0x12).u8(0x34);
   return jpeg.bytes;
}

bool readWith(bool (GBitmap::*read)(Stream&), Stream& stream)
{
   GBitmap bitmap;
   return (bitmap.*read)(stream);
}

struct ClaimCase
{
   std::string name;
   std::vector<U8> bytes;
   std::function<bool(Stream&)> read;
};

std::vector<ClaimCase> claimCases()
{
   std::vector<ClaimCase> cases;
   auto bitmapReader = [](bool (GBitmap::*read)(Stream&)) {
      return [read](Stream& stream) { return readWith(read, stream); };
   };

   for (const char* type : {"iTXt", "zTXt", "tEXt", "sPLT", "pCAL", "sCAL", "iCCP", "prVt"})
      cases.push_back({std::string("png ") + type, pngWithHugeChunk(type), bitmapReader(&GBitmap::readPNG)});
   // 8000 x 8000 RGBA fits the pixel limit; nothing of it is in the file.
   ClaimBytes png;
   png.add(pngHeader(8000, 8000, 6)).pngChunk("IDAT", {0x78, 0x9C}, 2);
   cases.push_back({"png pixels", png.bytes, bitmapReader(&GBitmap::readPNG)});

   cases.push_back({"jpeg pixels", jpegHeader(8000, 8000), bitmapReader(&GBitmap::readJPEG)});

   // An 8000 x 8000 screen with a background colour, a 1 x 1 image.
   ClaimBytes gif;
   gif.text("GIF89a").u16(8000).u16(8000).u8(0x80).u8(1).u8(0).zeros(3).u8(255).u8(255).u8(255);
   gif.u8(0x2C).u16(0).u16(0).u16(1).u16(1).u8(0).u8(2).u8(2).u8(0x44).u8(1).u8(0).u8(0x3B);
   cases.push_back({"gif screen", gif.bytes, bitmapReader(&GBitmap::readGIF)});

   ClaimBytes bmp;
   bmp.text("BM").u32(54).u16(0).u16(0).u32(54);
   bmp.u32(40).u32(8000).u32(8000).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
   cases.push_back({"bmp rows", bmp.bytes, bitmapReader(&GBitmap::readBMP)});

   ClaimBytes bm8;
   bm8.u32(200u << 20).u32(8192).u32(8192).u32(1).u32(1).u32(0).u32(1).u32(0).zeros(1024);
   cases.push_back({"bm8 pixels", bm8.bytes, bitmapReader(&GBitmap::readBM8)});

   ClaimBytes dbm;
   dbm.u32(3).u32(GBitmap::RGB).u32(200u << 20).zeros(16);
   cases.push_back({"dbm pixels", dbm.bytes, bitmapReader(&GBitmap::readBitmap)});

   // A font cache claiming every code unit has a glyph.
   ClaimBytes fontBytes;
   fontBytes.u32(GFont::c_fileVersion).u8(4).text("Face").u32(14).u32(0).u32(16).u32(12).u32(12).u32(4).u32(65536);
   // The font's own tables are made before the read: they are not the
   // reader's doing.
   std::shared_ptr<GFont> font(new GFont);
   cases.push_back({"uft glyphs", fontBytes.bytes, [font](Stream& stream) { return font->read(stream); }});

   ClaimBytes dml;
   dml.u8(MaterialList::c_binaryVersion).u32(0xFFFFFFFFu).u8(1).text("a");
   cases.push_back({"dml names", dml.bytes, [](Stream& stream) {
                       MaterialList list;
                       return list.read(stream);
                    }});

   ClaimBytes dts;
   dts.u32(TSShape::smVersion).u32(0x3FFFFFFFu).u32(0).u32(0);
   cases.push_back({"dts buffer", dts.bytes, [](Stream& stream) {
                       TSShape shape;
                       return shape.readFromStream(stream);
                    }});
   ClaimBytes dtsSequences;
   dtsSequences.u32(TSShape::smVersion).u32(0).u32(0).u32(0).u32(0x0FFFFFFFu);
   cases.push_back({"dts sequences", dtsSequences.bytes, [](Stream& stream) {
                       TSShape shape;
                       return shape.readFromStream(stream);
                    }});

   // A terrain file is 64 K heights and more; this one ends after its
   // version.
   ClaimBytes ter;
   ter.u8(TerrainConst::FileVersion).zeros(8);
   cases.push_back({"ter grid", ter.bytes, [](Stream& stream) {
                       std::unique_ptr<ResourceInstance> file(constructTerrainFile(stream));
                       return file != nullptr;
                    }});

   auto readInterior = [](Stream& stream) {
      InteriorResource resource;
      return resource.read(stream);
   };
   // The preview image claims 4000 x 4000 RGBA.
   ClaimBytes difPreview;
   difPreview.u32(44).u8(1).add(pngHeader(4000, 4000, 6));
   cases.push_back({"dif preview", difPreview.bytes, readInterior});
   ClaimBytes difLevels;
   difLevels.u32(44).u8(0).u32(0x7FFFFFFFu);
   cases.push_back({"dif levels", difLevels.bytes, readInterior});
   ClaimBytes difPlanes;
   difPlanes.u32(44).u8(0).u32(1).u32(0).u32(0).u32(0).zeros(40).u8(0).u32(0).u32(0x7FFFFFFFu);
   cases.push_back({"dif normals", difPlanes.bytes, readInterior});
   return cases;
}
} // namespace

TEST(ClaimedLengthTest, EveryReaderRefusesAHugeClaimWithoutTakingMemoryForIt)
{
   for (ClaimCase& c : claimCases())
   {
      SCOPED_TRACE(c.name);
      ASSERT_LT(c.bytes.size(), 1200u);
      MemStream stream(U32(c.bytes.size()), c.bytes.data(), true, false);
      U64 requested = 0, largest = 0;
      bool read = true;
      {
         AllocationWatch watch;
         read = c.read(stream);
         requested = watch.requested();
         largest = watch.largest();
      }
      EXPECT_FALSE(read);
      if (AllocationWatch::available())
      {
         EXPECT_LT(largest, 64u << 10);
         EXPECT_LT(requested, 256u << 10);
      }
   }
}
