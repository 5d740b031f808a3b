#ifndef LIGHTING_QKLIGHTINGPACK_H
#define LIGHTING_QKLIGHTINGPACK_H

// The lighting pack's entry points that scene lighting calls: the relight
// filter, the title line, the lighting statistics, the static-light passes
// over interiors and terrain, and packing the terrain's two colour layers
// into its light map. The filter accepts every object and the static-light
// passes add nothing yet.

#include "core/color.h"
#include "math/mBox.h"
#include "platform/types.h"

class LightInfo;
class TerrainBlock;

bool qkRelightFilterAccepts(const Box3F& box, bool force);
const char* qkLightingPackTitle();

struct qkLightingStats
{
   U32 interiorLexelCount = 0;
   F32 interiorLexelTime = 0.0f;
   U32 interiorObjectCount = 0;
   U32 interiorObjectIncludedCount = 0;
   U32 interiorObjectIlluminationCount = 0;
   U32 interiorSurfaceIncludedCount = 0;
   U32 interiorSurfaceIlluminationCount = 0;
   U32 interiorSurfaceIlluminatedCount = 0;
   U32 interiorOccluderCount = 0;
   U32 terrainLexelCount = 0;
   F32 terrainLexelTime = 0.0f;
};
qkLightingStats& qkGetLightingStats();

struct qkInteriorLighting
{
   void addLight(LightInfo* light);
   void lightSurfaces(LightInfo* light);
};

struct qkTerrainLightMap
{
   static void lightTerrain(TerrainBlock* terrain, void* record, LightInfo* light);
};

// Each pixel: the sum of the two 512 x 512 layers, clamped to [0, 1] and
// packed with rounding (red bits 1-5, green 6-10, blue 11-15, bit 0 set).
void qkWriteTerrainLightMap(TerrainBlock* terrain, const ColorF* vectorColours, const ColorF* staticColours);

#endif
