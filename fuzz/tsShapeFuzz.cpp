// Loads arbitrary bytes as a ".dts" shape, with and without the reading
// preferences that change the assembly (triangle conversion, skipped
// details). Seeds: fuzz/tsShapeSeeds.cpp.

#include <cstring>
#include <memory>

#include "console/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "math/mMatrix.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"
#include "shapes/tsSortedMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   // There is no separate initialisation hook, so the first input sets up the string table and
   // console, and later inputs reuse them.
   static bool initialised = false;
   if (!initialised)
   {
      StringTable::create();
      Con::init();
      initialised = true;
   }
   // At least one byte is allocated, so an empty input still gives the stream a real buffer; all
   // three modes read this same copy.
   std::unique_ptr<U8[]> bytes(new U8[size ? size : 1]);
   if (size) std::memcpy(bytes.get(), data, size);
   // Mode 0 reads with the defaults, mode 1 converts to triangles, and mode 2 skips one detail
   // level.
   for (S32 mode = 0; mode < 3; mode++)
   {
      TSMesh::smUseTriangles = mode == 1;
      TSShape::smNumSkipLoadDetails = mode == 2 ? 1 : 0;
      MemStream stream(U32(size), bytes.get(), true, false);
      std::unique_ptr<ResourceInstance> shape(constructTSShape(stream));
      if (!shape) continue;
      // What a loaded shape offers must stay within its arrays.
      TSShape* s = static_cast<TSShape*>(shape.get());
      for (S32 i = 0; i < s->numMeshes; i++)
      {
         TSMesh* mesh = s->meshes[i];
         if (!mesh) continue;
         mesh->getNumPolys();
         Box3F box;
         mesh->computeBounds(MatrixF(true), box, -1);
         if (mesh->getMeshType() == TSMesh::StandardMeshType)
            mesh->castRay(0, Point3F(-10, 0, 0), Point3F(10, 0, 0), nullptr);
         if (mesh->getMeshType() == TSMesh::SortedMeshType)
         {
            Vector<S32> order;
            static_cast<TSSortedMesh*>(mesh)->getClusterOrder(0, Point3F(1, 2, 3), order);
         }
      }
      for (S32 d = 0; d < s->numDetails; d++)
      {
         Box3F box;
         s->computeDetailBounds(d, box);
      }
   }
   // Both preferences are static, so they go back to their defaults before the next input.
   TSMesh::smUseTriangles = false;
   TSShape::smNumSkipLoadDetails = 0;
   return 0;
}
