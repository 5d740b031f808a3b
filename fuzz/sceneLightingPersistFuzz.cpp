// Fuzz target: arbitrary bytes as a mission's lighting cache file (".ml"),
// read as the cache loader reads it: the version and chunk count, the
// mission chunk, each terrain chunk's light-map picture and each interior
// chunk's light-map section and deflated vertex colours, all within the
// file's memory budget; then the mission check the loader makes.
//
// Input: the cache file. Seeds: caches the game wrote when it lit a small
// mission (fuzz/lightingSeeds.cs, run by seeds.sh).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "lighting/sceneLighting.h"

#include "fuzzUse.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   StringTable::create();
   Con::init();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // An exact-size copy, so the sanitizer sees any byte read past it.
   std::vector<U8> bytes(data, data + size);
   MemStream stream(U32(size), bytes.data(), true, false);
   SceneLighting::PersistInfo info;
   if (!info.read(stream)) return 0;
   SceneLighting::verifyMissionInfo(info.chunks[0]);
   // Touch what was read, as applying it to the objects would.
   for (SceneLighting::PersistInfo::PersistChunk* chunk : info.chunks)
   {
      if (auto* terrain = dynamic_cast<SceneLighting::PersistInfo::TerrainChunk*>(chunk))
         fuzzUseBytes(terrain->lightMapData.data(), terrain->lightMapData.size() * sizeof(U16));
      else if (auto* interior = dynamic_cast<SceneLighting::PersistInfo::InteriorChunk*>(chunk))
      {
         for (GBitmap* bitmap : interior->lightMapDeltas)
            fuzzUseBytes(bitmap->getBits(), bitmap->getWidth() * bitmap->getHeight() * bitmap->getBytesPerPixel());
         fuzzUseBytes(interior->normalVertexColours.address(), interior->normalVertexColours.size() * sizeof(ColorI));
         fuzzUseBytes(interior->alarmVertexColours.address(), interior->alarmVertexColours.size() * sizeof(ColorI));
      }
   }
   return 0;
}
