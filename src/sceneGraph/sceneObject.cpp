// Seam: the scene and collision subsystem fills this in; until then it does nothing.

#include "sceneGraph/sceneObject.h"

Container gClientContainer;
Container gServerContainer;

SceneObject::~SceneObject()
{
}

bool Container::addObject(SceneObject*)
{
   return true;
}

bool Container::removeObject(SceneObject*)
{
   return true;
}
