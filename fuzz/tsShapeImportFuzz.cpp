// Imports arbitrary bytes as a sequence file into a writer-made shape, then
// plays every sequence the shape ends with. A refused file must leave the
// shape's counts as they were. Seeds: fuzz/tsShapeSeeds.cpp.

#include <cstdlib>
#include <memory>
#include <vector>

#include "console/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "shapeWriter.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

using namespace shapeWriter;

namespace
{
// Nodes Root, Arm, Hand and a second "Arm"; two objects; scales of every
// kind, a trigger and a ground frame, so every base of a file has a list.
std::vector<U8> baseFile()
{
   Shape s = cubeShape();
   s.names = {"Root", "Arm", "Detail10", "Detail5", "Collision-1", "Spin", "Hand"};
   s.nodes = {{0, -1}, {1, 0}, {6, 1}, {1, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 2), Point3F(1, 0, 0), Point3F(0, 1, 0)};
   s.subShapes = {{0, 0, 0, 4, 1, 0}};
   s.uniformScales = {1.0f};
   s.alignedScales = {Point3F(1, 1, 1)};
   s.arbitraryFactors = {Point3F(1, 1, 1)};
   s.arbitraryRotations = {Quat()};
   s.objectStates = {{1.0f, 0, 0}, {0.5f, 0, 0}, {1.0f, 0, 0}};
   return write(s, 24);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   static bool initialised = false;
   static std::vector<U8> base;
   if (!initialised)
   {
      StringTable::create();
      Con::init();
      base = baseFile();
      initialised = true;
   }
   MemStream baseStream(U32(base.size()), base.data(), true, false);
   std::unique_ptr<TSShape> shape(static_cast<TSShape*>(constructTSShape(baseStream)));
   if (!shape) abort();
   const U32 sequences = shape->sequences.size(), names = shape->names.size();
   const U32 rotations = shape->nodeRotations.size(), triggers = shape->triggers.size();

   std::vector<U8> bytes(data, data + size);
   MemStream stream(U32(bytes.size()), bytes.empty() ? nullptr : bytes.data(), true, false);
   if (!shape->importSequences(stream))
   {
      if (shape->sequences.size() != sequences || shape->names.size() != names ||
          shape->nodeRotations.size() != rotations || shape->triggers.size() != triggers)
         abort();
      return 0;
   }
   TSShapeInstance inst(shape.get(), false);
   TSThread* thread = inst.addThread();
   for (U32 i = 0; i < shape->sequences.size(); i++)
      for (F32 pos : {0.0f, 0.4f, 1.0f})
      {
         inst.setSequence(thread, S32(i), pos);
         inst.animate();
      }
   return 0;
}
