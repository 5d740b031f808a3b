// Seam: the scene and collision subsystem fills this in; until then it does nothing.

#include "sceneGraph/decalManager.h"

DecalManager* gDecalManager = nullptr;

DecalManager::DecalManager()
{
}
