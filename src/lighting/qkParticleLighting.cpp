/*
 * Records the emitter's lighting wish at begin and clears both flags at end. Setup only makes the
 * particle's colour current and ignores the lighting arguments.
 */
#include "lighting/qkParticleLighting.h"

#include "lighting/qkDynamicLighting.h"

void qkBeginParticleLighting(qkParticleLightingFlags& flags, bool lightingWanted)
{
   flags.lightingWanted = lightingWanted;
   flags.lightingOn = false;
}

void qkSetupParticleLighting(const ColorF& colour, bool, qkParticleLightingFlags&)
{
   qkSetupParticleColour(colour);
}

void qkEndParticleLighting(qkParticleLightingFlags& flags)
{
   flags.lightingWanted = false;
   flags.lightingOn = false;
}
