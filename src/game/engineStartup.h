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

// Milliseconds one time event advances: elapsed is the event's value cut to
// 1,024; delta is timeAdvance when non-zero, else elapsed x timeScale
// truncated towards zero.
struct TimeStep
{
   U32 elapsed;
   U32 delta;
};
TimeStep computeTimeStep(U32 eventMs, S32 timeAdvance, F32 timeScale);

// Sleeps while the main loop has nothing to do, as the platform's idle rules
// decide from the window, journal playback, the next Sim event and the time
// settings; consoleInput lets console-window input end the wait.
void waitWhileIdle(S32 timeAdvance, F32 timeScale, bool consoleInput);

#endif
