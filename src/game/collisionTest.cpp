// Seam: the world objects subsystem fills this in; until then every test is
// off, so there is nothing to collect or draw.

#include "game/collisionTest.h"

void collisionTest(const MatrixF&) {}

void renderCollisionTest() {}
