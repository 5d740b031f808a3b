#include "game/gameProcess.h"

bool serverProcess(U32)
{
   return false;
}

bool clientProcess(U32)
{
   return false;
}
