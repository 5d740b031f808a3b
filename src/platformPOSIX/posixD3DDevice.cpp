// The GL-over-Direct3D device on SDL. The wrapper libraries do not exist on
// this system, so the probe finds nothing; the operations below keep the
// device's sequence for systems whose GL driver answers to the wrapper's
// names.

#include "platform/d3dDevice.h"

#include <cstring>

#include "console/console.h"
#include "platform/gameInterface.h"
#include "platform/openGLDevice.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platformPOSIX/posixVideo.h"

namespace
{
   // The rendering context of the current window, null while none exists.
   GLRenderContext gContext = nullptr;
   // The SDL window itself serves as the device context here.
   GLDeviceContext gDeviceContext = nullptr;
   // Sizes used when SDL lists no display modes; the 0 depth is replaced by the desktop depth in
   // init.
   const Resolution gStandardModes[] = {
      Resolution(640, 480, 0),  Resolution(800, 600, 0),   Resolution(1024, 768, 0),
      Resolution(1152, 864, 0), Resolution(1280, 1024, 0), Resolution(1600, 1200, 0),
   };

   // Pixel format 1 can be described on a test window.
   bool wrapperTest()
   {
      // A hidden 640 x 480 window exists only for this one description call and is destroyed at
      // once.
      SDL_Window* test =
         SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480, SDL_WINDOW_HIDDEN);
      if (!test)
         return false;
      PixelFormatDescriptor pfd;
      const bool works = wglDescribePixelFormat(test, 1, sizeof(pfd), &pfd) != 0;
      SDL_DestroyWindow(test);
      return works;
   }

   // With no context, nothing is released and texturesKilled keeps the caller's value; a failure
   // after killTextures leaves gContext set.
   bool releaseContext(bool& texturesKilled)
   {
      if (!gContext)
         return true;
      PosixVideo::killTextures();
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

// The mode list is built as soon as the device is made.
D3DDevice::D3DDevice()
   : mRestoreGamma(false)
{
   mDeviceName = "D3D";
   std::memset(mOriginalRamp, 0, sizeof(mOriginalRamp));
   init();
}

// Without SDL video there is no device; the probe gets the wrapper test to run.
DisplayDevice* D3DDevice::create()
{
   if (!PosixVideo::initVideo())
      return nullptr;
   // No OS version here is too old for the wrapper.
   return probe(true, &wrapperTest);
}

void D3DDevice::init()
{
   mResolutionList.clear();
   const PlatformWindow::State& state = PlatformWindow::state();
   const U32 desktopBpp = U32(state.desktopBpp);
   // When SDL video is not running, count is 0 and the standard list below is used.
   const int count = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumDisplayModes(0) : 0;
   for (int i = 0; i < count; ++i)
   {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) != 0)
         continue;
      const U32 bits = SDL_BITSPERPIXEL(mode.format);
      // Depths map to 32 for 24 bits or more and to 16 for 15 or 16 bits, and lower ones stay: an
      // RGB888 mode reports 24 bits and is listed at 32.
      const U32 bpp = bits >= 24 ? 32 : (bits >= 15 ? 16 : bits);
      D3DModes::addMode(mResolutionList, Resolution(U32(mode.w), U32(mode.h), bpp), gOnly16BitDevice,
                        gBitDepthSwitchAllowed, desktopBpp);
   }
   // Only standard sizes that fit the desktop are used: on a 1280 x 1024 desktop, 640 x 480
   // through 1280 x 1024, but not 1600 x 1200.
   if (mResolutionList.empty())
      for (const Resolution& standard : gStandardModes)
         if (S32(standard.w) <= state.desktopWidth && S32(standard.h) <= state.desktopHeight)
            D3DModes::addMode(mResolutionList, Resolution(standard.w, standard.h, desktopBpp), gOnly16BitDevice,
                              gBitDepthSwitchAllowed, desktopBpp);
}

// The old context and window go, the wrapper libraries replace the loaded GL, and setScreenMode
// with forceIt builds the new window and context without repainting.
bool D3DDevice::activate(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   bool texturesKilled = false;
   if (!releaseContext(texturesKilled))
      return false;
   if (PosixVideo::getWindow())
   {
      Con::printf("Releasing the device context...");
      gDeviceContext = nullptr;
      Con::printf("Destroying the window...");
      PosixVideo::destroyAppWindow();
   }

   glUnloadLibraries();
   if (!glLoadLibraries("opengl2d3d.dll", "glu2d3d.dll"))
   {
      Con::errorf("D3DDevice::activate - cannot load the Direct3D wrapper libraries.");
      return false;
   }
   // mFullScreenOnly turns a windowed request into a full-screen one.
   if (!setScreenMode(width, height, bpp, fullScreen || mFullScreenOnly, true, false))
      return false;

   U16* ramp = mOriginalRamp;
   // The ramp as found on the new window is saved; shutdown puts it back only if this read
   // succeeded.
   mRestoreGamma = SDL_GetWindowGammaRamp(PosixVideo::getWindow(), ramp, ramp + 256, ramp + 512) == 0;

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
      PosixVideo::resurrectTextures();

   glExtensionInit();
   applyDevicePreferences(vendor, renderer);
   return true;
}

// The gamma is restored while the window still exists, before the contexts and GL libraries go.
void D3DDevice::shutdown()
{
   SDL_Window* window = PosixVideo::getWindow();
   if (mRestoreGamma && window)
      SDL_SetWindowGammaRamp(window, mOriginalRamp, mOriginalRamp + 256, mOriginalRamp + 512);
   wglMakeCurrent(nullptr, nullptr);
   if (gContext)
      wglDeleteContext(gContext);
   gContext = nullptr;
   gDeviceContext = nullptr;
   if (window && Video::isFullScreen())
      SDL_SetWindowFullscreen(window, 0);
   glUnloadLibraries();
}

bool D3DDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt, bool repaint)
{
   const PlatformWindow::State& state = PlatformWindow::state();
   // An unknown or negative desktop size counts as 0, and the depth defaults to 32; with a width
   // of 0, every windowed request counts as larger than the desktop.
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
   // The minimum is checked after the windowed fallback, so a fallback below it fails here too.
   if (width < D3DModes::MinWidth || height < D3DModes::MinHeight)
   {
      Con::warnf("D3DDevice::setScreenMode -- can't go smaller than 640x480!");
      return false;
   }

   // A windowed mode takes the desktop depth, or 16 with gOnly16BitDevice.
   if (fullScreen)
      OpenGLModes::snapFullScreen(mResolutionList, mFullScreenOnly, width, height, bpp);
   else
      bpp = gOnly16BitDevice ? 16 : desktopBpp;

   // Nothing is rebuilt when size, depth and windowing already match, unless forced.
   if (!forceIt && Video::smCurrentRes == Resolution(width, height, bpp) && Video::smIsFullScreen == fullScreen)
      return true;

   Con::printf("Setting screen mode to %dx%dx%d (%s)...", S32(width), S32(height), S32(bpp),
               fullScreen ? "fs" : "w");

   // The wrapper always gets a new window and context.
   bool texturesKilled = false;
   // Textures killed here are resurrected only once the new context is current.
   if (!releaseContext(texturesKilled))
      return false;
   if (gDeviceContext)
   {
      Con::printf("Releasing the device context...");
      gDeviceContext = nullptr;
   }
   if (PosixVideo::getWindow())
   {
      Con::printf("Destroying the window...");
      PosixVideo::destroyAppWindow();
   }

   if (fullScreen)
      Con::printf("Changing the display settings to %dx%dx%d...", S32(width), S32(height), S32(bpp));
   Video::smIsFullScreen = fullScreen;
   Con::setBoolVariable("$pref::Video::fullScreen", fullScreen);

   PixelFormatDescriptor pfd;
   // Format 1 is described without a window; the new window asks for it only when the description
   // succeeds.
   if (wglDescribePixelFormat(nullptr, 1, sizeof(pfd), &pfd) > 0)
      PosixVideo::requestPixelFormat(pfd);
   Con::printf("Creating a new %swindow...", fullScreen ? "full-screen " : "");
   SDL_Window* window = PosixVideo::createAppWindow(fullScreen, int(width), int(height));
   if (!window)
      return false;
   if (!fullScreen)
      SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);

   Con::printf("Acquiring a new device context...");
   gDeviceContext = window;
   // The result is not checked; a failure shows only when context creation fails.
   wglSetPixelFormat(gDeviceContext, 1, &pfd);

   Con::printf("Creating a new rendering context...");
   gContext = wglCreateContext(gDeviceContext);
   if (!gContext)
      return false;
   Con::printf("Making the new rendering context current...");
   if (!wglMakeCurrent(gDeviceContext, gContext))
      return false;
   if (texturesKilled)
      PosixVideo::resurrectTextures();

   // The resolution is published before the window is shown and before resetCanvas runs.
   PosixVideo::publishResolution(width, height, bpp);
   SDL_ShowWindow(window);

   if (repaint)
      Con::evaluate("resetCanvas();");
   return true;
}

void D3DDevice::swapBuffers()
{
   wglSwapBuffers(gDeviceContext);
}

// False without a window or when SDL cannot read the ramp; otherwise gammaFromRamp decides.
bool D3DDevice::getGammaCorrection(F32& gamma)
{
   SDL_Window* window = PosixVideo::getWindow();
   U16 ramp[256 * 3];
   if (!window || SDL_GetWindowGammaRamp(window, ramp, ramp + 256, ramp + 512) != 0)
      return false;
   return OpenGLModes::gammaFromRamp(ramp, gamma);
}

bool D3DDevice::setGammaCorrection(F32 gamma)
{
   SDL_Window* window = PosixVideo::getWindow();
   if (!window)
      return false;
   U16 ramp[256];
   OpenGLModes::rampFromGamma(gamma, ramp);
   // The single 256-entry ramp is passed for red, green and blue alike.
   return SDL_SetWindowGammaRamp(window, ramp, ramp, ramp) == 0;
}
