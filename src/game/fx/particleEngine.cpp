#include "game/fx/particleEngine.h"

#include "game/fx/particleEmitter.h"

void ParticleEngine::init()
{
   ParticleStore::init();
}

void ParticleEngine::destroy()
{
   ParticleStore::destroy();
}
