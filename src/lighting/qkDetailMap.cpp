/*
 * Draws per-material detail textures on interior surfaces through texture units 2 and 3, and holds
 * the combiner set-ups shared with the interior renderer. buildTextures loads each material's
 * detail bitmap, fades its mips toward neutral grey and stores the textures in a Record, which
 * owns them until releaseTextures deletes them. bindForMaterial builds the textures on first use
 * and binds one texture to both units. beginRender must come before drawing and endRender after
 * it, because beginRender pushes a texture matrix on each unit and endRender pops it. The bind and
 * render calls do nothing while isEnabled is false.
 */
#include "lighting/qkDetailMap.h"

#include "console/console.h"
#include "console/simBase.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "lighting/qkDynamicLighting.h"
#include "math/mMath.h"
#include "platform/platformGL.h"

#include <cstring>

namespace
{
const U32 VertexStride = 32; // bytes per interior vertex record
const U32 BaseTexCoordOffset = 16;
// 127 doubled by the RGB_SCALE 2 combiner gives 254/255, so a grey texel leaves the surface colour
// almost exactly unchanged.
const U8 NeutralGrey = 127; // x 2 in the combiner: no change

// Multitexturing needs driver support and the preference not disabling it; isEnabled and the
// combiner helpers use this same test.
bool multitextureAllowed()
{
   return gGLState.multitextureSupported && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture");
}

// Sets the unit to texture x previous x 2 and pushes a texture matrix scaled by tiling, so the
// base coordinates repeat the detail tiling times per base tile; resetDetailUnit pops that matrix.
void setupDetailUnit(GLenum unit, F32 tiling)
{
   glActiveTextureARB(unit);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
   glMatrixMode(GL_TEXTURE);
   glPushMatrix();
   glScalef(tiling, tiling, tiling);
   glMatrixMode(GL_MODELVIEW);
}

void resetDetailUnit(GLenum unit)
{
   glActiveTextureARB(unit);
   glMatrixMode(GL_TEXTURE);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_TEXTURE_2D);
}
} // namespace

void qkDetailMap::fadeMipLevels(GBitmap* bitmap)
{
   const U32 levels = bitmap->getNumMipLevels();
   const U32 bpp = bitmap->getBytesPerPixel();
   // The weight drops by 2 / levels per level and is clamped at 0. With 8 levels the weights are
   // 1, 0.75, 0.5, 0.25, then 0 from level 4 on; a texel of 227 at level 1 becomes (227 - 127) x
   // 0.75 + 127 = 202.
   const F32 step = 2.0f / F32(levels);
   for (U32 level = 0; level < levels; level++)
   {
      const F32 weight = mathClamp(1.0f - step * F32(level), 0.0f, 1.0f);
      U8* bits = bitmap->getWritableBits(level);
      const U32 pixels = bitmap->getWidth(level) * bitmap->getHeight(level);
      for (U32 p = 0; p < pixels; p++)
         for (U32 c = 0; c < 3; c++)
         {
            // Only the three colour channels are faded; with 4 bytes per pixel the fourth byte is
            // left unchanged.
            U8& v = bits[p * bpp + c];
            v = U8(S32((F32(v) - NeutralGrey) * weight + NeutralGrey));
         }
   }
}

bool qkDetailMap::isEnabled()
{
   // Units 2 and 3 are both used, so four are needed.
   return gQkDetailMaps && multitextureAllowed() && gGLState.maxTextureUnits >= 4;
}

void qkDetailMap::buildTextures(Record& record, MaterialList* materialList)
{
   // Any previous textures are deleted first, so rebuilding a record does not leak them.
   releaseTextures(record);
   record.materialList = materialList;
   // When disabled, the record keeps only the material list, so bindForMaterial can build the
   // textures later once detail maps are on.
   if (!isEnabled() || !materialList) return;

   // The 2 x 2 grey texture stands in for materials without a detail map, so units 2 and 3 still
   // leave their colour unchanged.
   GBitmap* grey = new GBitmap(2, 2, false, GBitmap::RGB);
   std::memset(grey->getWritableBits(), NeutralGrey, grey->getLevelSize(0));
   record.defaultTexture = new TextureRef(nullptr, grey, KeptBitmapTexture);

   const MaterialPropertyMap* map =
       dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
   record.detailTextures.setSize(materialList->size());
   for (U32 i = 0; i < materialList->size(); i++)
   {
      record.detailTextures[i] = nullptr;
      const char* name = materialList->getMaterialName(i);
      const MaterialPropertyMap::MapEntry* entry = map && name ? map->getMapEntry(name) : nullptr;
      // Materials with no map entry, or with a missing or empty detail name, keep a null slot and
      // later bind the grey default.
      if (!entry || !entry->detailMapName || !entry->detailMapName[0]) continue;
      GBitmap* bitmap = TextureManager::loadBitmap(entry->detailMapName);
      if (!bitmap) continue;
      // The mip chain is built before fading, so each level can be weighted by its index.
      bitmap->extrudeMipLevels();
      fadeMipLevels(bitmap);
      record.detailTextures[i] = new TextureRef(nullptr, bitmap, UpdatableTexture);
   }
}

void qkDetailMap::bindForMaterial(U32 materialIndex, Record& record)
{
   if (!isEnabled()) return;
   // Textures are built on first use. Clearing the list afterwards makes the build run only once
   // per record.
   if (!record.defaultTexture && record.materialList)
   {
      MaterialList* list = record.materialList;
      buildTextures(record, list);
      record.materialList = nullptr;
   }
   // An index past the table binds nothing and leaves units 2 and 3 as they were.
   if (materialIndex >= record.detailTextures.size()) return;
   TextureRef* texture = record.detailTextures[materialIndex];
   if (!texture) texture = record.defaultTexture;
   // A null default texture binds name 0 on both units.
   const U32 name = texture ? texture->getGLName() : 0;
   glActiveTextureARB(GL_TEXTURE2_ARB);
   glBindTexture(GL_TEXTURE_2D, name);
   glActiveTextureARB(GL_TEXTURE3_ARB);
   glBindTexture(GL_TEXTURE_2D, name);
   glActiveTextureARB(GL_TEXTURE0_ARB);
}

void qkDetailMap::beginRender(const void* vertexArray)
{
   if (!isEnabled()) return;
   setupDetailUnit(GL_TEXTURE2_ARB, 4.0f);
   setupDetailUnit(GL_TEXTURE3_ARB, 8.0f);
   glActiveTextureARB(GL_TEXTURE0_ARB);

   // Both units read the base texture coordinates at byte 16 of each 32-byte vertex; their texture
   // matrices supply the 4x and 8x tiling.
   const U8* texCoords = static_cast<const U8*>(vertexArray) + BaseTexCoordOffset;
   for (GLenum unit : {GL_TEXTURE2_ARB, GL_TEXTURE3_ARB})
   {
      glClientActiveTextureARB(unit);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, VertexStride, texCoords);
   }
   glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void qkDetailMap::endRender()
{
   if (!isEnabled()) return;
   // Runs in the reverse order of beginRender and pops the texture matrices it pushed, so each
   // call must pair with a beginRender made while enabled.
   for (GLenum unit : {GL_TEXTURE3_ARB, GL_TEXTURE2_ARB})
   {
      glClientActiveTextureARB(unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   }
   glClientActiveTextureARB(GL_TEXTURE0_ARB);
   resetDetailUnit(GL_TEXTURE3_ARB);
   resetDetailUnit(GL_TEXTURE2_ARB);
   glActiveTextureARB(GL_TEXTURE0_ARB);
}

void qkDetailMap::releaseTextures(Record& record)
{
   // The record owns its textures. Afterwards it is empty and can be built again.
   delete record.defaultTexture;
   record.defaultTexture = nullptr;
   for (TextureRef* texture : record.detailTextures)
      delete texture;
   record.detailTextures.clear();
   record.materialList = nullptr;
}

// Acts on whichever unit is active; alpha comes from the texture alone.
void qkDetailMap::setupCombiner()
{
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
}

void qkDetailMap::setupCombinerIfEnabled()
{
   if (multitextureAllowed()) setupCombiner();
}

// Only RGB_SCALE on unit 1 is restored, and unit 0 is left active.
void qkDetailMap::resetCombiner()
{
   glActiveTextureARB(GL_TEXTURE1_ARB);
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
   glActiveTextureARB(GL_TEXTURE0_ARB);
}

void qkDetailMap::resetCombinerIfEnabled()
{
   if (multitextureAllowed()) resetCombiner();
}

void qkDetailMap::setupModulate2x()
{
   qkSetupModulate2x();
}
