#include "sceneGraph/detailManager.h"

DetailManager::DetailManager()
{
}

DetailManager::~DetailManager()
{
}
