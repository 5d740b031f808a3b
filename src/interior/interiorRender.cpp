// Drawing an interior level on the client: preparation of its textures.

#include <cstring>

#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "interior/interior.h"
#include "interior/interiorLightmaps.h"

namespace
{
// Materials that name editor-only faces: no texture is searched for them.
bool isUntexturedMaterial(const char* name)
{
   static const char* const names[] = {"NULL", "ORIGIN", "TRIGGER", "FORCEFIELD"};
   for (const char* n : names)
      if (!std::strcmp(name, n)) return true;
   return false;
}
} // namespace

bool Interior::prepForRendering(const char* path)
{
   if (prepared) return true;
   if (materialList)
   {
      materialList->setTextureType(InteriorMipTexture);
      materialList->setClamp(false);
      for (U32 i = 0; i < materialList->size(); i++)
      {
         const char* name = materialList->getMaterialName(i);
         if (!name || !*name || isUntexturedMaterial(name)) continue;
         materialList->loadMaterial(i, path && *path ? path : nullptr);
         if (materialList->getMaterial(i).isNull()) return false;
      }
   }

   InteriorLightMapStore::registerLevel(this);

   whiteAlphaTexture = TextureRef("common/lighting/whiteAlpha255", HeldMipTexture, false);
   whiteNoAlphaTexture = TextureRef("common/lighting/whiteNoAlpha", HeldMipTexture, false);
   lightFalloffTexture = TextureRef("common/lighting/lightFalloffMono", FileTexture, true);

   prepared = true;
   F64 density = 0.0;
   U32 counted = 0;
   for (const Surface& surface : surfaces)
   {
      if (surface.texMappingIndex >= texMappings.size()) continue;
      const PlaneF& s = texMappings[surface.texMappingIndex].planeS;
      U32 width = 0;
      if (materialList && surface.textureIndex < materialList->size())
         width = materialList->getMaterial(surface.textureIndex).getWidth();
      density += F64(width) * Point3F(s.x, s.y, s.z).len();
      counted++;
   }
   averageTexelDensity = counted ? F32(density / counted) : 0.0f;
   return true;
}

U32 Interior::getSurfaceBaseTexture(U32 surfaceIndex) const
{
   if (!materialList || surfaceIndex >= surfaces.size()) return 0;
   const U32 material = surfaces[surfaceIndex].textureIndex;
   if (material >= materialList->size()) return 0;
   return materialList->getMaterial(material).getGLName();
}
