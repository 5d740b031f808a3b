// Seam: the interiors subsystem fills this in; until then it does nothing.

#include "interior/interiorLightmaps.h"

void registerInteriorLightmapCallback() {}

void unregisterInteriorLightmapCallback() {}
