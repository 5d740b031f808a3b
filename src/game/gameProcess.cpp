// Seam: the networking and game connection subsystem fills this in; until then it does nothing.

#include "game/gameProcess.h"

bool serverProcess(U32)
{
   return false;
}

bool clientProcess(U32)
{
   return false;
}
