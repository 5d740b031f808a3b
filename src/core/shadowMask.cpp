// Shadow mask rasteriser and expanders.

#include "core/shadowMask.h"

namespace
{
   bool validSize(U32 size)
   {
      return size != 0 && (size & 31) == 0;
   }

   // Walks an edge row by row: x advances by dx / dy (toward zero) per row,
   // and the error term gathers |dx mod dy| until it adds one more pixel in
   // the edge's direction. 64-bit so that any pair of S32 points works.
   struct EdgeWalker
   {
      S64 x;
      S64 step;
      S64 remainder;
      S64 error;
      S64 dy;
      S64 direction;

      // Places the walker on row (which lies on or below from.y).
      void start(const ShadowPoint& from, const ShadowPoint& to, S64 row)
      {
         const S64 dx = S64(to.x) - S64(from.x);
         dy = S64(to.y) - S64(from.y);
         x = from.x;
         error = 0;
         if (dy <= 0)
         {
            // A flat edge keeps its start column.
            step = remainder = direction = 0;
            dy = 1;
            return;
         }
         step = dx / dy;
         remainder = dx % dy < 0 ? -(dx % dy) : dx % dy;
         direction = dx < 0 ? -1 : 1;
         // Rows skipped by clipping, in closed form: the same x and error the
         // row-by-row walk would reach. n * remainder < 2^64 fits unsigned.
         const U64 n = U64(row - from.y);
         const U64 carried = n * U64(remainder);
         x += S64(n) * step + direction * S64(carried / U64(dy));
         error = S64(carried % U64(dy));
      }

      void next()
      {
         x += step;
         error += remainder;
         if (error >= dy)
         {
            error -= dy;
            x += direction;
         }
      }
   };

   // Sets bits left..right (inclusive) of one row, clipped to the mask.
   void fillSpan(U32* mask, U32 size, S64 row, S64 left, S64 right)
   {
      if (row < 0 || row >= S64(size))
         return;
      if (left < 0)
         left = 0;
      if (right > S64(size) - 1)
         right = S64(size) - 1;
      if (left > right)
         return;

      U32* line = mask + U64(row) * (size >> 5);
      const U32 firstWord = U32(left) >> 5;
      const U32 lastWord = U32(right) >> 5;
      const U32 startBits = ~0u << (U32(left) & 31);
      const U32 endBit = U32(right) & 31;
      const U32 endBits = endBit == 31 ? ~0u : (1u << (endBit + 1)) - 1;
      if (firstWord == lastWord)
      {
         line[firstWord] |= startBits & endBits;
         return;
      }
      line[firstWord] |= startBits;
      for (U32 w = firstWord + 1; w < lastWord; ++w)
         line[w] = ~0u;
      line[lastWord] |= endBits;
   }

   // Fills the triangle (a, b, c) when it faces the viewer: cross >= 0 in
   // the order of use. Degenerate index triples and bad indices are skipped.
   void drawIfFrontFacing(U16 i0, U16 i1, U16 i2, const ShadowPoint* points, U32 pointCount, U32 size,
                          U32* mask)
   {
      if (i0 == i1 || i1 == i2 || i0 == i2)
         return;
      if (i0 >= pointCount || i1 >= pointCount || i2 >= pointCount)
         return;
      const ShadowPoint& a = points[i0];
      const ShadowPoint& b = points[i1];
      const ShadowPoint& c = points[i2];
      const S64 cross = (S64(b.x) - a.x) * (S64(c.y) - a.y) - (S64(b.y) - a.y) * (S64(c.x) - a.x);
      if (cross >= 0)
         rasterizeShadowTriangle(a, b, c, size, mask);
   }

   // The primitive's indices, or null when its range leaves the index array.
   const U16* primitiveIndices(const ShadowPrimitive& primitive, const U16* indices, U32 indexCount)
   {
      if (primitive.start < 0 || primitive.numElements < 0)
         return nullptr;
      if (U32(primitive.start) + U32(primitive.numElements) > indexCount)
         return nullptr;
      return indices + primitive.start;
   }

   // Lookup tables by 4-bit group (bit 0 = first pixel); each entry packs the
   // four pixels' bytes into one U32, first pixel in the low byte. The sum
   // of all parts is at most 15 per byte, so parts add without carries.
   struct BlurTables
   {
      U32 expand[16]; // 0x00 / 0xFF per bit
      U32 side[16];   // 1-2-1 inside the group (rows above and below)
      U32 centre[16]; // 2-3-2 inside the group (own row)

      BlurTables()
      {
         for (U32 g = 0; g < 16; ++g)
         {
            expand[g] = side[g] = centre[g] = 0;
            for (U32 i = 0; i < 4; ++i)
            {
               const U32 own = (g >> i) & 1;
               const U32 left = i > 0 ? (g >> (i - 1)) & 1 : 0;
               const U32 right = i < 3 ? (g >> (i + 1)) & 1 : 0;
               expand[g] |= (own ? 0xFFu : 0u) << (i * 8);
               side[g] |= (left + 2 * own + right) << (i * 8);
               centre[g] |= (2 * left + 3 * own + 2 * right) << (i * 8);
            }
         }
      }
   };

   const BlurTables& tables()
   {
      static const BlurTables instance;
      return instance;
   }

   U32 bitAt(const U32* mask, U64 bitCount, S64 index)
   {
      if (index < 0 || U64(index) >= bitCount)
         return 0;
      return (mask[U64(index) >> 5] >> (U64(index) & 31)) & 1;
   }

   U32 nibbleAt(const U32* mask, U64 index)
   {
      return (mask[index >> 5] >> (index & 31)) & 15;
   }

   void storePacked(U8* out, U32 packed)
   {
      out[0] = U8(packed);
      out[1] = U8(packed >> 8);
      out[2] = U8(packed >> 16);
      out[3] = U8(packed >> 24);
   }
}

void rasterizeShadowTriangle(const ShadowPoint& a, const ShadowPoint& b, const ShadowPoint& c, U32 size,
                             U32* mask)
{
   if (!mask || !validSize(size))
      return;

   // Top first; equal rows keep their order.
   ShadowPoint p[3] = {a, b, c};
   for (U32 i = 1; i < 3; ++i)
      for (U32 j = i; j > 0 && p[j].y < p[j - 1].y; --j)
      {
         const ShadowPoint t = p[j];
         p[j] = p[j - 1];
         p[j - 1] = t;
      }
   const ShadowPoint& top = p[0];
   const ShadowPoint& mid = p[1];
   const ShadowPoint& bottom = p[2];
   const S64 lastRow = S64(size) - 1;
   if (top.y > lastRow || bottom.y < 0)
      return;

   if (top.y == bottom.y)
   {
      S64 left = top.x, right = top.x;
      for (const ShadowPoint& q : p)
      {
         left = q.x < left ? q.x : left;
         right = q.x > right ? q.x : right;
      }
      fillSpan(mask, size, top.y, left, right);
      return;
   }

   const S64 firstRow = top.y < 0 ? 0 : top.y;
   const S64 endRow = bottom.y < lastRow ? bottom.y : lastRow;
   EdgeWalker longEdge;
   EdgeWalker shortEdge;
   longEdge.start(top, bottom, firstRow);
   // Above the middle row the short side is top-to-middle; from the middle
   // row on it is middle-to-bottom (which also spans a flat top row).
   bool upper = firstRow < mid.y;
   if (upper)
      shortEdge.start(top, mid, firstRow);
   else
      shortEdge.start(mid, bottom, firstRow);

   for (S64 row = firstRow; row <= endRow; ++row)
   {
      if (upper && row == mid.y)
      {
         shortEdge.start(mid, bottom, row);
         upper = false;
      }
      const S64 left = longEdge.x < shortEdge.x ? longEdge.x : shortEdge.x;
      const S64 right = longEdge.x < shortEdge.x ? shortEdge.x : longEdge.x;
      fillSpan(mask, size, row, left, right);
      longEdge.next();
      shortEdge.next();
   }
}

void rasterizeTriangleStrips(U32 primitiveCount, const ShadowPrimitive* primitives, const U16* indices,
                             U32 indexCount, const ShadowPoint* points, U32 pointCount, U32 size, U32* mask)
{
   if (!primitives || !indices || !points || !mask || !validSize(size))
      return;
   for (U32 p = 0; p < primitiveCount; ++p)
   {
      const U16* strip = primitiveIndices(primitives[p], indices, indexCount);
      if (!strip)
         continue;
      const S32 count = primitives[p].numElements;
      // Every second triangle has its first two vertices exchanged so that
      // the whole strip keeps one winding.
      for (S32 k = 0; k + 2 < count; ++k)
      {
         if (k & 1)
            drawIfFrontFacing(strip[k + 1], strip[k], strip[k + 2], points, pointCount, size, mask);
         else
            drawIfFrontFacing(strip[k], strip[k + 1], strip[k + 2], points, pointCount, size, mask);
      }
   }
}

void rasterizeTriangleLists(U32 primitiveCount, const ShadowPrimitive* primitives, const U16* indices,
                            U32 indexCount, const ShadowPoint* points, U32 pointCount, U32 size, U32* mask)
{
   if (!primitives || !indices || !points || !mask || !validSize(size))
      return;
   for (U32 p = 0; p < primitiveCount; ++p)
   {
      const U16* list = primitiveIndices(primitives[p], indices, indexCount);
      if (!list)
         continue;
      const S32 count = primitives[p].numElements;
      for (S32 k = 0; k + 2 < count; k += 3)
         drawIfFrontFacing(list[k], list[k + 1], list[k + 2], points, pointCount, size, mask);
   }
}

void expandShadowMask(U32 size, const U32* mask, U8* alpha)
{
   if (!mask || !alpha || !validSize(size))
      return;
   const BlurTables& t = tables();
   const U64 words = U64(size) * size / 32;
   for (U64 w = 0; w < words; ++w)
   {
      const U32 bits = mask[w];
      U8* out = alpha + w * 32;
      for (U32 group = 0; group < 8; ++group)
         storePacked(out + group * 4, t.expand[(bits >> (group * 4)) & 15]);
   }
}

void blurShadowMask(const U32* mask, U32 size, U8* alpha)
{
   if (!mask || !alpha || !validSize(size))
      return;
   const BlurTables& t = tables();
   const U64 bitCount = U64(size) * size;

   for (U64 i = 0; i < U64(size); ++i)
      alpha[i] = 0;
   for (U64 i = bitCount - size; i < bitCount; ++i)
      alpha[i] = 0;
   if (size < 3)
      return;

   // Rows 1 .. size - 2, four pixels at a time. The edge bits next to a
   // group come from the neighbouring bits of the same continuous run.
   const U64 end = bitCount - size;
   for (U64 p = size; p < end; p += 4)
   {
      const U64 above = p - size;
      const U64 below = p + size;
      U32 sum = t.side[nibbleAt(mask, above)] + t.centre[nibbleAt(mask, p)] + t.side[nibbleAt(mask, below)];
      const U32 leftEdge = bitAt(mask, bitCount, S64(above) - 1) + 2 * bitAt(mask, bitCount, S64(p) - 1) +
                           bitAt(mask, bitCount, S64(below) - 1);
      const U32 rightEdge = bitAt(mask, bitCount, S64(above) + 4) + 2 * bitAt(mask, bitCount, S64(p) + 4) +
                            bitAt(mask, bitCount, S64(below) + 4);
      sum += leftEdge + (rightEdge << 24);
      // Each byte is at most 15, so x 17 stays within its byte.
      storePacked(alpha + p, sum * 17);
   }
}
