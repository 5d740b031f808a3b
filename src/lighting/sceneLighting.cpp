#include "lighting/sceneLighting.h"

#include "interior/interiorLightmaps.h"

bool SceneLighting::lightScene(const char*, U32)
{
   // No relighting yet: the interiors' own light maps are what is drawn.
   InteriorLightMapStore::reloadAllTextures();
   return false;
}

bool SceneLighting::isLighting()
{
   return false;
}
