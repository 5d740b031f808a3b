// 2D drawing on a real GL (Mesa, offscreen), read back with glReadPixels;
// png2jpg and text into bitmaps without GL.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include "dglFontTestUtil.h"

#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "platform/platformWindow.h"

#include <SDL.h>

#include <filesystem>

using namespace DglTest;

namespace
{
// Side of the square window and framebuffer; readBack and at() index pixels with it.
const S32 c_size = 64;

struct DrawContext : GLTestContext
{
   DrawContext() : GLTestContext("dgl", c_size, c_size) {}
   // One context for the whole run, opened on first use and shared by every DglDrawTest.
   static DrawContext& get()
   {
      static DrawContext* instance = new DrawContext;
      return *instance;
   }
};

class DglDrawTest : public FontTestBase
{
protected:
   // The GL call table as it was before binding; it is put back in TearDown and on the skip for
   // missing entry points.
   GLCallTable saved;
   // Set only once SetUp gets past both skips; otherwise TearDown does nothing, since the base
   // fixture was never set up.
   bool running = false;
   std::vector<U8> pixels;

   void SetUp() override
   {
      DrawContext& gl = DrawContext::get();
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      saved = gGLCall;
      gl.bind();
      // When an entry point the tests call is missing, the table is restored here, because
      // TearDown will not do it while running is still false.
      if (!gGLCall.glReadPixels || !gGLCall.glRecti || !gGLCall.glDrawArrays)
      {
         gGLCall = saved;
         GTEST_SKIP() << "GL entry points missing";
      }
      running = true;
      FontTestBase::SetUp();
      // Must come after FontTestBase::SetUp, which turns uploads off.
      TextureManager::setUploadsAllowed(true);
      Platform::setWindowSize(c_size, c_size);
      dglSetClipRect(RectI(0, 0, c_size, c_size));
      dglSetCanonicalState();
      dglClearBitmapModulation();
      dglSetTextAnchorColor(ColorF(1, 1, 1, 1));
      // Opaque black, so every untouched pixel reads 0 in red, green and blue and 255 in alpha.
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   }

   void TearDown() override
   {
      if (!running) return;
      FontTestBase::TearDown();
      gGLCall = saved;
   }

   // Waits for drawing to finish, then reads the whole 64 x 64 framebuffer as tightly packed RGBA
   // bytes.
   void readBack()
   {
      gGLCall.glFinish();
      pixels.assign(c_size * c_size * 4, 0);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_size, c_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
   }

   // Window pixel with y growing downwards.
   ColorI at(S32 x, S32 y) const
   {
      // GL rows run bottom-up, so window row y is framebuffer row 63 - y; for (0, 0) the offset is
      // 63 * 64 * 4.
      const U8* p = &pixels[((c_size - 1 - y) * c_size + x) * 4];
      return ColorI(p[0], p[1], p[2], p[3]);
   }
};
} // namespace

TEST_F(DglDrawTest, TestsDrawIntoTheKindOfContextTheProgramGets)
{
   // 32-bit colour, 24-bit depth and 8 stencil bits, and clamped texture
   // edges where the driver offers them (Mesa does), as the program's start
   // sets up; with less, depth bands and tile seams show in test pictures.
   GLint red = 0, depth = 0, stencil = 0;
   gGLCall.glGetIntegerv(GL_RED_BITS, &red);
   gGLCall.glGetIntegerv(GL_DEPTH_BITS, &depth);
   gGLCall.glGetIntegerv(GL_STENCIL_BITS, &stencil);
   EXPECT_EQ(red, 8);
   EXPECT_EQ(depth, 24);
   EXPECT_EQ(stencil, 8);
   EXPECT_TRUE(gGLState.edgeClampSupported);
}

// RectI(10, 10, 5, 5) gives an outline on x and y 10 to 14 with a dark inside; the fill covers 30
// to 34 and stops before 35.
TEST_F(DglDrawTest, RectOutlineIsInclusiveAndFillExclusive)
{
   const ColorI white(255, 255, 255);
   dglDrawRect(RectI(10, 10, 5, 5), white);
   dglDrawRectFill(RectI(30, 10, 5, 5), white);
   readBack();
   struct Case
   {
      S32 x, y;
      bool lit;
   } cases[] = {
       // outline
       {10, 10, true},
       {14, 10, true},
       {10, 14, true},
       {14, 14, true},
       {12, 10, true},
       {14, 12, true},
       {12, 12, false},
       {15, 10, false},
       {10, 15, false},
       {9, 10, false},
       // fill
       {30, 10, true},
       {34, 14, true},
       {32, 12, true},
       {35, 12, false},
       {32, 15, false},
       {29, 12, false},
   };
   for (const Case& c : cases)
      EXPECT_EQ(c.lit, at(c.x, c.y).red == 255) << c.x << "," << c.y;
}

// The end point x 20 is lit as well as the start; x 21 stays dark.
TEST_F(DglDrawTest, LinesLightTheirLastPixel)
{
   dglDrawLineXY(5, 40, 20, 40, ColorI(0, 255, 0));
   readBack();
   EXPECT_EQ(255, at(5, 40).green);
   EXPECT_EQ(255, at(20, 40).green);
   EXPECT_EQ(0, at(21, 40).green);
}

// Each glyph covers 4 columns of its 6-column step, so a, b and c sit at x 0..3, 6..9 and 12..15,
// and x 11 falls in a gap. Code 0x02 selects table entry 1 and 0x0f selects the anchor colour.
TEST_F(DglDrawTest, ColourCodesPickTableEntriesAndTheAnchor)
{
   GFont::setPlatformFontFactory([](const char*, U32, U32) -> PlatformFont* { return new FakePlatformFont; });
   Resource<GFont> font = GFont::create("cache", "Fake", 10, 0);
   ASSERT_FALSE(font.isNull());
   ColorI table[10];
   for (U32 i = 0; i < 10; i++)
      table[i].set(U8(i * 20), 0, 0);
   table[1].set(0, 0, 255);
   dglSetTextAnchorColor(ColorF(1, 0, 0, 1));

   // Glyphs are 4 x 6 with a 6 advance; images start at y = baseline 8 - 6 = 2.
   const char text[] = "a\x02"
                       "b\x0f"
                       "c";
   // The colour codes take no room: three glyphs of 6 make the returned 18. After drawing, the
   // modulation is left at the anchor red.
   const U32 advance = dglDrawText(font, Point2I(0, 0), text, table);
   EXPECT_EQ(18u, advance);
   readBack();
   EXPECT_EQ(ColorI(255, 255, 255, 255), at(1, 4)); // modulation colour
   EXPECT_EQ(ColorI(0, 0, 255, 255), at(7, 4));     // table entry 1
   EXPECT_EQ(ColorI(255, 0, 0, 255), at(13, 4));    // anchor
   EXPECT_EQ(ColorI(0, 0, 0, 255), at(11, 4));      // gap between glyphs
   ColorI modulation;
   dglGetBitmapModulation(modulation);
   EXPECT_EQ(ColorI(255, 0, 0, 255), modulation);

   // An index above the maximum changes nothing; a tab is three spaces
   // without the extra advance; N limits the units drawn.
   dglClearBitmapModulation();
   EXPECT_EQ(6u, dglDrawTextN(font, Point2I(0, 20),
                              "\x0e"
                              "a",
                              2, table, 8));
   dglGetBitmapModulation(modulation);
   EXPECT_EQ(ColorI(255, 255, 255, 255), modulation);
   // The tab counts 3 * 4 = 12 and 'a' counts 6 + 2; the trailing 2 is added only to the glyph.
   EXPECT_EQ(12u + 8u, dglDrawText(font, Point2I(0, 30), "\ta", nullptr, 2));
   // With N = 2, only "ab" is drawn: 2 * 6.
   EXPECT_EQ(12u, dglDrawTextN(font, Point2I(0, 40), "abc", 2));
   // Starting at x 7 with no units drawn, the call returns 7, the starting x; the calls above all
   // started at 0.
   EXPECT_EQ(7u, dglDrawTextN(font, Point2I(7, 40), "abc", 0));
}

TEST_F(DglDrawTest, BitmapsAreModulatedAndFlipped)
{
   GBitmap* bitmap = makeBitmap(4, 4, GBitmap::RGBA,
                                [](U32 x, U32) { return x < 2 ? ColorI(255, 0, 0) : ColorI(0, 255, 0); });
   TextureRef texture(nullptr, bitmap, KeptBitmapTexture);
   // The texture is red in columns 0 and 1 and green in 2 and 3. Nearest filtering keeps both
   // halves exact when stretched to 8 x 8, so each source column becomes two screen columns.
   texture.setFilterNearest();
   dglDrawBitmapStretch(texture, RectI(0, 0, 8, 8));
   // Flipped in x, the green half comes first: (21, 1) is green and (26, 1) is red.
   dglDrawBitmapStretch(texture, RectI(20, 0, 8, 8), GFlip_X);
   // Half alpha over black gives about 128 red at (41, 1); the zero-width rect at x 50 draws
   // nothing.
   dglSetBitmapModulation(ColorF(1, 1, 1, 0.5f));
   dglDrawBitmapStretch(texture, RectI(40, 0, 8, 8));
   dglDrawBitmapStretch(texture, RectI(50, 0, 0, 8));
   dglClearBitmapModulation();
   readBack();
   EXPECT_EQ(ColorI(255, 0, 0, 255), at(1, 1));
   EXPECT_EQ(ColorI(0, 255, 0, 255), at(6, 1));
   EXPECT_EQ(ColorI(0, 255, 0, 255), at(21, 1));
   EXPECT_EQ(ColorI(255, 0, 0, 255), at(26, 1));
   EXPECT_NEAR(128, at(41, 1).red, 2);
   EXPECT_EQ(0, at(50, 1).red);
}

// ---- without GL -------------------------------------------------------------------

class DglBitmapTest : public FontTestBase
{
};

TEST_F(DglBitmapTest, TextIntoBitmaps)
{
   GFont::setPlatformFontFactory([](const char*, U32, U32) -> PlatformFont* { return new FakePlatformFont; });
   Resource<GFont> font = GFont::create("cache", "Fake", 10, 0);
   ASSERT_FALSE(font.isNull());
   GBitmap bitmap(40, 12, false, GBitmap::Alpha);
   bitmap.clear();
   dglClearBitmapModulation();
   // Control codes and newlines take no room.
   EXPECT_EQ(12u + 12u, dglDrawTextToBitmap(&bitmap, Point2I(1, 0), font, "a\x02\n\tb", 100));
   EXPECT_EQ(255, *bitmap.getAddress(1, 2));
   EXPECT_EQ(255, *bitmap.getAddress(4, 7));
   EXPECT_EQ(0, *bitmap.getAddress(5, 2));
   EXPECT_EQ(255, *bitmap.getAddress(19, 2));
   EXPECT_EQ(0, *bitmap.getAddress(1, 8));

   EXPECT_EQ(6u, dglDrawCharToBitmap(&bitmap, Point2I(30, 0), font, 'z'));
   EXPECT_EQ(255, *bitmap.getAddress(30, 2));
   // 'Z' is not a valid unit of FakePlatformFont, so nothing is drawn and 0 is returned.
   EXPECT_EQ(0u, dglDrawCharToBitmap(&bitmap, Point2I(30, 0), font, 'Z'));
}

TEST_F(DglBitmapTest, PngToJpgWritesColourAndAlpha)
{
   // Three sources: an 8 x 8 RGBA image with alpha 77, a 4 x 4 RGB file named without an
   // extension, and a 4 x 4 alpha-only PNG.
   GBitmap* rgba =
       makeBitmap(8, 8, GBitmap::RGBA, [](U32 x, U32 y) { return ColorI(U8(x * 30), U8(y * 30), 9, 77); });
   folder->write("art/pic.png", encodePNG(*rgba));
   delete rgba;
   GBitmap* rgb = makeBitmap(4, 4, GBitmap::RGB, [](U32, U32) { return ColorI(1, 2, 3); });
   folder->write("art/plain", encodePNG(*rgb));
   delete rgb;
   GBitmap* grey = makeBitmap(4, 4, GBitmap::Alpha, [](U32, U32) { return ColorI(0, 0, 0, 5); });
   folder->write("grey.png", encodePNG(*grey));
   delete grey;

   // Run through the console so the script function's return value lands in $result; the RGBA
   // source also yields a .alpha.jpg beside the .jpg.
   Con::evaluate("$result = png2jpg(\"art/pic.png\", 75);");
   EXPECT_STREQ("0", Con::getVariable("$result"));
   EXPECT_TRUE(std::filesystem::exists(folder->path() + "/art/pic.jpg"));
   EXPECT_TRUE(std::filesystem::exists(folder->path() + "/art/pic.alpha.jpg"));
   EXPECT_EQ(60u, GBitmap::sJpegQuality);
   EXPECT_TRUE(sawMessage("texture: width=8, height=8"));

   // An RGB source gives only the colour JPEG, and the quality passed in is left in sJpegQuality.
   EXPECT_EQ(0, dglPngToJpg("art/plain", 90));
   EXPECT_TRUE(std::filesystem::exists(folder->path() + "/art/plain.jpg"));
   EXPECT_FALSE(std::filesystem::exists(folder->path() + "/art/plain.alpha.jpg"));
   EXPECT_EQ(90u, GBitmap::sJpegQuality);

   EXPECT_EQ(-1, dglPngToJpg("missing.png", 90));
   EXPECT_TRUE(sawMessage("Error: unable to open file: missing.png for reading"));
   EXPECT_EQ(-1, dglPngToJpg("grey.png", 90));
   EXPECT_TRUE(sawMessage("Error: grey.png is not a 24 or 32-bit .PNG"));
   // sJpegQuality is static, so it is set back for tests that run later.
   GBitmap::sJpegQuality = 90;
}
