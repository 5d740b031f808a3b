// Seam: the terrain, sky and water subsystem fills this in; until then it does nothing.

#include "terrain/terrRender.h"

GBitmap* terrainBlendBitmap = nullptr;

void TerrainRender::init()
{
}

void TerrainRender::flushCache()
{
}

void TerrainRender::renderBlock(TerrainBlock*, SceneState*)
{
}

void TerrainRender::destroyBlendBitmap()
{
}
