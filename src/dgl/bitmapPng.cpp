// PNG reading and writing through libpng. libpng reports damage through its
// error callback, which must not return: it jumps back to the setjmp in the
// calling function, which then answers false. No object with a destructor
// may live in those functions' frames across a libpng call.

#include "console/console.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace
{
   // Sides above this are refused before any pixel memory is taken.
   const U32 MaxPngSide = 32768;
   // Deflate gives at most 1032 bytes for one stored byte.
   const U32 MaxInflateRatio = 1032;
   // The largest chunk other than the image data a file may hold. The
   // chunks the reader keeps (the palette, the transparency) are far
   // smaller; text and profiles are skipped unread but still measured
   // against it, so it leaves room for large ones.
   const U32 MaxPngChunkBytes = 8u << 20;
   // The library's message for a chunk over the limit, which it would
   // otherwise only warn about and then allocate for.
   const char* const PngChunkTooLarge = "chunk data is too large";

   void pngError(png_structp png, png_const_charp message)
   {
      BitmapIO::readError("GBitmap::readPNG", "%s", message);
      png_longjmp(png, 1);
   }

   void pngWriteError(png_structp png, png_const_charp message)
   {
      Con::errorf("GBitmap::writePNG - %s", message);
      png_longjmp(png, 1);
   }

   void pngWarning(png_structp png, png_const_charp message)
   {
      if (message && std::strstr(message, PngChunkTooLarge))
         png_error(png, message);
   }

   void pngRead(png_structp png, png_bytep data, png_size_t length)
   {
      Stream* stream = static_cast<Stream*>(png_get_io_ptr(png));
      if (length > U32_MAX || BitmapIO::readSome(*stream, U32(length), data) != length)
         png_error(png, "unexpected end of data");
   }

   void pngWrite(png_structp png, png_bytep data, png_size_t length)
   {
      Stream* stream = static_cast<Stream*>(png_get_io_ptr(png));
      if (length > U32_MAX || !stream->write(U32(length), data))
         png_error(png, "write failed");
   }

   void pngFlush(png_structp)
   {
   }
}

bool GBitmap::readPNG(Stream& stream)
{
   return readPNGWithin(stream, MaxPngSide, BitmapIO::pixelByteLimit());
}

bool GBitmap::readPNGWithin(Stream& stream, U32 maxSide, U64 maxPixelBytes)
{
   U8 signature[8];
   if (!stream.read(sizeof(signature), signature) || png_sig_cmp(signature, 0, sizeof(signature)) != 0)
      return false;

   png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
   if (!png)
      return false;
   png_infop info = png_create_info_struct(png);
   if (!info)
   {
      png_destroy_read_struct(&png, nullptr, nullptr);
      return false;
   }

   // The row table is sized by the image, so any height the bitmap can hold
   // loads; it is released on both paths.
   png_bytep* volatile rows = nullptr;
   if (setjmp(png_jmpbuf(png)))
   {
      delete[] rows;
      png_destroy_read_struct(&png, &info, nullptr);
      deleteImage();
      return false;
   }

   png_set_read_fn(png, &stream, pngRead);
   png_set_sig_bytes(png, sizeof(signature));
   png_set_user_limits(png, maxSide < MaxPngSide ? maxSide : MaxPngSide, maxSide < MaxPngSide ? maxSide : MaxPngSide);
   // Text, profiles and the other ancillary chunks are skipped unread, a
   // piece at a time; only the transparency is kept. Any chunk whose
   // length is over the cap ends the read before anything is allocated for
   // it (pngWarning), kept or not.
   png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
   static const png_byte keptChunks[] = "tRNS";
   png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, keptChunks, 1);
   png_set_chunk_malloc_max(png, MaxPngChunkBytes);
   png_set_chunk_cache_max(png, 64);
   png_read_info(png, info);

   png_uint_32 width = 0, height = 0;
   int bitDepth = 0, colorType = 0;
   png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
   deleteImage();

   if (bitDepth == 16)
      png_set_strip_16(png);
   bool transparent = false;
   if (png_get_valid(png, info, PNG_INFO_tRNS))
   {
      png_set_tRNS_to_alpha(png);
      transparent = true;
   }
   if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB ||
       colorType == PNG_COLOR_TYPE_PALETTE)
      png_set_expand(png);
   // Grey with alpha, and grey made transparent by tRNS, have two channels
   // after expansion; they become RGBA like the other transparent forms.
   if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA || (colorType == PNG_COLOR_TYPE_GRAY && transparent))
      png_set_gray_to_rgb(png);

   BitmapFormat format;
   if (colorType == PNG_COLOR_TYPE_GRAY)
      format = transparent ? RGBA : Alpha;
   else if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE)
      format = transparent ? RGBA : RGB;
   else
      format = RGBA;

   png_set_interlace_handling(png);
   png_read_update_info(png, info);
   const png_size_t rowBytes = png_get_rowbytes(png, info);
   if (rowBytes != png_size_t(width) * bytesPerPixelOf(format))
      png_error(png, "unsupported pixel layout");
   if (U64(rowBytes) * height > maxPixelBytes)
      png_error(png, "image beyond the memory its file may use");
   // Each row is stored with a filter byte.
   if (!BitmapIO::mayExpandTo(stream, U64(rowBytes + 1) * height, MaxInflateRatio, 64u << 10))
      png_error(png, "image larger than its file can hold");
   if (!allocateBitmap(width, height, false, format))
      png_error(png, "image too large");

   rows = new png_bytep[height];
   for (png_uint_32 i = 0; i < height; i++)
      rows[i] = getAddress(0, i);
   png_read_image(png, rows);
   png_read_end(png, nullptr);

   delete[] rows;
   png_destroy_read_struct(&png, &info, nullptr);
   return true;
}

bool GBitmap::writePNG(Stream& stream) const
{
   return writePNG(stream, 6, 0, PNG_ALL_FILTERS);
}

bool GBitmap::writePNG(Stream& stream, U32 compressionLevel, U32 strategy, U32 filterMask) const
{
   int colorType;
   switch (mInternalFormat)
   {
      case RGB:
         colorType = PNG_COLOR_TYPE_RGB;
         break;
      case RGBA:
         colorType = PNG_COLOR_TYPE_RGB_ALPHA;
         break;
      case Alpha:
         colorType = PNG_COLOR_TYPE_GRAY;
         break;
      default:
         return false;
   }
   if (mHeight >= 4096 || !mBits || mWidth == 0 || mHeight == 0)
      return false;

   png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteError, pngWarning);
   if (!png)
      return false;
   png_infop info = png_create_info_struct(png);
   if (!info)
   {
      png_destroy_write_struct(&png, nullptr);
      return false;
   }
   if (setjmp(png_jmpbuf(png)))
   {
      png_destroy_write_struct(&png, &info);
      return false;
   }

   png_set_write_fn(png, &stream, pngWrite, pngFlush);
   png_set_compression_strategy(png, int(strategy));
   png_set_compression_window_bits(png, 15);
   png_set_compression_level(png, int(compressionLevel));
   png_set_filter(png, 0, int(filterMask));
   png_set_IHDR(png, info, mWidth, mHeight, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
   png_write_info(png, info);
   for (U32 y = 0; y < mHeight; y++)
      png_write_row(png, getAddress(0, y));
   png_write_end(png, nullptr);
   png_destroy_write_struct(&png, &info);
   return true;
}
