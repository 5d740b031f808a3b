#ifndef DGL_BITMAPIO_H
#define DGL_BITMAPIO_H

// Shared by the image readers: the byte-moving callbacks the image libraries
// are handed, and the check of a stored mip chain layout.

#include "core/stream.h"
#include "platform/types.h"

namespace BitmapIO
{
   // Reads up to count bytes: count on success, the bytes actually moved
   // past when the stream ends early, 0 on any other error.
   U32 readSome(Stream& stream, U32 count, void* buffer);

   // False when the stream is known to end before count more bytes, so a
   // stated size is refused before memory is taken for it. Streams that do
   // not know their size (0) are given the benefit of the doubt.
   bool mayHold(Stream& stream, U32 count);

   // True when levels (1..12) levels of a width x height chain at bpp bytes
   // per pixel lie in order inside byteSize bytes at the given offsets.
   bool validLayout(U32 width, U32 height, U32 bpp, U32 levels, const U32* offsets, U32 byteSize);
}

#endif
