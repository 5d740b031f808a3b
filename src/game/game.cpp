#include "game/game.h"

void gameRegisterVariables()
{
}
