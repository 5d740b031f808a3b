#ifndef GAME_GAME_H
#define GAME_GAME_H

#include "platform/types.h"

// Registers the game's script variables.
void gameRegisterVariables();

// Bound as $specialFog (read by the scene graph's fog) and
// $pref::visibleDistanceMod (1.0 at start).
extern bool gSpecialFog;
extern F32 gVisibleDistanceMod;

#endif
