#ifndef PLATFORMPOSIX_POSIXVIDEO_H
#define PLATFORMPOSIX_POSIXVIDEO_H

// Window and GL state of the POSIX layer, shared by the window, the GL
// entry functions and the display devices.

#include <SDL.h>

#include "platform/platformGL.h"

namespace PosixVideo
{
   // Starts the video subsystem once; without a display the off-screen
   // driver is used.
   bool initVideo();
   void shutdownVideo();

   SDL_Window* getWindow();
   // Creates the game window (hidden until shown) with the GL attributes
   // last requested.
   SDL_Window* createAppWindow(bool fullScreen, int width, int height);
   void destroyAppWindow();

   // The GL attributes the next window and context are created with.
   void requestPixelFormat(const PixelFormatDescriptor& pfd);

   // The formats this system offers (the window layer's list).
   S32 describePixelFormat(void* context, S32 index, PixelFormatDescriptor* pfd);

   // Every display device drops the GL textures before its context goes and
   // rebuilds them once the new one is current.
   void killTextures();
   void resurrectTextures();
   // Records a mode change: the video layer's current resolution, the window
   // size and $pref::Video::resolution.
   void publishResolution(U32 width, U32 height, U32 bpp);
}

#endif
