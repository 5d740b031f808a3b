#include "dgl/bitmapIO.h"

#include "dgl/gBitmap.h"

U32 BitmapIO::readSome(Stream& stream, U32 count, void* buffer)
{
   const U32 start = stream.getPosition();
   if (stream.read(count, buffer))
      return count;
   if (stream.getStatus() != Stream::StatusEndOfStream)
      return 0;
   const U32 end = stream.getPosition();
   return end > start ? getMin(end - start, count) : 0;
}

bool BitmapIO::mayHold(Stream& stream, U32 count)
{
   const U32 size = stream.getStreamSize();
   if (size == 0)
      return true;
   const U32 position = stream.getPosition();
   return position <= size && size - position >= count;
}

bool BitmapIO::validLayout(U32 width, U32 height, U32 bpp, U32 levels, const U32* offsets, U32 byteSize)
{
   if (width == 0 || height == 0 || levels < 1 || levels > GBitmap::c_maxMipLevels || offsets[0] != 0)
      return false;
   U64 end = 0;
   for (U32 i = 0; i < levels; i++)
   {
      const U64 w = getMax<U64>(U64(width) >> i, 1), h = getMax<U64>(U64(height) >> i, 1);
      if (offsets[i] < end || offsets[i] + w * h * bpp > byteSize)
         return false;
      end = offsets[i] + w * h * bpp;
   }
   return true;
}
