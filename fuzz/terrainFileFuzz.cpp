// Loads a ".ter" terrain file and walks what a loaded file offers: heights,
// grid map, alpha maps and scripts. The file is a template laid under a
// small input (terrainTemplate.h), so each input is cheap to mutate. Seeds:
// fuzz/terrainSeeds.cpp (the template, older versions, bad names, lengths
// and cuts).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "console/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "fuzzUse.h"
#include "terrain/terrFile.h"
#include "terrainTemplate.h"

namespace
{
std::vector<uint8_t>& terrainTemplate()
{
   static std::vector<uint8_t> bytes;
   return bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   StringTable::create();
   Con::init();
   terrainTemplate() = terrainFuzz::makeTemplate(std::filesystem::temp_directory_path() / "kgTerrainFuzz");
   if (terrainTemplate().empty())
   {
      std::fprintf(stderr, "terrainFileFuzz: the template could not be written\n");
      std::abort();
   }
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   static std::vector<uint8_t> bytes;
   terrainFuzz::layOver(terrainTemplate(), data, size, bytes);
   // An exact-size copy, so the sanitizer sees any read past the file.
   std::unique_ptr<U8[]> exact(new U8[bytes.size() ? bytes.size() : 1]);
   if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
   MemStream stream(U32(bytes.size()), exact.get(), true, false);
   std::unique_ptr<TerrainFile> file(static_cast<TerrainFile*>(constructTerrainFile(stream)));
   if (!file) return 0;
   fuzzUseBytes(file->mHeightMap, sizeof(file->mHeightMap));
   fuzzUseBytes(file->mGridMapBase, sizeof(file->mGridMapBase));
   for (U32 i = 0; i < TerrainConst::MaterialGroups; i++)
   {
      if (file->mMaterialFileName[i])
         fuzzUseBytes(file->mMaterialFileName[i], std::strlen(file->mMaterialFileName[i]));
      if (file->mMaterialAlphaMap[i]) fuzzUseBytes(file->mMaterialAlphaMap[i], TerrainConst::SquareCount);
   }
   fuzzUseBytes(file->getTextureScript(), std::strlen(file->getTextureScript()));
   fuzzUseBytes(file->getHeightfieldScript(), std::strlen(file->getHeightfieldScript()));
   return 0;
}
