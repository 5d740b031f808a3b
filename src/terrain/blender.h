#ifndef TERRAIN_BLENDER_H
#define TERRAIN_BLENDER_H

// Blends the terrain's material textures by their alpha maps and the light
// map into the renderer's square textures. The terrain block makes one per
// material set and hands it each material's image levels.
//
// A texture of level L (2..6) covers 2^L x 2^L squares at 2^(7 - L) texels a
// square, so every texture is 128 texels wide. Its texels are 16 bits: red
// in bits 11-15, green 6-10, blue 1-5, bit 0 set in level 0 (for level-6
// blocks bit 0 carries blue's next bit) and clear in the smaller levels.

#include "platform/types.h"

class TerrainFile;

class TerrainTextureBlender
{
public:
   enum
   {
      SourceLevels = 5, // 256, 128, 64, 32 and 16 texels square
      MaxMaterials = 8,
      MinLevel = 2,
      MaxLevel = 6,
      OutputLevels = 8, // 128, 64, ..., 1 texels square
      OutputSize = 128,
      LightMapSize = 512, // 16-bit lumels: red bits 1-5, green 6-10, blue 11-15
   };

   // alphaMaps: materialCount pointers to 256 x 256 maps the terrain file
   // owns (a null map reads as all zero). Counts above eight are cut to eight.
   TerrainTextureBlender(U32 materialCount, U8* const* alphaMaps);
   ~TerrainTextureBlender();
   TerrainTextureBlender(const TerrainTextureBlender&) = delete;
   TerrainTextureBlender& operator=(const TerrainTextureBlender&) = delete;

   // levels[i]: 3 bytes a texel, (256 >> i) texels square, row by row.
   void setSourceImages(U32 material, const U8* const levels[SourceLevels]);

   // Builds the texture of the level-`level` block whose first square is
   // (x, y) (wrapping at 256) into mips[0..7] (128 .. 1 texels square, row by
   // row). Each square blends the first four materials that its finest grid
   // square flags in `file` name (flags of materials beyond the blender's
   // count are ignored); a square naming none is black. lightMap: 512 x 512 lumels,
   // wrapping. False, with nothing written, for a level outside 2..6 or a
   // missing argument.
   bool blend(U16* const mips[OutputLevels], const U16* lightMap, U32 x, U32 y, U32 level,
              const TerrainFile* file);

   U32 getMaterialCount() const { return mMaterialCount; }
   // The last square blended from two or more materials: 32-bit texels
   // (bytes 0-2 the colour, byte 3 zero), 2^(7 - level) square, row by row.
   const U32* getScratchTile() const { return mScratchTile; }

   // Whether blend may take its SSE2 code (the default); the portable code
   // builds the same texels. True when the SSE2 code is then in use.
   static bool setVectorCode(bool enabled);

private:
   U32 mMaterialCount;
   U8* mStorage; // scratch tile (4,096-byte aligned) and every source tile
   U32* mScratchTile;
   U32* mSources[SourceLevels][MaxMaterials]; // [level - 2][material]
   const U8* mAlphaMaps[MaxMaterials];
};

#endif
