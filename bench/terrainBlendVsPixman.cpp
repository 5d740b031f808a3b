// Terrain textures built per second against pixman doing the same compositing
// in the same process.
//   Terrain: four materials present in every square, smooth alpha maps that
//   add up to about 255, procedural 256 x 256 material images with their
//   mip levels, a smooth light map with fields 8 to 31.
//   Ours: TerrainTextureBlender::blend of a level-2 block (4 x 4 squares of
//   32 x 32 texels: all eight 16-bit output levels), walking the 64 x 64
//   blocks of the terrain; timed with the SSE2 code and with the portable
//   code.
//   pixman: for the same block, the four 128 x 128 material areas added
//   (PIXMAN_OP_ADD) through their 8-bit alpha maps scaled up 32 times with
//   the bilinear filter, then multiplied (PIXMAN_OP_MULTIPLY) by the light
//   map as an 8-bit image scaled up 16 times, bilinearly; output one
//   128 x 128 32-bit image.
// The two do not make the same texels (pixman's weights are exact, ours are
// fixed point; ours doubles the light and keeps five bits a colour); the
// agreement line printed first gives the mean difference per colour on one
// block, in 8-bit steps, with pixman's light doubled the same way. At the
// end the ratio (pixman time / our time, median over
// --benchmark_repetitions) is printed: 1.0 or more is as fast as pixman; the
// target is 0.5.

#include <benchmark/benchmark.h>

#include "ratioReporter.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "terrain/blender.h"
#include "terrain/terrFile.h"

namespace
{
const U32 Materials = 4;
const U32 Level = 2;
const U32 BlocksPerSide = 256 >> Level;

struct Scene
{
   std::unique_ptr<TerrainFile> file{new TerrainFile};
   std::unique_ptr<TerrainTextureBlender> blender;
   std::vector<U16> lightMap = std::vector<U16>(512 * 512);
   std::vector<U16> mips[TerrainTextureBlender::OutputLevels];
   U16* mipPointers[TerrainTextureBlender::OutputLevels];

   // pixman's copies: material images (x8r8g8b8, 256 square), alpha maps
   // (a8, 256 square), the light map (x8r8g8b8, 512 square), all repeating.
   std::vector<U32> sourceBits[Materials], lightBits;
   std::vector<U8> alphaBits[Materials];
   pixman_image_t* source[Materials] = {};
   pixman_image_t* mask[Materials] = {};
   pixman_image_t* light = nullptr;
   std::vector<U32> destBits = std::vector<U32>(128 * 128);
   pixman_image_t* dest = nullptr;
};

Scene* gScene = nullptr;

F32 wave(F32 x, F32 y, U32 seed)
{
   return 0.5f + 0.25f * std::sin(x * (0.05f + 0.013f * seed) + seed) +
          0.25f * std::cos(y * (0.04f + 0.011f * seed) + 2.0f * seed);
}

void buildScene(Scene& scene)
{
   // Alphas: four smooth weights normalised to about 255, each at least 1.
   for (U32 m = 0; m < Materials; m++)
      scene.file->mMaterialAlphaMap[m] = new U8[65536];
   for (U32 y = 0; y < 256; y++)
      for (U32 x = 0; x < 256; x++)
      {
         F32 weight[Materials], total = 0;
         for (U32 m = 0; m < Materials; m++)
            total += weight[m] = 0.05f + wave(F32(x), F32(y), m);
         for (U32 m = 0; m < Materials; m++)
            scene.file->mMaterialAlphaMap[m][y * 256 + x] = U8(std::max(1.0f, 255.0f * weight[m] / total));
      }
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
         scene.file->findSquare(0, x, y)->flags = U16(((1u << Materials) - 1) << GridSquare::MaterialShift);

   scene.blender.reset(new TerrainTextureBlender(Materials, scene.file->mMaterialAlphaMap));
   for (U32 m = 0; m < Materials; m++)
   {
      // Level 0 procedural, each smaller level the 2 x 2 average of the last.
      std::vector<std::vector<U8>> levels(TerrainTextureBlender::SourceLevels);
      levels[0].resize(256 * 256 * 3);
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            for (U32 c = 0; c < 3; c++)
               levels[0][(y * 256 + x) * 3 + c] =
                   U8(40 +
                      200 * wave(F32(x * (c + 2)), F32(y * (3 - c)), m + c) * (((x ^ y) & 8) ? 0.8f : 1.0f));
      for (U32 k = 1; k < TerrainTextureBlender::SourceLevels; k++)
      {
         const U32 side = 256 >> k;
         levels[k].resize(side * side * 3);
         for (U32 y = 0; y < side; y++)
            for (U32 x = 0; x < side; x++)
               for (U32 c = 0; c < 3; c++)
               {
                  const U8* p = &levels[k - 1][((2 * y) * (2 * side) + 2 * x) * 3 + c];
                  levels[k][(y * side + x) * 3 + c] = U8((p[0] + p[3] + p[6 * side] + p[6 * side + 3]) / 4);
               }
      }
      const U8* pointers[TerrainTextureBlender::SourceLevels];
      for (U32 k = 0; k < TerrainTextureBlender::SourceLevels; k++)
         pointers[k] = levels[k].data();
      scene.blender->setSourceImages(m, pointers);

      scene.sourceBits[m].resize(256 * 256);
      for (U32 i = 0; i < 256 * 256; i++)
      {
         const U8* p = &levels[0][i * 3];
         scene.sourceBits[m][i] = 0xFF000000u | (U32(p[0]) << 16) | (U32(p[1]) << 8) | p[2];
      }
      scene.alphaBits[m].assign(scene.file->mMaterialAlphaMap[m], scene.file->mMaterialAlphaMap[m] + 65536);
   }

   scene.lightBits.resize(512 * 512);
   for (U32 y = 0; y < 512; y++)
      for (U32 x = 0; x < 512; x++)
      {
         U32 fields[3];
         for (U32 c = 0; c < 3; c++)
            fields[c] = 8 + U32(23.0f * wave(F32(x), F32(y), 5 + c));
         scene.lightMap[y * 512 + x] = U16(1 | (fields[0] << 1) | (fields[1] << 6) | (fields[2] << 11));
         scene.lightBits[y * 512 + x] =
             0xFF000000u | (fields[0] << 19) | (fields[1] << 11) | (fields[2] << 3);
      }

   for (U32 k = 0; k < TerrainTextureBlender::OutputLevels; k++)
   {
      scene.mips[k].resize((128u >> k) * (128u >> k));
      scene.mipPointers[k] = scene.mips[k].data();
   }

   pixman_transform_t scale32, scale16;
   pixman_transform_init_scale(&scale32, pixman_double_to_fixed(1.0 / 32), pixman_double_to_fixed(1.0 / 32));
   pixman_transform_init_scale(&scale16, pixman_double_to_fixed(1.0 / 16), pixman_double_to_fixed(1.0 / 16));
   for (U32 m = 0; m < Materials; m++)
   {
      scene.source[m] =
          pixman_image_create_bits(PIXMAN_x8r8g8b8, 256, 256, scene.sourceBits[m].data(), 256 * 4);
      pixman_image_set_repeat(scene.source[m], PIXMAN_REPEAT_NORMAL);
      scene.mask[m] = pixman_image_create_bits(PIXMAN_a8, 256, 256,
                                               reinterpret_cast<uint32_t*>(scene.alphaBits[m].data()), 256);
      pixman_image_set_repeat(scene.mask[m], PIXMAN_REPEAT_NORMAL);
      pixman_image_set_transform(scene.mask[m], &scale32);
      pixman_image_set_filter(scene.mask[m], PIXMAN_FILTER_BILINEAR, nullptr, 0);
   }
   scene.light = pixman_image_create_bits(PIXMAN_x8r8g8b8, 512, 512, scene.lightBits.data(), 512 * 4);
   pixman_image_set_repeat(scene.light, PIXMAN_REPEAT_NORMAL);
   pixman_image_set_transform(scene.light, &scale16);
   pixman_image_set_filter(scene.light, PIXMAN_FILTER_BILINEAR, nullptr, 0);
   scene.dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, 128, 128, scene.destBits.data(), 128 * 4);
}

void destroyScene(Scene& scene)
{
   for (U32 m = 0; m < Materials; m++)
   {
      if (scene.source[m]) pixman_image_unref(scene.source[m]);
      if (scene.mask[m]) pixman_image_unref(scene.mask[m]);
   }
   if (scene.light) pixman_image_unref(scene.light);
   if (scene.dest) pixman_image_unref(scene.dest);
}

void blockOf(U32 index, U32* x, U32* y)
{
   *x = (index % BlocksPerSide) << Level;
   *y = (index / BlocksPerSide % BlocksPerSide) << Level;
}

bool blendOurs(Scene& scene, U32 x, U32 y)
{
   return scene.blender->blend(scene.mipPointers, scene.lightMap.data(), x, y, Level, scene.file.get());
}

void blendPixman(Scene& scene, U32 x, U32 y)
{
   std::memset(scene.destBits.data(), 0, scene.destBits.size() * 4);
   const S32 tileX = S32(x % 8) * 32, tileY = S32(y % 8) * 32;
   for (U32 m = 0; m < Materials; m++)
      pixman_image_composite32(PIXMAN_OP_ADD, scene.source[m], scene.mask[m], scene.dest, tileX, tileY,
                               S32(x) * 32, S32(y) * 32, 0, 0, 128, 128);
   pixman_image_composite32(PIXMAN_OP_MULTIPLY, scene.light, nullptr, scene.dest, S32(x) * 32, S32(y) * 32, 0,
                            0, 0, 0, 128, 128);
}

// Mean |ours - pixman| per colour over one block, in 8-bit steps (ours has
// five bits; pixman's light is doubled to match ours).
double agreement(Scene& scene, U32 x, U32 y)
{
   if (!blendOurs(scene, x, y)) return -1.0;
   blendPixman(scene, x, y);
   double total = 0;
   for (U32 i = 0; i < 128 * 128; i++)
   {
      const U16 ours = scene.mips[0][i];
      const U32 theirs = scene.destBits[i];
      const U32 oursBytes[3] = {U32(ours >> 11) << 3, U32((ours >> 6) & 31) << 3, U32((ours >> 1) & 31) << 3};
      const U32 theirBytes[3] = {(theirs >> 16) & 255, (theirs >> 8) & 255, theirs & 255};
      for (U32 c = 0; c < 3; c++)
         total += std::abs(double(oursBytes[c]) - double(std::min(255u, 2 * theirBytes[c])));
   }
   return total / (128 * 128 * 3);
}

void texturesOurs(benchmark::State& state, bool vector)
{
   TerrainTextureBlender::setVectorCode(vector);
   U32 index = 0;
   for (auto _ : state)
   {
      U32 x, y;
      blockOf(index++, &x, &y);
      benchmark::DoNotOptimize(blendOurs(*gScene, x, y));
      benchmark::ClobberMemory();
   }
   TerrainTextureBlender::setVectorCode(true);
   state.SetItemsProcessed(state.iterations());
}

void texturesPixman(benchmark::State& state)
{
   U32 index = 0;
   for (auto _ : state)
   {
      U32 x, y;
      blockOf(index++, &x, &y);
      blendPixman(*gScene, x, y);
      benchmark::ClobberMemory();
   }
   state.SetItemsProcessed(state.iterations());
}
} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

   Scene scene;
   gScene = &scene;
   buildScene(scene);
   const double difference = agreement(scene, 36, 100);
   std::printf(
       "level-2 textures of 128 x 128 texels, four materials, lit; mean difference to pixman per colour "
       "%.1f of 255\n",
       difference);
   int status = difference < 0 ? 1 : 0;
   if (status == 0)
   {
      const bool vector = TerrainTextureBlender::setVectorCode(true);
      benchmark::RegisterBenchmark("textures/ours", texturesOurs, true)->Unit(benchmark::kMicrosecond);
      if (vector)
         benchmark::RegisterBenchmark("textures/oursPortable", texturesOurs, false)
             ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("textures/pixman", texturesPixman)->Unit(benchmark::kMicrosecond);
      RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const double pixman = reporter.seconds("textures/pixman");
      const char* names[] = {"textures/ours", "textures/oursPortable"};
      for (const char* name : names)
      {
         const double ours = reporter.seconds(name);
         if (ours <= 0.0 || pixman <= 0.0) continue;
         const double ratio = pixman / ours;
         std::printf("%-22s textures/s: ours %.0f, pixman %.0f; speed vs pixman %.2fx %s\n", name, 1.0 / ours,
                     1.0 / pixman, ratio, ratio >= 0.5 ? "(target 0.5x met)" : "(below the 0.5x target)");
      }
   }
   destroyScene(scene);
   gScene = nullptr;
   benchmark::Shutdown();
   return status;
}
