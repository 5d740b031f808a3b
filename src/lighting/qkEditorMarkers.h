#ifndef LIGHTING_QKEDITORMARKERS_H
#define LIGHTING_QKEDITORMARKERS_H

// The lighting system's markers in the world editor's view: boxes around
// the buildings a relight would change.

class WorldEditor;

void qkHighlightRelightInteriors(WorldEditor* editor);

#endif
