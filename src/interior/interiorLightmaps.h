#ifndef INTERIOR_INTERIORLIGHTMAPS_H
#define INTERIOR_INTERIORLIGHTMAPS_H

// The interior lighting's texture event callback; removing it also frees the
// lightmap textures.
void registerInteriorLightmapCallback();
void unregisterInteriorLightmapCallback();

#endif
