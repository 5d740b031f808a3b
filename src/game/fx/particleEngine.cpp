// Seam: the effects subsystem fills this in; until then it does nothing.

#include "game/fx/particleEngine.h"

void ParticleEngine::init()
{
}

void ParticleEngine::destroy()
{
}
