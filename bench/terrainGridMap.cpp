// Building a terrain file's grid map (TerrainFile::buildGridMap), which every
// load of a ".ter" file and every terrain edit runs.
//   Work per iteration: the whole grid map (64 x 64 blocks, nine levels of
//   squares, material presence) of one 256 x 256 field. Fields: "domes"
//   (smooth hills, two materials, a few empty squares) and "rough" (seeded
//   random heights over the whole 16-bit range, eight materials).
// Before the runs the map of each field is summed into a checksum and
// printed, so a change that should keep the result can be compared.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "terrain/terrFile.h"

namespace
{
std::unique_ptr<TerrainFile> makeGridField(bool rough)
{
   std::unique_ptr<TerrainFile> file(new TerrainFile);
   std::mt19937 random(4711);
   const U32 materials = rough ? TerrainConst::MaterialGroups : 2;
   for (U32 m = 0; m < materials; m++)
   {
      file->mMaterialAlphaMap[m] = new U8[TerrainConst::SquareCount];
      for (U32 i = 0; i < TerrainConst::SquareCount; i++)
         file->mMaterialAlphaMap[m][i] = U8(random() % 4 == 0 ? 0 : random());
   }
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
      {
         const F32 dx = F32(64 - (x & 127)), dy = F32(64 - (y & 127));
         const F32 v = std::fmin(1.0f, std::sqrt(dx * dx + dy * dy) / 64.0f);
         file->mHeightMap[terrIndex(x, y)] = rough ? U16(random()) : U16((1.0f - v) * (1.0f - v) * 20000.0f);
         file->mMaterialMap[terrIndex(x, y)].flags = random() % 64 == 0 ? SquareMaterial::Empty : 0;
      }
   return file;
}

U32 gridChecksum(const TerrainFile& file)
{
   U32 sum = 0;
   auto mix = [&sum](U32 value) { sum = sum * 16777619u ^ value; };
   for (const GridSquare& square : file.mGridMapBase)
   {
      mix(square.minHeight);
      mix(square.maxHeight);
      mix(square.heightDeviance);
      mix(square.flags);
   }
   for (const GridBlock& block : file.mGridBlocks)
   {
      for (U16 deviance : block.heightDeviance)
         mix(deviance);
      mix(block.emptyFlags);
   }
   for (U16 flags : file.mLevel1Flags)
      mix(flags);
   return sum;
}

void gridMap(benchmark::State& state, bool rough)
{
   std::unique_ptr<TerrainFile> file = makeGridField(rough);
   for (auto _ : state)
   {
      file->buildGridMap();
      benchmark::DoNotOptimize(file->mGridMapBase[0]);
   }
   state.SetItemsProcessed(state.iterations() * TerrainConst::GridSquareCount);
}
} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   for (bool rough : {false, true})
   {
      std::unique_ptr<TerrainFile> file = makeGridField(rough);
      file->buildGridMap();
      std::printf("grid map checksum, %s: %08x\n", rough ? "rough" : "domes", gridChecksum(*file));
   }
   benchmark::RegisterBenchmark("gridMap/domes", gridMap, false)->Unit(benchmark::kMillisecond);
   benchmark::RegisterBenchmark("gridMap/rough", gridMap, true)->Unit(benchmark::kMillisecond);
   benchmark::RunSpecifiedBenchmarks();
   return 0;
}
