// Feeds arbitrary files to every bitmap reader. The first byte picks the
// reader (PNG, JPEG, GIF, BMP, ".bm8", ".dbm"); the rest is the file.

#include <cstring>
#include <memory>

#include "core/memStream.h"
#include "dgl/gBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   if (size < 1)
      return 0;
   typedef bool (GBitmap::*Reader)(Stream&);
   static const Reader readers[] = {&GBitmap::readPNG, &GBitmap::readJPEG, &GBitmap::readGIF,
                                    &GBitmap::readBMP, &GBitmap::readBM8,  &GBitmap::readBitmap};
   const Reader reader = readers[data[0] % 6];

   // An exact-size copy, so the sanitizer sees any byte read past the file.
   const size_t length = size - 1;
   std::unique_ptr<U8[]> file(new U8[length ? length : 1]);
   if (length)
      std::memcpy(file.get(), data + 1, length);
   MemStream stream(U32(length), file.get(), true, false);

   GBitmap bitmap;
   if ((bitmap.*reader)(stream))
   {
      // Whatever loaded must be consistent with its own layout.
      for (U32 level = 0; level < bitmap.getNumMipLevels(); level++)
      {
         volatile U8 sink = 0;
         const U8* bits = bitmap.getBits(level);
         for (U32 i = 0; i < bitmap.getLevelSize(level); i++)
            sink = sink + bits[i];
      }
      ColorI color;
      bitmap.getColor(bitmap.getWidth() - 1, bitmap.getHeight() - 1, color);
   }
   return 0;
}
