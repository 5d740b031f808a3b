#ifndef GAME_DEBRIS_H
#define GAME_DEBRIS_H

// The data block of the pieces a shape breaks into when it blows up.

#include "game/gameBase.h"

class DebrisData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   DeclareConsoleClass(DebrisData);
};

DeclareConsoleType(TypeDebrisDataPtr);

#endif
