/*
 * Halves bitmap levels for mip chains and keeps a table holding the routine to use for each pixel
 * format. RGB and RGBA both go through one box filter over bytes. The MMX-named RGB entry uses
 * that same filter without rounding. The 5-5-5-1 and paletted entries have their own loops.
 * installBitmapRoutines picks the RGB entry from processor flags, and the table starts filled so
 * extrusion works before it runs.
 */
#include "dgl/bitmapRoutines.h"

#include "platform/platformProcessor.h"

namespace
{
   // Box-filters one level of bpp-byte pixels; rounded (+2) or truncated.
   void extrudeBytes(const U8* src, U8* dst, U32 height, U32 width, U32 bpp, bool rounded)
   {
      // An empty source writes nothing, so the destination is left untouched.
      if (width == 0 || height == 0)
         return;
      const U32 stride = width * bpp;
      // A single pixel has nothing to average with and is copied channel by channel.
      if (width == 1 && height == 1)
      {
         for (U32 c = 0; c < bpp; c++)
            dst[c] = src[c];
         return;
      }
      if (width == 1 || height == 1)
      {
         // Pairs along the long side: consecutive pixels in memory either way.
         const U32 count = (width == 1 ? height : width) / 2;
         // Odd lengths drop their last pixel: a 5 x 1 source gives 2 pixels, and channels 10 and
         // 13 give (23 + 1) >> 1 = 12.
         for (U32 i = 0; i < count; i++)
         {
            const U8* a = src + 2 * i * bpp;
            const U8* b = a + bpp;
            for (U32 c = 0; c < bpp; c++)
               *dst++ = U8((a[c] + b[c] + 1) >> 1);
         }
         return;
      }
      // Example for the four channels 1, 2, 2, 2, which sum to 7: rounded gives (7 + 2) >> 2 =
      // 1... 9 >> 2 = 2, truncated gives 7 >> 2 = 1.
      const U32 round = rounded ? 2 : 0;
      for (U32 y = 0; y < height / 2; y++)
      {
         // Rows are found with the full stride, so an odd width skips its last column without
         // shifting later rows; width 5 at 3 bytes gives stride 15 and 2 output pixels per row.
         const U8* row0 = src + 2 * y * stride;
         const U8* row1 = row0 + stride;
         for (U32 x = 0; x < width / 2; x++)
         {
            const U8* a = row0 + 2 * x * bpp;
            const U8* c0 = row1 + 2 * x * bpp;
            for (U32 c = 0; c < bpp; c++)
               *dst++ = U8((a[c] + a[c + bpp] + c0[c] + c0[c + bpp] + round) >> 2);
         }
      }
   }
}

void bitmapExtrudeRGB_c(const void* source, void* destination, U32 height, U32 width)
{
   extrudeBytes(static_cast<const U8*>(source), static_cast<U8*>(destination), height, width, 3, true);
}

void bitmapExtrudeRGBA_c(const void* source, void* destination, U32 height, U32 width)
{
   extrudeBytes(static_cast<const U8*>(source), static_cast<U8*>(destination), height, width, 4, true);
}

void bitmapExtrudePaletted_c(const void*, void* destination, U32 height, U32 width)
{
   // Matches the header's destination size, so a 5 x 1 source writes 2 bytes; no source pixel is
   // read.
   const U32 w = width > 1 ? width / 2 : 1;
   const U32 h = height > 1 ? height / 2 : 1;
   U8* dst = static_cast<U8*>(destination);
   for (U32 i = 0; i < w * h; i++)
      dst[i] = 0;
}

void bitmapExtrude5551_c(const void* source, void* destination, U32 height, U32 width)
{
   const U16* src = static_cast<const U16*>(source);
   U16* dst = static_cast<U16*>(destination);
   const U32 srcStride = width * 2;
   // Here height and width are the output size; srcStride is twice the output width, and output
   // row y reads source rows 2y and 2y + 1.
   for (U32 y = 0; y < height; y++)
   {
      const U16* row0 = src + 2 * y * srcStride;
      const U16* row1 = row0 + srcStride;
      for (U32 x = 0; x < width; x++)
      {
         const U16 t[4] = {row0[2 * x], row0[2 * x + 1], row1[2 * x], row1[2 * x + 1]};
         U32 r = 0, g = 0, b = 0;
         for (U16 p : t)
         {
            r += (p >> 11) & 0x1F;
            g += (p >> 6) & 0x1F;
            b += (p >> 1) & 0x1F;
         }
         *dst++ = U16(((r >> 2) << 11) | ((g >> 2) << 6) | ((b >> 2) << 1));
      }
   }
}

void bitmapExtrudeRGB_mmx(const void* source, void* destination, U32 height, U32 width)
{
   // Any side of 1, or a width under 4, takes the portable path, which rounds.
   if (width == 1 || height == 1 || width < 4)
   {
      bitmapExtrudeRGB_c(source, destination, height, width);
      return;
   }
   extrudeBytes(static_cast<const U8*>(source), static_cast<U8*>(destination), height, width, 3, false);
}

// Every slot starts with a routine of the same calling convention as its
// replacement, so extrusion gives sound results before the installer runs.
BitmapRoutines bitmapRoutines = {bitmapExtrude5551_c, bitmapExtrudeRGB_c, bitmapExtrudeRGBA_c,
                                 bitmapExtrudePaletted_c};

void installBitmapRoutines(U32 processorProperties)
{
   // The RGBA and paletted slots are never reassigned here and keep their initial routines.
   bitmapRoutines.bitmapExtrude5551 = bitmapExtrude5551_c;
   bitmapRoutines.bitmapExtrudeRGB =
      (processorProperties & ProcessorHasMMX) ? bitmapExtrudeRGB_mmx : bitmapExtrudeRGB_c;
}

void installBitmapRoutines()
{
   installBitmapRoutines(Platform::getProcessorInfo().properties);
}
