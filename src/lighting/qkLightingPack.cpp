#include "lighting/qkLightingPack.h"

#include "dgl/gBitmap.h"
#include "terrain/terrData.h"

bool qkRelightFilterAccepts(const Box3F&, bool)
{
   return true;
}

const char* qkLightingPackTitle()
{
   return "Lighting Pack";
}

qkLightingStats& qkGetLightingStats()
{
   static qkLightingStats stats;
   return stats;
}

void qkInteriorLighting::addLight(LightInfo*) {}

void qkInteriorLighting::lightSurfaces(LightInfo*) {}

void qkTerrainLightMap::lightTerrain(TerrainBlock*, void*, LightInfo*) {}

void qkWriteTerrainLightMap(TerrainBlock* terrain, const ColorF* vectorColours, const ColorF* staticColours)
{
   GBitmap* map = terrain ? terrain->getLightMap() : nullptr;
   if (!map || !vectorColours || !staticColours) return;
   auto field = [](F32 v) {
      v = v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
      return U16(v * 31.0f + 0.5f);
   };
   for (U32 i = 0; i < 512 * 512; i++)
   {
      const ColorF& a = vectorColours[i];
      const ColorF& b = staticColours[i];
      const U16 value = U16((field(a.blue + b.blue) << 11) | (field(a.green + b.green) << 6) |
                            (field(a.red + b.red) << 1) | 1);
      *reinterpret_cast<U16*>(map->getAddress(i & 511, i >> 9)) = value;
   }
}
