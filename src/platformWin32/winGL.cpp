// GL driver libraries and the window-system entry functions of the GL table
// on Windows. Contexts, current-context queries and extension look-ups come
// from the driver's own wgl entries; the pixel-format and swap entries are
// answered here, since the table's descriptor is the engine's own record.

#include "platform/platformGLDriver.h"

#include <windows.h>

#include <cstring>

#include "platform/platformLibrary.h"
#include "platform/platformWindow.h"
#include "platform/videoWindow.h"

namespace
{
   typedef PROC(WINAPI* SystemGetProcAddress)(LPCSTR name);

   // Set together only when GLDriver::loadLibrary loads opengl32.dll, and cleared together by
   // freeLibrary when that library goes, so kgGetProcAddress never calls into an unloaded library.
   void* gLastGLLibrary = nullptr;
   SystemGetProcAddress gSystemGetProcAddress = nullptr;

   // The size argument is ignored; the answer comes from VideoWindow's own records, not from the
   // system.
   GLint kgDescribePixelFormat(GLDeviceContext dc, GLint format, GLuint, PixelFormatDescriptor* pfd)
   {
      return VideoWindow::describePixelFormat(dc, format, pfd);
   }

   // The caller's descriptor is copied and matched against the formats
   // VideoWindow::describePixelFormat reports; a null descriptor gives 0, meaning no format.
   GLint kgChoosePixelFormat(GLDeviceContext dc, const PixelFormatDescriptor* pfd)
   {
      if (!pfd)
         return 0;
      PixelFormatDescriptor request = *pfd;
      return Platform::chooseBestPixelFormat(VideoWindow::describePixelFormat, dc, request, false);
   }

   GLint kgGetPixelFormat(GLDeviceContext dc)
   {
      // A null context gives 0, which no pixel format uses.
      return dc ? GetPixelFormat(static_cast<HDC>(dc)) : 0;
   }

   // The engine's descriptor is ignored: SetPixelFormat gets the system's own description of the
   // chosen format, and formats below 1 are refused because numbering starts at 1.
   GLboolean kgSetPixelFormat(GLDeviceContext dc, GLint format, const PixelFormatDescriptor*)
   {
      if (!dc || format < 1)
         return GL_FALSE;
      PIXELFORMATDESCRIPTOR system;
      if (!DescribePixelFormat(static_cast<HDC>(dc), format, sizeof(system), &system))
         return GL_FALSE;
      return SetPixelFormat(static_cast<HDC>(dc), format, &system) ? GL_TRUE : GL_FALSE;
   }

   GLboolean kgSwapBuffers(GLDeviceContext dc)
   {
      // A null context gives GL_FALSE without calling the system.
      return dc && SwapBuffers(static_cast<HDC>(dc)) ? GL_TRUE : GL_FALSE;
   }

   // Declared ahead because the table below points at it, and its body searches that table.
   void* kgGetProcAddress(const char* name);

   // Names found here get the engine's functions instead of the library's exports, whether they
   // are asked for through kgGetProcAddress or GLDriver::findSymbol.
   const GLDriver::OwnFunction gOwnFunctions[] = {
      {"wglGetProcAddress", reinterpret_cast<void*>(&kgGetProcAddress)},
      {"wglChoosePixelFormat", reinterpret_cast<void*>(&kgChoosePixelFormat)},
      {"wglDescribePixelFormat", reinterpret_cast<void*>(&kgDescribePixelFormat)},
      {"wglGetPixelFormat", reinterpret_cast<void*>(&kgGetPixelFormat)},
      {"wglSetPixelFormat", reinterpret_cast<void*>(&kgSetPixelFormat)},
      {"wglSwapBuffers", reinterpret_cast<void*>(&kgSwapBuffers)},
   };

   void* kgGetProcAddress(const char* name)
   {
      if (!name)
         return nullptr;
      // Look-up order: the engine's own entries first, then the system look-up, then the library's
      // exports, so an own entry always wins.
      if (void* own = GLDriver::findOwnFunction(gOwnFunctions, name))
         return own;
      // Extension entries need a current context; core ones are exports.
      if (gSystemGetProcAddress)
      {
         // Any result from -1 through 3 counts as no entry and falls through to the library's
         // exports.
         const PROC address = gSystemGetProcAddress(name);
         // Some drivers answer small numbers instead of null for "none".
         if (reinterpret_cast<INT_PTR>(address) > 3 || reinterpret_cast<INT_PTR>(address) < -1)
            return reinterpret_cast<void*>(address);
      }
      return gLastGLLibrary ? Platform::findSymbol(gLastGLLibrary, name) : nullptr;
   }

   // Case-insensitive suffix test. For example, "OPENGL32.DLL" ends with ".dll", while "gl" is
   // shorter than ".dll" and fails the length test.
   bool endsWithNoCase(const char* text, const char* end)
   {
      const size_t textLength = std::strlen(text);
      const size_t endLength = std::strlen(end);
      return textLength >= endLength && lstrcmpiA(text + textLength - endLength, end) == 0;
   }
}

void* GLDriver::loadLibrary(const char* name)
{
   if (!name || !*name)
      return nullptr;
   char file[MAX_PATH];
   // At most MAX_PATH - 5 characters are copied, which leaves room for the ".dll" added below plus
   // the terminator; for example, "opengl32" becomes "opengl32.dll".
   lstrcpynA(file, name, MAX_PATH - 4);
   if (!endsWithNoCase(file, ".dll"))
      lstrcatA(file, ".dll");
   void* library = Platform::loadLibrary(file);
   // Only a name equal to opengl32.dll, ignoring case, is recorded; a path with folders in it does
   // not match.
   if (library && lstrcmpiA(file, "opengl32.dll") == 0)
   {
      gLastGLLibrary = library;
      gSystemGetProcAddress =
         reinterpret_cast<SystemGetProcAddress>(Platform::findSymbol(library, "wglGetProcAddress"));
   }
   return library;
}

void GLDriver::freeLibrary(void* library)
{
   if (!library)
      return;
   if (library == gLastGLLibrary)
   {
      gLastGLLibrary = nullptr;
      gSystemGetProcAddress = nullptr;
   }
   Platform::freeLibrary(library);
}

void* GLDriver::findSymbol(void* library, const char* name)
{
   if (!library || !name)
      return nullptr;
   // Own entries shadow the library's exports here too, so asking the library directly for
   // wglSwapBuffers still gives kgSwapBuffers.
   if (void* own = GLDriver::findOwnFunction(gOwnFunctions, name))
      return own;
   return Platform::findSymbol(library, name);
}
