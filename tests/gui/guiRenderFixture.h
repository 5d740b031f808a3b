#ifndef TESTS_GUI_GUIRENDERFIXTURE_H
#define TESTS_GUI_GUIRENDERFIXTURE_H

// GUI tests that draw on the machine's GL (Mesa, off-screen) and read the
// pixels back. GuiDrawTest<Base> wraps a GUI fixture (GuiTextTest,
// GuiImageTest or one derived from them) in a hidden window of its own size;
// GuiWindowTest opens the game's real window through the video layer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "glTestContext.h"
#include "guiTestFixture.h"

#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformWindow.h"

// RGBA pixels read from the current GL framebuffer, bottom row first as GL
// gives them; the accessors take y growing downwards.
struct GuiReadBack
{
   std::vector<U8> pixels;
   S32 width = 0;
   S32 height = 0;

   void read(S32 w, S32 h)
   {
      width = w;
      height = h;
      pixels.assign(size_t(w) * size_t(h) * 4, 0);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
   }

   // One channel (0 red, 1 green, 2 blue, 3 alpha).
   S32 channel(S32 x, S32 y, S32 c) const
   {
      return pixels[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
   }

   // The colour with alpha as read.
   ColorI rgba(S32 x, S32 y) const
   {
      return ColorI(U8(channel(x, y, 0)), U8(channel(x, y, 1)), U8(channel(x, y, 2)), U8(channel(x, y, 3)));
   }

   // The colour as opaque (alpha 255 whatever the framebuffer holds).
   ColorI at(S32 x, S32 y) const
   {
      return ColorI(U8(channel(x, y, 0)), U8(channel(x, y, 1)), U8(channel(x, y, 2)), 255);
   }
};

// "r g b" of a colour, for comparing and printing read-back pixels.
inline std::string colourText(const ColorI& c)
{
   return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

// Base's set-up and tear-down run with the GL table bound to a hidden window
// of width x height (one per title for the whole program) and texture
// uploads allowed; the virtual window has the same size. Skips when this
// machine has no GL context.
template <class Base> class GuiDrawTest : public Base, public GuiReadBack
{
protected:
   GuiDrawTest(const char* title, S32 w, S32 h) : mTitle(title), mWidth(w), mHeight(h) {}

   void SetUp() override
   {
      GLTestContext& gl = GLTestContext::kept(mTitle, mWidth, mHeight);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      mSavedGL = gGLCall;
      gl.bind();
      if (!gGLCall.glReadPixels || !gGLCall.glClear)
      {
         gGLCall = mSavedGL;
         GTEST_SKIP() << "GL entry points missing";
      }
      mRunning = true;
      this->allowUploads = true;
      Base::SetUp();
      Platform::getWindowSize(mSavedWidth, mSavedHeight);
      Platform::setWindowSize(mWidth, mHeight);
   }

   void TearDown() override
   {
      if (!mRunning) return;
      Platform::setWindowSize(mSavedWidth, mSavedHeight);
      Base::TearDown();
      dglClearBitmapModulation();
      gGLCall = mSavedGL;
   }

   // Opaque black over the whole window, dgl's state reset, the whole window
   // as clip. The bitmap modulation is left as it is.
   void clearWindow()
   {
      dglSetClipRect(RectI(0, 0, mWidth, mHeight));
      dglSetCanonicalState();
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   }

   // Waits for the drawing and reads the whole window.
   void readWindow()
   {
      gGLCall.glFinish();
      read(mWidth, mHeight);
   }

   // Draws the control alone at its position on a cleared window, with white
   // modulation and the whole window as update rectangle, and reads it back.
   void drawOnWindow(GuiControl* control)
   {
      dglClearBitmapModulation();
      clearWindow();
      control->onRender(control->getPosition(), RectI(0, 0, mWidth, mHeight));
      readWindow();
   }

   // Draws the control alone at its position, clipped to its bounds as the
   // canvas would, on a cleared window, and reads it back.
   void drawClipped(GuiControl* control)
   {
      clearWindow();
      dglSetClipRect(control->getBounds());
      control->onRender(control->getPosition(), control->getBounds());
      readWindow();
   }

private:
   const char* mTitle;
   S32 mWidth;
   S32 mHeight;
   GLCallTable mSavedGL;
   bool mRunning = false;
   S32 mSavedWidth = 0;
   S32 mSavedHeight = 0;
};

// The game's own window (800 x 600, OpenGL device) on SDL's off-screen
// driver, opened by the test's script. The single-instance lock lives in
// the runtime folder, so each run gets a fresh one.
class GuiWindowTest : public GuiTest, public GuiReadBack
{
protected:
   explicit GuiWindowTest(const char* folderPrefix) : mFolderPrefix(folderPrefix) {}

   void SetUp() override
   {
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      if (const char* runtime = getenv("XDG_RUNTIME_DIR"))
      {
         mHadRuntime = true;
         mSavedRuntime = runtime;
      }
      mRuntimeFolder =
          std::filesystem::path(::testing::TempDir()) / (mFolderPrefix + std::to_string(getpid()));
      std::filesystem::create_directories(mRuntimeFolder);
      setenv("XDG_RUNTIME_DIR", mRuntimeFolder.c_str(), 1);

      GuiTest::SetUp();
      mSavedState = gGLState;
      // A test that loads without a window turns uploads off and the switch
      // outlives it; the window's textures need them.
      TextureManager::setUploadsAllowed(true);
      setUpVideo();
      Con::setVariable("$pref::Video::displayDevice", "OpenGL");
      Con::setBoolVariable("$pref::Video::allowOpenGL", true);
      Con::setVariable("$pref::Video::resolution", "800 600 32");
      Con::setBoolVariable("$pref::Video::fullScreen", false);
   }

   void TearDown() override
   {
      if (Canvas) Canvas->deleteObject();
      tearDownVideo();
      Platform::shutdownWindowAndVideo();
      glUnloadLibraries();
      // The device's capability flags outlive it: the next test starts from
      // the flags this one found.
      gGLState = mSavedState;
      GuiTest::TearDown();
      if (mHadRuntime)
         setenv("XDG_RUNTIME_DIR", mSavedRuntime.c_str(), 1);
      else
         unsetenv("XDG_RUNTIME_DIR");
      std::error_code ignored;
      std::filesystem::remove_all(mRuntimeFolder, ignored);
   }

   // What a test starts after the Sim and stops before the window closes.
   virtual void setUpVideo() {}
   virtual void tearDownVideo() {}

   // Reads the back buffer (before any swap) at the window's size.
   void readBackBuffer()
   {
      S32 w = 0, h = 0;
      Platform::getWindowSize(w, h);
      gGLCall.glReadBuffer(GL_BACK);
      read(w, h);
   }

private:
   std::string mFolderPrefix;
   GLState mSavedState;
   std::filesystem::path mRuntimeFolder;
   std::string mSavedRuntime;
   bool mHadRuntime = false;
};

#endif
