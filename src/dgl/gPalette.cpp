#include "dgl/gPalette.h"

#include "core/stream.h"

static_assert(sizeof(ColorI) == 4, "palette colours are 4 bytes on disk");

GPalette::GPalette() : mPaletteType(RGB)
{
   for (ColorI& color : mColors)
      color.set(0, 0, 0, 0);
}

bool GPalette::read(Stream& stream)
{
   // Every transfer's own result counts: a stream that ends exactly after the
   // colours is not a failure.
   U32 version;
   return stream.read(&version) && stream.read(&mPaletteType) && stream.read(sizeof(mColors), mColors);
}

bool GPalette::write(Stream& stream) const
{
   return stream.write(U32(1)) && stream.write(mPaletteType) && stream.write(sizeof(mColors), mColors);
}
