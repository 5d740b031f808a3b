#ifndef PLATFORM_VIDEOWINDOW_H
#define PLATFORM_VIDEOWINDOW_H

// The game window and display as the display devices (openGLDevice.cpp,
// d3dDevice.cpp, voodoo2Device.cpp) drive them. The system layer implements
// the window operations; the texture and resolution steps are portable.

#include "core/tVector.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/types.h"

struct GlideReport;

namespace VideoWindow
{
   // ---- system layer ----------------------------------------------------------

   // Starts the video system once; false when it cannot start.
   bool initVideo();
   void shutdownVideo();

   // The game window (an opaque system handle) or null.
   void* getWindow();
   // Creates the game window (hidden until shown) for the pixel format last
   // requested.
   void* createAppWindow(bool fullScreen, int width, int height);
   void destroyAppWindow();
   // The drawing surface GL contexts of the window are made on.
   GLDeviceContext getDeviceContext(void* window);

   // A hidden window for probes (with GL when openGL is set), or null.
   void* createProbeWindow(bool openGL);
   void destroyProbeWindow(void* window);
   // Whether a GL context can be made and made current on a probe window
   // with format pfd, through the loaded GL library.
   bool canCreateContext(const PixelFormatDescriptor& pfd);

   // The GL attributes the next window and context are created with.
   void requestPixelFormat(const PixelFormatDescriptor& pfd);
   // The formats this system offers (the window layer's list).
   S32 describePixelFormat(void* context, S32 index, PixelFormatDescriptor* pfd);

   // The display's modes, depth as 16 or 32 bits.
   void listDisplayModes(Vector<Resolution>& modes);
   // Full screen at width x height on the game window; false when the
   // display refuses.
   bool enterFullScreen(U32 width, U32 height);
   void leaveFullScreen();
   // Client size of the game window, centred on the desktop when asked.
   void resizeWindow(U32 width, U32 height, bool centre);
   void showWindow(bool raise);

   // 3 x 256 entries, red, green, blue.
   bool getGammaRamp(U16* ramp);
   bool setGammaRamp(const U16* red, const U16* green, const U16* blue);

   // What the Voodoo2 board's driver libraries tell about the board.
   void readGlideReport(GlideReport& report);

   // ---- portable ----------------------------------------------------------------

   // Every display device drops the GL textures before its context goes and
   // rebuilds them once the new one is current.
   void killTextures();
   void resurrectTextures();
   // Records a mode change: the video layer's current resolution, the window
   // size and $pref::Video::resolution.
   void publishResolution(U32 width, U32 height, U32 bpp);
}

#endif
