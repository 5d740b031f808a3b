// Feeds arbitrary files to every bitmap reader. The first byte picks the
// reader (PNG, JPEG, GIF, BMP, ".bm8", ".dbm": the byte modulo 6) and the
// stream (the byte divided by 6, odd: a window over the file, as a zip
// member is read); the rest is the file.

#include <cstring>
#include <memory>

#include "core/filterStream.h"
#include "core/memStream.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"
#include "fuzzUse.h"

namespace
{
typedef bool (GBitmap::*Reader)(Stream&);

void readAndCheck(Reader reader, Stream& stream)
{
   GBitmap bitmap;
   if (!(bitmap.*reader)(stream))
      return;
   // Whatever loaded must be consistent with its own layout.
   for (U32 level = 0; level < bitmap.getNumMipLevels(); level++)
      fuzzUseBytes(bitmap.getBits(level), bitmap.getLevelSize(level));
   ColorI color;
   bitmap.getColor(bitmap.getWidth() - 1, bitmap.getHeight() - 1, color);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   // Any file may declare the largest bitmap the program accepts (256 MB, a
   // GIF of 81 bytes does); under the sanitizer's quarantine a few of those
   // pass the run's memory limit. A 16 MB cap (2048 x 2048 RGBA) still lets
   // every reader take and fill an image, and refuse past the cap, each run.
   BitmapIO::setPixelByteLimit(16u << 20);
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   if (size < 1)
      return 0;
   static const Reader readers[] = {&GBitmap::readPNG, &GBitmap::readJPEG, &GBitmap::readGIF,
                                    &GBitmap::readBMP, &GBitmap::readBM8,  &GBitmap::readBitmap};
   const Reader reader = readers[data[0] % 6];
   const bool windowed = (data[0] / 6) % 2 == 1;

   // An exact-size copy, so the sanitizer sees any byte read past the file.
   const size_t length = size - 1;
   std::unique_ptr<U8[]> file(new U8[length ? length : 1]);
   if (length)
      std::memcpy(file.get(), data + 1, length);

   MemStream inner(U32(length), file.get(), true, false);
   if (!windowed)
   {
      readAndCheck(reader, inner);
      return 0;
   }
   // Files and stored zip members answer a read that runs into their end as
   // a success with fewer bytes; the readers must go by what arrived.
   ResizeFilterStream window;
   window.attachStream(&inner);
   if (window.setStreamOffset(0, U32(length)))
      readAndCheck(reader, window);
   return 0;
}
