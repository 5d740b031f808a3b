#ifndef TERRAIN_BLENDER_H
#define TERRAIN_BLENDER_H

// Blends the terrain's material textures by their alpha maps and the light
// map into the renderer's square textures. The terrain block makes one per
// material set and hands it each material's image levels.

#include "platform/types.h"

class TerrainTextureBlender
{
public:
   enum
   {
      SourceLevels = 5, // 256, 128, 64, 32 and 16 texels square
   };

   // alphaMaps: materialCount pointers to 256 x 256 maps the terrain file owns.
   TerrainTextureBlender(U32 materialCount, U8* const* alphaMaps);
   ~TerrainTextureBlender();
   TerrainTextureBlender(const TerrainTextureBlender&) = delete;
   TerrainTextureBlender& operator=(const TerrainTextureBlender&) = delete;

   // levels[i]: 3 bytes a texel, (256 >> i) texels square, row by row.
   void setSourceImages(U32 material, const U8* const levels[SourceLevels]);

   U32 getMaterialCount() const { return mMaterialCount; }

private:
   U32 mMaterialCount;
};

#endif
