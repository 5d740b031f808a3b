// Loads arbitrary bytes as a ".dts" shape of the older stream layout: the
// first byte picks version 15 to 18 and the exporter version's low bit, the
// rest is the file after its version word. Also with the reading
// preferences that change the assembly. Seeds: fuzz/tsShapeSeeds.cpp.

#include <cstring>
#include <memory>
#include <vector>

#include "console/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "fuzzUse.h"
#include "math/mMatrix.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   static bool initialised = false;
   if (!initialised)
   {
      StringTable::create();
      Con::init();
      initialised = true;
   }
   if (size < 1) return 0;
   // Exporter 115 or 116: below 116 translucent materials gain a border flag.
   const U32 word = (U32(115 + ((data[0] >> 2) & 1)) << 16) | U32(15 + (data[0] & 3));
   std::vector<U8> bytes(size + 3);
   std::memcpy(bytes.data(), &word, 4);
   std::memcpy(bytes.data() + 4, data + 1, size - 1);
   for (S32 mode = 0; mode < 3; mode++)
   {
      TSMesh::smUseTriangles = mode == 1;
      TSShape::smNumSkipLoadDetails = mode == 2 ? 1 : 0;
      MemStream stream(U32(bytes.size()), bytes.data(), true, false);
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
         fuzzUseBytes(&box, sizeof(box));
      }
      for (S32 o = 0; o < s->numObjects; o++)
         fuzzUseBytes(&s->objects[o], sizeof(s->objects[o]));
      fuzzUseBytes(s->objectStates, sizeof(*s->objectStates) * size_t(s->numObjectStates));
      for (S32 d = 0; d < s->numDetails; d++)
      {
         Box3F box;
         s->computeDetailBounds(d, box);
      }
   }
   TSMesh::smUseTriangles = false;
   TSShape::smNumSkipLoadDetails = 0;
   return 0;
}
