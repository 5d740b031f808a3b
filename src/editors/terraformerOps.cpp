// The terrain generator's arithmetic: gradient noise and the sums built on
// it, range scaling, smoothing, curves, blending, masks and erosion.

#include <cmath>
#include <cstring>

#include "editors/terraformer.h"
#include "math/mMathFn.h"
#include "platform/platformString.h"

namespace
{
const F32 TwoPi = 6.28318530718f;

// Returns lo below the range and hi above it; a NaN v fails both tests and comes back unchanged.
F32 clampF(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

S32 Terraformer::truncCoord(F32 value)
{
   // Non-finite input maps to cell 0, so the cast never sees NaN or infinity.
   if (!std::isfinite(value)) return 0;
   // Magnitudes of 2^24 or more are folded with fmod to keep the cast in S32 range; floats that
   // large have no fraction anyway.
   if (std::fabs(value) >= 16777216.0f) value = std::fmod(value, 16777216.0f);
   // The cast truncates toward zero, so -1.5 gives -1.
   return S32(value);
}

// ---- Noise2D ----------------------------------------------------------------

Noise2D::Noise2D() : mLastSeed(0), mBuilt(false), mBuildCount(0), mRandom(1)
{
   std::memset(mPermutation, 0, sizeof(mPermutation));
   std::memset(mGradient, 0, sizeof(mGradient));
}

void Noise2D::setSeed(S32 seed)
{
   // A seed of 0 must still build the first tables.
   if (mBuilt && seed == mLastSeed) return;
   mBuilt = true;
   mLastSeed = seed;
   // mBuildCount counts real rebuilds; a repeated seed returns before reaching this.
   mBuildCount++;
   // Each build reseeds mRandom first, so its draws start from the seed rather than from earlier
   // use.
   mRandom.setSeed(seed);
   for (S32 i = 0; i < 256; i++)
   {
      mPermutation[i] = i;
      // Each gradient is a random vector centred on zero, normalised below to unit length.
      const F32 x = 2.0f * mRandom.randF() - 1.0f;
      const F32 y = 2.0f * mRandom.randF() - 1.0f;
      const F32 length = std::sqrt(x * x + y * y);
      // A zero-length draw has no direction: take the x axis.
      mGradient[i][0] = length > 0.0f ? x / length : 1.0f;
      mGradient[i][1] = length > 0.0f ? y / length : 0.0f;
   }
   // Shuffles the identity permutation by swapping each slot from 255 down with a slot drawn from
   // 0..255.
   for (S32 i = 255; i > 0; i--)
   {
      const S32 j = S32(mRandom.nextInt() & 255);
      const S32 swap = mPermutation[i];
      mPermutation[i] = mPermutation[j];
      mPermutation[j] = swap;
   }
   // Mirrors the first entries after entry 256, so lookups such as mPermutation[i + by0 % p],
   // whose index can reach 510, never need to wrap.
   for (S32 k = 0; k < 258; k++)
   {
      mPermutation[256 + k] = mPermutation[k];
      mGradient[256 + k][0] = mGradient[k][0];
      mGradient[256 + k][1] = mGradient[k][1];
   }
}

F32 Noise2D::getValue(S32 period, F32 x, F32 y) const
{
   // A period below 1 is raised to 1, which keeps the modulo below from dividing by zero.
   const S32 p = period < 1 ? 1 : period;
   const S32 ix = Terraformer::truncCoord(x);
   const S32 iy = Terraformer::truncCoord(y);
   const F32 fx = x - F32(ix);
   const F32 fy = y - F32(iy);
   // Lattice corners wrap at 256 and then at the period, so the noise repeats every p cells: p = 4
   // and ix = 5 give bx0 = 5, used as 5 % 4 = 1.
   const S32 bx0 = ix & 255, bx1 = (bx0 + 1) & 255;
   const S32 by0 = iy & 255, by1 = (by0 + 1) & 255;
   const S32 i = mPermutation[bx0 % p];
   const S32 j = mPermutation[bx1 % p];
   const S32 b00 = mPermutation[i + by0 % p];
   const S32 b10 = mPermutation[j + by0 % p];
   const S32 b01 = mPermutation[i + by1 % p];
   const S32 b11 = mPermutation[j + by1 % p];
   // Each corner contributes its gradient dotted with the offset from that corner to the point.
   const F32 u00 = fx * mGradient[b00][0] + fy * mGradient[b00][1];
   const F32 u10 = (fx - 1.0f) * mGradient[b10][0] + fy * mGradient[b10][1];
   const F32 u01 = fx * mGradient[b01][0] + (fy - 1.0f) * mGradient[b01][1];
   const F32 u11 = (fx - 1.0f) * mGradient[b11][0] + (fy - 1.0f) * mGradient[b11][1];
   // Smoothstep weights 3f^2 - 2f^3 have zero slope at 0 and 1, which hides the cell borders; fx =
   // 0.5 gives sx = 0.5.
   const F32 sx = fx * fx * (3.0f - 2.0f * fx);
   const F32 sy = fy * fy * (3.0f - 2.0f * fy);
   const F32 a = u00 + sx * (u10 - u00);
   const F32 b = u01 + sx * (u11 - u01);
   return a + sy * (b - a);
}

F32 Noise2D::turbulence(F32 u, F32 v) const
{
   F32 sum = 0.0f;
   // Runs scales 32, 16, 8 and 4, since halving 4 gives 2 and ends the loop. Each octave uses its
   // scale as the period and is divided by it, so finer octaves weigh less.
   for (F32 s = 32.0f; s >= 3.0f; s *= 0.5f)
      sum += std::fabs(getValue(S32(s), s * u, s * v)) / s;
   return sum;
}

S32 Noise2D::clampFrequency(S32 frequency)
{
   // Zero becomes 1, and negative values or values above 128 become 128.
   if (frequency == 0) return 1;
   if (frequency < 0 || frequency > 128) return 128;
   return frequency;
}

S32 Noise2D::octaveWeights(F32 r, S32 detail, F32 weights[6])
{
   // r and detail are clamped to 0..1 and 1..5, and weights[0..detail] get 2^(-i*r): r = 0.5 gives
   // 1, 0.707, 0.5 and so on. The clamped detail is returned as the octave count.
   r = clampF(r, 0.0f, 1.0f);
   detail = detail < 1 ? 1 : (detail > 5 ? 5 : detail);
   for (S32 i = 0; i <= detail; i++)
      weights[i] = std::pow(2.0f, -F32(i) * r);
   return detail;
}

void Noise2D::fBm(Heightfield* dst, U32 edge, S32 frequency, F32 r, S32 detail) const
{
   F32 weights[6];
   const S32 octaves = octaveWeights(r, detail, weights);
   S32 f = clampFrequency(frequency);
   dst->clear();
   // step maps x from 0..edge onto 0..f lattice units, matching the period f so the result tiles:
   // edge 256 and f 4 give a step of 1/64. The register is cleared first because octaves are added
   // onto it.
   F32 step = F32(f) / F32(edge);
   for (S32 o = 0; o < octaves; o++)
   {
      for (U32 y = 0; y < edge; y++)
         for (U32 x = 0; x < edge; x++)
            dst->val(x, y) += getValue(f, F32(x) * step, F32(y) * step) * weights[o];
      step *= 2.0f;
      f *= 2;
   }
}

void Noise2D::rigidMultiFractal(Heightfield* dst, Heightfield* scratch, U32 edge, S32 frequency, F32 r,
                                S32 detail) const
{
   F32 weights[6];
   const S32 octaves = octaveWeights(r, detail, weights);
   S32 f = clampFrequency(frequency);
   F32 step = F32(f) / F32(edge);
   for (U32 y = 0; y < edge; y++)
      for (U32 x = 0; x < edge; x++)
      {
         // The ridge signal is one minus the absolute noise, peaking where the noise crosses zero;
         // with n = 0, v = 1 * 1.1.
         const F32 s = 1.0f - std::fabs(getValue(f, F32(x) * step, F32(y) * step));
         const F32 v = s * (s + 0.1f);
         dst->val(x, y) = v;
         // scratch keeps each octave's signal for the next octave to read as its weight.
         scratch->val(x, y) = v;
      }
   for (S32 o = 1; o < octaves; o++)
   {
      step *= 2.0f;
      f *= 2;
      for (U32 y = 0; y < edge; y++)
         for (U32 x = 0; x < edge; x++)
         {
            // Twice the previous signal, clamped to 0..1, gates each finer octave, so detail
            // builds up on ridges and fades in valleys.
            const F32 w = clampF(2.0f * scratch->val(x, y), 0.0f, 1.0f);
            const F32 s = 1.0f - std::fabs(getValue(f, F32(x) * step, F32(y) * step));
            const F32 v = s * (s + 0.2f) * w;
            dst->val(x, y) += weights[o] * v;
            scratch->val(x, y) = v;
         }
   }
   // A final affine remap: h = 1 gives 0 and h = 3 gives 1.
   for (F32& h : dst->data)
      h = (h - 1.0f) * 0.5f;
}

// ---- Terraformer operations -------------------------------------------------

S32 Terraformer::parseDetail(const char* text)
{
   static const char* const names[] = {"Very Low", "Low", "Normal", "High", "Very High"};
   for (S32 i = 0; i < 5; i++)
      if (dStricmp(text ? text : "", names[i]) == 0) return i + 1;
   // Matching is case-insensitive and gives 1..5; null or unknown text falls back to 3.
   return 3;
}

// Writes the field's minimum to *min and returns the factor that maps min..max onto 0..numerator:
// min 2, max 6 and numerator 1 give 0.25.
F32 Terraformer::rangeFactor(const Heightfield* field, F32 numerator, F32* min) const
{
   F32 max;
   getMinMax(field, min, &max);
   // A flat register has no range to map: every cell scales to 0.
   return max > *min ? numerator / (max - *min) : 0.0f;
}

// src and dst may be the same register, since each cell is read before it is written at the same
// index.
void Terraformer::scaleToUnit(const Heightfield* src, Heightfield* dst)
{
   F32 min;
   const F32 k = rangeFactor(src, 1.0f, &min);
   for (U32 i = 0; i < src->data.size(); i++)
      dst->data[i] = (src->data[i] - min) * k;
}

void Terraformer::applyDistort(Heightfield* dst, bool distort, S32 distortReg)
{
   if (!distort) return;
   const Heightfield* factor = getRegister(distortReg);
   for (U32 i = 0; i < dst->data.size(); i++)
      dst->data[i] *= factor->data[i];
}

void Terraformer::fBm(S32 r, S32 frequency, F32 roughness, const char* detail, S32 seed)
{
   mNoise.setSeed(seed);
   // Roughness is inverted into the falloff: roughness 1 gives r = 0 and equal weights, while
   // roughness 0 gives halving weights.
   mNoise.fBm(getRegister(r), mEdge, frequency, 1.0f - roughness, parseDetail(detail));
}

void Terraformer::rigidMultiFractal(S32 r, S32 frequency, F32 roughness, const char* detail, S32 seed)
{
   mNoise.setSeed(seed);
   mNoise.rigidMultiFractal(getRegister(r), getScratchRegister(0), mEdge, frequency, 1.0f - roughness,
                            parseDetail(detail));
}

void Terraformer::canyon(S32 r, S32 frequency, F32 turbulence, S32 seed)
{
   mNoise.setSeed(seed);
   Heightfield* dst = getRegister(r);
   for (U32 y = 0; y < mEdge; y++)
      for (U32 x = 0; x < mEdge; x++)
      {
         const F32 u = F32(x) / F32(mEdge);
         const F32 v = F32(y) / F32(mEdge);
         // Cosine stripes along x, frequency cycles across the register, with their phase bent by
         // turbulence; turbulence 0 and frequency 3 give three plain stripes.
         dst->val(x, y) = std::cos(40.0f * turbulence * mNoise.turbulence(u, v) + TwoPi * F32(frequency) * u);
      }
}

void Terraformer::sinus(S32 r, const FilterCurve& curve, S32 seed)
{
   mRandom.setSeed(seed);
   mNoise.setSeed(seed);
   Heightfield* dst = getRegister(r);
   dst->clear();
   // Sixteen waves, i = 0, 2, ..., 30; each takes its amplitude from the curve at i / 30 and runs
   // i + 1 cycles across the register, modulated by noise of period i + 2.
   for (S32 i = 0; i <= 30; i += 2)
   {
      const F32 amplitude = curve.getValue(F32(i) / 30.0f);
      const F32 px = mRandom.randF();
      const F32 py = mRandom.randF();
      const F32 g = TwoPi * F32(i + 1) / F32(mEdge);
      const S32 b = i + 2;
      for (U32 y = 0; y < mEdge; y++)
      {
         const F32 cy = std::cos(TwoPi * py + F32(y) * g);
         for (U32 x = 0; x < mEdge; x++)
         {
            const F32 cx = std::sin(TwoPi * px + F32(x) * g);
            const F32 n = mNoise.getValue(b, F32(x) * F32(b) / F32(mEdge), F32(y) * F32(b) / F32(mEdge));
            dst->val(x, y) += amplitude * n * (cx + cy);
         }
      }
   }
}

void Terraformer::turbulence(S32 src, S32 dst, F32 factor, F32 radius)
{
   Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   // A zero factor or radius moves nothing, so the source is copied.
   if (factor == 0.0f || radius == 0.0f)
   {
      copyRegister(from, to);
      return;
   }
   // Cells are read from all over the source: work from a copy when the
   // destination is the source.
   if (from == to)
   {
      Heightfield* copy = getScratchRegister(0);
      copyRegister(from, copy);
      from = copy;
   }
   for (U32 y = 0; y < mEdge; y++)
      for (U32 x = 0; x < mEdge; x++)
      {
         // The turbulence value sets a direction, and each destination cell reads the source
         // radius cells away along it; masking with mMask brings offsets off one edge back on the
         // other.
         const F32 theta = 20.0f * factor * mNoise.turbulence(F32(x) / F32(mEdge), F32(y) / F32(mEdge));
         const U32 sx = U32(truncCoord(F32(x) + radius * std::sin(theta))) & mMask;
         const U32 sy = U32(truncCoord(F32(y) + radius * std::cos(theta))) & mMask;
         to->val(x, y) = from->val(sx, sy);
      }
}

void Terraformer::scale(S32 src, S32 dst, F32 min, F32 max)
{
   const Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   F32 srcMin;
   // Maps the source onto min..max: a source of 10..20 with min 0 and max 100 gives k = 10, so 15
   // becomes 50. A flat source gives min everywhere.
   const F32 k = rangeFactor(from, max - min, &srcMin);
   for (U32 i = 0; i < from->data.size(); i++)
      to->data[i] = min + k * (from->data[i] - srcMin);
}

void Terraformer::smooth(S32 src, S32 dst, F32 factor, S32 iterations, SmoothKind kind)
{
   const Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   if (iterations <= 0)
   {
      copyRegister(from, to);
      return;
   }
   F32 min, max;
   getMinMax(from, &min, &max);
   // The water level and ridge threshold come from the source range once and stay fixed over all
   // passes.
   const F32 waterLevel = min + (max - min) * mWaterPercent;
   const F32 ridge = (max - min) * 0.01f;
   // The edge neighbours take a/6 each and the corners a/12 each, which sums to a; with (1 - a) on
   // the centre the weights add to 1, so a = 0 leaves the field unchanged.
   const F32 a = clampF(factor, 0.0f, 1.0f);
   Heightfield* current = getScratchRegister(0);
   Heightfield* next = getScratchRegister(1);
   copyRegister(from, current);
   for (S32 pass = 0; pass < iterations; pass++)
   {
      for (U32 y = 0; y < mEdge; y++)
         for (U32 x = 0; x < mEdge; x++)
         {
            F32 n[9];
            getNeighbours(current, S32(x), S32(y), n);
            bool smoothCell = true;
            // SmoothWater touches only cells at or below the water level; SmoothRidges touches
            // only cells that differ from their eight-neighbour mean by more than 1% of the range.
            if (kind == SmoothWater)
               smoothCell = n[4] <= waterLevel;
            else if (kind == SmoothRidges)
               smoothCell =
                   std::fabs((n[0] + n[1] + n[2] + n[3] + n[5] + n[6] + n[7] + n[8]) / 8.0f - n[4]) > ridge;
            next->val(x, y) = smoothCell ? a / 6.0f * (n[1] + n[3] + n[5] + n[7]) +
                                               a / 12.0f * (n[0] + n[2] + n[6] + n[8]) + (1.0f - a) * n[4]
                                         : n[4];
         }
      // Scratch registers 0 and 1 swap roles each pass, so current always holds the latest result.
      Heightfield* swap = current;
      current = next;
      next = swap;
   }
   copyRegister(current, to);
}

void Terraformer::filter(S32 src, S32 dst, const FilterCurve& curve)
{
   const Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   F32 min, max;
   getMinMax(from, &min, &max);
   // The source is taken to 0..1 and through the curve, then multiplied by the source maximum and
   // offset by its minimum.
   scaleToUnit(from, to);
   for (F32& h : to->data)
      h = curve.getValue(h) * max + min;
}

void Terraformer::blend(S32 srcA, S32 srcB, S32 dst, F32 factor, const char* operation)
{
   const Heightfield* a = getRegister(srcA);
   const Heightfield* b = getRegister(srcB);
   Heightfield* to = getRegister(dst);
   F32 minA, minB;
   // Each source is scaled to its own share: a to 0..edge*factor and b to 0..edge*(1 - factor), so
   // edge 256 and factor 0.25 give 0..64 and 0..192. Unknown operation names fall to Add.
   const F32 ka = rangeFactor(a, F32(mEdge) * factor, &minA);
   const F32 kb = rangeFactor(b, F32(mEdge) * (1.0f - factor), &minB);
   enum
   {
      Add,
      Subtract,
      Max,
      Min,
      Multiply
   } op = Add;
   if (!dStricmp(operation, "subtract"))
      op = Subtract;
   else if (!dStricmp(operation, "max"))
      op = Max;
   else if (!dStricmp(operation, "min"))
      op = Min;
   else if (!dStricmp(operation, "multiply"))
      op = Multiply;
   for (U32 i = 0; i < to->data.size(); i++)
   {
      const F32 u = (a->data[i] - minA) * ka;
      const F32 v = (b->data[i] - minB) * kb;
      switch (op)
      {
      case Subtract:
         to->data[i] = u - v;
         break;
      case Max:
         to->data[i] = u > v ? u : v;
         break;
      case Min:
         to->data[i] = u < v ? u : v;
         break;
      case Multiply:
         to->data[i] = u * v;
         break;
      default:
         to->data[i] = u + v;
         break;
      }
   }
}

void Terraformer::maskFBm(S32 dst, S32 frequency, F32 roughness, S32 seed, const FilterCurve& curve,
                          bool distort, S32 distortReg)
{
   Heightfield* to = getRegister(dst);
   mNoise.setSeed(seed);
   mNoise.fBm(to, mEdge, frequency, 1.0f - roughness, 3);
   // Normalising to 0..1 before the curve means the curve always reads a relative height; detail
   // is fixed at 3 here.
   scaleToUnit(to, to);
   for (F32& h : to->data)
      h = curve.getValue(h);
   applyDistort(to, distort, distortReg);
}

void Terraformer::maskHeight(S32 src, S32 dst, const FilterCurve& curve, bool distort, S32 distortReg)
{
   Heightfield* to = getRegister(dst);
   scaleToUnit(getRegister(src), to);
   for (F32& h : to->data)
      h = curve.getValue(h);
   applyDistort(to, distort, distortReg);
}

void Terraformer::maskSlope(S32 src, S32 dst, const FilterCurve& curve, bool distort, S32 distortReg)
{
   Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   // Working from a copy keeps the neighbour reads from seeing this call's own output.
   if (from == to)
   {
      Heightfield* copy = getScratchRegister(0);
      copyRegister(from, copy);
      from = copy;
   }
   F32 min;
   // k turns register units into world height by mapping the source range onto mHeightRange.
   const F32 k = rangeFactor(from, mHeightRange, &min);
   for (U32 y = 0; y < mEdge; y++)
      for (U32 x = 0; x < mEdge; x++)
      {
         F32 n[9];
         getNeighbours(from, S32(x), S32(y), n);
         F32 d = 0.0f;
         // d is the largest step to any of the eight neighbours; the diagonals are scaled by about
         // 1/sqrt(2) for their longer run.
         for (S32 i = 0; i < 9; i++)
         {
            if (i == 4) continue;
            F32 diff = std::fabs(n[i] - n[4]);
            if (i == 0 || i == 2 || i == 6 || i == 8) diff *= 0.70711f;
            if (diff > d) d = diff;
         }
         // atan2 gives the slope angle over one tile, and the 2/pi factor puts 0..90 degrees in
         // 0..1; the 1.5 power favours steep cells. A rise equal to mTileSize gives 45 degrees,
         // then 0.5, then about 0.354.
         const F32 slope = std::pow(std::atan2(d * k, mTileSize) * (2.0f / 3.14159265f), 1.5f);
         to->val(x, y) = curve.getValue(slope);
      }
   applyDistort(to, distort, distortReg);
}

void Terraformer::maskWater(S32 src, S32 dst, bool distort, S32 distortReg)
{
   Heightfield* to = getRegister(dst);
   // Cells at or below the water fraction of the range become 1, all others 0.
   scaleToUnit(getRegister(src), to);
   for (F32& h : to->data)
      h = h <= mWaterPercent ? 1.0f : 0.0f;
   applyDistort(to, distort, distortReg);
}

void Terraformer::mergeMasks(const char* list, S32 dst)
{
   // Gather first: the destination may be one of the sources.
   Vector<S32> sources;
   const char* p = list ? list : "";
   for (;;)
   {
      while (*p == ' ' || *p == '\t')
         p++;
      if (!*p) break;
      sources.push_back(Platform::stringToInt(p));
      while (*p && *p != ' ' && *p != '\t')
         p++;
   }
   Heightfield* to = getRegister(dst);
   // An empty or blank list clears the destination; otherwise the product builds in scratch 0 and
   // is copied out at the end.
   if (sources.empty())
   {
      to->clear();
      return;
   }
   Heightfield* product = getScratchRegister(0);
   copyRegister(getRegister(sources[0]), product);
   for (U32 k = 1; k < sources.size(); k++)
   {
      const Heightfield* factor = getRegister(sources[k]);
      for (U32 i = 0; i < product->data.size(); i++)
         product->data[i] *= factor->data[i];
   }
   copyRegister(product, to);
}

void Terraformer::erodeThermal(S32 src, S32 dst, F32 slope, F32 materialLoss, S32 iterations)
{
   const Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   if (iterations <= 0)
   {
      copyRegister(from, to);
      return;
   }
   F32 min, max;
   getMinMax(from, &min, &max);
   // materialLoss is a percentage clamped to 0..100, and keep is the fraction of moved material
   // that arrives, so 25 gives 0.75.
   const F32 keep = 1.0f - clampF(materialLoss, 0.0f, 100.0f) / 100.0f;
   // Capping at 89 degrees keeps the tangent finite.
   const F32 angle = clampF(slope, 0.0f, 89.0f) * (3.14159265f / 180.0f);
   // The talus is the largest stable rise per diagonal step, in register units: tan(angle) *
   // mTileSize in world height, divided by mHeightRange and times the register range. 45 degrees,
   // tile 8, height range 800 and register range 1 give 0.01.
   const F32 talus = std::tan(angle) * mTileSize / mHeightRange * (max - min);
   Heightfield* height = getScratchRegister(0);
   Heightfield* change = getScratchRegister(2);
   copyRegister(from, height);
   static const S32 corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
   for (S32 pass = 0; pass < iterations; pass++)
   {
      // Changes collect in scratch 2 and are applied after the whole sweep, so visiting order does
      // not matter.
      change->clear();
      for (U32 y = 0; y < mEdge; y++)
         for (U32 x = 0; x < mEdge; x++)
            for (const auto& c : corners)
            {
               const U32 nx = U32(S32(x) + c[0]) & mMask;
               const U32 ny = U32(S32(y) + c[1]) & mMask;
               const F32 diff = height->val(nx, ny) - height->val(x, y);
               // A diagonal neighbour higher than the talus allows sheds 10% of the excess toward
               // this cell.
               if (diff > talus)
               {
                  const F32 move = 0.1f * (diff - talus);
                  change->val(nx, ny) -= move;
                  change->val(x, y) += move * keep;
               }
            }
      for (U32 i = 0; i < height->data.size(); i++)
         height->data[i] += change->data[i];
   }
   copyRegister(height, to);
}

void Terraformer::erodeHydraulic(S32 src, S32 dst, S32 iterations)
{
   const Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   if (iterations <= 0)
   {
      copyRegister(from, to);
      return;
   }
   F32 min;
   // k normalises heights to 0..1 on the source range, fixed for all passes.
   const F32 k = rangeFactor(from, 1.0f, &min);
   Heightfield* height = getScratchRegister(1);
   copyRegister(from, height);
   const U32 shift = height->shift;
   // mFlowTarget holds one data index per cell; a cell with no lower diagonal neighbour targets
   // itself and loses nothing.
   mFlowTarget.resize(height->data.size());
   for (S32 pass = 0; pass < iterations; pass++)
   {
      for (U32 y = 0; y < mEdge; y++)
         for (U32 x = 0; x < mEdge; x++)
         {
            const U32 c = x + (y << shift);
            U32 target = c;
            for (S32 dy = -1; dy <= 1; dy += 2)
            {
               // Each diagonal row starts again from 0: the later row wins on
               // any positive drop.
               F32 best = 0.0f;
               const U32 ny = U32(S32(y) + dy) & mMask;
               for (S32 dx = -1; dx <= 1; dx += 2)
               {
                  const U32 nx = U32(S32(x) + dx) & mMask;
                  const F32 drop = (height->val(x, y) - height->val(nx, ny)) * 1.4142135f;
                  if (drop > best)
                  {
                     target = nx + (ny << shift);
                     best = drop;
                  }
               }
            }
            mFlowTarget[c] = target;
         }
      // This sweep moves material in place, so cells visited later see earlier moves.
      for (U32 y = 0; y < mEdge; y++)
         for (U32 x = 0; x < mEdge; x++)
         {
            const U32 c = x + (y << shift);
            const U32 t = mFlowTarget[c];
            const F32 d = height->data[c] - height->data[t];
            if (d > 0.0f)
            {
               // The move is 10% of the drop times one minus the normalised height: a cell at the
               // source minimum moves the full 10%, and one at the maximum moves nothing.
               const F32 move = d * 0.1f * (1.0f - (height->data[c] - min) * k);
               height->data[c] -= move;
               height->data[t] += move;
            }
         }
   }
   copyRegister(height, to);
}
