// Until the blending code lands the blender keeps nothing of its sources.

#include "terrain/blender.h"

TerrainTextureBlender::TerrainTextureBlender(U32 materialCount, U8* const*) : mMaterialCount(materialCount) {}

TerrainTextureBlender::~TerrainTextureBlender() {}

void TerrainTextureBlender::setSourceImages(U32, const U8* const[SourceLevels]) {}
