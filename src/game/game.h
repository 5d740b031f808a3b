#ifndef GAME_GAME_H
#define GAME_GAME_H

// Registers the game's script variables.
void gameRegisterVariables();

#endif
