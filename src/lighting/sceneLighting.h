#ifndef LIGHTING_SCENELIGHTING_H
#define LIGHTING_SCENELIGHTING_H

// Scene lighting of a mission on the client: the light maps of interiors and
// terrain, computed or read from the lighting cache in time-sliced steps.
// For now it starts nothing and no pass ever runs.

#include "platform/types.h"

class SceneLighting
{
public:
   // mode bits: 1 force always, 2 force writable, 4 load only. callback is
   // the script function called by name when done (may be null).
   static bool lightScene(const char* callback, U32 mode);
   // True while a pass runs; 3D views draw no world meanwhile.
   static bool isLighting();
};

#endif
