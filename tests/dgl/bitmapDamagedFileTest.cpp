// Image files cut short on disk: files (and stored zip members) answer a read
// that runs into their end as a success with fewer bytes, so the readers must
// go by what arrived. A file that does not read is reported once, by name.

#include "dglTestUtil.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "core/filterStream.h"
#include "core/resManager.h"
#include "core/zipSubStream.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

using namespace DglTest;

namespace
{
// Console lines logged at level 2 collect here through collectErrors; each test clears it before
// the action it checks, so the count covers only that action.
std::vector<std::string> gErrors;

void collectErrors(S32 level, const char* text)
{
   // Lines at any other level are dropped, so informational output never adds to the counts the
   // tests compare against.
   if (level == 2) gErrors.push_back(text);
}

// A 24 x 16 RGB picture whose channels change with x and y; for example, pixel (3, 2) is (30, 30,
// 1). The same picture is returned encoded as JPEG or PNG.
std::vector<U8> sampleImage(bool jpeg)
{
   std::unique_ptr<GBitmap> bitmap(makeBitmap(
       24, 16, GBitmap::RGB, [](U32 x, U32 y) { return ColorI(U8(x * 10), U8(y * 15), U8(x ^ y), 255); }));
   return jpeg ? encodeJPEG(*bitmap) : encodePNG(*bitmap);
}

std::vector<U8> cut(const std::vector<U8>& bytes, size_t length)
{
   // The length is clamped to the data size, so asking for more than is there returns a full copy
   // instead of reading past the end; cut(png, 8) keeps only the first 8 bytes.
   return std::vector<U8>(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
}

class DamagedImageTest : public ::testing::Test
{
protected:
   std::unique_ptr<TempWorkingFolder> folder;

   // The temporary folder comes first so that files written during the test land there. The
   // console is restarted so its consumer list starts empty, and gErrors is cleared before
   // collectErrors is attached. Resource types are registered only after the resource manager
   // exists, and texture uploads are switched off.
   void SetUp() override
   {
      folder.reset(new TempWorkingFolder);
      if (Con::isActive()) Con::shutdown();
      Con::init();
      gErrors.clear();
      Con::addConsumer(collectErrors);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
   }

   void TearDown() override
   {
      // The teardown runs in the reverse order of SetUp, with preDestroy called before destroy on
      // the texture manager. The folder is removed last, after nothing refers to its files any
      // more.
      TextureManager::preDestroy();
      TextureManager::destroy();
      ResourceManager::destroy();
      Con::removeConsumer(collectErrors);
      Con::shutdown();
      folder.reset();
   }

   // The bytes are written to disk and the path is then registered with the resource manager, so
   // the loaders can find the file by that path.
   void addFile(const std::string& path, const std::vector<U8>& bytes)
   {
      folder->write(path, bytes);
      gResourceManager->addResource(path.c_str());
   }

   // A line counts only if it holds the path wrapped in single quotes, which is how the messages
   // name a file; 'art/cursor.png' matches, while a bare mention of the path does not.
   static size_t errorsNaming(const std::string& path)
   {
      size_t count = 0;
      for (const std::string& line : gErrors)
         if (line.find("'" + path + "'") != std::string::npos) count++;
      return count;
   }
};
} // namespace

// Three kinds of stream each hold exactly 10 bytes, and each must report a read that runs into the
// end as a short count, not as a failure.
TEST(BitmapIO, ReadSomeCountsWhatAFileOrWindowDelivered)
{
   TempWorkingFolder folder;
   folder.write("ten.bin", std::vector<U8>(10, 7));
   FileStream file;
   ASSERT_TRUE(file.open("ten.bin", FileStream::AccessRead));

   std::vector<U8> data(16, 0);
   // The window exposes 10 bytes, from offset 2 of a 16-byte buffer, so its end falls before the
   // end of the buffer beneath it.
   MemStream inner(U32(data.size()), data.data(), true, false);
   ResizeFilterStream window;
   window.attachStream(&inner);
   ASSERT_TRUE(window.setStreamOffset(2, 10));

   // A deflated zip member of 10 bytes.
   std::vector<U8> packed(256, 0);
   MemStream packedOut(U32(packed.size()), packed.data(), false, true);
   ZipSubWStream deflater;
   deflater.attachStream(&packedOut);
   deflater.write(10, std::vector<U8>(10, 3).data());
   deflater.detachStream();
   // The read side covers only the bytes the deflater wrote, as measured by getPosition, so
   // nothing past the compressed data is visible.
   MemStream packedIn(packedOut.getPosition(), packed.data(), true, false);
   ZipSubRStream member;
   ASSERT_TRUE(member.attachStream(&packedIn));
   member.setUncompressedSize(10);

   for (Stream* stream :
        {static_cast<Stream*>(&file), static_cast<Stream*>(&window), static_cast<Stream*>(&member)})
   {
      U8 buffer[16];
      // Of the 10 bytes, 4 are read here, leaving 6. The next request for 16 returns those 6, the
      // one after returns 0, and readAll then fails because it needs a full byte that is not
      // there.
      EXPECT_EQ(BitmapIO::readSome(*stream, 4, buffer), 4u);
      EXPECT_EQ(BitmapIO::readSome(*stream, 16, buffer), 6u) << "a short read at the end";
      EXPECT_EQ(BitmapIO::readSome(*stream, 16, buffer), 0u);
      EXPECT_FALSE(BitmapIO::readAll(*stream, 1, buffer));
   }
}

TEST_F(DamagedImageTest, CutFilesFailWithOneStableMessageNamingTheFile)
{
   const std::vector<U8> png = sampleImage(false);
   const std::vector<U8> jpg = sampleImage(true);
   struct Case
   {
      const char* name; // under art/, without extension
      const char* extension;
      std::vector<U8> bytes;
      const char* message;
   };
   // The PNG files are cut after the 8-byte signature, partway into the header, at half length,
   // and one byte short of the end. The JPEG files are cut early and at half length. The empty
   // file fails before any reader is chosen, so its message names no reader and no end of data.
   const Case cases[] = {
       {"sig", ".png", cut(png, 8), "GBitmap::readPNG - cannot read 'art/sig.png': unexpected end of data."},
       {"head", ".png", cut(png, 30),
        "GBitmap::readPNG - cannot read 'art/head.png': unexpected end of data."},
       {"halfpng", ".png", cut(png, png.size() / 2),
        "GBitmap::readPNG - cannot read 'art/halfpng.png': unexpected end of data."},
       {"endless", ".png", cut(png, png.size() - 1),
        "GBitmap::readPNG - cannot read 'art/endless.png': unexpected end of data."},
       {"short", ".jpg", cut(jpg, 30),
        "GBitmap::readJPEG - cannot read 'art/short.jpg': unexpected end of data."},
       {"halfjpg", ".jpg", cut(jpg, jpg.size() / 2),
        "GBitmap::readJPEG - cannot read 'art/halfjpg.jpg': unexpected end of data."},
       {"empty", ".png", {}, "GBitmap - cannot read 'art/empty.png'."},
   };
   for (const Case& c : cases)
   {
      const std::string file = std::string("art/") + c.name + c.extension;
      addFile(file, c.bytes);
      // Clearing here, after addFile, leaves only the messages caused by this case's three loads.
      gErrors.clear();
      // The texture manager, the bitmap loader and a repeated ask each meet
      // the same file; it is reported once, by name, with the same text.
      EXPECT_EQ(TextureManager::loadTexture((std::string("art/") + c.name).c_str(), FileTexture, false),
                nullptr)
          << file;
      EXPECT_EQ(GBitmap::loadResource(file.c_str()), nullptr) << file;
      EXPECT_EQ(TextureManager::loadTexture(file.c_str(), FileTexture, false), nullptr) << file;
      // Three loads of the same broken file must produce exactly one error line between them.
      ASSERT_EQ(gErrors.size(), 1u) << file;
      EXPECT_EQ(gErrors[0], c.message);
   }
}

TEST_F(DamagedImageTest, AFileIsReportedAgainAfterItHasRead)
{
   const std::vector<U8> png = sampleImage(false);
   addFile("art/cursor.png", cut(png, 40));
   // Five failed loads in a row, as on successive frames, still give just one report.
   for (int frame = 0; frame < 5; frame++)
      EXPECT_EQ(TextureManager::loadBitmap("art/cursor"), nullptr);
   EXPECT_EQ(errorsNaming("art/cursor.png"), 1u);

   // The resource stays registered, so only the contents on disk change here. The good contents
   // then load at their full width.
   folder->write("art/cursor.png", png);
   std::unique_ptr<GBitmap> good(TextureManager::loadBitmap("art/cursor"));
   ASSERT_NE(good, nullptr);
   EXPECT_EQ(good->getWidth(), 24u);

   // Once the file has loaded, cutting it again brings a fresh report, which makes two in all.
   folder->write("art/cursor.png", cut(png, 40));
   EXPECT_EQ(TextureManager::loadBitmap("art/cursor"), nullptr);
   EXPECT_EQ(errorsNaming("art/cursor.png"), 2u);
}

TEST_F(DamagedImageTest, ReadersCalledDirectlyStillReport)
{
   // Without a file behind the stream the message has no name to give.
   BytesReader reader(cut(sampleImage(false), 30));
   // A bitmap read straight from a byte stream has no file name to quote, so the message stops at
   // the reader and the cause.
   GBitmap bitmap;
   EXPECT_FALSE(bitmap.readPNG(reader.stream()));
   ASSERT_EQ(gErrors.size(), 1u);
   EXPECT_EQ(gErrors[0], "GBitmap::readPNG - unexpected end of data.");
}

TEST_F(DamagedImageTest, EveryReaderHonoursALoweredPixelLimit)
{
   std::unique_ptr<GBitmap> picture(
       makeBitmap(600, 400, GBitmap::RGB, [](U32 x, U32 y) { return ColorI(U8(x), U8(y), U8(x ^ y), 255); }));
   // A 1 x 1 image on a 600 x 600 screen with a background colour: RGBA.
   const std::vector<U8> gif = {'G', 'I', 'F', '8', '9', 'a', 0x58, 0x02, 0x58, 0x02, 0x80, 1, 0, 0, 0, 0,
                                0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B};
   // 256 KiB leaves room for the 300 x 200 x 3 = 180000 pixel bytes plus what writeBitmap puts in
   // front of them.
   std::vector<U8> dbm(256 << 10, 0);
   MemStream dbmOut(U32(dbm.size()), dbm.data(), false, true);
   std::unique_ptr<GBitmap> small(makeBitmap(300, 200, GBitmap::RGB, [](U32, U32) { return ColorI(1, 2, 3, 255); }));
   ASSERT_TRUE(small->writeBitmap(dbmOut));
   struct Case
   {
      const char* name;
      std::vector<U8> bytes;
      bool (GBitmap::*read)(Stream&);
      U32 fitsIn;
   } cases[] = {{"png", encodePNG(*picture), &GBitmap::readPNG, 600 * 400 * 3},
                {"jpeg", encodeJPEG(*picture), &GBitmap::readJPEG, 600 * 400 * 3},
                {"gif", gif, &GBitmap::readGIF, 600 * 600 * 4},
                {"dbm", std::vector<U8>(dbm.begin(), dbm.begin() + dbmOut.getPosition()), &GBitmap::readBitmap,
                 300 * 200 * 3}};

   for (Case& c : cases)
   {
      // Each format is tried one byte under its decoded size and then at exactly that size. For
      // example, the PNG needs 600 x 400 x 3 = 720000 bytes, so it fails at 719999 and loads at
      // 720000. The GIF decodes to the whole 600 x 600 screen at 4 bytes per pixel.
      for (U32 limit : {c.fitsIn - 1, c.fitsIn})
      {
         BitmapIO::setPixelByteLimit(limit);
         MemStream stream(U32(c.bytes.size()), c.bytes.data(), true, false);
         GBitmap bitmap;
         EXPECT_EQ((bitmap.*c.read)(stream), limit == c.fitsIn) << c.name << " at a limit of " << limit;
      }
   }
   // allocateBitmap obeys the same limit, so a 600 x 400 RGB allocation fails when the limit is
   // one byte short.
   BitmapIO::setPixelByteLimit(600 * 400 * 3 - 1);
   GBitmap bitmap;
   EXPECT_FALSE(bitmap.allocateBitmap(600, 400));
   // The limit never passes the largest block any bitmap may hold.
   BitmapIO::setPixelByteLimit(U32_MAX);
   EXPECT_EQ(BitmapIO::pixelByteLimit(), GBitmap::c_maxPixelBytes);
   EXPECT_TRUE(bitmap.allocateBitmap(600, 400));
}

// Text and other chunks the reader does not keep are skipped unread up to
// the cap on one chunk; a chunk claiming more ends the read by its length,
// before anything is allocated or read for it.
TEST_F(DamagedImageTest, PngChunksAreSkippedUpToTheCapAndRefusedBeyondIt)
{
   const std::vector<U8> png = sampleImage(false);
   // After the signature and the header chunk.
   const size_t afterHeader = 8 + 4 + 4 + 13 + 4;
   // The length field holds the claimed value, which need not match the data actually supplied.
   // The CRC is computed over the type and the data, skipping the length, so the reader finds a
   // consistent chunk and has only the length to judge.
   auto withChunk = [&](const char* type, const std::vector<U8>& data, U32 claimed) {
      std::vector<U8> chunk = {U8(claimed >> 24), U8(claimed >> 16), U8(claimed >> 8), U8(claimed)};
      chunk.insert(chunk.end(), type, type + 4);
      chunk.insert(chunk.end(), data.begin(), data.end());
      const U32 crc = U32(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
      for (int shift = 24; shift >= 0; shift -= 8)
         chunk.push_back(U8(crc >> shift));
      std::vector<U8> out(png.begin(), png.begin() + afterHeader);
      out.insert(out.end(), chunk.begin(), chunk.end());
      out.insert(out.end(), png.begin() + afterHeader, png.end());
      return out;
   };

   // At 300 KiB, this text chunk is under the per-chunk cap, so the reader skips it and the image
   // still loads with no error line.
   std::vector<U8> text(300u << 10, 'x');
   text[7] = 0; // keyword "xxxxxxx"
   addFile("art/notes.png", withChunk("tEXt", text, U32(text.size())));
   std::unique_ptr<GBitmap> notes(GBitmap::loadResource("art/notes.png"));
   ASSERT_NE(notes, nullptr);
   EXPECT_EQ(notes->getWidth(), 24u);
   EXPECT_TRUE(gErrors.empty());

   // The chunk claims 9 MiB but carries only 4 bytes. The read must end on the length alone, with
   // one error that names both the chunk type and the file.
   addFile("art/claims.png", withChunk("tEXt", {'a', 0, 'b', 'c'}, 9u << 20));
   gErrors.clear();
   EXPECT_EQ(GBitmap::loadResource("art/claims.png"), nullptr);
   ASSERT_EQ(gErrors.size(), 1u);
   EXPECT_EQ(gErrors[0], "GBitmap::readPNG - cannot read 'art/claims.png': tEXt: chunk data is too large.");
}
