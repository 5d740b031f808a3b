#include "sceneGraph/decalManager.h"

DecalManager* gDecalManager = nullptr;

DecalManager::DecalManager()
{
}
