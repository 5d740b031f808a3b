#include "game/moveManager.h"

void initMoveVariables()
{
}
