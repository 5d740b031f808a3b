#ifndef GAME_FX_EXPLOSION_H
#define GAME_FX_EXPLOSION_H

// The data block of an explosion; shapes name it as what they blow up into.

#include "game/gameBase.h"

class ExplosionData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   DeclareConsoleClass(ExplosionData);
};

DeclareConsoleType(TypeExplosionDataPtr);

#endif
