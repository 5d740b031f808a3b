#include "interior/interiorLightmaps.h"

void registerInteriorLightmapCallback()
{
}

void unregisterInteriorLightmapCallback()
{
}
