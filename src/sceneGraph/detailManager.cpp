// Seam: the scene and collision subsystem fills this in; until then it does nothing.

#include "sceneGraph/detailManager.h"

DetailManager::DetailManager()
{
}

DetailManager::~DetailManager()
{
}
