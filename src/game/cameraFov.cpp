/*
 * Keeps the camera's current and target field of view; resetFov sets both together.
 */
#include "game/cameraFov.h"

namespace
{
F32 sCurrentFov = 90.0f;
F32 sTargetFov = 90.0f;
} // namespace

void resetFov(F32 fov)
{
   sCurrentFov = sTargetFov = fov;
}

F32 getCurrentFov()
{
   return sCurrentFov;
}

F32 getTargetFov()
{
   return sTargetFov;
}
