#ifndef GAME_FX_PARTICLEENGINE_H
#define GAME_FX_PARTICLEENGINE_H

// The particle system's shared state (the particle store), alive between
// start-up and shutdown.
namespace ParticleEngine
{
   void init();
   void destroy();
}

#endif
