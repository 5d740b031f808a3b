#include "lighting/sceneLighting.h"

bool SceneLighting::lightScene(const char*, U32)
{
   return false;
}

bool SceneLighting::isLighting()
{
   return false;
}
