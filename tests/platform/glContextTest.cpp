// Start-up of the window and the OpenGL device on the machine's own GL,
// headless: the off-screen video driver unless the caller chose another.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/consoleTestFixture.h"
#include "dgl/dglMatrix.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

namespace
{
   // Each test asks for the OpenGL device, windowed, at 800 600 32.
   class GLContextTest : public ConsoleTest
   {
   protected:
      void SetUp() override
      {
         // The final 0 keeps a video driver the caller has already set; otherwise the off-screen
         // driver is used.
         setenv("SDL_VIDEODRIVER", "offscreen", 0);
         ConsoleTest::SetUp();
         Con::setVariable("$pref::Video::displayDevice", "OpenGL");
         Con::setBoolVariable("$pref::Video::allowOpenGL", true);
         Con::setVariable("$pref::Video::resolution", "800 600 32");
         Con::setBoolVariable("$pref::Video::fullScreen", false);
      }

      void TearDown() override
      {
         // Shuts video down and unloads the GL libraries, so the next test starts again from
         // nothing.
         Platform::shutdownWindowAndVideo();
         glUnloadLibraries();
         ConsoleTest::TearDown();
      }

      bool startVideo()
      {
         Platform::initWindowAndVideo(800, 600, "GL Context Test");
         // No current device means no context could be made, and the tests then skip instead of
         // failing.
         return Video::getCurrentDevice() != nullptr;
      }
   };
}

TEST_F(GLContextTest, StartsOpenGLWindowedAndRenders)
{
   if (!startVideo())
      GTEST_SKIP() << "no GL rendering context can be created on this machine";

   EXPECT_TRUE(printed("Video Init:"));
   EXPECT_TRUE(printed("   Accelerated OpenGL display device detected."));
   EXPECT_TRUE(printed("   Accelerated D3D device not detected."));
   EXPECT_TRUE(printed("   Voodoo 2 display device not detected."));
   EXPECT_TRUE(printed("Activating the OpenGL display device..."));
   EXPECT_TRUE(printed("OpenGL Init: Enabled Extensions"));
   EXPECT_TRUE(printed("OpenGL Init: Disabled Extensions"));
   EXPECT_TRUE(printed("  EXT_paletted_texture"));
   EXPECT_STREQ(Video::getCurrentDevice()->getDeviceName(), "OpenGL");
   EXPECT_EQ(Video::getResolution().w, 800u);
   EXPECT_EQ(Video::getResolution().h, 600u);
   EXPECT_FALSE(Video::isFullScreen());
   EXPECT_STREQ(Con::getVariable("$pref::Video::displayDevice"), "OpenGL");
   EXPECT_STREQ(Con::getVariable("$pref::Video::resolution"),
                Con::evaluate("return getRes();"));
   EXPECT_TRUE(gGLState.maxTextureUnits >= 1);
   EXPECT_NE(Video::getDriverInfo()[0], '\t');

   // A frame: clear to green and read it back.
   glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
   glClear(GL_COLOR_BUFFER_BIT);
   GLubyte pixel[4] = {0, 0, 0, 0};
   glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
   EXPECT_EQ(pixel[0], 0);
   EXPECT_EQ(pixel[1], 255);
   Video::swapBuffers();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

   // The viewport is set in GL's bottom-up window coordinates.
   dglSetViewport(RectI(100, 50, 200, 100));
   GLint viewport[4] = {0, 0, 0, 0};
   glGetIntegerv(GL_VIEWPORT, viewport);
   EXPECT_EQ(viewport[0], 100);
   EXPECT_EQ(viewport[1], 450);
   EXPECT_EQ(viewport[2], 200);
   EXPECT_EQ(viewport[3], 100);

   // Unknown devices are refused without ending the program.
   EXPECT_FALSE(Video::setDevice("D3D", 800, 600, 32, false));
   EXPECT_STREQ(Video::getCurrentDevice()->getDeviceName(), "OpenGL");
}

TEST_F(GLContextTest, FirstRunWithoutPreferencesComesUp)
{
   // With empty device and resolution preferences, start-up must not look for a device named ""
   // and must fall back to the 800x600 passed to initWindowAndVideo.
   Con::setVariable("$pref::Video::displayDevice", "");
   Con::setVariable("$pref::Video::resolution", "");
   if (!startVideo())
      GTEST_SKIP() << "no GL rendering context can be created on this machine";
   EXPECT_FALSE(printed("\"\" display device not found!"));
   EXPECT_EQ(Video::getResolution().w, 800u);
   EXPECT_EQ(Video::getResolution().h, 600u);
}

TEST(GLWindowInstanceTest, SecondInstanceIsRefused)
{
   // The lock file lives in the user's runtime directory.
   const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("runtime-" + std::to_string(getpid()));
   std::filesystem::create_directories(folder);
   // Pointing the runtime directory at a private folder keeps this lock apart from any other
   // instance on the machine.
   setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
   ASSERT_TRUE(Platform::ensureSingleInstance());
   EXPECT_TRUE(std::filesystem::exists(folder / "DrovikTest"));
   // The second call finds the lock the first one took.
   EXPECT_FALSE(Platform::ensureSingleInstance());
   Platform::releaseSingleInstance();
   std::filesystem::remove_all(folder);
}
