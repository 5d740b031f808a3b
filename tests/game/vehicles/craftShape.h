#ifndef TESTS_GAME_VEHICLES_CRAFTSHAPE_H
#define TESTS_GAME_VEHICLES_CRAFTSHAPE_H

// The test hovercraft and aircraft: a body box (x +-1, y +-2, z 0.5..1.5)
// as visible and collision detail, jet nozzles "JetNozzle0".."JetNozzle3"
// and contrail nodes "contrail0".."contrail3" at the back, and the jet
// sequences "activateBack", "maintainBack", "activateBot", "maintainBot"
// (one second each, unless left out).

#include "shapeWriter.h"

namespace vehicleTest
{
inline shapeWriter::Shape craftShape(bool maintainSequences = true)
{
   using namespace shapeWriter;
   Shape s;
   s.names = {"Root",         "Body",         "Detail2",     "Collision-1", "JetNozzle0", "JetNozzle1",
              "JetNozzle2",   "JetNozzle3",   "contrail0",   "contrail1",   "contrail2",  "contrail3",
              "activateBack", "maintainBack", "activateBot", "maintainBot"};
   s.nodes = {{0, -1}, {1, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 1)};
   for (S32 i = 0; i < 8; i++)
   {
      s.nodes.push_back({4 + i, 0});
      s.defaultTranslations.push_back(Point3F(F32(i % 4) * 0.5f - 0.75f, -2.0f, 1.0f));
   }
   Mesh body = cubeMesh();
   for (Point3F& v : body.verts)
      v.set(v.x, v.y * 2.0f, v.z * 0.5f);
   s.objects = {{1, 2, 0, 1}};
   s.subShapes = {{0, 0, 0, S32(s.nodes.size()), 1, 0}};
   s.details = {{2, 0, 0, 10.0f}, {3, 0, 1, -1.0f}};
   s.meshes = {body, body};
   s.objectStates = {{1.0f, 0, 0}};
   for (S32 i = 0; i < 4; i++)
   {
      if (!maintainSequences && (i == 1 || i == 3)) continue;
      Sequence q;
      q.name = 12 + i;
      q.numKeyframes = 2;
      s.sequences.push_back(q);
   }
   s.materials = {{"craftSkin"}};
   s.radius = 2.5f;
   return s;
}
} // namespace vehicleTest

#endif
