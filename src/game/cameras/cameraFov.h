#ifndef GAME_CAMERAS_CAMERAFOV_H
#define GAME_CAMERAS_CAMERAFOV_H

// The process-wide camera field of view in degrees: the current value the
// main 3D view applies to the control object, the target a zoom moves it
// toward, the default and the zoom speed (ms per 90 degrees; 0 jumps). The
// script variable cameraFov mirrors the current value each frame.

#include "platform/types.h"

// Current and target both become fov, ending any zoom in progress; cameraFov
// reads it at once.
void resetFov(F32 fov);
F32 getCurrentFov();
F32 getTargetFov();
F32 getDefaultFov();
S32 getZoomSpeed();

// The script functions' rules: 1..179 for the FOVs, 0..2000 ms for the speed.
void setDefaultFov(F32 fov);
void setTargetFov(F32 fov);
void setZoomSpeed(S32 ms);

// Once a frame: moves the current FOV toward the target at the zoom speed,
// applies it to the control object and mirrors it into cameraFov.
void updateFov();

// Binds cameraFov (start-up).
void registerCameraFovVariable();

#endif
