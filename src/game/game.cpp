// Seam: the networking and game connection subsystem fills this in; until then it does nothing.

#include "game/game.h"

void gameRegisterVariables()
{
}
