#include "terrain/terrRender.h"

GBitmap* terrainBlendBitmap = nullptr;

void TerrainRender::init()
{
}

void TerrainRender::flushCache()
{
}

void TerrainRender::destroyBlendBitmap()
{
}
