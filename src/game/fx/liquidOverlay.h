#ifndef GAME_FX_LIQUIDOVERLAY_H
#define GAME_FX_LIQUIDOVERLAY_H

// The full-screen overlay drawn over the world while the camera is inside
// lava: the water block's two submerge textures laid over the screen through
// a grid whose texture coordinates ripple with moving sines.

#include "platform/types.h"

// The grid and ripple of one frame.
struct LiquidOverlayState
{
   S32 width;
   S32 height;
   F32 uScale; // width / height in whole numbers
   F32 vScale;
   S32 columns;
   S32 rows;
   F32 frequency;
   F32 amplitude;
   F32 phase; // radians
   F32 offset;
};

// The state for a viewport of width x height at simulation time ms. A
// viewport with no height gets no columns, so nothing is drawn.
LiquidOverlayState setupLiquidOverlay(S32 width, S32 height, U32 simTimeMS);

// c moved along the ripple of the state.
F32 liquidOverlayRipple(const LiquidOverlayState& state, F32 c);

// Draws the overlay over the current viewport with the water block's
// submerge textures; counts its calls.
void renderLiquidOverlay();
// The drawing itself, with the two layers' GL texture names (0: no layer).
void renderLiquidOverlayLayers(LiquidOverlayState state, U32 firstTexture, U32 secondTexture);
U32 getLiquidOverlayRequests();

#endif
