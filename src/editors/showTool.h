#ifndef EDITORS_SHOWTOOL_H
#define EDITORS_SHOWTOOL_H

// The shape viewer: a developer tool that shows one 3-space shape in the
// client scene and plays its animation threads.

#include "platform/types.h"

// The viewer's per-frame step; the client frame step calls it first with the
// elapsed milliseconds.
void showToolAdvance(U32 ms);

#endif
