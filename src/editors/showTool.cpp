// Seam: the editors and developer tools subsystem fills this in; until then no
// shape is loaded, so a frame step has nothing to advance.

#include "editors/showTool.h"

void showToolAdvance(U32) {}
