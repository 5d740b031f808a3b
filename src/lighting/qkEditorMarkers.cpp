#include "lighting/qkEditorMarkers.h"

// Nothing to mark until the static lighting bake records which buildings
// it would change.
void qkHighlightRelightInteriors(WorldEditor*) {}
