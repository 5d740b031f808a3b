#include "shapes/tsShapeInstance.h"

void TSShapeInstance::init()
{
}

void TSShapeInstance::destroyStatics()
{
}
