// screenShot: the front buffer of a real GL context (Mesa, off screen) read
// back, turned the right way up and written as PNG or JPEG; refused paths;
// the game's own window read as it shows, off screen or on an X server.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/zipTestArchive.h"
#include "dgl/gBitmap.h"
#include "game/gameFunctions.h"
#include "gui/core/guiCanvas.h"
#include "gui/guiRenderFixture.h"
#include "platform/platformString.h"
#include "platform/platformVideo.h"

namespace
{
// Odd width: rows of 3 x 37 bytes are not a multiple of 4.
const S32 c_width = 37;
const S32 c_height = 20;

const ColorI c_top(0, 0, 255);
const ColorI c_bottom(255, 0, 0);
const ColorI c_corner(0, 255, 0); // the window's top-left pixel

struct ShotContext : GLTestContext
{
   ShotContext() : GLTestContext("shot", c_width, c_height) {}
   static ShotContext& get()
   {
      static ShotContext* instance = new ShotContext;
      return *instance;
   }
};

class ScreenShotTest : public SimTest
{
protected:
   ZipTest::WorkingFolder* folder = nullptr;
   GuiCanvas* canvas = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      folder = new ZipTest::WorkingFolder;
      ResourceManager::create();
      canvas = new GuiCanvas;
      Canvas = canvas;
      canvas->mBounds.set(0, 0, c_width, c_height);
   }

   void TearDown() override
   {
      delete canvas;
      Canvas = nullptr;
      ResourceManager::destroy();
      delete folder;
      SimTest::TearDown();
   }

   bool exists(const std::string& relative) const { return std::filesystem::exists(folder->file(relative)); }

   static std::vector<U8> fileBytes(const std::string& path)
   {
      const ZipTest::Bytes bytes = ZipTest::readFile(path);
      return std::vector<U8>(bytes.begin(), bytes.end());
   }
};

// Draws the pattern into the back buffer and presents it: the top half blue,
// the bottom half red, the top-left pixel green.
class FrontBufferTest : public ScreenShotTest
{
protected:
   GLCallTable saved;
   bool bound = false;

   void SetUp() override
   {
      ScreenShotTest::SetUp();
      ShotContext& gl = ShotContext::get();
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      saved = gGLCall;
      gl.bind();
      bound = true;

      gGLCall.glDisable(GL_SCISSOR_TEST);
      gGLCall.glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      gGLCall.glEnable(GL_SCISSOR_TEST);
      // GL rows count from the bottom.
      gGLCall.glScissor(0, 0, c_width, c_height / 2);
      gGLCall.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      gGLCall.glScissor(0, c_height - 1, 1, 1);
      gGLCall.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      gGLCall.glDisable(GL_SCISSOR_TEST);
      SDL_GL_SwapWindow(gl.window);
   }

   void TearDown() override
   {
      if (bound) gGLCall = saved;
      ScreenShotTest::TearDown();
   }

   static ColorI pixel(const GBitmap& bitmap, U32 x, U32 y)
   {
      ColorI colour;
      EXPECT_TRUE(bitmap.getColor(x, y, colour));
      return colour;
   }

   // Colours of a lossy picture may be off by a little.
   static bool near(const ColorI& a, const ColorI& b, S32 tolerance)
   {
      return std::abs(S32(a.red) - S32(b.red)) <= tolerance &&
             std::abs(S32(a.green) - S32(b.green)) <= tolerance &&
             std::abs(S32(a.blue) - S32(b.blue)) <= tolerance;
   }
};
} // namespace

TEST(ScreenShotBitmapTest, RowsAreReversedAndPacked)
{
   // Three rows of a 5-pixel-wide frame, bottom row first as GL gives them;
   // every byte differs so a shifted row would show.
   const U32 width = 5, height = 3;
   std::vector<U8> pixels(width * height * 3);
   for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = U8(i);
   GBitmap* bitmap = buildScreenShotBitmap(pixels.data(), width, height);
   ASSERT_NE(bitmap, nullptr);
   EXPECT_EQ(bitmap->getFormat(), GBitmap::RGB);
   EXPECT_EQ(bitmap->getWidth(), width);
   EXPECT_EQ(bitmap->getHeight(), height);
   for (U32 y = 0; y < height; ++y)
      EXPECT_EQ(std::memcmp(bitmap->getAddress(0, S32(y)), &pixels[(height - 1 - y) * width * 3], width * 3),
                0)
          << "bitmap row " << y;
   delete bitmap;
}

TEST(ScreenShotBitmapTest, EmptyOrMissingFramesGiveNoBitmap)
{
   const U8 pixel[3] = {1, 2, 3};
   EXPECT_EQ(buildScreenShotBitmap(pixel, 0, 1), nullptr);
   EXPECT_EQ(buildScreenShotBitmap(pixel, 1, 0), nullptr);
   EXPECT_EQ(buildScreenShotBitmap(nullptr, 1, 1), nullptr);
}

TEST_F(ScreenShotTest, RefusedPathsPrintTheMessageAndWriteNothing)
{
   const char* paths[] = {
       "../outside.png",            // leaves the working folder
       "shots/../../outside.png",   // the same, further down
       "/tmp/kg-shot-absolute.png", // absolute, not in the user data folder
       "c:/shot.png",               // drive letters are refused
       "",
   };
   for (const char* path : paths)
   {
      messages().clear();
      Con::evaluatef("screenShot(\"%s\", \"PNG\");", path);
      EXPECT_TRUE(printed(std::string("Failed to open file '") + path + "'.")) << path;
   }
   EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder->path()).parent_path() / "outside.png"));
   EXPECT_FALSE(std::filesystem::exists("/tmp/kg-shot-absolute.png"));
}

TEST_F(ScreenShotTest, NoCanvasWritesNothing)
{
   delete canvas;
   canvas = nullptr;
   Canvas = nullptr;
   Con::evaluate("screenShot(\"shots/none.png\", \"PNG\");");
   EXPECT_TRUE(printed("screenShot - there is no canvas to read."));
   EXPECT_FALSE(exists("shots/none.png"));
}

TEST_F(ScreenShotTest, RegisteredWithItsUsage)
{
   // Wrong argument counts print the usage instead of running.
   Con::evaluate("screenShot(\"shots/one.png\");");
   bool usage = false;
   for (const CapturedMessage& message : messages())
      usage =
          usage || message.text.find("(string file, string format)Take a screenshot.") != std::string::npos;
   EXPECT_TRUE(usage);
   EXPECT_FALSE(exists("shots/one.png"));
}

TEST_F(FrontBufferTest, PngIsTheFrameTheRightWayUp)
{
   Con::evaluate("screenShot(\"shots/frame.png\", \"PNG\");");
   FileStream stream;
   ASSERT_TRUE(stream.open("shots/frame.png", FileStream::AccessRead));
   GBitmap bitmap;
   ASSERT_TRUE(bitmap.readPNG(stream));
   stream.close();
   ASSERT_EQ(bitmap.getWidth(), U32(c_width));
   ASSERT_EQ(bitmap.getHeight(), U32(c_height));
   EXPECT_EQ(pixel(bitmap, 0, 0), c_corner);
   EXPECT_EQ(pixel(bitmap, 1, 0), c_top);
   EXPECT_EQ(pixel(bitmap, c_width - 1, c_height / 2 - 1), c_top);
   EXPECT_EQ(pixel(bitmap, 0, c_height / 2), c_bottom);
   EXPECT_EQ(pixel(bitmap, c_width - 1, c_height - 1), c_bottom);

   // A name in the start folder is written like any other relative path.
   messages().clear();
   Con::evaluate("screenShot(\"top.png\", \"PNG\");");
   EXPECT_TRUE(exists("top.png"));
   EXPECT_FALSE(printed("Failed to open file 'top.png'."));
}

TEST_F(FrontBufferTest, OnlyUpperCaseJpegWritesJpeg)
{
   struct Case
   {
      const char* format;
      bool jpeg;
   } cases[] = {
       {"JPEG", true}, {"jpeg", false}, {"Jpeg", false}, {"JPG", false},
       {"PNG", false}, {"png", false},  {"", false},
   };
   const U8 pngMagic[4] = {0x89, 'P', 'N', 'G'};
   const U8 jpegMagic[3] = {0xFF, 0xD8, 0xFF};
   S32 index = 0;
   for (const Case& c : cases)
   {
      const std::string name = "shots/shot" + std::to_string(index++) + ".img";
      Con::evaluatef("screenShot(\"%s\", \"%s\");", name.c_str(), c.format);
      const std::vector<U8> bytes = fileBytes(folder->file(name));
      ASSERT_GE(bytes.size(), 4u) << c.format;
      if (c.jpeg)
         EXPECT_EQ(std::memcmp(bytes.data(), jpegMagic, 3), 0) << c.format;
      else
         EXPECT_EQ(std::memcmp(bytes.data(), pngMagic, 4), 0) << c.format;

      FileStream stream;
      ASSERT_TRUE(stream.open(name.c_str(), FileStream::AccessRead));
      GBitmap bitmap;
      ASSERT_TRUE(c.jpeg ? bitmap.readJPEG(stream) : bitmap.readPNG(stream)) << c.format;
      stream.close();
      EXPECT_EQ(bitmap.getWidth(), U32(c_width));
      EXPECT_EQ(bitmap.getHeight(), U32(c_height));
      // Away from the edges so that JPEG smoothing does not matter.
      EXPECT_TRUE(near(pixel(bitmap, c_width / 2, 2), c_top, 40)) << c.format;
      EXPECT_TRUE(near(pixel(bitmap, c_width / 2, c_height - 3), c_bottom, 40)) << c.format;
   }
}

TEST_F(FrontBufferTest, LeavesTheReadStateAsItFoundIt)
{
   gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 8);
   gGLCall.glReadBuffer(GL_BACK);
   Con::evaluate("screenShot(\"shots/state.png\", \"PNG\");");
   GLint alignment = 0, readBuffer = 0;
   gGLCall.glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
   gGLCall.glGetIntegerv(GL_READ_BUFFER, &readBuffer);
   EXPECT_EQ(alignment, 8);
   EXPECT_EQ(readBuffer, GL_BACK);
   EXPECT_TRUE(exists("shots/state.png"));
}

// ---- the game's own window -----------------------------------------------------------------

namespace
{
// The game's window (800 x 600) showing a blue page with a red box in its
// top-left corner; SDL_VIDEODRIVER chooses an off-screen or a real one (the
// test set-up also runs this under an X server with "x11").
class WindowScreenShotTest : public GuiWindowTest
{
protected:
   WindowScreenShotTest() : GuiWindowTest("kg-window-shot-") {}
   ZipTest::WorkingFolder* mShotFolder = nullptr;

   void setUpVideo() override
   {
      mShotFolder = new ZipTest::WorkingFolder;
      ResourceManager::create();
   }
   void tearDownVideo() override
   {
      ResourceManager::destroy();
      delete mShotFolder;
   }

   static bool onRealDisplay()
   {
      const char* driver = getenv("SDL_VIDEODRIVER");
      return driver && std::strcmp(driver, "offscreen") != 0;
   }
};
} // namespace

TEST_F(WindowScreenShotTest, ThePictureIsWhatTheWindowShows)
{
   const char* script = R"(
      new GuiControlProfile(GuiDefaultProfile) { opaque = true; fillColor = "0 0 255 255"; };
      new GuiControlProfile(ShotRedProfile) { opaque = true; fillColor = "255 0 0 255"; };
      function buildShotWindow()
      {
         if (!createCanvas("Screen shot"))
            return false;
         new GuiControl(ShotPage) { profile = GuiDefaultProfile; position = "0 0"; extent = "800 600"; };
         ShotPage.add(new GuiControl() { profile = ShotRedProfile; position = "0 0"; extent = "100 50"; });
         Canvas.setContent(ShotPage);
         Canvas.hideCursor();
         return true;
      }
      return buildShotWindow();
   )";
   if (!Platform::stringToBool(Con::evaluate(script)) || !Video::getCurrentDevice())
   {
      if (onRealDisplay()) FAIL() << "no window on the display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "");
      GTEST_SKIP() << "no GL window can be created on this machine";
   }
   Con::evaluate("Canvas.repaint(); screenShot(\"shot.png\", \"PNG\");");
   FileStream stream;
   ASSERT_TRUE(stream.open("shot.png", FileStream::AccessRead));
   GBitmap bitmap;
   ASSERT_TRUE(bitmap.readPNG(stream));
   stream.close();
   ASSERT_EQ(bitmap.getWidth(), 800u);
   ASSERT_EQ(bitmap.getHeight(), 600u);
   struct Probe
   {
      const char* name;
      U32 x, y;
      ColorI colour;
   } probes[] = {
       {"red box", 10, 10, ColorI(255, 0, 0)},        {"red box's far corner", 99, 49, ColorI(255, 0, 0)},
       {"page beside the box", 100, 10, ColorI(0, 0, 255)}, {"page below the box", 10, 50, ColorI(0, 0, 255)},
       {"middle", 400, 300, ColorI(0, 0, 255)},       {"bottom right", 799, 599, ColorI(0, 0, 255)},
   };
   for (const Probe& p : probes)
   {
      ColorI c;
      ASSERT_TRUE(bitmap.getColor(p.x, p.y, c)) << p.name;
      EXPECT_EQ(colourText(c), colourText(p.colour)) << p.name;
   }
}
