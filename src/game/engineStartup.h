#ifndef GAME_ENGINESTARTUP_H
#define GAME_ENGINESTARTUP_H

// Start-up and shutdown stages both programs share: networking, assertions,
// the frame allocator, strings, textures, resources with the image, font and
// material-list types, the console with its standard-output consumer, the
// network string table, the telnet console and debugger, processor and
// mathematics, and the platform layer.

#include "platform/types.h"

// False (after the "Network Error" box) when networking cannot start;
// nothing else has started then.
bool startEngineServices();
// Undoes startEngineServices in reverse order.
void stopEngineServices();

// $Game::argc and $Game::argv0...: the raw command line for scripts.
void publishArguments(S32 argc, const char** argv);

// The $TypeMasks:: constants of the object type bits.
void publishTypeMasks();

#endif
