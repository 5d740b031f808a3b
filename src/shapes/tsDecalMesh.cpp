/*
 * Reads a decal mesh from the shape assembler's stream in a fixed order: primitives as start and
 * count pairs with one material word each, then indices, then the start primitive of each texgen
 * and, from stream version 19, its S and T planes, then the material index. Streams older than
 * version 20 carry extra words and guard checks around the primitive block, which are skipped.
 * Counts are checked against what is left in the stream, and a bad value sets the assembler's
 * failure state so the call returns false.
 */
#include "shapes/tsDecalMesh.h"

#include <cstring>

#include "shapes/shapeAssembler.h"

namespace
{
ShapeAssembler& sa = gShapeAssembler;
} // namespace

bool TSDecalMesh::assemble(bool)
{
   const S32 v = sa.mVersion;
   if (v < 20)
   {
      sa.checkGuards();
      sa.skip32(15);
   }
   const S32 numPrims = sa.readS32();
   // Each primitive takes two 16-bit words, so a count above half the remaining 16-bit words
   // cannot fit; with 10 words left at most 5 primitives pass.
   if (numPrims < 0 || U32(numPrims) > sa.left16() / 2) return sa.fail("bad decal primitives"), false;
   const U16* pairs = sa.skip16(numPrims * 2);
   const U32* mats = sa.skip32(numPrims);
   sa.align32();
   const S32 numIdx = sa.readS32();
   const U16* idx = sa.skip16(numIdx);
   sa.align32();
   if (sa.failed()) return false;
   TSDrawPrimitive* prims = static_cast<TSDrawPrimitive*>(sa.reserve32(numPrims * 2));
   for (S32 p = 0; p < numPrims; p++)
   {
      const S16 start = S16(pairs[p * 2]), count = S16(pairs[p * 2 + 1]);
      // A run may end exactly at numIdx: a start of 2 with a count of 3 needs at least 5 indices.
      if (start < 0 || count < 0 || start + count > numIdx)
         return sa.fail("decal primitive outside its indices"), false;
      if (prims) prims[p] = TSDrawPrimitive{start, count, mats[p]};
   }
   primitives.set(prims, prims ? numPrims : 0);
   U16* idxCopy = static_cast<U16*>(sa.reserve16(numIdx));
   if (idxCopy) std::memcpy(idxCopy, idx, size_t(numIdx) * 2);
   indices.set(idxCopy, idxCopy ? numIdx : 0);
   sa.align32();
   if (v < 20)
   {
      sa.skip32(3);
      sa.checkGuards();
   }
   const S32 numTexGens = sa.readS32();
   if (numTexGens < 0 || U32(numTexGens) > sa.left32()) return sa.fail("bad decal texgens"), false;
   startPrimitive.set(static_cast<S32*>(sa.copy32(numTexGens)), numTexGens);
   if (v >= 19)
   {
      texgenS.set(static_cast<Point4F*>(sa.copy32(numTexGens * 4)), numTexGens);
      texgenT.set(static_cast<Point4F*>(sa.copy32(numTexGens * 4)), numTexGens);
   }
   materialIndex = sa.readS32();
   sa.checkGuards();
   // Any array that copy32 could not fill is reset to empty, so its count never exceeds its
   // storage.
   if (!startPrimitive.address) startPrimitive.set(nullptr, 0);
   if (!texgenS.address) texgenS.set(nullptr, 0);
   if (!texgenT.address) texgenT.set(nullptr, 0);
   return !sa.failed();
}
