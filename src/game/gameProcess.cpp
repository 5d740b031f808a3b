// Seam: the networking and game connection subsystem fills this in; until then it does nothing.

#include "game/gameProcess.h"

#include "core/iTickable.h"

bool serverProcess(U32)
{
   return false;
}

bool clientProcess(U32 ms)
{
   // Ticking controls and other tickables run with the client's frame step.
   ITickable::advanceTime(ms);
   return false;
}
