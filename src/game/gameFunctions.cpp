// Game-level console functions: screenshots of the canvas.

#include "game/gameFunctions.h"

#include <cstring>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformGL.h"

GBitmap* buildScreenShotBitmap(const U8* pixels, U32 width, U32 height)
{
   if (!pixels || width == 0 || height == 0) return nullptr;
   GBitmap* bitmap = new GBitmap;
   if (!bitmap->allocateBitmap(width, height, false, GBitmap::RGB))
   {
      delete bitmap;
      return nullptr;
   }
   const U32 rowBytes = width * 3;
   for (U32 y = 0; y < height; ++y)
      std::memcpy(bitmap->getAddress(0, S32(height - 1 - y)), pixels + size_t(y) * rowBytes, rowBytes);
   return bitmap;
}

bool takeScreenShot(const char* file, const char* format)
{
   // Checked before the file is opened, so a refused shot leaves no empty file.
   if (!Canvas)
   {
      Con::errorf("screenShot - there is no canvas to read.");
      return false;
   }
   const Point2I extent = Canvas->getExtent();
   if (extent.x <= 0 || extent.y <= 0 || U64(extent.x) * U64(extent.y) * 3 > U64(GBitmap::c_maxPixelBytes))
   {
      Con::errorf("screenShot - the canvas size %dx%d cannot be read.", extent.x, extent.y);
      return false;
   }

   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, file))
   {
      Con::errorf("Failed to open file '%s'.", file);
      return false;
   }

   const U32 width = U32(extent.x);
   const U32 height = U32(extent.y);
   U8* pixels = new U8[size_t(width) * height * 3]();

   // The picture is read from the buffer the canvas draws into, right after
   // it drew the whole frame and before that frame is swapped onto the
   // window: a window's front buffer cannot be read back on every driver (an
   // X server with Mesa gives black), and the back buffer is undefined after
   // a swap. Without a window (or while the canvas is not shown yet) the
   // frame is read as the last one drawn.
   const bool window = Canvas->drawsToWindow();
   if (window) Canvas->renderWholeFrame();
   GLint drawBuffer = GL_FRONT;
   glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
   // Rows are packed without padding (the default alignment of 4 would write
   // past the buffer for widths that are not a multiple of 4); the caller's
   // read buffer and alignment are restored afterwards.
   GLint savedReadBuffer = GL_BACK;
   GLint savedAlignment = 4;
   glGetIntegerv(GL_READ_BUFFER, &savedReadBuffer);
   glGetIntegerv(GL_PACK_ALIGNMENT, &savedAlignment);
   glReadBuffer(window ? GLenum(drawBuffer) : GL_FRONT);
   glPixelStorei(GL_PACK_ALIGNMENT, 1);
   glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGB, GL_UNSIGNED_BYTE, pixels);
   glPixelStorei(GL_PACK_ALIGNMENT, savedAlignment);
   glReadBuffer(GLenum(savedReadBuffer));
   // The frame read is the one the window shows from now on.
   if (window) Canvas->swapBuffers();

   GBitmap* bitmap = buildScreenShotBitmap(pixels, width, height);
   delete[] pixels;

   bool written = false;
   if (bitmap)
      written = std::strcmp(format, "JPEG") == 0 ? bitmap->writeJPEG(stream) : bitmap->writePNG(stream);
   stream.close();
   delete bitmap;
   if (!written) Con::errorf("screenShot - could not write '%s'.", file);
   return written;
}

ConsoleFunctionGroupBegin(GameFunctions, "General game functionality.");

ConsoleFunction(screenShot, void, 3, 3,
                "(string file, string format)Take a screenshot.\n\n"
                "format is one of JPEG or PNG.")
{
   takeScreenShot(argv[1], argv[2]);
}

ConsoleFunctionGroupEnd(GameFunctions);
