// Sun light with self-shadowing for the terrain light map: one sweep along
// the light's main horizontal axis carries a row of shadow heights forward,
// after a priming sweep that brings in what the (repeating) terrain casts
// into the first row.

#include <cmath>
#include <cstring>

#include "core/color.h"
#include "dgl/gBitmap.h"
#include "terrain/terrData.h"

using namespace TerrainConst;

namespace
{
// Each channel is capped at 1 and anything not above 0, NaN included, becomes 0, then it is scaled
// by 31 and truncated: 1.0 gives 31 and 0.5 gives 15.
U16 packLightPixel(const F32 c[3])
{
   U16 fields[3];
   for (U32 k = 0; k < 3; k++)
   {
      F32 v = c[k] > 1.0f ? 1.0f : c[k];
      if (!(v > 0.0f)) v = 0.0f;
      fields[k] = U16(v * 31.0f);
   }
   // Red in bits 1-5, green 6-10, blue 11-15, bit 0 set.
   return U16((fields[2] << 11) | (fields[1] << 6) | (fields[0] << 1) | 1);
}

// Terrain height at a sample (sx, sy) of a grid with s samples per square
// side, on the square's checkerboard triangles.
F32 sampleHeight(const TerrainFile* file, S32 sx, S32 sy, S32 s)
{
   // The sample index divided by the samples per square gives the square, masked so it wraps; fx
   // and fy are the sample's fraction across that square, in steps of 1 / s.
   const S32 x = (sx / s) & BlockMask, y = (sy / s) & BlockMask;
   const F32 fx = F32(sx % s) / s, fy = F32(sy % s) / s;
   const F32 h00 = file->getHeight(x, y) / 32.0f, h10 = file->getHeight(x + 1, y) / 32.0f;
   const F32 h01 = file->getHeight(x, y + 1) / 32.0f, h11 = file->getHeight(x + 1, y + 1) / 32.0f;
   // The square's parity picks its diagonal: squares with x + y even are split from corner (0,0)
   // to (1,1), odd ones from (1,0) to (0,1), and fx, fy pick the triangle on one side.
   if (((x + y) & 1) == 0)
      return fy < fx ? h00 + fx * (h10 - h00) + fy * (h11 - h10) : h00 + fx * (h11 - h01) + fy * (h01 - h00);
   return fx + fy < 1.0f ? h00 + fx * (h10 - h00) + fy * (h01 - h00)
                         : h10 + (1.0f - fx) * (h01 - h11) + fy * (h11 - h10);
}
} // namespace

// Sweeps at 512 << level samples per side, so 2 << level per square (level 0: 512 and 2; level 1:
// 1024 and 4). One light-map pixel of the 512-pixel row gathers mGroup x mGroup samples.
TerrainSunSweep::TerrainSunSweep(const TerrainBlock* block, const Point3F& direction, S32 level)
    : mFile(block->getFile()), mDirection(direction), mLevel(level), mSamples(512 << level),
      mPerSquare(mSamples / BlockSize), mGroup(1 << level), mSquareSize(block->getSquareSize())
{
   // Corner normals of every grid point.
   mNormals.setSize(SquareCount);
   for (S32 y = 0; y < BlockSize; y++)
      for (S32 x = 0; x < BlockSize; x++)
      {
         // Starts straight up before getNormal is asked for the grid point's normal at its world
         // position.
         Point3F normal(0.0f, 0.0f, 1.0f);
         block->getNormal(Point2F(F32(x * mSquareSize), F32(y * mSquareSize)), &normal);
         mNormals[terrIndex(x, y)] = normal;
      }
   // Weights of corners (0,0), (1,0), (1,1), (0,1) at each sub-position.
   const S32 s = mPerSquare;
   mWeights.setSize(U32(s * s * 4));
   static const F32 cornerX[4] = {0.0f, 1.0f, 1.0f, 0.0f}, cornerY[4] = {0.0f, 0.0f, 1.0f, 1.0f};
   // Corner k's weight at sub-position (a, b) is 1 minus its distance from the sub-position's
   // centre, floored at 0. With s = 2, sub-position (0,0) sits at (0.25, 0.25): corner (0,0) is
   // 0.354 away and weighs 0.646, corner (1,1) is 1.06 away and weighs 0. The weights do not sum
   // to 1, so normalAt normalizes the blend.
   for (S32 b = 0; b < s; b++)
      for (S32 a = 0; a < s; a++)
         for (S32 k = 0; k < 4; k++)
         {
            const F32 dx = (a + 0.5f) / s - cornerX[k], dy = (b + 0.5f) / s - cornerY[k];
            const F32 d = std::sqrt(dx * dx + dy * dy);
            mWeights[U32(((b * s) + a) * 4 + k)] = 1.0f - (d < 1.0f ? d : 1.0f);
         }
}

F32 TerrainSunSweep::heightAt(S32 sx, S32 sy) const
{
   return sampleHeight(mFile, sx, sy, mPerSquare);
}

Point3F TerrainSunSweep::normalAt(S32 sx, S32 sy) const
{
   const S32 s = mPerSquare;
   const S32 x = sx / s, y = sy / s;
   // The sample's sub-position inside its square picks the four weights; the corner normals come
   // from wrapped grid points, so the last square blends with the first.
   const F32* w = &mWeights[U32(((sy % s) * s + (sx % s)) * 4)];
   Point3F normal = mNormals[terrIndex(x, y)] * w[0] + mNormals[terrIndex(x + 1, y)] * w[1] +
                    mNormals[terrIndex(x + 1, y + 1)] * w[2] + mNormals[terrIndex(x, y + 1)] * w[3];
   normal.normalize();
   return normal;
}

void TerrainSunSweep::run(const std::function<void(S32 sx, S32 sy, bool firstRow, bool shaded)>& onSample,
                          const std::function<void(S32 pixelRow, bool sweepX)>& onGroupEnd)
{
   const Point3F& direction = mDirection;
   const S32 n = mSamples;
   const S32 group = mGroup;

   // The sweep runs along whichever horizontal component is larger, which keeps |lateral / sweep|,
   // and so frac, within 0..1.
   const bool sweepX = std::fabs(direction.x) >= std::fabs(direction.y);
   const F32 sweep = sweepX ? direction.x : direction.y;
   const F32 lateral = sweepX ? direction.y : direction.x;
   const S32 step = sweep > 0.0f ? 1 : -1;
   const S32 startRow = sweep > 0.0f ? 0 : n - 1;
   const F32 frac = std::fabs(lateral / sweep);
   // The light reaching lateral sample i came from i - lateral/|sweep| one
   // row back, whichever way the sweep runs.
   const S32 offset = lateral >= 0.0f ? -1 : 1;
   // The change in the light ray's height per row: direction.z per unit of travel along the sweep
   // axis, times the world spacing of one sample row.
   const F32 zStep = direction.z / std::fabs(sweep) * (F32(mSquareSize) / mPerSquare);

   auto rowHeight = [&](S32 row, S32 i) { return sweepX ? heightAt(row, i) : heightAt(i, row); };

   // shadow holds, for each sample across the row, the height of the light front arriving from the
   // previous row; it starts as the terrain of the start row.
   Vector<F32> shadow, next;
   shadow.setSize(U32(n));
   next.setSize(U32(n));
   for (S32 i = 0; i < n; i++)
      shadow[U32(i)] = rowHeight(startRow, i);

   auto advance = [&](S32 row, bool report, bool firstRow)
   {
      for (S32 i = 0; i < n; i++)
      {
         const F32 lightHeight =
             shadow[U32(i)] * (1.0f - frac) + shadow[U32((i + offset + n) % n)] * frac + zStep;
         const F32 terrain = rowHeight(row, i);
         // A sample is shaded when the ray passes above the terrain there. The front then carries
         // on at the higher of ray and terrain, so the terrain itself becomes the next occluder.
         const bool shaded = lightHeight > terrain;
         next[U32(i)] = shaded ? lightHeight : terrain;
         if (report) onSample(sweepX ? row : i, sweepX ? i : row, firstRow, shaded);
      }
      for (S32 i = 0; i < n; i++)
         shadow[U32(i)] = next[U32(i)];
   };

   // Priming runs n - 1 rows without reporting, wrapping round to the row before startRow, so what
   // the repeating terrain casts across its edge is already in the front when the reported sweep
   // begins at startRow again.
   S32 row = startRow;
   for (S32 k = 1; k < n; k++)
   {
      row = (row + step + n) % n;
      advance(row, false, false);
   }

   // The reported sweep visits every row once. firstRow marks the first row of each group of
   // mGroup rows, and after a group's last row its light-map row is row >> level, masked to
   // 0..511: at level 1, rows 0 and 1 give pixel row 0.
   for (S32 k = 0; k < n; k++)
   {
      row = (startRow + k * step + n * 2) % n;
      advance(row, true, k % group == 0);
      if (k % group == group - 1) onGroupEnd((row >> mLevel) & 511, sweepX);
   }
}

void TerrainBlock::lightTerrain(const ColorF& sunColor, const ColorF& ambient, const Point3F& direction)
{
   // The sweep needs a horizontal light component, so a straight-down direction returns with the
   // light map untouched.
   if (!mLightMap || !mFile || (direction.x == 0.0f && direction.y == 0.0f)) return;

   TerrainSunSweep sweep(this, direction, terrainGenerateLevel());
   const S32 level = sweep.getLevel();
   Vector<F32> accum;
   // RGBA sums for one light-map row of 512 pixels; cleared after each group is written out.
   accum.setSize(512 * 4);
   std::memset(accum.address(), 0, accum.size() * sizeof(F32));
   // Averages the mGroup x mGroup samples of a pixel: at level 1 each pixel sums 4 samples and is
   // scaled by 0.25.
   const F32 scale = 1.0f / F32(sweep.getGroup() * sweep.getGroup());
   sweep.run(
       [&](S32 sx, S32 sy, bool, bool shaded)
       {
          // The pixel column is the coordinate across the sweep, shifted down by the level.
          const S32 column = (sweep.isSweepX() ? sy : sx) >> level;
          F32* acc = &accum[U32(column * 4)];
          F32 light = 0.0f;
          if (!shaded)
          {
             // direction points from the sun towards the ground, so a lit surface has a negative
             // dot product and light is its magnitude; shaded samples and surfaces facing away get
             // ambient only.
             const F32 d = mDot(sweep.normalAt(sx, sy), direction);
             light = d < 0.0f ? -d : 0.0f;
          }
          acc[0] += sunColor.red * light + ambient.red;
          acc[1] += sunColor.green * light + ambient.green;
          acc[2] += sunColor.blue * light + ambient.blue;
          acc[3] += sunColor.alpha * light + ambient.alpha;
       },
       [&](S32 pixelRow, bool sweepX)
       {
          for (S32 column = 0; column < 512; column++)
          {
             const F32 c[3] = {accum[U32(column * 4)] * scale, accum[U32(column * 4 + 1)] * scale,
                               accum[U32(column * 4 + 2)] * scale};
             // When sweeping along x, a group's pixel row is an x coordinate of the light map and
             // the column a y coordinate.
             const S32 px = sweepX ? pixelRow : column, py = sweepX ? column : pixelRow;
             *reinterpret_cast<U16*>(mLightMap->getAddress(px, py)) = packLightPixel(c);
          }
          std::memset(accum.address(), 0, accum.size() * sizeof(F32));
       });
}
