// Seam: the scene and collision subsystem fills this in; until then it does nothing.

#include "lighting/lightManager.h"

void LightManager::resetGL()
{
}
