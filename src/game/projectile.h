#ifndef GAME_PROJECTILE_H
#define GAME_PROJECTILE_H

// Shots that image scripts fire. For now only the data block, so that an
// image's "projectile" field resolves; its fields come with the projectile.

#include "game/gameBase.h"

class ProjectileData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   DeclareConsoleClass(ProjectileData);
};

// A field holding a ProjectileData pointer.
DeclareConsoleType(TypeProjectileDataPtr);

#endif
