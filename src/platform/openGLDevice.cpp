// The OpenGL display device: probe, activation, mode changes, buffer swaps
// and gamma, over the system's game window (VideoWindow).

#include "platform/openGLDevice.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/cardProfile.h"
#include "platform/gameInterface.h"
#include "platform/platformGL.h"
#include "platform/platformMessageBox.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platform/videoWindow.h"

namespace
{
   // The current GL rendering context, shared by activate, shutdown and setScreenMode. Null means
   // none exists. Every path that deletes it resets it to null, so the next setScreenMode creates
   // a fresh one.
   GLRenderContext gContext = nullptr;
   // Device context of the game window, which swapBuffers presents through. It is nulled whenever
   // the window is torn down, because it belongs to that window, and the next setScreenMode
   // acquires a new one.
   GLDeviceContext gDeviceContext = nullptr;
   // Window sizes offered when the display lists no modes of its own
   // (off-screen drivers).
   const Resolution gStandardModes[] = {
      Resolution(640, 480, 0),   Resolution(800, 600, 0),   Resolution(1024, 768, 0),
      Resolution(1152, 864, 0),  Resolution(1280, 960, 0),  Resolution(1280, 1024, 0),
      Resolution(1600, 1200, 0),
   };

   // glGetString returns unsigned bytes; this casts them to char for printing and strcmp. A null
   // result stays null and callers check for it.
   const char* glText(GLenum name)
   {
      return reinterpret_cast<const char*>(glGetString(name));
   }

   // True when the driver's vendor or renderer text differs from the pair saved in preferences by
   // the last profiling run. A null name compares as "", so a missing driver string counts as
   // equal to an empty preference.
   bool differsFromProfiled(const char* vendor, const char* renderer)
   {
      return std::strcmp(vendor ? vendor : "", Con::getVariable("$pref::Video::profiledVendor")) != 0 ||
             std::strcmp(renderer ? renderer : "", Con::getVariable("$pref::Video::profiledRenderer")) != 0;
   }
}

// mRestoreGamma starts false so shutdown leaves gamma alone until activate has read a ramp; the
// zeroed ramp is only a placeholder until then. The mode list is filled at construction.
OpenGLDevice::OpenGLDevice()
   : mRestoreGamma(false)
{
   mDeviceName = "OpenGL";
   std::memset(mOriginalRamp, 0, sizeof(mOriginalRamp));
   init();
}

// Probes by loading the GL libraries, choosing a pixel format and testing that a context can be
// created for it. Null comes back when video setup, library loading, format choice or the context
// test fails; the libraries are unloaded again whatever the outcome.
DisplayDevice* OpenGLDevice::create()
{
   if (!VideoWindow::initVideo())
      return nullptr;

   // Unloads first so the load below starts from no libraries held over from an earlier probe or
   // activation.
   glUnloadLibraries();
   if (!glLoadLibraries("opengl32", "glu32"))
      return nullptr;

   // Any GL that gives a context counts, a software renderer included.
   bool accelerated = false;
   PixelFormatDescriptor pfd;
   Platform::setupPixelFormatDescriptor(pfd, 16, 16);
   if (Platform::chooseBestPixelFormat(VideoWindow::describePixelFormat, nullptr, pfd, false))
      accelerated = VideoWindow::canCreateContext(pfd);
   glUnloadLibraries();

   if (!accelerated)
      return nullptr;
   OpenGLDevice* device = new OpenGLDevice;
   // Windowed mode is permitted for this device, so setScreenMode honours windowed requests.
   device->mFullScreenOnly = false;
   return device;
}

// Rebuilds mResolutionList from the display's modes, filtered by addMode. When none survive, it
// uses the standard sizes that fit the desktop, at desktop depth. Example: a 1280x1024x32 desktop
// gets 640x480 through 1280x1024 (six modes), and 1600x1200 is dropped. A desktop depth other than
// 16 or 32 fails addMode for every fallback, leaving the list empty.
void OpenGLDevice::init()
{
   mResolutionList.clear();
   const PlatformWindow::State& state = PlatformWindow::state();
   const U32 desktopBpp = U32(state.desktopBpp);
   Vector<Resolution> modes;
   VideoWindow::listDisplayModes(modes);
   for (const Resolution& mode : modes)
      OpenGLModes::addMode(mResolutionList, mode, gBitDepthSwitchAllowed, desktopBpp);
   if (mResolutionList.empty())
   {
      for (const Resolution& standard : gStandardModes)
         if (S32(standard.w) <= state.desktopWidth && S32(standard.h) <= state.desktopHeight)
            OpenGLModes::addMode(mResolutionList, Resolution(standard.w, standard.h, desktopBpp),
                                 gBitDepthSwitchAllowed, desktopBpp);
   }
}

// Tears down any existing context and window, reloads the libraries and applies the mode with
// forceIt set. It then saves the gamma ramp, logs the driver, restores textures and initialises
// extensions. When the driver differs from the profiled one, it re-profiles, filters the list and
// reapplies the stored resolution preference.
bool OpenGLDevice::activate(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   Con::printf("Activating the OpenGL display device...");

   // Textures are dropped before their context is deleted and restored below only once a new
   // context is current. On a first activation there is nothing to drop.
   bool texturesKilled = false;
   if (gContext)
   {
      VideoWindow::killTextures();
      texturesKilled = true;
      Con::printf("Making the rendering context not current...");
      if (!wglMakeCurrent(nullptr, nullptr))
         return false;
      Con::printf("Deleting the rendering context ...");
      if (!wglDeleteContext(gContext))
         return false;
      gContext = nullptr;
   }
   if (VideoWindow::getWindow())
   {
      if (gDeviceContext)
         Con::printf("Releasing the device context...");
      gDeviceContext = nullptr;
      Con::printf("Destroying the window...");
      VideoWindow::destroyAppWindow();
   }

   glUnloadLibraries();
   if (!glLoadLibraries("opengl32", "glu32"))
      return false;

   // forceIt is true so the mode is applied even when it matches the current one. repaint is
   // false, so no resetCanvas call is made here. The window was destroyed above, so setScreenMode
   // builds a new window and context.
   if (!setScreenMode(width, height, bpp, fullScreen || mFullScreenOnly, true, false))
      return false;

   // Read after the window exists. mRestoreGamma records whether the read succeeded, so shutdown
   // restores only a ramp that was actually read.
   mRestoreGamma = VideoWindow::getGammaRamp(mOriginalRamp);

   const char* vendor = glText(GL_VENDOR);
   const char* renderer = glText(GL_RENDERER);
   const char* version = glText(GL_VERSION);
   Con::printf("OpenGL driver information:");
   if (vendor)
      Con::printf("  Vendor: %s", vendor);
   if (renderer)
      Con::printf("  Renderer: %s", renderer);
   if (version)
      Con::printf("  Version: %s", version);

   if (texturesKilled)
      VideoWindow::resurrectTextures();

   // Runs with the new context current.
   glExtensionInit();
   Con::setVariable("$pref::Video::displayDevice", "OpenGL");

   // Profiling runs only when it is not disabled and the driver changed since the last profile.
   // The filtered list then limits the reapplied mode.
   if (!Con::getBoolVariable("$DisableSystemProfiling") && differsFromProfiled(vendor, renderer))
   {
      CardProfiles::profileSystem(renderer, vendor);
      Video::filterResolutionList(mResolutionList, Con::getBoolVariable("$pref::Video::clipHigh"),
                                  Con::getBoolVariable("$pref::Video::only16"));
      S32 w = 0, h = 0, b = 0;
      // Fields that fail to parse stay 0 and negatives clamp to 0. Example: "800 600" gives bpp 0,
      // which the windowed path replaces with the desktop depth and the full-screen path snaps to
      // the nearest listed mode. A width below 480 makes setScreenMode return false; that result
      // is not checked.
      std::sscanf(Con::getVariable("$pref::Video::resolution"), "%d %d %d", &w, &h, &b);
      setScreenMode(U32(w > 0 ? w : 0), U32(h > 0 ? h : 0), U32(b > 0 ? b : 0),
                    Con::getBoolVariable("$pref::Video::fullScreen", true), false, false);
   }

   if (gGLState.swapIntervalSupported)
      setVerticalSync(!Con::getBoolVariable("$pref::Video::disableVerticalSync"));

   Con::setBoolVariable("$pref::OpenGL::allowTexGen", true);
   return true;
}

// Restores the saved gamma while the window exists, releases the context (deleting it only when
// $pref::Video::deleteContext is true), clears both handles and leaves full screen when it was
// active.
void OpenGLDevice::shutdown()
{
   Con::printf("Shutting down the OpenGL display device...");
   if (gContext)
   {
      if (mRestoreGamma && VideoWindow::getWindow())
         VideoWindow::setGammaRamp(mOriginalRamp, mOriginalRamp + 256, mOriginalRamp + 512);
      Con::printf("Making the GL rendering context not current...");
      wglMakeCurrent(nullptr, nullptr);
      // With the preference false, the context is only made not current, yet gContext is still
      // nulled, so the handle is dropped.
      if (Con::getBoolVariable("$pref::Video::deleteContext", true))
      {
         Con::printf("Deleting the GL rendering context...");
         wglDeleteContext(gContext);
      }
      gContext = nullptr;
   }
   if (gDeviceContext)
   {
      Con::printf("Releasing the device context...");
      gDeviceContext = nullptr;
   }
   if (Video::isFullScreen())
   {
      const PlatformWindow::State& state = PlatformWindow::state();
      Con::printf("Restoring the desktop display settings (%dx%dx%d)...", state.desktopWidth,
                  state.desktopHeight, state.desktopBpp);
      VideoWindow::leaveFullScreen();
   }
}

// In order, it adjusts the request (windowed limits, the 480x360 minimum, full-screen snapping)
// and returns early when nothing changes. It then decides whether the window must be rebuilt and
// tears it down if so. Next it switches the display and creates the window with its pixel format.
// Finally it acquires the device context and creates the rendering context.
bool OpenGLDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt,
                                 bool repaint)
{
   const PlatformWindow::State& state = PlatformWindow::state();
   // Negative desktop sizes clamp to 0. An unknown desktop depth defaults to 32.
   const U32 desktopWidth = U32(state.desktopWidth > 0 ? state.desktopWidth : 0);
   const U32 desktopHeight = U32(state.desktopHeight > 0 ? state.desktopHeight : 0);
   const U32 desktopBpp = U32(state.desktopBpp > 0 ? state.desktopBpp : 32);

   if (!fullScreen)
   {
      if (mFullScreenOnly)
      {
         Con::warnf("OpenGLDevice::setScreenMode - device or desktop color depth does not allow "
                    "windowed mode!");
         fullScreen = true;
      }
      else if (width >= desktopWidth || height >= desktopHeight)
      {
         Con::warnf("OpenGLDevice::setScreenMode -- can't switch to resolution larger than desktop "
                    "in windowed mode!");
         OpenGLModes::windowedFallback(mResolutionList, desktopWidth, desktopHeight, width, height);
      }
   }

   // Checked after the windowed fallback, so the fallback's size must also meet the minimum.
   if (width < 480 || height < 360)
   {
      Con::warnf("OpenGLDevice::setScreenMode -- can't go smaller than 480x360!");
      return false;
   }

   // Full-screen requests are snapped to the closest listed mode. Windowed mode always uses the
   // desktop depth, whatever bpp was passed.
   if (fullScreen)
      OpenGLModes::snapFullScreen(mResolutionList, mFullScreenOnly, width, height, bpp);
   else
      bpp = desktopBpp;

   // An unchanged mode returns true without touching the window or context, unless forceIt is set.
   if (!forceIt && Video::smCurrentRes == Resolution(width, height, bpp) &&
       Video::smIsFullScreen == fullScreen)
      return true;

   Con::printf("Setting screen mode to %dx%dx%d (%s)...", S32(width), S32(height), S32(bpp),
               fullScreen ? "fs" : "w");

   bool texturesKilled = false;
   // A pixel format is set only on a freshly created window, so a depth change needs a new window.
   // Safe mode also rebuilds the window for any full-screen target and any style change.
   const bool newWindow =
      !VideoWindow::getWindow() || bpp != Video::smCurrentRes.bpp ||
      (Con::getBoolVariable("$pref::Video::safeModeOn") &&
       (fullScreen || fullScreen != Video::smIsFullScreen));

   if (newWindow)
   {
      if (gContext)
      {
         VideoWindow::killTextures();
         texturesKilled = true;
         Con::printf("Making the rendering context not current...");
         if (!wglMakeCurrent(nullptr, nullptr))
            return false;
         Con::printf("Deleting the rendering context...");
         if (Con::getBoolVariable("$pref::Video::deleteContext", true) && !wglDeleteContext(gContext))
            return false;
         gContext = nullptr;
      }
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
   }
   else if (fullScreen != Video::smIsFullScreen)
      Con::printf("Changing the window style...");

   void* window = VideoWindow::getWindow();
   if (fullScreen)
   {
      Con::printf("Changing the display settings to %dx%dx%d...", S32(width), S32(height), S32(bpp));
      // With no window yet, the display switch is skipped here. The window is then created with
      // the full-screen flag below.
      if (window)
      {
         if (!VideoWindow::enterFullScreen(width, height))
         {
            // On failure, the stored preference is cleared and the desktop restored before
            // returning false. The old window and context may already have been torn down at this
            // point.
            Video::smIsFullScreen = false;
            Con::setBoolVariable("$pref::Video::fullScreen", false);
            VideoWindow::leaveFullScreen();
            Con::errorf("OpenGLDevice::setScreenMode - ChangeDisplaySettings failed.");
            Platform::showMessage("Display Change Failed",
                                  "Hardware failed to switch to the specified mode.");
            return false;
         }
      }
      Video::smIsFullScreen = true;
   }
   else if (Video::smIsFullScreen)
   {
      Con::printf("Changing to the desktop display settings (%dx%dx%d)...", S32(desktopWidth),
                  S32(desktopHeight), S32(desktopBpp));
      if (window)
         VideoWindow::leaveFullScreen();
      Video::smIsFullScreen = false;
   }
   // The preference mirrors the state actually reached.
   Con::setBoolVariable("$pref::Video::fullScreen", Video::smIsFullScreen);

   PixelFormatDescriptor pfd;
   // pixelFormat stays 0 when the existing window is reused, which skips wglSetPixelFormat below.
   S32 pixelFormat = 0;
   if (!window)
   {
      // The format must be known before the window exists: the window is
      // created for it.
      Platform::setupPixelFormatDescriptor(pfd, bpp, 24);
      pixelFormat = Platform::chooseBestPixelFormat(VideoWindow::describePixelFormat, nullptr, pfd, false);
      if (!pixelFormat)
         return false;
      VideoWindow::requestPixelFormat(pfd);

      Con::printf("Creating a new %swindow...", fullScreen ? "full-screen " : "");
      window = VideoWindow::createAppWindow(fullScreen, int(width), int(height));
      if (!window)
         return false;
   }

   if (!fullScreen)
      VideoWindow::resizeWindow(width, height, true);

   // Vertical sync is reapplied only when a new device context was acquired.
   const bool newDeviceContext = !gDeviceContext;
   if (!gDeviceContext)
   {
      Con::printf("Acquiring a new device context...");
      gDeviceContext = VideoWindow::getDeviceContext(window);
   }

   if (pixelFormat)
   {
      if (!wglSetPixelFormat(gDeviceContext, pixelFormat, &pfd))
         return false;
      Con::printf("Pixel format set:");
      Con::printf("  %d color bits, %d depth bits, %d stencil bits", pfd.colorBits, pfd.depthBits,
                  pfd.stencilBits);
   }

   if (!gContext)
   {
      Con::printf("Creating a new rendering context...");
      gContext = wglCreateContext(gDeviceContext);
      if (!gContext)
         return false;
      Con::printf("Making the new rendering context current...");
      if (!wglMakeCurrent(gDeviceContext, gContext))
         return false;
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      if (texturesKilled)
         VideoWindow::resurrectTextures();
   }

   // Set again on every mode change, not only when a context is created.
   glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
   if (newDeviceContext && gGLState.swapIntervalSupported)
      setVerticalSync(!Con::getBoolVariable("$pref::Video::disableVerticalSync"));

   // Publishes the mode only after every step succeeded.
   VideoWindow::publishResolution(width, height, bpp);

   VideoWindow::showWindow(true);

   if (repaint)
      Con::evaluate("resetCanvas();");
   return true;
}

// Valid only after setScreenMode has acquired a device context.
void OpenGLDevice::swapBuffers()
{
   wglSwapBuffers(gDeviceContext);
}

// Returns vendor, renderer, version and extensions separated by tabs, with nulls replaced by "".
// The size is the string lengths plus 3 tabs and the terminator. Example: "A", "B", "1", "" gives
// 7 bytes for "A\tB\t1\t".
const char* OpenGLDevice::getDriverInfo()
{
   const char* vendor = glText(GL_VENDOR);
   const char* renderer = glText(GL_RENDERER);
   const char* version = glText(GL_VERSION);
   const char* extensions = glText(GL_EXTENSIONS);
   vendor = vendor ? vendor : "";
   renderer = renderer ? renderer : "";
   version = version ? version : "";
   extensions = extensions ? extensions : "";
   const U32 size = U32(std::strlen(vendor) + std::strlen(renderer) + std::strlen(version) +
                        std::strlen(extensions) + 4);
   char* result = Con::getReturnBuffer(size);
   Platform::stringPrintf(result, size, "%s\t%s\t%s\t%s", vendor, renderer, version, extensions);
   return result;
}

// Reads the full 768-entry ramp, but gammaFromRamp estimates gamma from the red block only.
bool OpenGLDevice::getGammaCorrection(F32& gamma)
{
   U16 ramp[256 * 3];
   if (!VideoWindow::getWindow() || !VideoWindow::getGammaRamp(ramp))
      return false;
   return OpenGLModes::gammaFromRamp(ramp, gamma);
}

bool OpenGLDevice::setGammaCorrection(F32 gamma)
{
   if (!VideoWindow::getWindow())
      return false;
   U16 ramp[256];
   OpenGLModes::rampFromGamma(gamma, ramp);
   // The same 256-entry ramp is used for red, green and blue. Without a window the call returns
   // false.
   return VideoWindow::setGammaRamp(ramp, ramp, ramp);
}

bool OpenGLDevice::setVerticalSync(bool on)
{
   if (!gGLState.swapIntervalSupported)
      return false;
   // Swap interval 1 waits for vertical retrace; 0 does not.
   return wglSwapIntervalEXT(on ? 1 : 0) != 0;
}

void VideoWindow::killTextures()
{
   Con::printf("Killing the texture manager...");
   // Without a game object, only the message is printed.
   if (gGame)
      gGame->dropTextures();
}

void VideoWindow::resurrectTextures()
{
   Con::printf("Resurrecting the texture manager...");
   if (gGame)
      gGame->restoreTextures();
}

// Records the mode as current, sizes the platform window and writes the "w h bpp" preference that
// activate parses back. Example: 1024, 768, 32 gives "1024 768 32".
void VideoWindow::publishResolution(U32 width, U32 height, U32 bpp)
{
   Video::smCurrentRes = Resolution(width, height, bpp);
   Platform::setWindowSize(S32(width), S32(height));
   char text[48];
   Platform::stringPrintf(text, sizeof(text), "%d %d %d", S32(width), S32(height), S32(bpp));
   Con::setVariable("$pref::Video::resolution", text);
}
