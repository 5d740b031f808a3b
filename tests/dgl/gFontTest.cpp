// Fonts: glyph packing, measuring, the ".uft" form and its damage checks, the
// face fallback, and the FreeType platform font on a fixed face.

#include "dglFontTestUtil.h"

#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/version.h"
#include "dgl/gBitmap.h"
#include "platform/platformFont.h"

#include "platform/platformString.h"

#include <zlib.h>

#include <filesystem>

using namespace DglTest;

namespace
{
// Calls and requested faces seen by fakeFactory. A font is made only for gWorkingFace, or for any
// face while that is empty, which lets the tests count fallback attempts.
U32 gFactoryCalls = 0;
std::vector<std::string> gFactoryFaces;
std::string gWorkingFace;

PlatformFont* fakeFactory(const char* face, U32, U32)
{
   gFactoryCalls++;
   gFactoryFaces.push_back(face);
   if (!gWorkingFace.empty() && gWorkingFace != face) return nullptr;
   return new FakePlatformFont;
}

// A write failure is reported inside the helper, and the bytes are returned regardless.
std::vector<U8> writeFont(GFont& font)
{
   VectorStream out;
   EXPECT_TRUE(font.write(out));
   return out.bytes;
}

// Writes little-endian: 0x12345678 becomes 78 56 34 12.
void appendU32(std::vector<U8>& bytes, U32 v)
{
   for (U32 i = 0; i < 4; i++)
      bytes.push_back(U8(v >> (8 * i)));
}

// The tail (first, last, length, slice) for a remap slice of entries.
std::vector<U8> remapTail(U32 first, U32 last, const std::vector<U32>& entries, S32 lengthDelta = 0)
{
   // The slice entries are stored big-endian before compression, whereas the header words are
   // little-endian.
   std::vector<U8> raw;
   for (U32 v : entries)
   {
      raw.push_back(U8(v >> 24));
      raw.push_back(U8(v >> 16));
      raw.push_back(U8(v >> 8));
      raw.push_back(U8(v));
   }
   // compressBound gives room for the worst case. The buffer is then cut to the size compress2
   // reports.
   uLongf size = compressBound(raw.size());
   std::vector<U8> packed(size);
   compress2(packed.data(), &size, raw.data(), raw.size(), 9);
   packed.resize(size);
   std::vector<U8> tail;
   appendU32(tail, first);
   appendU32(tail, last);
   // A nonzero lengthDelta makes the stored length disagree with the real compressed size. For
   // example, +10 claims 10 bytes more than follow.
   appendU32(tail, U32(S32(size) + lengthDelta));
   tail.insert(tail.end(), packed.begin(), packed.end());
   return tail;
}

class GFontTest : public FontTestBase
{
protected:
   // Each font made here is face Fake at size 10, over a FakePlatformFont unless one is supplied.
   std::unique_ptr<GFont> makeFont(FakePlatformFont* platform = nullptr)
   {
      std::unique_ptr<GFont> font(new GFont);
      font->initFromPlatformFont(platform ? platform : new FakePlatformFont, "Fake", 10, 0);
      return font;
   }
};
} // namespace

TEST_F(GFontTest, NewFontHasOneEmptySheetAndNoGlyphs)
{
   auto font = makeFont();
   EXPECT_EQ(1u, font->getSheetCount());
   S32 x, y, sheet;
   font->getCursor(x, y, sheet);
   EXPECT_EQ(0, x);
   EXPECT_EQ(0, y);
   EXPECT_EQ(0, sheet);
   EXPECT_EQ(0u, font->getMappedCount());
   EXPECT_EQ(10u, font->getHeight());
   // The metrics come straight from the fake: height 10, baseline 8, and descent 10 - 8.
   EXPECT_EQ(8u, font->getBaseline());
   EXPECT_EQ(2u, font->getDescent());
}

TEST_F(GFontTest, GlyphsPackInRowsAndStartANewSheetWhenARowDoesNotFit)
{
   // Glyphs 200 wide leave no room for a second one in a 256-wide row, so each glyph starts a new
   // row, 100 high.
   FakePlatformFont* platform = new FakePlatformFont;
   platform->height = 100;
   platform->glyphWidth = 200;
   platform->glyphHeight = 90;
   auto font = makeFont(platform);
   ASSERT_TRUE(font->isValidChar('a'));
   ASSERT_TRUE(font->isValidChar('b'));
   ASSERT_TRUE(font->isValidChar('c'));
   const GFont::CharInfo& a = font->getCharInfo('a');
   const GFont::CharInfo& b = font->getCharInfo('b');
   const GFont::CharInfo& c = font->getCharInfo('c');
   EXPECT_EQ(0, a.bitmapIndex);
   EXPECT_EQ(0, a.yOffset);
   EXPECT_EQ(0, b.bitmapIndex);
   EXPECT_EQ(0, b.xOffset);
   EXPECT_EQ(100, b.yOffset);
   // y 200 + height 100 > 255: a new sheet at (0, 0).
   EXPECT_EQ(1, c.bitmapIndex);
   EXPECT_EQ(0, c.xOffset);
   EXPECT_EQ(0, c.yOffset);
   EXPECT_EQ(2u, font->getSheetCount());
   // (10, 150) falls inside b, which covers rows 100 to 189, and the fake's glyphs are fully
   // covered.
   EXPECT_EQ(255, *font->getSheetBitmap(0)->getAddress(10, 150));
}

TEST_F(GFontTest, MeasuringTabsMissingCharactersAndBreaks)
{
   auto font = makeFont();
   struct Case
   {
      const char* text;
      U32 width;
   } cases[] = {
       {"", 0}, {"a", 6}, {"ab", 12}, {" ", 4}, {"\t", 12}, {"a\tb", 24}, {"A", 0}, {"aAa", 12},
   };
   for (const Case& c : cases)
      EXPECT_EQ(c.width, font->getStrWidth(c.text)) << "'" << c.text << "'";
   EXPECT_EQ(0u, font->getStrWidth(nullptr));
   EXPECT_EQ(6u, font->getStrNWidth("abc", 1));
   // The last glyph is 4 wide within a 6 advance: nothing to add.
   EXPECT_EQ(12u, font->getStrWidthPrecise("ab"));

   // "ab cd" in 20 pixels: stops at 'c' (remaining 2 after "ab "), breaks after the space.
   EXPECT_EQ(3u, font->getBreakPos("ab cd", 5, 20, true));
   EXPECT_EQ(3u, font->getBreakPos("ab cd", 5, 20, false));
   // With no space to break at, the break falls where the width runs out: "ab" is 12, and c would
   // take it to 18, past 14.
   EXPECT_EQ(2u, font->getBreakPos("abcd", 4, 14, true));
   // When everything fits, the break is the whole length.
   EXPECT_EQ(5u, font->getBreakPos("ab cd", 5, 100, true));
}

TEST_F(GFontTest, CacheFileRoundTrip)
{
   auto font = makeFont();
   // These eight distinct characters are put into the font before writing, so the file has glyphs
   // and a remap slice.
   for (const char* s = "hello world"; *s; s++)
      font->isValidChar(UTF16(*s));
   const std::vector<U8> bytes = writeFont(*font);

   // version 3, then the face name as a length-prefixed string.
   ASSERT_GT(bytes.size(), 20u);
   EXPECT_EQ(3, bytes[0]);
   EXPECT_EQ(0, bytes[1] | bytes[2] | bytes[3]);
   EXPECT_EQ(4, bytes[4]);
   EXPECT_EQ("Fake", std::string(bytes.begin() + 5, bytes.begin() + 9));
   // Glyph count: h e l o space w r d.
   const size_t glyphCountAt = 9 + 6 * 4;
   EXPECT_EQ(8, bytes[glyphCountAt]);

   GFont copy;
   BytesReader reader(bytes);
   ASSERT_TRUE(copy.read(reader.stream()));
   EXPECT_STREQ("Fake", copy.getFaceName());
   EXPECT_EQ(10u, copy.getSize());
   EXPECT_EQ(10u, copy.getHeight());
   EXPECT_EQ(8u, copy.getBaseline());
   EXPECT_EQ(font->getGlyphCount(), copy.getGlyphCount());
   EXPECT_EQ(font->getSheetCount(), copy.getSheetCount());
   // Every unit in the remap table is compared, not just the ones that were used.
   for (U32 i = 0; i < GFont::c_remapSize; i++)
      ASSERT_EQ(font->getGlyphIndex(UTF16(i)), copy.getGlyphIndex(UTF16(i))) << i;
   for (U32 i = 0; i < font->getGlyphCount(); i++)
   {
      const GFont::CharInfo& a = font->getGlyph(i);
      const GFont::CharInfo& b = copy.getGlyph(i);
      EXPECT_EQ(a.bitmapIndex, b.bitmapIndex);
      EXPECT_EQ(a.xOffset, b.xOffset);
      EXPECT_EQ(a.yOffset, b.yOffset);
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_EQ(a.xOrigin, b.xOrigin);
      EXPECT_EQ(a.yOrigin, b.yOrigin);
      EXPECT_EQ(a.xIncrement, b.xIncrement);
   }
   GBitmap* original = font->getSheetBitmap(0);
   GBitmap* loaded = copy.getSheetBitmap(0);
   ASSERT_TRUE(loaded);
   EXPECT_EQ(GBitmap::Alpha, loaded->getFormat());
   // A sheet is 256 x 256 alpha at one byte per pixel.
   EXPECT_EQ(0, std::memcmp(original->getBits(), loaded->getBits(), 256 * 256));
   // Without a platform font the copy measures with the glyphs it has.
   EXPECT_EQ(font->getStrWidth("hello"), copy.getStrWidth("hello"));
   // The copy has no platform font, so characters missing from the file cannot be added.
   EXPECT_FALSE(copy.isValidChar('z'));
}

TEST_F(GFontTest, FontWithoutGlyphsWritesNoRemapSlice)
{
   auto font = makeFont();
   const std::vector<U8> bytes = writeFont(*font);
   ASSERT_GE(bytes.size(), 8u);
   auto u32At = [&](size_t at)
   {
      return U32(bytes[at]) | (U32(bytes[at + 1]) << 8) | (U32(bytes[at + 2]) << 16) |
             (U32(bytes[at + 3]) << 24);
   };
   // The final two little-endian words are 0x7FFFFFFF and then 0, which a reader must accept as no
   // mapped units.
   EXPECT_EQ(0x7FFFFFFFu, u32At(bytes.size() - 8));
   EXPECT_EQ(0u, u32At(bytes.size() - 4));
   GFont copy;
   BytesReader reader(bytes);
   ASSERT_TRUE(copy.read(reader.stream()));
   EXPECT_EQ(0u, copy.getMappedCount());
}

TEST_F(GFontTest, DamagedCacheFilesAreRefused)
{
   auto font = makeFont();
   font->isValidChar('a'); // glyph 0 at unit 0x61
   const std::vector<U8> bytes = writeFont(*font);
   // This rebuilds the exact tail the writer made for one glyph. The equality check below proves
   // it, so prefix is everything before the remap slice.
   const std::vector<U8> goodTail = remapTail('a', 'a', {0});
   ASSERT_GT(bytes.size(), goodTail.size());
   const std::vector<U8> prefix(bytes.begin(), bytes.end() - goodTail.size());
   ASSERT_TRUE(std::equal(goodTail.begin(), goodTail.end(), bytes.end() - goodTail.size()));
   // This offset points just past the glyph count, at the first glyph's record. The damage cases
   // patch bytes from here.
   const size_t glyphAt = 9 + 6 * 4 + 4;

   auto withTail = [&](const std::vector<U8>& tail)
   {
      std::vector<U8> out = prefix;
      out.insert(out.end(), tail.begin(), tail.end());
      return out;
   };
   auto patched = [&](size_t at, U8 value)
   {
      std::vector<U8> out = bytes;
      out[at] = value;
      return out;
   };
   struct Case
   {
      const char* name;
      std::vector<U8> data;
   } cases[] = {
       {"version 2", patched(0, 2)},
       {"glyph sheet out of range", patched(glyphAt, 5)},
       {"glyph passes the sheet edge", patched(glyphAt + 2, 254)},
       {"slice last beyond 65535", withTail(remapTail('a', 0x10000, {0}))},
       {"slice first beyond 65535", withTail(remapTail(0x10000, 0x10000, {0}))},
       {"slice shorter than first..last", withTail(remapTail('a', 'b', {0}))},
       {"slice longer than first..last", withTail(remapTail('a', 'a', {0, 0}))},
       {"entry names a missing glyph", withTail(remapTail('a', 'a', {7}))},
       {"compressed length past the end", withTail(remapTail('a', 'a', {0}, 10))},
       {"truncated", std::vector<U8>(bytes.begin(), bytes.begin() + 40)},
   };
   for (const Case& c : cases)
   {
      GFont copy;
      BytesReader reader(c.data);
      EXPECT_FALSE(copy.read(reader.stream())) << c.name;
   }
   // The untouched tail on the same prefix still reads, so each refusal above comes from its own
   // damage.
   GFont copy;
   BytesReader reader(withTail(goodTail));
   EXPECT_TRUE(copy.read(reader.stream()));
}

TEST_F(GFontTest, CreateBuildsCachesAndFallsBackOnce)
{
   GFont::setPlatformFontFactory(fakeFactory);
   char path[256];
   GFont::getFontCacheFilename("cache", "Arial", 14, 0, path, sizeof(path));
   EXPECT_STREQ("cache/Arial 14 (ansi).uft", path);

   struct Case
   {
      const char* face;
      const char* working;
      const char* resultFace; // null: empty handle
      U32 calls;
   } cases[] = {
       {"Arial", "", "Arial", 1},
       {"arial", "Helvetica", "Helvetica", 3},
       {"Lucida Console", "Courier", "Courier", 3},
       {"Other", "Helvetica", "Helvetica", 3},
       {"Other", "Nothing", nullptr, 2},
       {"Helvetica", "Nothing", nullptr, 1},
   };
   // The size rises with each case, giving each request its own cache key so no case finds an
   // earlier case's font.
   U32 size = 10;
   for (const Case& c : cases)
   {
      gFactoryCalls = 0;
      gWorkingFace = c.working;
      Resource<GFont> font = GFont::create("cache", c.face, size++, 0);
      if (c.resultFace)
      {
         ASSERT_FALSE(font.isNull()) << c.face;
         EXPECT_STREQ(c.resultFace, font->getFaceName()) << c.face;
      }
      else
         EXPECT_TRUE(font.isNull()) << c.face;
      EXPECT_EQ(c.calls, gFactoryCalls) << c.face;
   }
   gWorkingFace.clear();

   // A second request finds the registered resource.
   Resource<GFont> first = GFont::create("cache", "Arial", 10, 0);
   gFactoryCalls = 0;
   Resource<GFont> again = GFont::create("cache", "Arial", 10, 0);
   // The same face and size resolve to the registered resource without calling the factory.
   EXPECT_EQ(static_cast<GFont*>(first), static_cast<GFont*>(again));
   EXPECT_EQ(0u, gFactoryCalls);
}

TEST_F(GFontTest, CacheFileOnDiskLoadsAsAResource)
{
   GFont::setPlatformFontFactory(fakeFactory);
   {
      auto font = makeFont();
      font->isValidChar('q');
      // The file holds one mapped glyph, q, and is named as getFontCacheFilename would name it for
      // fonts/Fake 10.
      folder->write("fonts/Fake 10 (ansi).uft", writeFont(*font));
   }
   gResourceManager->addResource("fonts/Fake 10 (ansi).uft");
   gFactoryCalls = 0;
   Resource<GFont> font = GFont::create("fonts", "Fake", 10, 0);
   ASSERT_FALSE(font.isNull());
   EXPECT_EQ(1u, font->getMappedCount());
   EXPECT_TRUE(font->getPlatformFont());
   EXPECT_STREQ("fonts/Fake 10 (ansi).uft", font->getCacheFilename());

   Con::setVariable("$GUI::fontCacheDirectory", "fonts");
   // The console functions find the cache through $GUI::fontCacheDirectory. A start of 10 after an
   // end of 5 is refused with a message.
   Con::evaluate("populateFontCacheRange(\"Fake\", 10, 5, 2);");
   EXPECT_TRUE(sawMessage("populateFontCacheRange - range start is after end!"));
   Con::evaluate("populateFontCacheString(\"Fake\", 10, \"abc\");");
   // a, b and c are added to q, making 4.
   EXPECT_EQ(4u, font->getMappedCount());
}

// ---- FreeType platform font --------------------------------------------------------

TEST(PlatformFontTest, FixedFaceMetricsAreStable)
{
   const char* file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
   std::unique_ptr<PlatformFont> byPath(createPlatformFont(file, 14, 0));
   std::unique_ptr<PlatformFont> byName(createPlatformFont("DejaVu Sans", 14, 0));
   if (!byPath) GTEST_SKIP() << "fonts-dejavu-core is not installed";
   ASSERT_TRUE(byName);
   // These are DejaVu Sans's metrics at size 14. Loading by face name must give the same numbers
   // as loading by path.
   EXPECT_EQ(17u, byPath->getFontHeight());
   EXPECT_EQ(13u, byPath->getFontBaseline());
   EXPECT_EQ(byPath->getFontHeight(), byName->getFontHeight());
   EXPECT_EQ(byPath->getFontBaseline(), byName->getFontBaseline());

   const PlatformFont::CharInfo& a = byPath->getCharInfo(UTF16('A'));
   EXPECT_GT(a.width, 0);
   EXPECT_GT(a.height, 0);
   EXPECT_GT(a.xIncrement, 0);
   EXPECT_LE(a.yOrigin, S32(byPath->getFontBaseline()));
   ASSERT_TRUE(a.bitmapData);
   U32 maxCoverage = 0;
   for (U32 i = 0; i < U32(a.width) * a.height; i++)
      maxCoverage = std::max<U32>(maxCoverage, a.bitmapData[i]);
   // At least one pixel of A is fully covered.
   EXPECT_EQ(255u, maxCoverage);
   // The test frees the glyph bitmap itself after reading it.
   delete[] a.bitmapData;

   const PlatformFont::CharInfo& space = byPath->getCharInfo(UTF16(' '));
   EXPECT_EQ(nullptr, space.bitmapData);
   EXPECT_GT(space.xIncrement, 0);
   EXPECT_EQ(0, space.bitmapIndex);

   EXPECT_FALSE(createPlatformFont("/nonexistent/font.ttf", 14, 0));
   byPath.reset();
   byName.reset();
   // Both fonts are released before destroyPlatformFonts runs.
   destroyPlatformFonts();
}

TEST_F(GFontTest, FreeTypeFontMeasuresTabsAsThreeSpaces)
{
   Resource<GFont> font = GFont::create("cache", "DejaVu Sans", 14, 0);
   ASSERT_FALSE(font.isNull());
   const U32 space = font->getStrWidth(" ");
   EXPECT_GT(space, 0u);
   EXPECT_EQ(3 * space, font->getStrWidth("\t"));
   // Widths add up with no kerning between a and b.
   EXPECT_EQ(font->getStrWidth("ab"), font->getStrWidth("a") + font->getStrWidth("b"));
}

TEST_F(GFontTest, StripExportAndImport)
{
   auto font = makeFont();
   font->isValidChar('a');
   font->isValidChar('b');
   font->isValidChar(' ');
   // Width: two 4-wide glyphs with padding 1 each side, kerning 2: 2 x 8 plus
   // the imageless space's 4. Height: image bottom 8 plus padding 2.
   ASSERT_TRUE(font->exportStrip("strips/fake.png", 1, 2));
   GBitmap* strip = GBitmap::loadResource("strips/fake.png");
   ASSERT_TRUE(strip);
   EXPECT_EQ(20u, strip->getWidth());
   EXPECT_EQ(10u, strip->getHeight());
   ColorI c;
   ASSERT_TRUE(strip->getColor(3, 3, c)); // first glyph at x 3, y 8 + 1 - 6
   EXPECT_EQ(255, c.alpha);
   // Column 2 is padding before the first glyph and stays transparent.
   ASSERT_TRUE(strip->getColor(2, 3, c));
   EXPECT_EQ(0, c.alpha);
   delete strip;

   ASSERT_TRUE(font->importStrip("strips/fake.png", 1, 2));
   const GFont::CharInfo& a = font->getCharInfo('a');
   // Reimporting takes each glyph's whole padded cell, 8 x 8, as its image and its advance.
   EXPECT_EQ(8, a.width);
   EXPECT_EQ(8, a.height);
   EXPECT_EQ(8, a.xIncrement);
   EXPECT_EQ(1u, font->getSheetCount());
   EXPECT_FALSE(font->importStrip("strips/missing.png", 1, 2));
   EXPECT_TRUE(sawMessage("GFont::importStrip - could not load file 'strips/missing.png'!"));
   // A path leaving the working folder cannot be opened for writing.
   EXPECT_FALSE(font->exportStrip("../outside.png", 0, 0));
   EXPECT_TRUE(sawMessage("GFont::exportStrip - failed to open '../outside.png' for writing."));
}

TEST_F(GFontTest, DeveloperBuildsSaveFontsWhenTheyGo)
{
   // The game type is saved here and restored after the loop so later tests see the original.
   const std::string saved = currentGameTypeString();
   for (const char* type : {"Retail", "developer"})
   {
      VersionStrings::setGameType(type);
      {
         auto font = makeFont();
         font->setCacheFilename("cache/Fake 10 (ansi).uft");
         font->isValidChar('a');
      }
      EXPECT_EQ(dStricmp(type, "developer") == 0,
                std::filesystem::exists(folder->path() + "/cache/Fake 10 (ansi).uft"))
          << type;
   }
   VersionStrings::setGameType(saved.c_str());
   // The file left by the developer build reads back with its one glyph, a.
   GFont copy;
   FileStream stream;
   ASSERT_TRUE(stream.open("cache/Fake 10 (ansi).uft", FileStream::AccessRead));
   ASSERT_TRUE(copy.read(stream));
   EXPECT_EQ(1u, copy.getMappedCount());
}
