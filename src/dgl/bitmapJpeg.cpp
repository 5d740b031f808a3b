// JPEG reading and writing through libjpeg (v62 interface). The error
// manager's exit routine jumps back to the setjmp in the calling function,
// which answers false; the library's messages go to the console instead of
// the standard error stream.

#include "console/console.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"

#include <cstdio>
#include <csetjmp>

#include <jerror.h>
#include <jpeglib.h>

namespace
{
   // Bytes moved between the stream and the library per refill or flush.
   const U32 JpegBufferSize = 4096;
   // Memory libjpeg itself may take (progressive images hold every
   // coefficient); beyond it decoding fails instead of exhausting memory.
   const long MaxJpegLibraryMemory = 512L << 20;
   // A sequential Huffman scan spends at least two bits on each 8 x 8 block
   // of a component: 256 samples a byte, 768 output bytes for colour.
   // Progressive and arithmetic scans can say more with less (runs of empty
   // blocks), so they get a far looser bound.
   const U32 MaxSequentialRatio = 1024;
   // 65,536 output bytes per input byte.
   const U32 MaxProgressiveRatio = 1u << 16;

   // base must stay the first member, because jpegErrorExit casts the library's err pointer back
   // to a JpegError.
   struct JpegError
   {
      jpeg_error_mgr base;
      jmp_buf jump;
      const char* operation;
      const bool* truncated; // the source's flag when reading, else null
   };

   // The library calls this on any fatal error and expects it never to return. It ends in a
   // longjmp to the setjmp in decode or encode.
   void jpegErrorExit(j_common_ptr info)
   {
      JpegError* error = reinterpret_cast<JpegError*>(info->err);
      // Whatever the library makes of a file cut short, the cause is the cut.
      if (error->truncated && *error->truncated)
         BitmapIO::readError(error->operation, "unexpected end of data");
      else
      {
         char message[JMSG_LENGTH_MAX];
         error->base.format_message(info, message);
         // While reading, the library's text goes through readError so loadFile can keep it. While
         // writing there is no flag, so the text is printed directly.
         if (error->truncated)
            BitmapIO::readError(error->operation, "%s", message);
         else
            Con::errorf("%s - %s.", error->operation, message);
      }
      longjmp(error->jump, 1);
   }

   // Non-fatal warnings and trace output are dropped entirely. Only fatal errors are reported,
   // through jpegErrorExit.
   void jpegOutputMessage(j_common_ptr)
   {
   }

   // base must be first so that info->src can be cast back to a JpegSource.
   struct JpegSource
   {
      jpeg_source_mgr base;
      Stream* stream;
      bool truncated;
      JOCTET buffer[JpegBufferSize];
   };

   void sourceInit(j_decompress_ptr)
   {
   }

   boolean sourceFill(j_decompress_ptr info)
   {
      JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
      U32 count = 0;
      // Once the stream has failed or ended, no further read is tried, and the fill goes straight
      // to the inserted end marker.
      if (source->stream->getStatus() == Stream::StatusOk)
         count = BitmapIO::readSome(*source->stream, JpegBufferSize, source->buffer);
      if (count == 0)
      {
         // Out of data: an end marker lets the library stop cleanly, and the
         // read is reported as failed afterwards.
         source->truncated = true;
         source->buffer[0] = 0xFF;
         source->buffer[1] = JPEG_EOI;
         count = 2;
      }
      source->base.next_input_byte = source->buffer;
      source->base.bytes_in_buffer = count;
      // Always reports success: the reader never suspends, and missing data is signalled only
      // through truncated.
      return TRUE;
   }

   void sourceSkip(j_decompress_ptr info, long count)
   {
      JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
      while (count > 0)
      {
         if (source->base.bytes_in_buffer == 0)
            sourceFill(info);
         const size_t step = getMin<size_t>(size_t(count), source->base.bytes_in_buffer);
         source->base.next_input_byte += step;
         source->base.bytes_in_buffer -= step;
         count -= long(step);
         // Stops as soon as a refill found no data, so the skip never loops on the inserted end
         // marker.
         if (source->truncated)
            return;
      }
   }

   void sourceTerm(j_decompress_ptr)
   {
   }

   // base must be first, as in JpegSource.
   struct JpegDestination
   {
      jpeg_destination_mgr base;
      Stream* stream;
      JOCTET buffer[JpegBufferSize];
   };

   void destinationInit(j_compress_ptr info)
   {
      JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
      destination->base.next_output_byte = destination->buffer;
      destination->base.free_in_buffer = JpegBufferSize;
   }

   // The library calls this only when the whole buffer is full, so all JpegBufferSize bytes are
   // written. A failed write raises JERR_FILE_WRITE, which ends in jpegErrorExit.
   boolean destinationEmpty(j_compress_ptr info)
   {
      JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
      if (!destination->stream->write(JpegBufferSize, destination->buffer))
         ERREXIT(info, JERR_FILE_WRITE);
      destination->base.next_output_byte = destination->buffer;
      destination->base.free_in_buffer = JpegBufferSize;
      return TRUE;
   }

   void destinationTerm(j_compress_ptr info)
   {
      JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
      // Writes only the filled part. For example, with 1000 bytes still free, 3096 bytes are
      // written.
      const U32 count = U32(JpegBufferSize - destination->base.free_in_buffer);
      if (count && !destination->stream->write(count, destination->buffer))
         ERREXIT(info, JERR_FILE_WRITE);
   }

   // The library state lives in the caller's frame, so these setjmp
   // functions hold no locals that a jump could leave stale.
   bool decode(GBitmap& bitmap, jpeg_decompress_struct& info, JpegError& error, JpegSource& source)
   {
      // Nonzero only when jpegErrorExit jumps back here. The partly built decompressor and any
      // pixels are then released.
      if (setjmp(error.jump))
      {
         jpeg_destroy_decompress(&info);
         bitmap.deleteImage();
         return false;
      }

      jpeg_create_decompress(&info);
      // Caps the library's own working memory. A larger need fails through the error exit.
      info.mem->max_memory_to_use = MaxJpegLibraryMemory;
      info.src = &source.base;
      jpeg_read_header(&info, TRUE);

      GBitmap::BitmapFormat format;
      // Only greyscale and RGB output map onto bitmap formats: greyscale fills the one-byte Alpha
      // format and RGB fills three bytes. Other colour spaces are refused.
      if (info.out_color_space == JCS_GRAYSCALE)
         format = GBitmap::Alpha;
      else if (info.out_color_space == JCS_RGB)
         format = GBitmap::RGB;
      else
      {
         BitmapIO::readError("GBitmap::readJPEG", "unsupported colour space %d", int(info.out_color_space));
         jpeg_destroy_decompress(&info);
         return false;
      }
      // Checked before any allocation. For example, an 8000x8000 RGB image needs 192,000,000
      // bytes.
      if (U64(info.image_width) * info.image_height * GBitmap::bytesPerPixelOf(format) > BitmapIO::pixelByteLimit())
      {
         BitmapIO::readError("GBitmap::readJPEG", "%ux%u image is too large", info.image_width, info.image_height);
         jpeg_destroy_decompress(&info);
         return false;
      }

      // Bytes still in the source buffer were already taken from the stream, so they are passed as
      // buffered. Example: a sequential 1000x1000 RGB image needs 3,000,000 bytes, which at ratio
      // 1024 plus 65,536 passes once about 2866 bytes remain.
      if (!BitmapIO::mayExpandTo(*source.stream,
                                 U64(info.image_width) * info.image_height * GBitmap::bytesPerPixelOf(format),
                                 info.progressive_mode || info.arith_code ? MaxProgressiveRatio : MaxSequentialRatio,
                                 64u << 10, U32(info.src->bytes_in_buffer)))
      {
         BitmapIO::readError("GBitmap::readJPEG", "%ux%u image is larger than its file can hold", info.image_width,
                             info.image_height);
         jpeg_destroy_decompress(&info);
         return false;
      }

      jpeg_start_decompress(&info);
      // output_components is known only after jpeg_start_decompress, so the channel count is
      // matched against the format here.
      if (U32(info.output_components) != GBitmap::bytesPerPixelOf(format) ||
          !bitmap.allocateBitmap(info.output_width, info.output_height, false, format))
      {
         jpeg_destroy_decompress(&info);
         bitmap.deleteImage();
         return false;
      }
      // Stops at the first refill that found no data, instead of decoding the remaining rows
      // against the inserted end marker.
      while (info.output_scanline < info.output_height && !source.truncated)
      {
         JSAMPROW row = bitmap.getAddress(0, S32(info.output_scanline));
         jpeg_read_scanlines(&info, &row, 1);
      }
      if (source.truncated)
      {
         BitmapIO::readError("GBitmap::readJPEG", "unexpected end of data");
         jpeg_destroy_decompress(&info);
         bitmap.deleteImage();
         return false;
      }
      jpeg_finish_decompress(&info);
      jpeg_destroy_decompress(&info);
      return true;
   }

   bool encode(const GBitmap& bitmap, jpeg_compress_struct& info, JpegError& error,
               JpegDestination& destination)
   {
      // Nonzero only after jpegErrorExit, for example on a failed stream write.
      if (setjmp(error.jump))
      {
         jpeg_destroy_compress(&info);
         return false;
      }

      jpeg_create_compress(&info);
      info.dest = &destination.base;
      info.image_width = getMax<U32>(bitmap.getWidth(), 1);
      info.image_height = getMax<U32>(bitmap.getHeight(), 1);
      info.input_components = int(bitmap.getBytesPerPixel());
      // writeJPEG admits only RGB and Alpha, so anything that is not RGB is written as one-channel
      // greyscale.
      info.in_color_space = bitmap.getFormat() == GBitmap::RGB ? JCS_RGB : JCS_GRAYSCALE;
      jpeg_set_defaults(&info);
      // Quality is capped at 100. FALSE lets low qualities use quantisation values above 255.
      jpeg_set_quality(&info, int(getMin<U32>(GBitmap::sJpegQuality, 100)), FALSE);
      jpeg_start_compress(&info, TRUE);
      for (U32 y = 0; y < bitmap.getHeight(); y++)
      {
         // The library's row type is non-const. jpeg_write_scanlines only reads the input rows.
         JSAMPROW row = const_cast<JSAMPROW>(bitmap.getAddress(0, S32(y)));
         jpeg_write_scanlines(&info, &row, 1);
      }
      jpeg_finish_compress(&info);
      jpeg_destroy_compress(&info);
      return true;
   }
}

bool GBitmap::readJPEG(Stream& stream)
{
   deleteImage();

   jpeg_decompress_struct info;
   JpegError error;
   info.mem = nullptr; // lets the error path destroy a half-made decompressor
   info.err = jpeg_std_error(&error.base);
   error.base.error_exit = jpegErrorExit;
   error.base.output_message = jpegOutputMessage;
   error.operation = "GBitmap::readJPEG";

   // The source and its buffer live on the heap. decode returns here on every path, including
   // after the jump, so the delete always runs.
   JpegSource* source = new JpegSource;
   source->base.init_source = sourceInit;
   source->base.fill_input_buffer = sourceFill;
   source->base.skip_input_data = sourceSkip;
   source->base.resync_to_restart = jpeg_resync_to_restart;
   source->base.term_source = sourceTerm;
   source->base.bytes_in_buffer = 0;
   source->base.next_input_byte = nullptr;
   source->stream = &stream;
   source->truncated = false;
   // Links the error manager to the source flag, so a fatal error on a cut file is reported as the
   // cut.
   error.truncated = &source->truncated;

   const bool ok = decode(*this, info, error, *source);
   delete source;
   return ok;
}

bool GBitmap::writeJPEG(Stream& stream) const
{
   // Only RGB and Alpha bitmaps that have pixels are written. Heights of 4096 or more are refused.
   if ((mInternalFormat != RGB && mInternalFormat != Alpha) || mHeight >= 4096 || !mBits)
      return false;

   jpeg_compress_struct info;
   JpegError error;
   info.mem = nullptr;
   info.err = jpeg_std_error(&error.base);
   error.base.error_exit = jpegErrorExit;
   error.base.output_message = jpegOutputMessage;
   error.operation = "GBitmap::writeJPEG";
   // With no flag, fatal write errors are printed at once rather than kept by readError.
   error.truncated = nullptr;

   JpegDestination* destination = new JpegDestination;
   destination->base.init_destination = destinationInit;
   destination->base.empty_output_buffer = destinationEmpty;
   destination->base.term_destination = destinationTerm;
   destination->stream = &stream;

   const bool ok = encode(*this, info, error, *destination);
   delete destination;
   return ok;
}
