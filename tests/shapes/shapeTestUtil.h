#ifndef TESTS_SHAPES_SHAPETESTUTIL_H
#define TESTS_SHAPES_SHAPETESTUTIL_H

// Loading writer-made shapes from memory and catching the console lines the
// reader prints.

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/memStream.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"
#include "shapeWriter.h"

namespace shapeTest
{
inline std::vector<std::string>& lines()
{
   static std::vector<std::string> sLines;
   return sLines;
}

inline void capture(S32, const char* text)
{
   lines().push_back(text);
}

// Reads bytes as a ".dts" stream; null when the reader refuses them.
inline std::unique_ptr<TSShape> load(std::vector<U8> bytes)
{
   lines().clear();
   Con::addConsumer(capture);
   MemStream stream(U32(bytes.size()), bytes.empty() ? nullptr : bytes.data(), true, false);
   std::unique_ptr<TSShape> shape(static_cast<TSShape*>(constructTSShape(stream)));
   Con::removeConsumer(capture);
   return shape;
}

// Sets the two reading preferences for one scope.
struct Prefs
{
   S32 oldSkip = TSShape::smNumSkipLoadDetails;
   bool oldTriangles = TSMesh::smUseTriangles;
   Prefs(S32 skip, bool triangles)
   {
      TSShape::smNumSkipLoadDetails = skip;
      TSMesh::smUseTriangles = triangles;
   }
   ~Prefs()
   {
      TSShape::smNumSkipLoadDetails = oldSkip;
      TSMesh::smUseTriangles = oldTriangles;
   }
};
} // namespace shapeTest

#endif
