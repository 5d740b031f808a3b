// The Voodoo2 device's window-bound operations over the system's game window
// (VideoWindow). Where the board's driver libraries do not exist the probe
// finds no board and none of this runs.

#include "platform/voodoo2Device.h"

#include "console/console.h"
#include "platform/gameInterface.h"
#include "platform/openGLDevice.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platform/videoWindow.h"

namespace
{
   // The rendering context that setScreenMode creates, null while none exists; releaseContext and
   // shutdown clear it.
   GLRenderContext gContext = nullptr;
   // Device context of the game window, which swapBuffers and setGammaCorrection draw on; activate
   // holds it only while it sets the pixel format, and setScreenMode acquires it again.
   GLDeviceContext gDeviceContext = nullptr;

   // Releases the rendering context; false when the GL refuses.
   bool releaseContext(bool& texturesKilled, const char* deleteMessage)
   {
      // With no context there is nothing to release, and texturesKilled is left as the caller set
      // it.
      if (!gContext)
         return true;
      // Textures go before the context does, and texturesKilled tells the caller to resurrect them
      // once a new context is current; if a later step fails, gContext stays set and
      // texturesKilled is already true.
      VideoWindow::killTextures();
      texturesKilled = true;
      Con::printf("Making the rendering context not current...");
      if (!wglMakeCurrent(nullptr, nullptr))
         return false;
      Con::printf("%s", deleteMessage);
      if (!wglDeleteContext(gContext))
         return false;
      gContext = nullptr;
      return true;
   }
}

// The window layer fills the report from the board's Glide libraries, and probe decides on it
// alone.
DisplayDevice* Voodoo2Device::create()
{
   GlideReport report;
   VideoWindow::readGlideReport(report);
   return probe(report);
}

// The requested depth and windowing are ignored. The old context and window go, the board's GL
// library replaces the loaded one, a full-screen window gets a 16-bit pixel format, and
// setScreenMode then makes the context.
bool Voodoo2Device::activate(U32 width, U32 height, U32, bool)
{
   bool texturesKilled = false;
   if (!releaseContext(texturesKilled, "Deleting the rendering context..."))
      return false;
   if (VideoWindow::getWindow())
   {
      Con::printf("Releasing the device context...");
      gDeviceContext = nullptr;
      Con::printf("Destroying the window...");
      VideoWindow::destroyAppWindow();
   }

   // Whatever GL library is loaded goes before the board's is loaded, and a failed load leaves no
   // GL library loaded.
   glUnloadLibraries();
   if (!glLoadLibraries("3dfxvgl", "glu32"))
   {
      Con::errorf("Voodoo2Device::activate - cannot load the Voodoo2 GL library.");
      return false;
   }

   // Full screen is recorded in the video state and the script preference whatever the caller
   // asked.
   Video::smIsFullScreen = true;
   Con::setVariable("$pref::Video::fullScreen", "true");

   PixelFormatDescriptor pfd;
   Platform::setupPixelFormatDescriptor(pfd, 16, 16);
   if (!Platform::chooseBestPixelFormat(VideoWindow::describePixelFormat, nullptr, pfd, false))
      return false;
   VideoWindow::requestPixelFormat(pfd);
   Con::printf("Creating a new full-screen window...");
   void* window = VideoWindow::createAppWindow(true, int(width), int(height));
   if (!window)
      return false;
   gDeviceContext = VideoWindow::getDeviceContext(window);
   // Pixel format 1 is set on the window's device context, which is dropped again after the report
   // below.
   if (!wglSetPixelFormat(gDeviceContext, 1, &pfd))
      return false;
   Con::printf("Pixel format set:");
   Con::printf("  %d color bits, %d depth bits, %d stencil bits", pfd.colorBits, pfd.depthBits, pfd.stencilBits);
   gDeviceContext = nullptr;

   Video::smCurrentRes.bpp = 16;
   // forceIt rebuilds even when smCurrentRes already matches, and repaint false keeps resetCanvas
   // from running before the driver report and extensions are set up.
   if (!setScreenMode(width, height, 16, true, true, false))
      return false;

   const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
   const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
   const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
   Con::printf("OpenGL driver information:");
   if (vendor)
      Con::printf("  Vendor: %s", vendor);
   if (renderer)
      Con::printf("  Renderer: %s", renderer);
   if (version)
      Con::printf("  Version: %s", version);

   // texturesKilled is true only when a rendering context existed when activate began.
   if (texturesKilled)
      VideoWindow::resurrectTextures();
   VideoWindow::showWindow(true);
   glExtensionInit();
   // The board's gamma ramp entries are only bound on request.
   glBindWGLExtensions(WGLExt3DFXGamma);
   applyDevicePreferences(vendor, renderer);
   return true;
}

// Every release step runs unconditionally and their results are ignored.
void Voodoo2Device::shutdown()
{
   wglMakeCurrent(nullptr, nullptr);
   if (gContext)
      wglDeleteContext(gContext);
   gContext = nullptr;
   gDeviceContext = nullptr;
   if (VideoWindow::getWindow())
      VideoWindow::leaveFullScreen();
}

bool Voodoo2Device::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint)
{
   // A windowed request only warns; the mode set below is still full screen.
   if (!fullScreen)
      Con::warnf("Sorry, the Voodoo 2 display device only supports full-screen!");

   // The request snaps to the fixed list. For 1280 x 1024 against 640 x 480 and 800 x 600 the
   // distances are 544 + 640 = 1184 and 424 + 480 = 904, so 800 x 600 is chosen.
   const Resolution chosen = Voodoo2Modes::findClosest(mResolutionList, Resolution(width, height, bpp));
   width = chosen.w;
   height = chosen.h;
   // The comparison is against 16 bpp whatever depth was asked for.
   if (!forceIt && Video::smCurrentRes == Resolution(width, height, 16) && Video::smIsFullScreen)
      return true;

   Con::printf("Setting screen mode to %dx%dx16 (fs)...", S32(width), S32(height));
   bool texturesKilled = false;
   // Unlike activate, the window stays; only the contexts are remade on it.
   if (!releaseContext(texturesKilled, "Deleting the rendering context..."))
      return false;
   if (gDeviceContext)
   {
      Con::printf("Releasing the device context...");
      gDeviceContext = nullptr;
   }

   Con::printf("Changing the display settings to %dx%dx16...", S32(width), S32(height));
   void* window = VideoWindow::getWindow();
   if (!window)
      return false;
   // A failed switch restores the display before returning, with no context left current.
   if (!VideoWindow::enterFullScreen(width, height))
   {
      VideoWindow::leaveFullScreen();
      Con::errorf("Voodoo2Device::setScreenMode - ChangeDisplaySettings failed.");
      return false;
   }
   VideoWindow::resizeWindow(width, height, false);

   Con::printf("Acquiring a new device context...");
   gDeviceContext = VideoWindow::getDeviceContext(window);
   Con::printf("Creating a new rendering context...");
   gContext = wglCreateContext(gDeviceContext);
   if (!gContext)
      return false;
   Con::printf("Making the new rendering context current...");
   if (!wglMakeCurrent(gDeviceContext, gContext))
      return false;
   if (texturesKilled)
      VideoWindow::resurrectTextures();

   Video::smIsFullScreen = true;
   VideoWindow::publishResolution(width, height, 16);
   // repaint runs the script's resetCanvas once the new mode is published.
   if (repaint)
      Con::evaluate("resetCanvas();");
   return true;
}

void Voodoo2Device::swapBuffers()
{
   wglSwapBuffers(gDeviceContext);
}

bool Voodoo2Device::setGammaCorrection(F32 gamma)
{
   // One ramp for red, green and blue, 256 entries each.
   U16 ramp[256 * 3];
   // rampFromGamma fills only the first 256 entries; the loop copies them into the thirds at 256
   // and 512.
   OpenGLModes::rampFromGamma(gamma, ramp);
   for (U32 i = 0; i < 256; ++i)
      ramp[256 + i] = ramp[512 + i] = ramp[i];
   // Before setScreenMode has run, gDeviceContext is null here.
   return wglSetDeviceGammaRamp3DFX(gDeviceContext, ramp) != 0;
}
