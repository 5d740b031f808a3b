/*
 * Registers CollisionTestBox as a console class for the collision tests.
 */
#include "collisionTestBox.h"

ImplementConsoleClass(CollisionTestBox);
