#ifndef GAME_GAMEPROCESS_H
#define GAME_GAMEPROCESS_H

#include "platform/types.h"

// Advance the server or client tick list (32 ms ticks) by ms; true when at
// least one tick ran.
bool serverProcess(U32 ms);
bool clientProcess(U32 ms);

#endif
