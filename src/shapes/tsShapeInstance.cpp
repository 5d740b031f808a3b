// Seam: the 3-space shapes subsystem fills this in; until then it does nothing.

#include "shapes/tsShapeInstance.h"

void TSShapeInstance::init()
{
}

void TSShapeInstance::destroyStatics()
{
}
