#include "lighting/lightManager.h"

void LightManager::resetGL()
{
}
