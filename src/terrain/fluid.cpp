/*
 * Holds one water area in 8-unit squares and works out which of its blocks hold liquid. configure
 * snaps the requested position and scale to whole squares and blocks, and setTerrainHeights copies
 * the terrain height grid. Both of them, and the constructor, end in rebuildCoverage. It samples
 * the heights at every square corner, can clear wet regions that touch the border, and records dry
 * blocks plus all-dry and all-wet summaries for each quad-tree level. The vertex and index arrays
 * are static: the first live Fluid creates them and the last one deletes them, so all instances
 * share one batch buffer.
 */
#include "terrain/fluid.h"

#include <cmath>
#include <cstring>

#include "console/simBase.h"

Vector<FluidVertex>* Fluid::smVertices = nullptr;
Vector<U16>* Fluid::smIndices = nullptr;
U32 Fluid::smLiveCount = 0;
// 65536 is how many vertices a U16 index can address (0..65535). reserveBatch flushes before a
// batch would go past this limit.
U32 Fluid::smMaxBatchVertices = 65536; // 16-bit indices

namespace
{
// Float to integer without the undefined conversions of NaN or huge values.
S32 clampTrunc(F64 value, S32 low, S32 high)
{
   // Written as a negated test so that NaN also falls to low. Examples: NaN gives low, 3.7
   // truncates to 3, and 1e30 gives high.
   if (!(value >= low)) return low;
   if (value >= high) return high;
   return S32(value);
}

F32 clamp01(F32 value)
{
   // NaN fails value > 0, so it maps to 0.
   return !(value > 0.0f) ? 0.0f : value > 1.0f ? 1.0f : value;
}

S32 roundUp(S32 value, S32 multiple)
{
   // Rounds a positive value up to the next multiple: roundUp(5, 4) = 8 and roundUp(8, 4) = 8.
   // Every caller passes a positive value.
   return (value + multiple - 1) / multiple * multiple;
}
} // namespace

Fluid::Fluid()
    : mHighRes(true), mPosition(0, 0), mSize(4, 4), mBlocks(1, 1), mBlockSize(32),
      mInverseScale(1.0f / 32, 1.0f / 32), mSurfaceHeight(0.0f), mAmplitude(0.25f), mSurfaceOpacity(0.75f),
      mTerrainOrigin(0.0f, 0.0f), mTerrainSquareSize(F32(SquareSize)), mEye(0.0f, 0.0f, 0.0f),
      mFogColor(0.5f, 0.5f, 0.5f, 1.0f), mFogDistance(0.0f), mHazeQuery(nullptr), mHazeData(nullptr),
      mLightDirection(0.5f, 0.5f, -0.5f), mTime(0.0f), mEyeWaveHeight(0.0f), mEyeDepth(0.0f),
      mEyeUnder(false), mFlowOffset(0.0f, 0.0f), mBatches(0), mWireFrame(false)
{
   // Only the first live fluid allocates the shared arrays. The destructor's matching decrement
   // frees them with the last one.
   if (smLiveCount++ == 0)
   {
      smVertices = new Vector<FluidVertex>;
      smIndices = new Vector<U16>;
      smVertices->reserve(100);
      smIndices->reserve(100);
   }
   for (U32 i = 0; i < 6; i++)
      mPlanes[i] = PlaneF(0.0f, 0.0f, 1.0f, 1e10f);
   // The factor of 0.001 turns the simulation time into seconds. render subtracts this value, so
   // each fluid's wave time starts near zero.
   mCreationTime = F64(Sim::getCurrentTime()) * 0.001;
   // With no heights yet, this builds coverage for the default 4 x 4 square area, with every block
   // wet.
   rebuildCoverage();
}

Fluid::~Fluid()
{
   if (--smLiveCount == 0)
   {
      delete smVertices;
      delete smIndices;
      smVertices = nullptr;
      smIndices = nullptr;
   }
}

const Vector<FluidVertex>& Fluid::getVertices()
{
   // The static empty vector lets callers read even when no fluid exists.
   static const Vector<FluidVertex> none;
   return smVertices ? *smVertices : none;
}

const Vector<U16>& Fluid::getIndices()
{
   static const Vector<U16> none;
   return smIndices ? *smIndices : none;
}

F32 Fluid::detailFactor(F32 distance)
{
   // Examples: 50 gives 1, 112.5 gives (150 - 112.5) / 75 = 0.5, and exactly 150 gives 0 through
   // the formula.
   if (distance > 150.0f) return 0.0f;
   if (distance < 75.0f) return 1.0f;
   return (150.0f - distance) / 75.0f;
}

// ---- configuration --------------------------------------------------------------

void Fluid::configure(F32& positionX, F32& positionY, F32& scaleX, F32& scaleY, F32 surfaceHeight,
                      const FluidSettings& settings)
{
   mSettings = settings;
   mSettings.surfaceOpacity = clamp01(settings.surfaceOpacity);
   mSettings.envMapIntensity = clamp01(settings.envMapIntensity);
   mSurfaceOpacity = mSettings.surfaceOpacity;
   // The wave sums two sines, so it reaches 2 x amplitude = half the magnitude. This matches the
   // half-magnitude widening of the frustum planes and of the coverage threshold.
   mAmplitude = settings.waveMagnitude * 0.25f;
   mSurfaceHeight = surfaceHeight;

   // Rounds to the nearest square. For example, x = 100 gives 100 / 8 + 0.5 = 13, and 104 is
   // written back.
   mPosition.x = clampTrunc(F64(positionX) / SquareSize + 0.5, 0, MaxPositionSquares);
   mPosition.y = clampTrunc(F64(positionY) / SquareSize + 0.5, 0, MaxPositionSquares);
   // Far past any real size; only keeps the arithmetic below in range.
   Point2I size(clampTrunc(F64(scaleX) / SquareSize + 0.5, -1, 1 << 20),
                clampTrunc(F64(scaleY) / SquareSize + 0.5, -1, 1 << 20));

   // High-res areas use 4-square (32-unit) blocks; larger ones use 8-square (64-unit) blocks.
   mHighRes = size.x <= HighResLimit && size.y <= HighResLimit;
   const S32 squaresPerBlock = mHighRes ? 4 : 8;
   for (S32* s : {&size.x, &size.y})
   {
      // A zero or negative size becomes one block. Otherwise the size rounds up to whole blocks,
      // capped at 256 squares in low res. For example, scale 2000 gives 250 squares, so low res,
      // then 256 squares, then 32 blocks of 64 units.
      if (*s <= 0)
         *s = squaresPerBlock;
      else if (mHighRes)
         *s = roundUp(*s, 4);
      else
         *s = getMin<S32>(roundUp(*s, 8), LowResMaxSquares);
   }
   mSize = size;
   mBlocks.set(size.x / squaresPerBlock, size.y / squaresPerBlock);
   mBlockSize = squaresPerBlock * SquareSize;

   // The texture scale follows the size asked for; one that cannot divide
   // takes the snapped size instead.
   const F32 snappedX = F32(size.x * SquareSize), snappedY = F32(size.y * SquareSize);
   // A non-positive, infinite or NaN scale falls back to the snapped size.
   mInverseScale.x = scaleX > 0.0f && std::isfinite(scaleX) ? 1.0f / scaleX : 1.0f / snappedX;
   mInverseScale.y = scaleY > 0.0f && std::isfinite(scaleY) ? 1.0f / scaleY : 1.0f / snappedY;

   // The snapped values are written back, so the caller's position and scale match the grid that
   // was built.
   positionX = F32(mPosition.x * SquareSize);
   positionY = F32(mPosition.y * SquareSize);
   scaleX = snappedX;
   scaleY = snappedY;
   rebuildCoverage();
}

void Fluid::setTerrainHeights(const U16* heights, const Point2F& origin, F32 squareSize)
{
   if (heights)
   {
      // Exactly 256 x 256 values are copied, so the caller must supply the full grid.
      mHeights.setSize(TerrainGridSize * TerrainGridSize);
      std::memcpy(mHeights.address(), heights, sizeof(U16) * TerrainGridSize * TerrainGridSize);
   }
   else
      mHeights.clear();
   mTerrainOrigin = origin;
   // A square size that is not positive or not finite falls back to 8.
   mTerrainSquareSize = squareSize > 0.0f && std::isfinite(squareSize) ? squareSize : F32(SquareSize);
   rebuildCoverage();
}

void Fluid::setTextures(const TextureRef textures[TextureCount])
{
   for (U32 i = 0; i < TextureCount; i++)
      mTextures[i] = textures[i];
}

void Fluid::setFrustumPlanes(const PlaneF planes[5], const PlaneF& extra)
{
   for (U32 i = 0; i < 5; i++)
   {
      mPlanes[i] = planes[i];
      // Raising d by half the wave magnitude keeps wave crests that rise above the flat surface
      // from being clipped in frustumCode, which tests at mSurfaceHeight.
      mPlanes[i].d += mSettings.waveMagnitude * 0.5f;
   }
   mPlanes[5] = extra;
}

void Fluid::setFog(const ColorF& color, F32 distance)
{
   mFogColor = color;
   // Alpha is forced to 1 here because each vertex's fog alpha is replaced by its own haze amount.
   mFogColor.alpha = 1.0f;
   mFogDistance = distance;
}

// ---- coverage -------------------------------------------------------------------

// Corner sample (row, column) of the area, in the terrain's own squares: the
// same square when the terrain sits at the grid origin with 8-unit squares.
bool Fluid::sampleWet(S32 row, S32 column, S32 threshold) const
{
   const F64 gx = F64(mPosition.x + column) * SquareSize - mTerrainOrigin.x;
   const F64 gy = F64(mPosition.y + row) * SquareSize - mTerrainOrigin.y;
   // Rounds to the nearest terrain square, then masks with 255 so the terrain repeats: -1 wraps to
   // 255 and 256 wraps to 0.
   const S32 tx = S32(std::floor(gx / mTerrainSquareSize + 0.5)) & (TerrainGridSize - 1);
   const S32 ty = S32(std::floor(gy / mTerrainSquareSize + 0.5)) & (TerrainGridSize - 1);
   return S32(mHeights[ty * TerrainGridSize + tx]) < threshold;
}

void Fluid::rebuildCoverage()
{
   const S32 width = mSize.x + 1, height = mSize.y + 1;
   // Without terrain heights the whole area holds liquid.
   Vector<U8> wet;
   wet.setSize(width * height);
   if (mHeights.empty())
      std::memset(wet.address(), 1, wet.size());
   else
   {
      const S32 threshold =
          clampTrunc((F64(mSurfaceHeight) + F64(mSettings.waveMagnitude) * 0.5) * 32.0, -1, 1 << 20);
      for (S32 i = 0; i < height; i++)
         for (S32 j = 0; j < width; j++)
            wet[i * width + j] = sampleWet(i, j, threshold) ? 1 : 0;

      if (mSettings.removeWetEdges)
      {
         // 4-connected fill from every border sample clears lakes that
         // reach the edge of the area.
         Vector<S32> stack;
         // Only wet border samples are seeded, so dry borders start nothing.
         auto seed = [&](S32 x, S32 y)
         {
            if (wet[y * width + x]) stack.push_back(y * width + x);
         };
         for (S32 x = 0; x < width; x++)
         {
            seed(x, 0);
            seed(x, height - 1);
         }
         for (S32 y = 0; y < height; y++)
         {
            seed(0, y);
            seed(width - 1, y);
         }
         // A scanline fill that clears each wet run and pushes the wet samples above and below it.
         // Samples may be pushed more than once; any that are already cleared are skipped.
         while (!stack.empty())
         {
            const S32 index = stack.last();
            stack.pop_back();
            if (!wet[index]) continue;
            const S32 y = index / width, x = index % width;
            // The whole run of the row, then seeds above and below it.
            S32 left = x, right = x;
            while (left > 0 && wet[y * width + left - 1])
               left--;
            while (right < width - 1 && wet[y * width + right + 1])
               right++;
            for (S32 k = left; k <= right; k++)
            {
               wet[y * width + k] = 0;
               if (y > 0 && wet[(y - 1) * width + k]) stack.push_back((y - 1) * width + k);
               if (y < height - 1 && wet[(y + 1) * width + k]) stack.push_back((y + 1) * width + k);
            }
         }
      }
   }

   const S32 squaresPerBlock = mHighRes ? 4 : 8;
   // Every bit starts set, so blocks beyond mBlocks always count as dry.
   for (U32 i = 0; i < MaxBlocks; i++)
      mDryBlocks[i] = 0xFFFFFFFF;
   for (S32 by = 0; by < mBlocks.y; by++)
      for (S32 bx = 0; bx < mBlocks.x; bx++)
      {
         bool any = false;
         // Loops from 0 to squaresPerBlock inclusive, so a block is wet if any of its corners is
         // wet, including corners on edges shared with neighbours.
         for (S32 i = 0; i <= squaresPerBlock && !any; i++)
            for (S32 j = 0; j <= squaresPerBlock && !any; j++)
               any = wet[(by * squaresPerBlock + i) * width + bx * squaresPerBlock + j] != 0;
         if (any) mDryBlocks[by] &= ~(1u << bx);
      }

   // Summary bits start set and are cleared below. A bit left set in mAllDry[level] means every
   // block under that node is dry; a bit left set in mAllWet means every block under it is wet.
   std::memset(mAllDry, 0xFF, sizeof(mAllDry));
   std::memset(mAllWet, 0xFF, sizeof(mAllWet));
   for (S32 by = 0; by < MaxBlocks; by++)
      for (S32 bx = 0; bx < MaxBlocks; bx++)
      {
         const bool dry = testBit(mDryBlocks, bx, by);
         for (S32 level = 0; level < CoverageLevels - 1; level++)
         {
            // A level-L node covers 2^(5-L) blocks per side. For example, block (13, 6) at level 3
            // has shift 2 and belongs to node (3, 1); level 0 collapses all blocks onto node 0.
            const S32 shift = CoverageLevels - 1 - level;
            U32* rows = dry ? mAllWet[level] : mAllDry[level];
            rows[by >> shift] &= ~(1u << (bx >> shift));
         }
      }
}

bool Fluid::isBlockWet(S32 blockX, S32 blockY) const
{
   // Indices outside 0..31 read as dry rather than indexing past the rows.
   if (blockX < 0 || blockY < 0 || blockX >= MaxBlocks || blockY >= MaxBlocks) return false;
   return !testBit(mDryBlocks, blockX, blockY);
}

bool Fluid::isCovered(F32 x, F32 y) const
{
   x -= F32(mPosition.x * SquareSize);
   y -= F32(mPosition.y * SquareSize);
   // Only points within one GridSize of the area's corner are tested. The negated test also
   // rejects NaN.
   if (!(x >= 0.0f && x < F32(GridSize) && y >= 0.0f && y < F32(GridSize))) return false;
   // Shifting by 5 divides by the 32-unit high-res block, and shifting by 6 by the 64-unit block.
   // For example, x = 100 in low res lands in block 1.
   const S32 shift = mHighRes ? 5 : 6;
   return isBlockWet(S32(x) >> shift, S32(y) >> shift);
}
