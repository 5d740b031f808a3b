#include "game/fx/particleEngine.h"

void ParticleEngine::init()
{
}

void ParticleEngine::destroy()
{
}
