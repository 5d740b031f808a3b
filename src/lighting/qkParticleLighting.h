#ifndef LIGHTING_QKPARTICLELIGHTING_H
#define LIGHTING_QKPARTICLELIGHTING_H

// The lighting pack's steps around an emitter's particles. This build has no
// lit particle path: begin and end only record the emitter's flags and every
// particle takes its own colour.

#include "core/color.h"

// Kept by each emitter while it draws.
struct qkParticleLightingFlags
{
   bool lightingWanted = false; // some particle of the emitter asked for scene light
   bool lightingOn = false;     // fixed-function lighting is on for the current particle
};

void qkBeginParticleLighting(qkParticleLightingFlags& flags, bool lightingWanted);
// The particle's colour as the current colour.
void qkSetupParticleLighting(const ColorF& colour, bool allowLighting, qkParticleLightingFlags& flags);
void qkEndParticleLighting(qkParticleLightingFlags& flags);

#endif
