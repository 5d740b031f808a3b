#ifndef CORE_SHADOWMASK_H
#define CORE_SHADOWMASK_H

// Shadow masks: a shadow caster's mesh, projected into the integer
// coordinates of a square one-bit mask, is filled front-facing triangle by
// triangle; the mask is then expanded into an 8-bit alpha image, hard-edged
// or blurred. All integer.
//
// Mask layout: size x size bits, size a multiple of 32; row after row, row 0
// at the top, size / 32 U32 words per row; bit x of a row is bit (x & 31) of
// word (x >> 5). The alpha image is size x size bytes, row after row.
//
// The caller clears the mask, picks the strip or the list rasteriser by the
// kind of the mesh's first primitive, then calls one of the expanders.

#include "platform/types.h"

// One primitive of a mesh: its indices are indices[start .. start + count).
struct ShadowPrimitive
{
   S16 start;
   S16 numElements;
   U32 matIndex; // not used here
};

// A projected vertex in mask coordinates (x = column, y = row).
struct ShadowPoint
{
   S32 x;
   S32 y;
};

// Every primitive is a triangle strip. Spans are clipped to the mask; a
// primitive whose index range leaves indices[0 .. indexCount) and a triangle
// naming a point at or past pointCount are skipped. Bits are only set.
void rasterizeTriangleStrips(U32 primitiveCount, const ShadowPrimitive* primitives, const U16* indices,
                             U32 indexCount, const ShadowPoint* points, U32 pointCount, U32 size, U32* mask);

// Every primitive is a list of independent triangles (three indices each).
void rasterizeTriangleLists(U32 primitiveCount, const ShadowPrimitive* primitives, const U16* indices,
                            U32 indexCount, const ShadowPoint* points, U32 pointCount, U32 size, U32* mask);

// Fills one triangle (no winding test) into the mask, clipped to it.
void rasterizeShadowTriangle(const ShadowPoint& a, const ShadowPoint& b, const ShadowPoint& c, U32 size,
                             U32* mask);

// Each bit becomes 0x00 or 0xFF.
void expandShadowMask(U32 size, const U32* mask, U8* alpha);

// Each byte becomes 17 x the 1-2-1 / 2-3-2 / 1-2-1 weighted count of the set
// bits around it (at most 255). The bits are one continuous run, so a row's
// first pixel has the previous row's last pixel as its left neighbour. The
// first and last rows are 0.
void blurShadowMask(const U32* mask, U32 size, U8* alpha);

#endif
