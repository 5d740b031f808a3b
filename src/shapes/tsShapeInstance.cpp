#include "shapes/tsShapeInstance.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"

void TSShapeInstance::init()
{
   Con::addVariable("$pref::TS::skipLoadDLs", TypeS32, &TSShape::smNumSkipLoadDetails);
   Con::addVariable("$pref::TS::UseTriangles", TypeBool, &TSMesh::smUseTriangles);
}

void TSShapeInstance::destroyStatics() {}
