/*
 * Reads images from one file while charging their pixel bytes against that file's remaining
 * budget. read and take draw down the same counter in the order the file is read.
 */
#include "dgl/imageBudget.h"

#include "console/console.h"
#include "dgl/gBitmap.h"

bool ImageBudget::read(Stream& stream, GBitmap& bitmap, bool raw, const char* operation)
{
   const bool ok = raw ? bitmap.readBitmap(stream) : bitmap.readPNGWithin(stream, MaxSide, mLeft);
   // A 512 by 256 image at 3 bytes a pixel charges 393216 bytes.
   const U64 bytes = ok ? U64(bitmap.getWidth()) * bitmap.getHeight() * bitmap.getBytesPerPixel() : 0;
   if (ok && bitmap.getWidth() <= MaxSide && bitmap.getHeight() <= MaxSide && take(bytes)) return true;
   Con::errorf("%s: an image is damaged, has a side above %u or goes beyond the %llu bytes of image memory left "
               "to its file",
               operation, MaxSide, (unsigned long long)mLeft);
   bitmap.deleteImage();
   return false;
}

bool ImageBudget::take(U64 bytes)
{
   if (bytes > mLeft) return false;
   mLeft -= bytes;
   return true;
}
