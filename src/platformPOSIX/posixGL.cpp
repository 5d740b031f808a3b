// GL driver libraries and the window-system entry functions of the GL table,
// backed by the system GL library and SDL.

#include "platform/platformGLDriver.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>

#include "platform/platformWindow.h"
#include "platform/videoWindow.h"

#include <SDL.h>

namespace
{
   // Handle of the most recent successful libGL.so.1 load. loadLibrary sets it, freeLibrary clears
   // it when that handle is freed, and kgGetProcAddress uses it as its last lookup.
   void* gLastGLLibrary = nullptr;
   // The format last accepted by kgSetPixelFormat. It is one value for the whole process, not one
   // per device context, and stays 0 until a format is set.
   S32 gPixelFormat = 0;

   // Copying context state is not supported, so every call reports failure.
   GLboolean kgCopyContext(GLRenderContext, GLRenderContext, GLuint)
   {
      return GL_FALSE;
   }

   // The device context is an SDL_Window pointer throughout this file. A null one yields no
   // context without calling SDL.
   GLRenderContext kgCreateContext(GLDeviceContext dc)
   {
      if (!dc)
         return nullptr;
      return SDL_GL_CreateContext(static_cast<SDL_Window*>(dc));
   }

   // A null context reports failure. Any other is deleted and reported as deleted, since SDL gives
   // no result for the delete.
   GLboolean kgDeleteContext(GLRenderContext rc)
   {
      if (!rc)
         return GL_FALSE;
      SDL_GL_DeleteContext(static_cast<SDL_GLContext>(rc));
      return GL_TRUE;
   }

   GLRenderContext kgGetCurrentContext()
   {
      return SDL_GL_GetCurrentContext();
   }

   GLDeviceContext kgGetCurrentDC()
   {
      return SDL_GL_GetCurrentWindow();
   }

   // Making a context current needs a window and a successful SDL call. A null context releases
   // the current one: with no window given it uses SDL's current window, and if there is none,
   // nothing is current and the call succeeds.
   GLboolean kgMakeCurrent(GLDeviceContext dc, GLRenderContext rc)
   {
      SDL_Window* window = static_cast<SDL_Window*>(dc);
      if (!rc)
      {
         // Releasing needs a window only to name the display.
         if (!window)
            window = SDL_GL_GetCurrentWindow();
         if (!window)
            return GL_TRUE;
         return SDL_GL_MakeCurrent(window, nullptr) == 0 ? GL_TRUE : GL_FALSE;
      }
      return window && SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(rc)) == 0 ? GL_TRUE
                                                                                     : GL_FALSE;
   }

   GLboolean kgShareLists(GLRenderContext, GLRenderContext)
   {
      return GL_FALSE;
   }

   GLboolean kgDescribeLayerPlane(GLDeviceContext, GLint, GLint, GLuint, void*)
   {
      return GL_FALSE;
   }

   // Delegates to the video window. The third argument is ignored.
   GLint kgDescribePixelFormat(GLDeviceContext dc, GLint format, GLuint, PixelFormatDescriptor* pfd)
   {
      return VideoWindow::describePixelFormat(dc, format, pfd);
   }

   // A null request yields 0. Otherwise a local copy of the request goes to the best-match search,
   // which describes each candidate through VideoWindow.
   GLint kgChoosePixelFormat(GLDeviceContext dc, const PixelFormatDescriptor* pfd)
   {
      if (!pfd)
         return 0;
      PixelFormatDescriptor request = *pfd;
      return Platform::chooseBestPixelFormat(VideoWindow::describePixelFormat, dc, request, false);
   }

   GLint kgGetPixelFormat(GLDeviceContext)
   {
      return gPixelFormat;
   }

   // The format is checked by describing it first. If describe returns 0 or less, or the format is
   // below 1, gPixelFormat is left unchanged. On success the described descriptor, not the passed
   // one, goes to VideoWindow::requestPixelFormat.
   GLboolean kgSetPixelFormat(GLDeviceContext dc, GLint format, const PixelFormatDescriptor*)
   {
      PixelFormatDescriptor pfd;
      if (VideoWindow::describePixelFormat(dc, format, &pfd) <= 0 || format < 1)
         return GL_FALSE;
      VideoWindow::requestPixelFormat(pfd);
      gPixelFormat = format;
      return GL_TRUE;
   }

   // SDL's swap gives no result, so any non-null window reports success.
   GLboolean kgSwapBuffers(GLDeviceContext dc)
   {
      if (!dc)
         return GL_FALSE;
      SDL_GL_SwapWindow(static_cast<SDL_Window*>(dc));
      return GL_TRUE;
   }

   GLboolean kgSwapInterval(GLint interval)
   {
      // SDL returns 0 when the interval was accepted.
      return SDL_GL_SetSwapInterval(interval) == 0 ? GL_TRUE : GL_FALSE;
   }

   GLint kgGetSwapInterval()
   {
      return SDL_GL_GetSwapInterval();
   }

   // Declared ahead because the table below holds its address, and its body searches that table.
   void* kgGetProcAddress(const char* name);

   // The window-system names this layer answers itself.
   const GLDriver::OwnFunction gOwnFunctions[] = {
      {"wglCopyContext", reinterpret_cast<void*>(&kgCopyContext)},
      {"wglCreateContext", reinterpret_cast<void*>(&kgCreateContext)},
      {"wglDeleteContext", reinterpret_cast<void*>(&kgDeleteContext)},
      {"wglGetCurrentContext", reinterpret_cast<void*>(&kgGetCurrentContext)},
      {"wglGetCurrentDC", reinterpret_cast<void*>(&kgGetCurrentDC)},
      {"wglGetProcAddress", reinterpret_cast<void*>(&kgGetProcAddress)},
      {"wglMakeCurrent", reinterpret_cast<void*>(&kgMakeCurrent)},
      {"wglShareLists", reinterpret_cast<void*>(&kgShareLists)},
      {"wglDescribeLayerPlane", reinterpret_cast<void*>(&kgDescribeLayerPlane)},
      {"wglChoosePixelFormat", reinterpret_cast<void*>(&kgChoosePixelFormat)},
      {"wglDescribePixelFormat", reinterpret_cast<void*>(&kgDescribePixelFormat)},
      {"wglGetPixelFormat", reinterpret_cast<void*>(&kgGetPixelFormat)},
      {"wglSetPixelFormat", reinterpret_cast<void*>(&kgSetPixelFormat)},
      {"wglSwapBuffers", reinterpret_cast<void*>(&kgSwapBuffers)},
      {"wglSwapIntervalEXT", reinterpret_cast<void*>(&kgSwapInterval)},
      {"wglGetSwapIntervalEXT", reinterpret_cast<void*>(&kgGetSwapInterval)},
   };

   // Lookup order: this layer's own window-system names first, so they never reach the system
   // library. Next SDL's loader, which is asked only once SDL video is initialised. Last, dlsym on
   // the last loaded libGL. Null if all three miss.
   void* kgGetProcAddress(const char* name)
   {
      if (!name)
         return nullptr;
      if (void* own = GLDriver::findOwnFunction(gOwnFunctions, name))
         return own;
      if (SDL_WasInit(SDL_INIT_VIDEO))
         if (void* address = SDL_GL_GetProcAddress(name))
            return address;
      return gLastGLLibrary ? dlsym(gLastGLLibrary, name) : nullptr;
   }

   bool nameContains(const char* name, const char* part)
   {
      return strcasestr(name, part) != nullptr;
   }
}

// Maps library names case-insensitively. For example, "OPENGL32.DLL" contains "opengl32" and opens
// libGL.so.1, and "GLU32.DLL" opens libGLU.so.1. Names containing "d3d" or "3dfx" yield null. Any
// other name goes to dlopen unchanged, and a null or empty name yields null.
void* GLDriver::loadLibrary(const char* name)
{
   if (!name || !*name)
      return nullptr;
   const char* file = name;
   // The GL-over-Direct3D and Voodoo2 libraries do not exist here.
   if (nameContains(name, "d3d") || nameContains(name, "3dfx"))
      return nullptr;
   if (nameContains(name, "opengl32"))
      file = "libGL.so.1";
   else if (nameContains(name, "glu32"))
      file = "libGLU.so.1";
   void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
   // Only a libGL.so.1 load updates gLastGLLibrary. A later load replaces the earlier handle there
   // without closing it.
   if (library && std::strcmp(file, "libGL.so.1") == 0)
      gLastGLLibrary = library;
   return library;
}

void GLDriver::freeLibrary(void* library)
{
   if (!library)
      return;
   // Cleared before dlclose so that kgGetProcAddress never looks symbols up in a closed handle.
   if (library == gLastGLLibrary)
      gLastGLLibrary = nullptr;
   dlclose(library);
}

void* GLDriver::findSymbol(void* library, const char* name)
{
   if (!library || !name)
      return nullptr;
   // The table is searched before the library, so the window-system names resolve to this layer
   // even when the library itself exports them.
   if (void* own = GLDriver::findOwnFunction(gOwnFunctions, name))
      return own;
   return dlsym(library, name);
}
