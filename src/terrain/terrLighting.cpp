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
   const S32 x = (sx / s) & BlockMask, y = (sy / s) & BlockMask;
   const F32 fx = F32(sx % s) / s, fy = F32(sy % s) / s;
   const F32 h00 = file->getHeight(x, y) / 32.0f, h10 = file->getHeight(x + 1, y) / 32.0f;
   const F32 h01 = file->getHeight(x, y + 1) / 32.0f, h11 = file->getHeight(x + 1, y + 1) / 32.0f;
   if (((x + y) & 1) == 0)
      return fy < fx ? h00 + fx * (h10 - h00) + fy * (h11 - h10) : h00 + fx * (h11 - h01) + fy * (h01 - h00);
   return fx + fy < 1.0f ? h00 + fx * (h10 - h00) + fy * (h01 - h00)
                         : h10 + (1.0f - fx) * (h01 - h11) + fy * (h11 - h10);
}
} // namespace

void TerrainBlock::lightTerrain(const ColorF& sunColor, const ColorF& ambient, const Point3F& direction)
{
   const TerrainFile* file = mFile;
   if (!mLightMap || !file || (direction.x == 0.0f && direction.y == 0.0f)) return;

   const S32 level = terrainGenerateLevel();
   const S32 n = 512 << level;
   const S32 s = n / BlockSize;
   const S32 group = 1 << level;

   const bool sweepX = std::fabs(direction.x) >= std::fabs(direction.y);
   const F32 sweep = sweepX ? direction.x : direction.y;
   const F32 lateral = sweepX ? direction.y : direction.x;
   const S32 step = sweep > 0.0f ? 1 : -1;
   const S32 startRow = sweep > 0.0f ? 0 : n - 1;
   const F32 frac = std::fabs(lateral / sweep);
   // The light reaching lateral sample i came from i - lateral/|sweep| one
   // row back, whichever way the sweep runs.
   const S32 offset = lateral >= 0.0f ? -1 : 1;
   const F32 zStep = direction.z / std::fabs(sweep) * (F32(mSquareSize) / s);

   auto heightAt = [&](S32 row, S32 i)
   { return sweepX ? sampleHeight(file, row, i, s) : sampleHeight(file, i, row, s); };

   // Corner normals of every grid point.
   Vector<Point3F> normals;
   normals.setSize(SquareCount);
   for (S32 y = 0; y < BlockSize; y++)
      for (S32 x = 0; x < BlockSize; x++)
      {
         Point3F normal(0.0f, 0.0f, 1.0f);
         getNormal(Point2F(F32(x * mSquareSize), F32(y * mSquareSize)), &normal);
         normals[terrIndex(x, y)] = normal;
      }
   // Weights of corners (0,0), (1,0), (1,1), (0,1) at each sub-position.
   Vector<F32> weights;
   weights.setSize(U32(s * s * 4));
   static const F32 cornerX[4] = {0.0f, 1.0f, 1.0f, 0.0f}, cornerY[4] = {0.0f, 0.0f, 1.0f, 1.0f};
   for (S32 b = 0; b < s; b++)
      for (S32 a = 0; a < s; a++)
         for (S32 k = 0; k < 4; k++)
         {
            const F32 dx = (a + 0.5f) / s - cornerX[k], dy = (b + 0.5f) / s - cornerY[k];
            const F32 d = std::sqrt(dx * dx + dy * dy);
            weights[U32(((b * s) + a) * 4 + k)] = 1.0f - (d < 1.0f ? d : 1.0f);
         }

   Vector<F32> shadow, next;
   shadow.setSize(U32(n));
   next.setSize(U32(n));
   for (S32 i = 0; i < n; i++)
      shadow[U32(i)] = heightAt(startRow, i);

   auto advance = [&](S32 row, auto&& onSample)
   {
      for (S32 i = 0; i < n; i++)
      {
         const F32 lightHeight =
             shadow[U32(i)] * (1.0f - frac) + shadow[U32((i + offset + n) % n)] * frac + zStep;
         const F32 terrain = heightAt(row, i);
         const bool shaded = lightHeight > terrain;
         next[U32(i)] = shaded ? lightHeight : terrain;
         onSample(i, shaded);
      }
      for (S32 i = 0; i < n; i++)
         shadow[U32(i)] = next[U32(i)];
   };

   S32 row = startRow;
   for (S32 k = 1; k < n; k++)
   {
      row = (row + step + n) % n;
      advance(row, [](S32, bool) {});
   }

   Vector<F32> accum;
   accum.setSize(512 * 4);
   const F32 scale = 1.0f / F32(group * group);
   for (S32 k = 0; k < n; k++)
   {
      row = (startRow + k * step + n * 2) % n;
      if (k % group == 0) std::memset(accum.address(), 0, accum.size() * sizeof(F32));
      advance(row,
              [&](S32 i, bool shaded)
              {
                 F32* acc = &accum[U32((i >> level) * 4)];
                 F32 light = 0.0f;
                 if (!shaded)
                 {
                    const S32 sx = sweepX ? row : i, sy = sweepX ? i : row;
                    const S32 x = sx / s, y = sy / s;
                    const F32* w = &weights[U32(((sy % s) * s + (sx % s)) * 4)];
                    Point3F normal = normals[terrIndex(x, y)] * w[0] + normals[terrIndex(x + 1, y)] * w[1] +
                                     normals[terrIndex(x + 1, y + 1)] * w[2] +
                                     normals[terrIndex(x, y + 1)] * w[3];
                    normal.normalize();
                    const F32 d = mDot(normal, direction);
                    light = d < 0.0f ? -d : 0.0f;
                 }
                 acc[0] += sunColor.red * light + ambient.red;
                 acc[1] += sunColor.green * light + ambient.green;
                 acc[2] += sunColor.blue * light + ambient.blue;
                 acc[3] += sunColor.alpha * light + ambient.alpha;
              });
      if (k % group != group - 1) continue;
      const S32 pixelRow = (row >> level) & 511;
      for (S32 column = 0; column < 512; column++)
      {
         const F32 c[3] = {accum[U32(column * 4)] * scale, accum[U32(column * 4 + 1)] * scale,
                           accum[U32(column * 4 + 2)] * scale};
         const S32 px = sweepX ? pixelRow : column, py = sweepX ? column : pixelRow;
         *reinterpret_cast<U16*>(mLightMap->getAddress(px, py)) = packLightPixel(c);
      }
   }
}
