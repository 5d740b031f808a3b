#ifndef TESTS_GAME_VEHICLES_CARSHAPE_H
#define TESTS_GAME_VEHICLES_CARSHAPE_H

// The test car: a body box (x +-1, y +-2, z 0.5..1.5) as visible and
// collision detail, hubs "hub0".."hub3" at z 0.5 with spring sequences of
// 0.5 travel ("spring3" has none, and "hub3" lies off its mirror image), and
// "steering" and "brakelight" sequences.

#include "shapeWriter.h"

namespace vehicleTest
{
enum Names
{
   NRoot,
   NBody,
   NDetail,
   NCollision,
   NHub0,
   NSpring0 = NHub0 + 4,
   NSteering = NSpring0 + 4,
   NBrakeLight,
};

inline shapeWriter::Shape carShape()
{
   using namespace shapeWriter;
   Shape s;
   s.names = {"Root", "Body",    "Detail2", "Collision-1", "hub0",    "hub1",     "hub2",
              "hub3", "spring0", "spring1", "spring2",     "spring3", "steering", "brakelight"};
   s.nodes = {{NRoot, -1}, {NBody, 0}, {NHub0, 0}, {NHub0 + 1, 0}, {NHub0 + 2, 0}, {NHub0 + 3, 0}};
   const Point3F hubs[4] = {Point3F(1, 1.5f, 0.5f), Point3F(-1, 1.5f, 0.5f), Point3F(1, -1.5f, 0.5f),
                            Point3F(-0.7f, -1.7f, 0.5f)};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 1), hubs[0], hubs[1], hubs[2], hubs[3]};
   Mesh body = cubeMesh();
   for (Point3F& v : body.verts)
      v.set(v.x, v.y * 2.0f, v.z * 0.5f);
   s.objects = {{NBody, 2, 0, 1}};
   s.subShapes = {{0, 0, 0, 6, 1, 0}};
   s.details = {{NDetail, 0, 0, 10.0f}, {NCollision, 0, 1, -1.0f}};
   s.meshes = {body, body};
   s.objectStates = {{1.0f, 0, 0}};
   for (S32 i = 0; i < 4; i++)
   {
      Sequence spring;
      spring.name = NSpring0 + i;
      spring.numKeyframes = 2;
      spring.sets[TransSet][0] = 1u << (2 + i);
      spring.baseTranslation = 2 * i;
      s.sequences.push_back(spring);
      s.nodeTranslations.push_back(hubs[i]);
      // The last spring has no travel.
      s.nodeTranslations.push_back(i == 3 ? hubs[i] : hubs[i] - Point3F(0, 0, 0.5f));
   }
   for (S32 name : {S32(NSteering), S32(NBrakeLight)})
   {
      Sequence q;
      q.name = name;
      q.numKeyframes = 2;
      s.sequences.push_back(q);
   }
   s.materials = {{"carSkin"}};
   s.radius = 2.5f;
   return s;
}
} // namespace vehicleTest

#endif
