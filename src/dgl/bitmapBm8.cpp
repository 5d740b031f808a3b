// The system's own paletted bitmap file (".bm8"), little-endian:
// U32 byte size N, U32 width, U32 height, U32 bytes per pixel, U32 mip level
// count M (at most 12), M x U32 level offsets, the palette in its stream form,
// then N bytes of pixels.

#include "console/console.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"

bool GBitmap::readBM8(Stream& stream)
{
   deleteImage();

   U32 byteSize, width, height, bpp, levels;
   if (!stream.read(&byteSize) || !stream.read(&width) || !stream.read(&height) || !stream.read(&bpp) ||
       !stream.read(&levels))
      return false;
   if (levels < 1 || levels > c_maxMipLevels)
   {
      BitmapIO::readError("GBitmap::readBM8", "%u mip levels (at most %u)", levels, c_maxMipLevels);
      return false;
   }
   U32 offsets[c_maxMipLevels];
   for (U32 i = 0; i < c_maxMipLevels; i++)
      offsets[i] = 0xFFFFFFFFu;
   for (U32 i = 0; i < levels; i++)
   {
      if (!stream.read(&offsets[i]))
         return false;
   }
   // Paletted pixels are one byte each; the layout must fit the data.
   if (bpp != 1 || byteSize > BitmapIO::pixelByteLimit() ||
       !BitmapIO::validLayout(width, height, 1, levels, offsets, byteSize))
   {
      BitmapIO::readError("GBitmap::readBM8", "stored sizes or offsets do not fit a %ux%u bitmap", width, height);
      return false;
   }

   if (!BitmapIO::mayHold(stream, 8 + 1024 + byteSize))
      return false;
   GPalette* palette = new GPalette;
   if (!palette->read(stream))
   {
      delete palette;
      return false;
   }
   U8* bits = new U8[byteSize];
   if (!BitmapIO::readAll(stream, byteSize, bits))
   {
      delete palette;
      delete[] bits;
      return false;
   }

   mInternalFormat = Palettized;
   mBits = bits;
   mByteSize = byteSize;
   mWidth = width;
   mHeight = height;
   mBytesPerPixel = 1;
   mNumMipLevels = levels;
   for (U32 i = 0; i < c_maxMipLevels; i++)
      mMipLevelOffsets[i] = offsets[i];
   mPalette = palette;
   return true;
}
