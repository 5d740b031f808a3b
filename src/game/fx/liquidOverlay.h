#ifndef GAME_FX_LIQUIDOVERLAY_H
#define GAME_FX_LIQUIDOVERLAY_H

// The full-screen overlay drawn over the world while the camera is inside
// lava. For now it draws nothing; it counts the frames that asked for it.

#include "platform/types.h"

void renderLiquidOverlay();
U32 getLiquidOverlayRequests();

#endif
