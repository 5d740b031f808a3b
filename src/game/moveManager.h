#ifndef GAME_MOVEMANAGER_H
#define GAME_MOVEMANAGER_H

// Registers the move script variables.
void initMoveVariables();

#endif
