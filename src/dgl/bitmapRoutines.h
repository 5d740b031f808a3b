#ifndef DGL_BITMAPROUTINES_H
#define DGL_BITMAPROUTINES_H

// The 2 x 2 reductions that build mip chains, called through one table so
// that processor-specific routines can replace the portable ones.
//
// RGB, RGBA and paletted routines take the height and width of the level they
// read (rows without padding); the destination is max(w / 2, 1) x
// max(h / 2, 1). A source one pixel wide or high averages pairs along its
// other side. The 5-5-5-1 routine takes the size of the level it writes and
// reads a source of exactly twice that size.

#include "platform/types.h"

typedef void (*BitmapExtrude5551Fn)(const void* source, void* destination, U32 height, U32 width);
typedef void (*BitmapExtrudeFn)(const void* source, void* destination, U32 height, U32 width);

struct BitmapRoutines
{
   BitmapExtrude5551Fn bitmapExtrude5551;
   BitmapExtrudeFn bitmapExtrudeRGB;
   BitmapExtrudeFn bitmapExtrudeRGBA;
   BitmapExtrudeFn bitmapExtrudePaletted;
};

extern BitmapRoutines bitmapRoutines;

// Run once by processor initialisation, before any bitmap is extruded:
// installs the 5-5-5-1 routine and, when the processor has MMX, the 4-lane
// RGB routine. The first form reads Platform::getProcessorInfo().
void installBitmapRoutines();
void installBitmapRoutines(U32 processorProperties);

// The routines themselves, for callers and tests that need a given one.
// Portable RGB/RGBA: (a + b + c + d + 2) >> 2 per channel, pairs (a + b + 1) >> 1.
void bitmapExtrudeRGB_c(const void* source, void* destination, U32 height, U32 width);
void bitmapExtrudeRGBA_c(const void* source, void* destination, U32 height, U32 width);
// Fills the destination with index 0.
void bitmapExtrudePaletted_c(const void* source, void* destination, U32 height, U32 width);
// Red, green and blue: sum of the four 5-bit fields >> 2; alpha bit 0.
void bitmapExtrude5551_c(const void* source, void* destination, U32 height, U32 width);
// As the portable RGB routine but truncating, (a + b + c + d) >> 2, so its
// chain can be one step darker; sides of 1 and sources narrower than 4 go to
// the portable routine.
void bitmapExtrudeRGB_mmx(const void* source, void* destination, U32 height, U32 width);

#endif
