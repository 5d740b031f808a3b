// Terrain texture blending in 16-bit fixed point. Every step is pinned to the
// 64-bit multimedia unit's lane arithmetic (signed 16-bit lanes, arithmetic
// shifts, high halves of signed products, saturating packs, wrap-around
// byte adds), so the portable code below and the SSE2 code produce the same
// texels bit for bit.

#include "terrain/blender.h"

#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "terrain/terrFile.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KG_BLEND_SSE2 1
#else
#define KG_BLEND_SSE2 0
#endif

namespace
{
enum
{
   ScratchAlign = 4096,
   ScratchBytes = 32 * 32 * 4,
   TilesPerSide = 8, // a material's texture repeats every 8 squares
};

// Zero texels for a square that names no material, sized for the largest tile (32 x 32). Byte 3 is
// zero, as in every source.
const U32 BlackTile[32 * 32] = {};

// Shared by every blender and set only through the static setVectorCode. It has no effect when the
// SSE2 code is not compiled in.
bool gVectorCode = true;

// Texels of one material's source image for level 2 + index.
inline U32 sourceTexels(U32 index)
{
   // Level index 0 gives 256 x 256 = 65,536 texels, and index 4 gives 16 x 16 = 256.
   const U32 side = 256u >> index;
   return side * side;
}

// ---- the lane arithmetic ---------------------------------------------------------

inline S16 wrap16(S32 v)
{
   // Keeps the low 16 bits, as a 16-bit lane add or subtract does: 40,000 becomes -25,536.
   return S16(U16(U32(v)));
}
// Signed shifts are arithmetic, as the multimedia unit's are.
inline S16 shiftRight(S16 v, U32 shift)
{
   return S16(S32(v) >> shift);
}
inline S16 mulHigh(S16 a, S16 b)
{
   // The high half of the signed 32-bit product, like _mm_mulhi_epi16. With byte 200 and a full
   // alpha weight of 255 x 128 = 32,640, the result is 6,528,000 >> 16 = 99, about half the byte.
   // Both the blend and the lighting later double this back.
   return S16((S32(a) * S32(b)) >> 16);
}
inline U8 packUnsigned(S32 v)
{
   // Clamps to 0..255, as the unsigned saturating pack does for each lane.
   return v < 0 ? 0 : v > 255 ? 255 : U8(v);
}
inline U8 addSaturated(U8 a, U8 b)
{
   // Saturates at 255, as _mm_adds_epu8 does.
   return U8(a + b > 255 ? 255 : a + b);
}
inline U32 texelByte(U32 texel, U32 lane)
{
   return (texel >> (8 * lane)) & 0xFF;
}

// Top five bits of each byte: byte 0 to bits 11-15, 1 to 6-10, 2 to 1-5.
inline U16 packTexel(const U8 bytes[3], U16 low)
{
   return U16(((bytes[0] >> 3) << 11) | ((bytes[1] >> 3) << 6) | ((bytes[2] >> 3) << 1) | low);
}

// A lumel's three 5-bit fields times 1024: lane 0 from bits 1-5, 1 from 6-10,
// 2 from 11-15 (bit 0 is ignored).
struct Light
{
   S16 lane[3];
};

inline Light expandLumel(U16 lumel)
{
   Light light;
   for (U32 k = 0; k < 3; k++)
      light.lane[k] = S16(((lumel >> (1 + 5 * k)) & 31) << 10);
   return light;
}

inline Light lightStep(const Light& from, const Light& to, U32 shift)
{
   Light step;
   for (U32 k = 0; k < 3; k++)
      step.lane[k] = shiftRight(wrap16(to.lane[k] - from.lane[k]), shift);
   return step;
}

inline void advance(Light& light, const Light& step)
{
   for (U32 k = 0; k < 3; k++)
      light.lane[k] = wrap16(light.lane[k] + step.lane[k]);
}

inline U16 lumelAt(const U16* lightMap, U32 x, U32 y)
{
   const U32 mask = TerrainTextureBlender::LightMapSize - 1;
   // LightMapSize is 512, a power of two, so the mask wraps coordinates: x = 512 reads column 0.
   return lightMap[(y & mask) * TerrainTextureBlender::LightMapSize + (x & mask)];
}

// ---- blending --------------------------------------------------------------------

// One material's weight across a square: corner alphas x 128, stepped down
// the rows (left, right edges) and along each row.
struct Weight
{
   // The material's source tile for this square: side x side texels, row by row.
   const U32* tile;
   // left and right are the weights at the ends of the current row. leftStep and rightStep are
   // added to them once per row.
   S16 left, right, leftStep, rightStep;
};

// Blends count (2..4) tiles of side T = 1 << shift into out.
void blendTiles(U32* out, const Weight* materials, U32 count, U32 shift)
{
   const U32 side = 1u << shift;
   Weight weights[4];
   // A local copy, so that advancing the edges row by row leaves the caller's array untouched.
   // count is at most 4.
   std::memcpy(weights, materials, sizeof(Weight) * count);
   for (U32 row = 0; row < side; row++)
   {
      S16 w[4], step[4];
      for (U32 k = 0; k < count; k++)
      {
         // The per-column step. For shift 3, left 0 and right 32,640, the step is 4,080, so the
         // row ends at left + 7 x 4,080 rather than at right.
         step[k] = shiftRight(wrap16(weights[k].right - weights[k].left), shift);
         w[k] = weights[k].left;
      }
      for (U32 column = 0; column < side; column++)
      {
         const U32 index = row * side + column;
         U32 texel = 0;
         // Byte 3 of every source is 0, so it stays 0.
         for (U32 lane = 0; lane < 3; lane++)
         {
            U8 sum = 0;
            for (U32 k = 0; k < count; k++)
               sum = U8(sum + packUnsigned(mulHigh(S16(texelByte(weights[k].tile[index], lane)), w[k])));
            // The doubling undoes mulHigh's halving: byte 200 at full weight gives 99, then 198.
            // It also wraps, like the vector add.
            texel |= U32(U8(sum + sum)) << (8 * lane);
         }
         out[index] = texel;
         for (U32 k = 0; k < count; k++)
            w[k] = wrap16(w[k] + step[k]);
      }
      for (U32 k = 0; k < count; k++)
      {
         // Edges move one row down, so the next row starts from the interpolated left and right
         // alphas.
         weights[k].left = wrap16(weights[k].left + weights[k].leftStep);
         weights[k].right = wrap16(weights[k].right + weights[k].rightStep);
      }
   }
}

// ---- lighting --------------------------------------------------------------------

// Lights n x n texels (n = 1 << shift, at least 2) of a tile of the given
// side, interpolating between the four corner lumels; writes level 0 at out0
// (row pitch 128) and the 2 x 2 averages to level 1 at out1 (row pitch 64).
void lightSubBlock(const U32* tile, U32 side, U32 shift, const Light corners[4], U16* out0, U16* out1)
{
   const U32 n = 1u << shift;
   Light left = corners[0], right = corners[1];
   // Corners are ordered top-left, top-right, bottom-left, bottom-right. Each edge steps from its
   // top corner to its bottom corner over n rows.
   const Light leftStep = lightStep(corners[0], corners[2], shift);
   const Light rightStep = lightStep(corners[1], corners[3], shift);
   // Rows are taken in pairs so that every 2 x 2 group for level 1 is complete within one pass.
   // This needs n to be even.
   for (U32 row = 0; row < n; row += 2)
   {
      // Rows r and r + 1 each interpolate between their own edge values.
      Light light[2] = {left, left}, step[2];
      Light rowRight[2] = {right, right};
      advance(light[1], leftStep);
      advance(rowRight[1], rightStep);
      for (U32 r = 0; r < 2; r++)
         step[r] = lightStep(light[r], rowRight[r], shift);

      // Source rows use the full tile's pitch, because the sub-block is one quarter of a larger
      // tile.
      const U32* source[2] = {tile + row * side, tile + (row + 1) * side};
      U16* dest[2] = {out0 + row * TerrainTextureBlender::OutputSize,
                      out0 + (row + 1) * TerrainTextureBlender::OutputSize};
      // Level 1 gets one row for every two rows of level 0.
      U16* dest1 = out1 + (row / 2) * (TerrainTextureBlender::OutputSize / 2);
      // Accumulates the raw t values, not the 4t bytes, of the four texels in a 2 x 2 group. It is
      // cleared after every odd column.
      S16 sum[3] = {0, 0, 0};
      for (U32 column = 0; column < n; column++)
      {
         for (U32 r = 0; r < 2; r++)
         {
            U8 bytes[3];
            for (U32 lane = 0; lane < 3; lane++)
            {
               // t is at most 123, since the byte is at most 255 and the light at most 31,744.
               const S16 t = mulHigh(S16(texelByte(source[r][column], lane)), light[r].lane[lane]);
               sum[lane] = wrap16(sum[lane] + t);
               // Doubled in 16 bits, then a saturating byte doubling: min(255, 4t).
               const U8 twice = packUnsigned(wrap16(t + t));
               bytes[lane] = addSaturated(twice, twice);
            }
            dest[r][column] = packTexel(bytes, 1);
            advance(light[r], step[r]);
         }
         if (column & 1)
         {
            U8 bytes[3];
            for (U32 lane = 0; lane < 3; lane++)
            {
               // Halving then doubling the sum of four t values gives about four times their mean,
               // which is level 0's scale. For t values 10, 20, 30 and 40: 100 >> 1 = 50, doubled
               // to 100 = 4 x 25.
               const U8 half = packUnsigned(shiftRight(sum[lane], 1));
               bytes[lane] = addSaturated(half, half);
               sum[lane] = 0;
            }
            // Bit 0 stays clear in the smaller levels.
            dest1[column / 2] = packTexel(bytes, 0);
         }
      }
      for (U32 k = 0; k < 2; k++)
      {
         // Advanced twice, past both rows just written.
         advance(left, leftStep);
         advance(right, rightStep);
      }
   }
}

// Level-6 squares: one texel per sub-block, lit by its first lumel; blue keeps
// six bits, its lowest in bit 0.
U16 lightTexel(U32 texel, const Light& light)
{
   U8 bytes[3];
   for (U32 lane = 0; lane < 3; lane++)
   {
      // Uses the same t and min(255, 4t) scaling as lightSubBlock, with no interpolation.
      const S16 t = mulHigh(S16(texelByte(texel, lane)), light.lane[lane]);
      const U8 twice = packUnsigned(wrap16(t + t));
      bytes[lane] = addSaturated(twice, twice);
   }
   // Red and green are packed as in packTexel. Blue's top six bits fill bits 0-5, so blue byte 255
   // becomes 63.
   return U16(((bytes[0] >> 3) << 11) | ((bytes[1] >> 3) << 6) | (bytes[2] >> 2));
}

#if KG_BLEND_SSE2
// ---- SSE2: the same lane operations, two to four texels at a time ----------------

// Lanes 0-3 = a, lanes 4-7 = b: the weights of two neighbouring texels.
inline __m128i pairLanes(S16 a, S16 b)
{
   // _mm_set_epi16 lists its lanes from high to low. Each unpacked texel spans four 16-bit lanes
   // (bytes 0-3), so each texel gets one weight for all four.
   return _mm_set_epi16(b, b, b, b, a, a, a, a);
}

// The material count is a template argument, so the per-material loops have fixed bounds. The edge
// values are local because materials is const.
template <U32 Count> void blendTilesVector(U32* out, const Weight* materials, U32 shift)
{
   const U32 side = 1u << shift;
   const __m128i zero = _mm_setzero_si128();
   S16 left[Count], right[Count];
   for (U32 k = 0; k < Count; k++)
   {
      left[k] = materials[k].left;
      right[k] = materials[k].right;
   }
   for (U32 row = 0; row < side; row++)
   {
      __m128i low[Count], high[Count], increment[Count];
      const U32* source[Count];
      for (U32 k = 0; k < Count; k++)
      {
         const S16 step = shiftRight(wrap16(right[k] - left[k]), shift);
         const S16 w = left[k];
         // low holds the weights for columns c and c+1, and high those for c+2 and c+3. Forming w
         // + 2·step in int and then wrapping gives the same 16 bits as the scalar loop's repeated
         // wrapping adds, since both are exact modulo 65,536.
         low[k] = pairLanes(w, wrap16(w + step));
         high[k] = pairLanes(wrap16(w + 2 * step), wrap16(w + 3 * step));
         // Four columns' worth of step, matching the four texels handled per pass when side >= 4.
         increment[k] = _mm_set1_epi16(wrap16((side >= 4 ? 4 : 2) * step));
         source[k] = materials[k].tile + row * side;
      }
      U32* dest = out + row * side;
      // side >= 4 holds for levels 2-5. Level 6 has side 2 and takes the two-texel branch.
      if (side >= 4)
         for (U32 column = 0; column < side; column += 4)
         {
            __m128i sum = zero;
            for (U32 k = 0; k < Count; k++)
            {
               // Four texels (16 bytes). The load is unaligned because tile offsets carry no
               // 16-byte guarantee.
               const __m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source[k] + column));
               // unpacklo widens texels c and c+1 to 16-bit lanes, in line with low's pairing.
               // unpackhi does the same for c+2 and c+3 with high.
               const __m128i lo = _mm_mulhi_epi16(_mm_unpacklo_epi8(texels, zero), low[k]);
               const __m128i hi = _mm_mulhi_epi16(_mm_unpackhi_epi8(texels, zero), high[k]);
               // packus clamps each term like packUnsigned, and add_epi8 wraps like the scalar
               // byte sum. Byte 3 stays zero because its source byte is zero.
               sum = _mm_add_epi8(sum, _mm_packus_epi16(lo, hi));
               low[k] = _mm_add_epi16(low[k], increment[k]);
               high[k] = _mm_add_epi16(high[k], increment[k]);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + column), _mm_add_epi8(sum, sum));
         }
      else
      {
         __m128i sum = zero;
         for (U32 k = 0; k < Count; k++)
         {
            // Only two texels (8 bytes) a row at side 2, so 64-bit loads and stores are used.
            const __m128i texels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source[k]));
            const __m128i lo = _mm_mulhi_epi16(_mm_unpacklo_epi8(texels, zero), low[k]);
            sum = _mm_add_epi8(sum, _mm_packus_epi16(lo, zero));
         }
         _mm_storel_epi64(reinterpret_cast<__m128i*>(dest), _mm_add_epi8(sum, sum));
      }
      for (U32 k = 0; k < Count; k++)
      {
         left[k] = wrap16(left[k] + materials[k].leftStep);
         right[k] = wrap16(right[k] + materials[k].rightStep);
      }
   }
}

// Four texels of bytes (b0 b1 b2 0 in each 32-bit lane) as 16-bit texels in
// lanes 0-3: the top five bits of b0 to bits 11-15, b1 to 6-10, b2 to 1-5.
inline __m128i packTexels(__m128i bytes, __m128i low)
{
   // Bits 3-7 of byte 0 move to bits 11-15, bits 11-15 (byte 1) shift to 6-10, and bits 19-23
   // (byte 2) shift to 1-5.
   const __m128i red = _mm_slli_epi32(_mm_and_si128(bytes, _mm_set1_epi32(0xF8)), 8);
   const __m128i green = _mm_srli_epi32(_mm_and_si128(bytes, _mm_set1_epi32(0xF800)), 5);
   const __m128i blue = _mm_srli_epi32(_mm_and_si128(bytes, _mm_set1_epi32(0xF80000)), 18);
   __m128i texels = _mm_or_si128(_mm_or_si128(red, green), _mm_or_si128(blue, low));
   // Sign-extended first, so the signed pack keeps all 16 bits.
   texels = _mm_srai_epi32(_mm_slli_epi32(texels, 16), 16);
   return _mm_packs_epi32(texels, texels);
}

inline __m128i lightLanes(const Light& a, const Light& b)
{
   // Lanes 0-2 carry texel a's light and lanes 4-6 texel b's. Lanes 3 and 7 are zero, matching the
   // zero byte 3 of every texel.
   return _mm_set_epi16(0, b.lane[2], b.lane[1], b.lane[0], 0, a.lane[2], a.lane[1], a.lane[0]);
}

inline void store32(U16* dest, __m128i value)
{
   // The low two 16-bit lanes are written as one 4-byte copy, which needs no alignment at dest.
   const U32 bits = U32(_mm_cvtsi128_si32(value));
   std::memcpy(dest, &bits, 4);
}

void lightSubBlockVector(const U32* tile, U32 side, U32 shift, const Light corners[4], U16* out0, U16* out1)
{
   const U32 n = 1u << shift;
   const __m128i zero = _mm_setzero_si128();
   // Sets bit 0 in each 32-bit lane, the level-0 marker.
   const __m128i one = _mm_set1_epi32(1);
   Light left = corners[0], right = corners[1];
   const Light leftStep = lightStep(corners[0], corners[2], shift);
   const Light rightStep = lightStep(corners[1], corners[3], shift);
   for (U32 row = 0; row < n; row += 2)
   {
      __m128i light[2], increment[2];
      // As in the portable code, each row of the pair interpolates between its own left and right
      // edge values.
      Light rowLeft[2] = {left, left}, rowRight[2] = {right, right};
      advance(rowLeft[1], leftStep);
      advance(rowRight[1], rightStep);
      for (U32 r = 0; r < 2; r++)
      {
         const Light step = lightStep(rowLeft[r], rowRight[r], shift);
         Light next = rowLeft[r], twice = step;
         advance(next, step);
         advance(twice, step);
         // The light for columns c and c+1 of this row. The increment is two steps because each
         // pass covers two columns.
         light[r] = lightLanes(rowLeft[r], next);
         increment[r] = lightLanes(twice, twice);
      }
      const U32* source0 = tile + row * side;
      const U32* source1 = source0 + side;
      U16* dest0 = out0 + row * TerrainTextureBlender::OutputSize;
      U16* dest1 = dest0 + TerrainTextureBlender::OutputSize;
      U16* destHalf = out1 + (row / 2) * (TerrainTextureBlender::OutputSize / 2);
      for (U32 column = 0; column < n; column += 2)
      {
         // Texels c and c+1 of the upper row, each widened to four 16-bit lanes.
         const __m128i a =
             _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source0 + column)), zero);
         const __m128i b =
             _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source1 + column)), zero);
         const __m128i ta = _mm_mulhi_epi16(a, light[0]);
         const __m128i tb = _mm_mulhi_epi16(b, light[1]);
         light[0] = _mm_add_epi16(light[0], increment[0]);
         light[1] = _mm_add_epi16(light[1], increment[1]);

         // min(255, 4t): a 16-bit doubling, then a saturating byte doubling.
         __m128i bytes = _mm_packus_epi16(_mm_add_epi16(ta, ta), _mm_add_epi16(tb, tb));
         bytes = _mm_adds_epu8(bytes, bytes);
         const __m128i texels = packTexels(bytes, one);
         store32(dest0 + column, texels);
         // packTexels leaves the upper row's texels in lanes 0-1 and the lower row's in lanes 2-3.
         // The 4-byte shift moves the lower row's pair down for the store.
         store32(dest1 + column, _mm_srli_si128(texels, 4));

         // Level 1: the 2 x 2 group's t summed, halved, doubled with saturation.
         __m128i sum = _mm_add_epi16(ta, tb);
         // ta + tb sums each column's pair. Adding the upper half (column c+1) into the lower
         // gives the four-texel sum in lanes 0-2, wrapping like the scalar sum.
         sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
         __m128i half = _mm_packus_epi16(_mm_srai_epi16(sum, 1), zero);
         half = _mm_adds_epu8(half, half);
         // Lane 0 of the packed result is the group's texel, with bit 0 clear.
         destHalf[column / 2] = U16(_mm_cvtsi128_si32(packTexels(half, zero)));
      }
      for (U32 k = 0; k < 2; k++)
      {
         advance(left, leftStep);
         advance(right, rightStep);
      }
   }
}
#endif

// ---- the smaller mip levels ------------------------------------------------------

void pointSampleLevels(U16* const mips[TerrainTextureBlender::OutputLevels])
{
   // Levels 2-7 each take the top-left texel of every 2 x 2 group in the level above and clear bit
   // 0. Level 1 was already written by the lighting.
   for (U32 level = 2; level < TerrainTextureBlender::OutputLevels; level++)
   {
      const U32 size = TerrainTextureBlender::OutputSize >> level;
      const U16* from = mips[level - 1];
      U16* to = mips[level];
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
            to[y * size + x] = U16(from[(2 * y) * (2 * size) + 2 * x] & ~1u);
   }
}

void averageLevels(U16* const mips[TerrainTextureBlender::OutputLevels])
{
   // Starts at level 1, because level-6 lighting writes only level 0. Each 5-bit field at bits 1,
   // 6 and 11 is averaged with truncation, and bit 0, including blue's sixth bit, is dropped.
   for (U32 level = 1; level < TerrainTextureBlender::OutputLevels; level++)
   {
      const U32 size = TerrainTextureBlender::OutputSize >> level;
      const U16* from = mips[level - 1];
      U16* to = mips[level];
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
         {
            const U16* p = from + (2 * y) * (2 * size) + 2 * x;
            const U16 group[4] = {p[0], p[1], p[2 * size], p[2 * size + 1]};
            U32 texel = 0;
            for (U32 field = 1; field < 16; field += 5)
            {
               U32 sum = 0;
               for (U32 k = 0; k < 4; k++)
                  sum += (group[k] >> field) & 31;
               // Fields 31, 30, 30 and 29 sum to 120, giving 120 / 4 = 30.
               texel |= (sum / 4) << field;
            }
            to[y * size + x] = U16(texel);
         }
   }
}
} // namespace

TerrainTextureBlender::TerrainTextureBlender(U32 materialCount, U8* const* alphaMaps)
    : mMaterialCount(materialCount > MaxMaterials ? U32(MaxMaterials) : materialCount), mStorage(nullptr),
      mScratchTile(nullptr)
{
   // Slots of materials beyond the count stay null.
   std::memset(mSources, 0, sizeof(mSources));
   for (U32 m = 0; m < MaxMaterials; m++)
      mAlphaMaps[m] = alphaMaps && m < mMaterialCount ? alphaMaps[m] : nullptr;

   U32 perMaterial = 0;
   for (U32 index = 0; index < SourceLevels; index++)
      perMaterial += sourceTexels(index) * 4;
   // Room to move the scratch tile up to the next 4,096-byte boundary.
   mStorage = new U8[ScratchAlign - 1 + ScratchBytes + size_t(perMaterial) * mMaterialCount];
   const uintptr_t start =
       (reinterpret_cast<uintptr_t>(mStorage) + ScratchAlign - 1) & ~uintptr_t(ScratchAlign - 1);
   U8* next = mStorage + (start - reinterpret_cast<uintptr_t>(mStorage));
   mScratchTile = reinterpret_cast<U32*>(next);
   // Zeroed, as are the sources below, so a level never given an image blends as black.
   std::memset(mScratchTile, 0, ScratchBytes);
   next += ScratchBytes;
   for (U32 index = 0; index < SourceLevels; index++)
      for (U32 m = 0; m < mMaterialCount; m++)
      {
         // Laid out level by level, with one contiguous block per material within each level.
         mSources[index][m] = reinterpret_cast<U32*>(next);
         std::memset(next, 0, sourceTexels(index) * 4);
         next += sourceTexels(index) * 4;
      }
}

TerrainTextureBlender::~TerrainTextureBlender()
{
   // The scratch tile and every source live in this one allocation.
   delete[] mStorage;
}

void TerrainTextureBlender::setSourceImages(U32 material, const U8* const levels[SourceLevels])
{
   if (material >= mMaterialCount || !levels)
   {
      Con::errorf("TerrainTextureBlender::setSourceImages - no material %u.", material);
      return;
   }
   for (U32 index = 0; index < SourceLevels; index++)
   {
      const U8* image = levels[index];
      // A null level keeps whatever that level held before.
      if (!image) continue;
      const U32 width = 256u >> index;
      // The tile side: 32 texels for level index 0 and 2 for index 4.
      const U32 side = width / TilesPerSide;
      U32* out = mSources[index][material];
      // Tile (ty, tx) holds the square's side x side texels, row by row.
      for (U32 ty = 0; ty < TilesPerSide; ty++)
         for (U32 tx = 0; tx < TilesPerSide; tx++)
            for (U32 row = 0; row < side; row++)
            {
               // The top-left texel of row `row` in tile (ty, tx), at 3 bytes per texel.
               const U8* p = image + ((ty * side + row) * width + tx * side) * 3;
               for (U32 column = 0; column < side; column++, p += 3)
                  *out++ = U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16);
            }
   }
}

bool TerrainTextureBlender::blend(U16* const mips[OutputLevels], const U16* lightMap, U32 x0, U32 y0,
                                  U32 level, const TerrainFile* file)
{
   // Every check runs before anything is written, so a false return leaves mips untouched.
   bool ok = mips && lightMap && file && level >= MinLevel && level <= MaxLevel;
   for (U32 k = 0; ok && k < OutputLevels; k++)
      ok = mips[k] != nullptr;
   if (!ok)
   {
      Con::errorf("TerrainTextureBlender::blend - bad arguments (level %u).", level);
      return false;
   }

   // Level 2 gives 32 texels per square and level 6 gives 2. squares x side is always 128, the
   // output width.
   const U32 shift = 7 - level; // log2 of the texels a square
   const U32 side = 1u << shift;
   const U32 squares = 1u << level;
   // Source index level - 2 has tiles of (256 >> index) / 8 = 1 << (7 - level) texels, which is
   // exactly side.
   U32* const* sources = mSources[level - MinLevel];
   for (U32 i = 0; i < squares; i++)
      for (U32 j = 0; j < squares; j++)
      {
         const U32 x = (x0 + j) & TerrainConst::BlockMask;
         const U32 y = (y0 + i) & TerrainConst::BlockMask;
         const U16 flags = file->findSquare(0, S32(x), S32(y))->flags;
         // The square's tile within the material's 8 x 8 repeat. For x = 10, y = 3 and side 32,
         // the offset is (3 x 8 + 2) x 1,024 = 26,624 texels.
         const U32 tileOffset = ((y % TilesPerSide) * TilesPerSide + x % TilesPerSide) * side * side;

         Weight weights[4];
         U32 count = 0;
         // Materials are taken in index order, and any flagged beyond the fourth are dropped.
         for (U32 m = 0; m < mMaterialCount && count < 4; m++)
         {
            if (!(flags & (1u << (GridSquare::MaterialShift + m)))) continue;
            Weight& weight = weights[count++];
            weight.tile = sources[m] + tileOffset;
            const U8* alpha = mAlphaMaps[m];
            // Corner alphas x 128 fit a signed 16-bit lane.
            const S16 a00 = S16(alpha ? alpha[terrIndex(S32(x), S32(y))] << 7 : 0);
            const S16 a10 = S16(alpha ? alpha[terrIndex(S32(x) + 1, S32(y))] << 7 : 0);
            const S16 a01 = S16(alpha ? alpha[terrIndex(S32(x), S32(y) + 1)] << 7 : 0);
            const S16 a11 = S16(alpha ? alpha[terrIndex(S32(x) + 1, S32(y) + 1)] << 7 : 0);
            weight.left = a00;
            weight.right = a10;
            // Per-row steps down the left and right edges, from the top alphas to the bottom ones.
            weight.leftStep = shiftRight(wrap16(a01 - a00), shift);
            weight.rightStep = shiftRight(wrap16(a11 - a10), shift);
         }

         // No material is the blend of zero weights: black.
         const U32* tile = BlackTile;
         // With a single material its source tile is used directly, at full strength whatever its
         // alpha.
         if (count == 1)
            tile = weights[0].tile;
         else if (count > 1)
         {
#if KG_BLEND_SSE2
            if (gVectorCode)
            {
               if (count == 2)
                  blendTilesVector<2>(mScratchTile, weights, shift);
               else if (count == 3)
                  blendTilesVector<3>(mScratchTile, weights, shift);
               else
                  blendTilesVector<4>(mScratchTile, weights, shift);
            }
            else
#endif
               blendTiles(mScratchTile, weights, count, shift);
            // The scratch tile is overwritten for every square that has two or more materials, so
            // getScratchTile shows the last one.
            tile = mScratchTile;
         }

         // The square lit as 2 x 2 sub-blocks, each between four lumels.
         const U32 half = side / 2;
         for (U32 ii = 0; ii < 2; ii++)
            for (U32 jj = 0; jj < 2; jj++)
            {
               // The light map has two lumels per square along each side, and lumelAt wraps these
               // coordinates.
               const U32 lx = 2 * x + jj, ly = 2 * y + ii;
               const U32 column = j * side + jj * half, row = i * side + ii * half;
               // Level 6 sub-blocks are one texel, so each gets one unblended lumel and nothing is
               // written to level 1 here.
               if (half == 1)
               {
                  const Light light = expandLumel(lumelAt(lightMap, lx, ly));
                  mips[0][(i * side + ii) * OutputSize + j * side + jj] =
                      lightTexel(tile[ii * side + jj], light);
                  continue;
               }
               const Light corners[4] = {expandLumel(lumelAt(lightMap, lx, ly)),
                                         expandLumel(lumelAt(lightMap, lx + 1, ly)),
                                         expandLumel(lumelAt(lightMap, lx, ly + 1)),
                                         expandLumel(lumelAt(lightMap, lx + 1, ly + 1))};
               // The sub-block keeps the tile's row pitch, side.
               const U32* subTile = tile + ii * half * side + jj * half;
               U16* out0 = mips[0] + row * OutputSize + column;
               U16* out1 = mips[1] + (row / 2) * (OutputSize / 2) + column / 2;
#if KG_BLEND_SSE2
               if (gVectorCode)
               {
                  // shift - 1 because a sub-block is half the square's side.
                  lightSubBlockVector(subTile, side, shift - 1, corners, out0, out1);
                  continue;
               }
#endif
               lightSubBlock(subTile, side, shift - 1, corners, out0, out1);
            }
      }

   // For levels 2-5 the lighting has already filled level 1. Level 6 rebuilds level 1 onward by
   // averaging level 0.
   if (side >= 4)
      pointSampleLevels(mips);
   else
      averageLevels(mips);
   return true;
}

bool TerrainTextureBlender::setVectorCode(bool enabled)
{
   gVectorCode = enabled;
   // The request is stored even without SSE2, in which case the portable code runs and this
   // returns false.
   return KG_BLEND_SSE2 && enabled;
}
