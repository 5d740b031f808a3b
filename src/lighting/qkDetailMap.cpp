// Seam: detail maps are not drawn yet; records only remember their list.

#include "lighting/qkDetailMap.h"

#include "dgl/gTexManager.h"

bool qkDetailMap::isEnabled()
{
   return false;
}

void qkDetailMap::buildTextures(Record& record, MaterialList* materialList)
{
   releaseTextures(record);
   record.materialList = materialList;
}

void qkDetailMap::bindForMaterial(U32, Record&) {}

void qkDetailMap::beginRender(const void*) {}

void qkDetailMap::endRender() {}

void qkDetailMap::releaseTextures(Record& record)
{
   delete record.defaultTexture;
   record.defaultTexture = nullptr;
   for (TextureRef* texture : record.detailTextures)
      delete texture;
   record.detailTextures.clear();
   record.materialList = nullptr;
}
