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
