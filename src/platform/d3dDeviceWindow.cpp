// The GL-over-Direct3D device's window-bound operations over the system's
// game window (VideoWindow). Where the wrapper libraries do not exist the
// probe finds nothing and none of this runs.

#include "platform/d3dDevice.h"

#include <cstring>

#include "console/console.h"
#include "platform/gameInterface.h"
#include "platform/openGLDevice.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platform/videoWindow.h"

namespace
{
   // Shared by setScreenMode, activate, shutdown and swapBuffers; null means no rendering or
   // device context is held.
   GLRenderContext gContext = nullptr;
   GLDeviceContext gDeviceContext = nullptr;
   // Fallback list for init when no reported display mode passes the filter; each entry's bpp of 0
   // is replaced by the desktop depth there.
   const Resolution gStandardModes[] = {
      Resolution(640, 480, 0),  Resolution(800, 600, 0),   Resolution(1024, 768, 0),
      Resolution(1152, 864, 0), Resolution(1280, 1024, 0), Resolution(1600, 1200, 0),
   };

   // Pixel format 1 can be described on a test window.
   bool wrapperTest()
   {
      void* test = VideoWindow::createProbeWindow(false);
      if (!test)
         return false;
      PixelFormatDescriptor pfd;
      // Format 1 is the only pixel format this device uses; a zero result from the describe call
      // fails the test.
      const bool works = wglDescribePixelFormat(VideoWindow::getDeviceContext(test), 1, sizeof(pfd), &pfd) != 0;
      // The probe window is destroyed before returning on both outcomes.
      VideoWindow::destroyProbeWindow(test);
      return works;
   }

   // Returns true with texturesKilled untouched when no context exists. Otherwise textures are
   // killed before the context goes, so the caller must resurrect them once a new context is
   // current. On a failed call it returns false with gContext still set.
   bool releaseContext(bool& texturesKilled)
   {
      if (!gContext)
         return true;
      VideoWindow::killTextures();
      texturesKilled = true;
      Con::printf("Making the rendering context not current...");
      if (!wglMakeCurrent(nullptr, nullptr))
         return false;
      Con::printf("Deleting the rendering context ...");
      if (!wglDeleteContext(gContext))
         return false;
      gContext = nullptr;
      return true;
   }
}

D3DDevice::D3DDevice()
   : mRestoreGamma(false)
{
   mDeviceName = "D3D";
   std::memset(mOriginalRamp, 0, sizeof(mOriginalRamp));
   // The resolution list is built at construction, before any activation.
   init();
}

DisplayDevice* D3DDevice::create()
{
   // Video must be initialised first because the wrapper test creates a probe window.
   if (!VideoWindow::initVideo())
      return nullptr;
   // Every system this builds for is new enough for the wrapper.
   return probe(true, &wrapperTest);
}

void D3DDevice::init()
{
   // Cleared first so that a repeated call rebuilds the list rather than appending to it.
   mResolutionList.clear();
   const PlatformWindow::State& state = PlatformWindow::state();
   const U32 desktopBpp = U32(state.desktopBpp);
   Vector<Resolution> modes;
   VideoWindow::listDisplayModes(modes);
   for (const Resolution& mode : modes)
      D3DModes::addMode(mResolutionList, mode, gOnly16BitDevice, gBitDepthSwitchAllowed, desktopBpp);
   // Example: on a 1280 x 1024 desktop the first five standard modes are offered at the desktop
   // depth, and 1600 x 1200 is skipped.
   if (mResolutionList.empty())
      for (const Resolution& standard : gStandardModes)
         if (S32(standard.w) <= state.desktopWidth && S32(standard.h) <= state.desktopHeight)
            D3DModes::addMode(mResolutionList, Resolution(standard.w, standard.h, desktopBpp), gOnly16BitDevice,
                              gBitDepthSwitchAllowed, desktopBpp);
}

bool D3DDevice::activate(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   bool texturesKilled = false;
   // Any previous context is released here, so the releaseContext call inside setScreenMode finds
   // none and kills nothing; the texture flag from this call is resurrected below.
   if (!releaseContext(texturesKilled))
      return false;
   if (VideoWindow::getWindow())
   {
      Con::printf("Releasing the device context...");
      gDeviceContext = nullptr;
      Con::printf("Destroying the window...");
      VideoWindow::destroyAppWindow();
   }

   glUnloadLibraries();
   if (!glLoadLibraries("opengl2d3d.dll", "glu2d3d.dll"))
   {
      Con::errorf("D3DDevice::activate - cannot load the Direct3D wrapper libraries.");
      return false;
   }
   // forceIt is true so the unchanged-mode shortcut in setScreenMode cannot skip window and
   // context creation. repaint is false, so no resetCanvas() runs during activation.
   if (!setScreenMode(width, height, bpp, fullScreen || mFullScreenOnly, true, false))
      return false;

   // The ramp is captured once a window exists; mRestoreGamma tells shutdown whether there is one
   // to put back.
   mRestoreGamma = VideoWindow::getGammaRamp(mOriginalRamp);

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
   if (texturesKilled)
      VideoWindow::resurrectTextures();

   // Extensions are initialised only after setScreenMode has made the new context current.
   glExtensionInit();
   applyDevicePreferences(vendor, renderer);
   return true;
}

void D3DDevice::shutdown()
{
   void* window = VideoWindow::getWindow();
   // The ramp is stored as 256 red, then 256 green, then 256 blue entries, hence the offsets 256
   // and 512.
   if (mRestoreGamma && window)
      VideoWindow::setGammaRamp(mOriginalRamp, mOriginalRamp + 256, mOriginalRamp + 512);
   wglMakeCurrent(nullptr, nullptr);
   if (gContext)
      wglDeleteContext(gContext);
   gContext = nullptr;
   gDeviceContext = nullptr;
   // Full screen is left only while a window still exists.
   if (window && Video::isFullScreen())
      VideoWindow::leaveFullScreen();
   glUnloadLibraries();
}

bool D3DDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint)
{
   const PlatformWindow::State& state = PlatformWindow::state();
   // A non-positive desktop size becomes 0, so every windowed request then takes the
   // larger-than-desktop branch; an unknown depth is taken as 32.
   const U32 desktopWidth = U32(state.desktopWidth > 0 ? state.desktopWidth : 0);
   const U32 desktopHeight = U32(state.desktopHeight > 0 ? state.desktopHeight : 0);
   const U32 desktopBpp = U32(state.desktopBpp > 0 ? state.desktopBpp : 32);

   if (!fullScreen)
   {
      if (mFullScreenOnly)
      {
         Con::warnf("D3DDevice::setScreenMode - device or desktop color depth does not allow windowed mode!");
         fullScreen = true;
      }
      else if (width >= desktopWidth || height >= desktopHeight)
      {
         Con::warnf("D3DDevice::setScreenMode -- can't switch to resolution larger than desktop in windowed "
                    "mode!");
         OpenGLModes::windowedFallback(mResolutionList, desktopWidth, desktopHeight, width, height);
      }
   }
   // Checked before anything is torn down, so a refused size leaves the current window and context
   // in place.
   if (width < D3DModes::MinWidth || height < D3DModes::MinHeight)
   {
      Con::warnf("D3DDevice::setScreenMode -- can't go smaller than 640x480!");
      return false;
   }

   if (fullScreen)
      OpenGLModes::snapFullScreen(mResolutionList, mFullScreenOnly, width, height, bpp);
   else
      bpp = gOnly16BitDevice ? 16 : desktopBpp;

   // The shortcut needs both the resolution and the full-screen state to match, and it is bypassed
   // by forceIt.
   if (!forceIt && Video::smCurrentRes == Resolution(width, height, bpp) && Video::smIsFullScreen == fullScreen)
      return true;

   Con::printf("Setting screen mode to %dx%dx%d (%s)...", S32(width), S32(height), S32(bpp),
               fullScreen ? "fs" : "w");

   // The wrapper always gets a new window and context.
   bool texturesKilled = false;
   if (!releaseContext(texturesKilled))
      return false;
   if (gDeviceContext)
   {
      Con::printf("Releasing the device context...");
      gDeviceContext = nullptr;
   }
   if (VideoWindow::getWindow())
   {
      Con::printf("Destroying the window...");
      VideoWindow::destroyAppWindow();
   }

   if (fullScreen)
      Con::printf("Changing the display settings to %dx%dx%d...", S32(width), S32(height), S32(bpp));
   Video::smIsFullScreen = fullScreen;
   Con::setBoolVariable("$pref::Video::fullScreen", fullScreen);

   PixelFormatDescriptor pfd;
   // Format 1 is described and requested before the window is created; the same descriptor is
   // passed to wglSetPixelFormat once the device context exists.
   if (wglDescribePixelFormat(nullptr, 1, sizeof(pfd), &pfd) > 0)
      VideoWindow::requestPixelFormat(pfd);
   Con::printf("Creating a new %swindow...", fullScreen ? "full-screen " : "");
   void* window = VideoWindow::createAppWindow(fullScreen, int(width), int(height));
   if (!window)
      return false;
   if (!fullScreen)
      VideoWindow::resizeWindow(width, height, true);

   Con::printf("Acquiring a new device context...");
   gDeviceContext = VideoWindow::getDeviceContext(window);
   wglSetPixelFormat(gDeviceContext, 1, &pfd);

   Con::printf("Creating a new rendering context...");
   gContext = wglCreateContext(gDeviceContext);
   if (!gContext)
      return false;
   Con::printf("Making the new rendering context current...");
   if (!wglMakeCurrent(gDeviceContext, gContext))
      return false;
   if (texturesKilled)
      VideoWindow::resurrectTextures();

   // The new size is published before the window is shown.
   VideoWindow::publishResolution(width, height, bpp);
   VideoWindow::showWindow(false);

   // resetCanvas() is evaluated only when repaint was requested.
   if (repaint)
      Con::evaluate("resetCanvas();");
   return true;
}

void D3DDevice::swapBuffers()
{
   // Relies on the device context that the last successful setScreenMode stored.
   wglSwapBuffers(gDeviceContext);
}

bool D3DDevice::getGammaCorrection(F32& gamma)
{
   // The read buffer holds all three 256-entry channels, and gammaFromRamp derives a single gamma
   // value from them.
   U16 ramp[256 * 3];
   if (!VideoWindow::getWindow() || !VideoWindow::getGammaRamp(ramp))
      return false;
   return OpenGLModes::gammaFromRamp(ramp, gamma);
}

bool D3DDevice::setGammaCorrection(F32 gamma)
{
   if (!VideoWindow::getWindow())
      return false;
   U16 ramp[256];
   // One 256-entry ramp is built and passed as red, green and blue, so all three channels get the
   // same curve.
   OpenGLModes::rampFromGamma(gamma, ramp);
   return VideoWindow::setGammaRamp(ramp, ramp, ramp);
}
