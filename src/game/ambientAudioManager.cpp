// Seam: the world objects subsystem fills this in; until then the camera
// counts as outside with no interior sound, which needs no change per step.

#include "game/ambientAudioManager.h"

AmbientAudioManager gAmbientAudioManager;

void AmbientAudioManager::update() {}
