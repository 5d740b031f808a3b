#ifndef SHAPES_TSDECALMESH_H
#define SHAPES_TSDECALMESH_H

// A texture-projected decal on another mesh: primitives, indices and one
// texture-generation plane pair per run of primitives. Its storage is part
// of the shape block.

#include "math/mPoint.h"
#include "shapes/tsMesh.h"

class TSDecalMesh : public TSMesh
{
public:
   TSBlockArray<S32> startPrimitive;
   TSBlockArray<Point4F> texgenS;
   TSBlockArray<Point4F> texgenT;
   S32 materialIndex = 0;
   // The mesh this decal lies on, set per slot when an instance is built;
   // not owned (the shape owns every mesh).
   TSMesh* targetMesh = nullptr;

   TSDecalMesh() { meshType = DecalMeshType; }

   bool assemble(bool skip) override;
};

#endif
