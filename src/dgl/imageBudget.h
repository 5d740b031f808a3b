#ifndef DGL_IMAGEBUDGET_H
#define DGL_IMAGEBUDGET_H

// The pixel memory that the images inside one file (the light maps of an
// interior, the images of a lighting cache) may take together: a fixed part
// plus a multiple of the file's own size, so that a small file cannot make
// the program allocate without end through images that compress well.

#include "platform/types.h"

class GBitmap;
class Stream;

class ImageBudget
{
public:
   // No image side beyond this: light maps are far smaller.
   static const U32 MaxSide = 4096;
   static const U64 FixedBytes = 64ull << 20;
   static const U64 BytesPerFileByte = 32;

   // fileSize 0 (unknown) allows the fixed part alone.
   explicit ImageBudget(U32 fileSize) : mLeft(FixedBytes + U64(fileSize) * BytesPerFileByte) {}
   // The whole budget of a file of that size.
   static U64 forFileSize(U32 fileSize) { return FixedBytes + U64(fileSize) * BytesPerFileByte; }

   // Reads one PNG (or, with raw, the raw bitmap form) and charges its
   // pixels; false, with a console line naming operation, when it is damaged,
   // too large a side or beyond what is left.
   bool read(Stream& stream, GBitmap& bitmap, bool raw, const char* operation);
   // Charges bytes of other data read from the file; false beyond the budget.
   bool take(U64 bytes);
   U64 left() const { return mLeft; }

private:
   U64 mLeft;
};

#endif
