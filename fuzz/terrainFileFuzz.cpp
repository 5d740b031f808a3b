// Loads arbitrary bytes as a ".ter" terrain file and walks what a loaded file
// offers: heights, grid map, alpha maps and scripts. Seeds:
// fuzz/terrainSeeds.cpp (saved files of every version).

#include <cstring>
#include <memory>

#include "console/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "fuzzUse.h"
#include "terrain/terrFile.h"

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   static bool initialised = false;
   if (!initialised)
   {
      StringTable::create();
      Con::init();
      initialised = true;
   }
   std::unique_ptr<U8[]> bytes(new U8[size ? size : 1]);
   if (size) std::memcpy(bytes.get(), data, size);
   MemStream stream(U32(size), bytes.get(), true, false);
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
