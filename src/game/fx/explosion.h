#ifndef GAME_FX_EXPLOSION_H
#define GAME_FX_EXPLOSION_H

// Explosions: for now only what their owners (splashes) call. The data
// block has no fields of its own yet and an added explosion shows nothing
// and removes itself at the next event pass.

#include "console/simBase.h"
#include "game/gameBase.h"
#include "math/mPoint.h"

class ExplosionData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   DeclareConsoleClass(ExplosionData);
};

// A field holding an ExplosionData pointer.
DeclareConsoleType(TypeExplosionDataPtr);

class Explosion : public GameBase
{
   typedef GameBase Parent;

public:
   Explosion();
   DeclareConsoleClass(Explosion);

   bool onAdd() override;
   // Where it goes off and the surface normal there.
   void setInitialState(const Point3F& position, const Point3F& normal);

   const Point3F& getInitialPosition() const { return mInitialPosition; }

private:
   Point3F mInitialPosition;
   Point3F mInitialNormal;
};

namespace Sim
{
// false, and out null, when the id is no ExplosionData.
bool findExplosionData(SimObjectId id, ExplosionData*& out);
} // namespace Sim

#endif
