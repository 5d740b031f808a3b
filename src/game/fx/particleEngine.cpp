/*
 * Brings up the particle store before emitters run, and stops emitters before freeing the store.
 */
#include "game/fx/particleEngine.h"

#include "game/fx/particleEmitter.h"

void ParticleEngine::init()
{
   ParticleStore::init();
   ParticleEmitter::setEngineRunning(true);
}

void ParticleEngine::destroy()
{
   ParticleEmitter::setEngineRunning(false);
   ParticleStore::destroy();
}
