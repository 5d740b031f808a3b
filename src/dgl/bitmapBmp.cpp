// Windows bitmap files: 8-bit paletted and 24- or 32-bit uncompressed
// images. Rows are stored bottom-up (top-down when the height is negative),
// each padded to a multiple of 4 bytes, pixels in b, g, r order.

#include "console/console.h"
#include "core/stream.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"

#include <cstring>

namespace
{
   const U32 FileHeaderSize = 14;
   const U32 InfoHeaderSize = 40;
   const U32 MaxBmpSide = 32768;

   // Reads and drops count bytes (for streams that cannot seek).
   bool skipBytes(Stream& stream, U32 count)
   {
      U8 scratch[256];
      while (count)
      {
         const U32 step = getMin<U32>(count, sizeof(scratch));
         if (!stream.read(step, scratch))
            return false;
         count -= step;
      }
      return true;
   }

   bool moveTo(Stream& stream, U32 position)
   {
      const U32 here = stream.getPosition();
      if (position == here)
         return true;
      if (position > here && position - here <= (1u << 20))
         return skipBytes(stream, position - here);
      return stream.hasCapability(Stream::CanPosition) && stream.setPosition(position);
   }
}

bool GBitmap::readBMP(Stream& stream)
{
   deleteImage();
   const U32 start = stream.getPosition();

   U16 type, reserved1, reserved2, planes, bitCount;
   U32 fileSize, dataOffset;
   U32 infoSize, width, height, compression, imageSize, xPels, yPels, colorsUsed, colorsImportant;
   bool ok = stream.read(&type) && stream.read(&fileSize) && stream.read(&reserved1) && stream.read(&reserved2) &&
             stream.read(&dataOffset);
   ok = ok && stream.read(&infoSize) && stream.read(&width) && stream.read(&height) && stream.read(&planes) &&
        stream.read(&bitCount) && stream.read(&compression) && stream.read(&imageSize) && stream.read(&xPels) &&
        stream.read(&yPels) && stream.read(&colorsUsed) && stream.read(&colorsImportant);
   if (!ok)
      return false;

   // A negative height marks rows stored top to bottom.
   const bool topDown = S32(height) < 0;
   if (topDown)
      height = U32(-S64(S32(height)));
   if (infoSize < InfoHeaderSize || width == 0 || height == 0 || width > MaxBmpSide || height > MaxBmpSide)
   {
      BitmapIO::readError("GBitmap::readBMP", "bad header");
      return false;
   }
   if (compression != 0 || (bitCount != 8 && bitCount != 24 && bitCount != 32))
   {
      BitmapIO::readError("GBitmap::readBMP", "unsupported format: %u bits, compression %u", U32(bitCount), compression);
      return false;
   }
   // Larger info headers (later versions) are followed by the palette too.
   if (!moveTo(stream, start + FileHeaderSize + infoSize))
      return false;

   GPalette* palette = nullptr;
   if (bitCount == 8)
   {
      const U32 count = colorsUsed == 0 || colorsUsed > 256 ? 256 : colorsUsed;
      palette = new GPalette;
      for (U32 i = 0; i < count && ok; i++)
      {
         U8 entry[4];
         ok = BitmapIO::readAll(stream, sizeof(entry), entry);
         palette->getColor(i).set(entry[2], entry[1], entry[0], 255);
      }
      if (!ok)
      {
         delete palette;
         return false;
      }
   }

   // The data offset tells where the rows start; 0 means right here.
   if (dataOffset != 0 && !moveTo(stream, start + dataOffset))
   {
      delete palette;
      return false;
   }

   const U32 fileBpp = bitCount / 8;
   // The rows are stored as they are: the file must hold them (the last
   // row's padding may be missing) before their memory is taken.
   const U64 storedRow = (U64(width) * fileBpp + 3) & ~U64(3);
   const U64 stored = storedRow * (height - 1) + U64(width) * fileBpp;
   if (stored > U32_MAX || !BitmapIO::mayHold(stream, U32(stored)))
   {
      BitmapIO::readError("GBitmap::readBMP", "rows beyond the end of the file");
      delete palette;
      return false;
   }
   if (!allocateBitmap(width, height, false, bitCount == 8 ? Palettized : RGB))
   {
      delete palette;
      return false;
   }
   setPalette(palette);

   const U32 rowBytes = width * fileBpp;
   const U32 padding = (4 - rowBytes % 4) % 4;
   U8* row = new U8[rowBytes + padding];
   for (U32 i = 0; i < height && ok; i++)
   {
      // A file that ends without the last row's padding still loads.
      ok = BitmapIO::readAll(stream, rowBytes, row) &&
           (!padding || BitmapIO::readAll(stream, padding, row + rowBytes) || i + 1 == height);
      U8* out = getAddress(0, topDown ? i : height - 1 - i);
      if (bitCount == 8)
         std::memcpy(out, row, rowBytes);
      else
      {
         for (U32 x = 0; x < width; x++)
         {
            const U8* in = row + x * fileBpp;
            out[x * 3 + 0] = in[2];
            out[x * 3 + 1] = in[1];
            out[x * 3 + 2] = in[0];
         }
      }
   }
   delete[] row;
   if (!ok)
   {
      BitmapIO::readError("GBitmap::readBMP", "unexpected end of data");
      deleteImage();
   }
   return ok;
}
