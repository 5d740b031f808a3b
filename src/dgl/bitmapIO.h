#ifndef DGL_BITMAPIO_H
#define DGL_BITMAPIO_H

// Shared by the image readers: the byte-moving callbacks the image libraries
// are handed, the check of a stored mip chain layout, and the loading of an
// image file with one message naming it when it does not read.

#include "core/stream.h"
#include "platform/platformString.h"
#include "platform/types.h"

class GBitmap;

namespace BitmapIO
{
   // Reads up to count bytes: count when all of them arrived, the bytes
   // actually moved past when the stream ends early, 0 on any other error.
   // A stream may answer a read that ran into its end as successful, so the
   // position decides, not the result alone.
   U32 readSome(Stream& stream, U32 count, void* buffer);

   // The largest pixel block the readers and GBitmap::allocateBitmap accept:
   // GBitmap::c_maxPixelBytes at start. A program may lower it (a larger
   // value is taken as c_maxPixelBytes) so that no file makes it take more.
   U32 pixelByteLimit();
   void setPixelByteLimit(U32 bytes);

   // True only when all count bytes arrived.
   bool readAll(Stream& stream, U32 count, void* buffer);

   // False when the stream is known to end before count more bytes, so a
   // stated size is refused before memory is taken for it. Streams that do
   // not know their size (0) are given the benefit of the doubt.
   bool mayHold(Stream& stream, U32 count);

   // False when the stream is known to end too soon to decode into bytes of
   // output at no more than ratio output bytes per byte left in it (the
   // most its compression can achieve) plus a fixed allowance; buffered bytes
   // were read from it ahead and not yet decoded. Checked before the pixels
   // are allocated, so a short file claiming a large image takes no memory
   // for it.
   bool mayExpandTo(Stream& stream, U64 bytes, U32 ratio, U32 allowance, U32 buffered = 0);

   // True when levels (1..12) levels of a width x height chain at bpp bytes
   // per pixel lie in order inside byteSize bytes at the given offsets.
   bool validLayout(U32 width, U32 height, U32 bpp, U32 levels, const U32* offsets, U32 byteSize);

   // A reader's account of why it failed. While loadFile reads a file, the
   // first account is kept for loadFile's message; otherwise it is printed at
   // once as "<operation> - <detail>".
   void readError(const char* operation, const char* format, ...) KG_PRINTF_FORMAT(2, 3);

   // A fresh bitmap (not cached; the caller owns it) from the resource at
   // path, or null. A file that is there but does not read prints one error
   // naming it; later failures of the same file stay quiet until it has read
   // again, since callers may ask for an image every frame.
   GBitmap* loadFile(const char* path);
   // Forgets which files were reported: the texture manager's end, after
   // which a new one reports each damaged file again.
   void forgetReported();
}

#endif
