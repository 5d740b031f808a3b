#ifndef LIGHTING_QKDETAILMAP_H
#define LIGHTING_QKDETAILMAP_H

// Fine detail on interior surfaces: a per-material detail texture tiled over
// the base texture on units 2 and 3. The interior renderer builds a record
// per level, brackets its light-mapped surfaces with beginRender and
// endRender and binds each material's textures. Detail fades to neutral
// grey in the smaller mip levels, so it vanishes with distance.

#include "core/tVector.h"
#include "platform/types.h"

class GBitmap;
class MaterialList;
class TextureRef;

class qkDetailMap
{
public:
   // One interior level's detail textures.
   struct Record
   {
      TextureRef* defaultTexture = nullptr;
      MaterialList* materialList = nullptr; // until the textures are built
      Vector<TextureRef*> detailTextures;   // per material; null for none
   };

   static bool isEnabled();
   static void buildTextures(Record& record, MaterialList* materialList);
   static void bindForMaterial(U32 materialIndex, Record& record);
   // vertexArray: the interior's vertex records (base texture coordinates
   // at byte 16 of each 32-byte record).
   static void beginRender(const void* vertexArray);
   static void endRender();
   static void releaseTextures(Record& record);
   // Fades a detail bitmap's mip chain toward grey: full detail at level 0,
   // 2 / levels less each level after.
   static void fadeMipLevels(GBitmap* bitmap);

   // Combiner set-ups shared with the interior renderer: texture x previous
   // x 2 on the current unit (alpha from the texture), and its reset on unit 1.
   static void setupCombiner();
   static void setupCombinerIfEnabled();
   static void resetCombiner();
   static void resetCombinerIfEnabled();
   static void setupModulate2x();
};

#endif
