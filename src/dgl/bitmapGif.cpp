// GIF reading through giflib: the first image of the file, placed on the
// logical screen (an interlaced image's rows put back in order). Pixels of the screen outside the image keep the allocation
// fill (0xFF).

#include "console/console.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"

#include <gif_lib.h>

namespace
{
   int gifRead(GifFileType* gif, GifByteType* data, int length)
   {
      if (length <= 0)
         return 0;
      Stream* stream = static_cast<Stream*>(gif->UserData);
      return int(BitmapIO::readSome(*stream, U32(length), data));
   }

   bool skipExtension(GifFileType* gif)
   {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK)
         return false;
      while (block)
      {
         if (DGifGetExtensionNext(gif, &block) != GIF_OK)
            return false;
      }
      return true;
   }

   // The image row that the line-th line of an interlaced image fills: the
   // file holds every 8th row from 0, then every 8th from 4, every 4th from
   // 2 and every 2nd from 1.
   S32 interlacedRow(S32 line, S32 height)
   {
      const S32 starts[4] = {0, 4, 2, 1};
      const S32 steps[4] = {8, 8, 4, 2};
      for (S32 pass = 0; pass < 4; pass++)
      {
         const S32 rows = height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
         if (line < rows)
            return starts[pass] + line * steps[pass];
         line -= rows;
      }
      return height; // past the image; not reached for line < height
   }

   // Decodes the image line by line into the bitmap, clipped to the screen.
   bool readImage(GifFileType* gif, GBitmap& bitmap)
   {
      if (DGifGetImageDesc(gif) != GIF_OK)
         return false;
      const ColorMapObject* colors = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
      if (!colors || !colors->Colors || colors->ColorCount <= 0)
      {
         BitmapIO::readError("GBitmap::readGIF", "no colour map");
         return false;
      }

      const S32 screenW = gif->SWidth, screenH = gif->SHeight;
      const S32 left = gif->Image.Left, top = gif->Image.Top;
      const S32 width = gif->Image.Width ? gif->Image.Width : screenW;
      const S32 height = gif->Image.Height ? gif->Image.Height : screenH;
      if (width <= 0 || height <= 0)
         return false;

      const bool withAlpha = bitmap.getFormat() == GBitmap::RGBA;
      const S32 background = gif->SBackGroundColor;
      GifPixelType* line = new GifPixelType[width];
      bool ok = true;
      for (S32 y = 0; y < height && ok; y++)
      {
         ok = DGifGetLine(gif, line, width) == GIF_OK;
         const S32 row = top + (gif->Image.Interlace ? interlacedRow(y, height) : y);
         if (!ok || row < 0 || row >= screenH)
            continue;
         for (S32 x = 0; x < width; x++)
         {
            const S32 column = left + x;
            if (column < 0 || column >= screenW)
               continue;
            const S32 index = line[x];
            U8* pixel = bitmap.getAddress(column, row);
            // Indices past a short colour map read as black.
            GifColorType color = {0, 0, 0};
            if (index < colors->ColorCount)
               color = colors->Colors[index];
            if (withAlpha && index == background)
            {
               pixel[0] = pixel[1] = pixel[2] = 0;
               pixel[3] = 0;
               continue;
            }
            pixel[0] = color.Red;
            pixel[1] = color.Green;
            pixel[2] = color.Blue;
            if (withAlpha)
               pixel[3] = 255;
         }
      }
      delete[] line;
      return ok;
   }
}

bool GBitmap::readGIF(Stream& stream)
{
   deleteImage();

   int error = 0;
   GifFileType* gif = DGifOpen(&stream, gifRead, &error);
   if (!gif)
      return false;

   // One 12-bit LZW code gives at most 4096 pixels: no more than 2731
   // pixels, 10923 bitmap bytes, for each byte of the file. The screen
   // around the image is not stored, so a small screen is allowed beyond
   // that.
   const BitmapFormat format = gif->SBackGroundColor != 0 ? RGBA : RGB;
   bool ok = gif->SWidth > 0 && gif->SHeight > 0 &&
             BitmapIO::mayExpandTo(stream, U64(gif->SWidth) * U64(gif->SHeight) * bytesPerPixelOf(format), 10923,
                                   4u << 20);
   if (ok)
      ok = allocateBitmap(U32(gif->SWidth), U32(gif->SHeight), false, format);

   bool haveImage = false;
   while (ok && !haveImage)
   {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) != GIF_OK)
      {
         ok = false;
         break;
      }
      if (type == EXTENSION_RECORD_TYPE)
         ok = skipExtension(gif);
      else if (type == IMAGE_DESC_RECORD_TYPE)
      {
         ok = readImage(gif, *this);
         haveImage = true;
      }
      else
         ok = false;
   }

   DGifCloseFile(gif, &error);
   if (!ok)
      deleteImage();
   return ok;
}
