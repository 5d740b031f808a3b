#ifndef GAME_CAMERAFOV_H
#define GAME_CAMERAFOV_H

// The process-wide camera field of view in degrees: the current value the
// main 3D view applies to the control object and the target a zoom moves it
// toward. Both start at 90.

#include "platform/types.h"

// Current and target both become fov, ending any zoom in progress.
void resetFov(F32 fov);
F32 getCurrentFov();
F32 getTargetFov();

#endif
