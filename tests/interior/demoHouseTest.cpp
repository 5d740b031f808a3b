// The demo scene's house (demo/art/scene/building.dif, written by
// tools/makeDemoBuilding.cpp) as the reader gives it: rays from every side
// stop at its walls and roof and find the face they hit, rays through the
// doorway go in, and the hull search finds the walls but nothing in the
// doorway or the room.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "collision/collision.h"
#include "core/memStream.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"

namespace
{
// The house as the resource reader makes it; null without the source folder.
std::unique_ptr<InteriorResource> loadDemoHouse()
{
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source) return nullptr;
   std::ifstream in(std::string(source) + "/demo/art/scene/building.dif", std::ios::binary);
   std::vector<U8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   MemStream stream(U32(bytes.size()), bytes.empty() ? nullptr : bytes.data(), true, false);
   std::unique_ptr<InteriorResource> res(new InteriorResource);
   if (bytes.empty() || !res->read(stream) || res->detailLevels.empty()) res.reset();
   return res;
}

// The house: x -6..6, y -4..4, walls 0.3 thick standing on the floor's top
// at z 0, the roof's top at 7 and its underside at 6.7; the doorway in the
// east wall at y -1.5..1.5, z 0..4.
const F32 HouseX = 6, HouseY = 4, HouseTop = 7, Wall = 0.3f;
} // namespace

TEST(DemoHouse, RaysStopAtTheWallsAndPassTheDoorway)
{
   auto res = loadDemoHouse();
   if (!res) GTEST_SKIP() << "needs KG_TEST_SOURCE_DIR";
   const Interior& l = *res->detailLevels[0];
   struct
   {
      const char* name;
      Point3F start, end;
      bool hit;
      U32 axis; // of the hit point's checked coordinate and of the normal
      F32 at, normal;
   } cases[] = {
       {"from the west", Point3F(-20, 1, 2), Point3F(20, 1, 2), true, 0, -HouseX, -1},
       {"from the east beside the doorway", Point3F(20, -3, 2), Point3F(-20, -3, 2), true, 0, HouseX, 1},
       {"from the east over the doorway", Point3F(20, 0, 5.5f), Point3F(-20, 0, 5.5f), true, 0, HouseX, 1},
       {"from the south", Point3F(2, -20, 3), Point3F(2, 20, 3), true, 1, -HouseY, -1},
       {"from the north", Point3F(-2, 20, 3), Point3F(-2, -20, 3), true, 1, HouseY, 1},
       {"from above", Point3F(1, 1, 20), Point3F(1, 1, -20), true, 2, HouseTop, 1},
       {"from above a wall's top", Point3F(-5.9f, 0, 20), Point3F(-5.9f, 0, -20), true, 2, HouseTop, 1},
       {"from inside to the west", Point3F(0, 0, 2), Point3F(-20, 0, 2), true, 0, -HouseX + Wall, 1},
       {"from inside up", Point3F(0, 0, 2), Point3F(0, 0, 20), true, 2, HouseTop - Wall, -1},
       {"from inside down", Point3F(0, 0, 2), Point3F(0, 0, -20), true, 2, 0, 1},
       {"through the doorway", Point3F(20, 0, 2), Point3F(0, 0, 2), false, 0, 0, 0},
       {"through the doorway's corner", Point3F(20, 1.4f, 3.9f), Point3F(-5, 1.4f, 3.9f), false, 0, 0, 0},
       {"out by the doorway", Point3F(0, 0, 1), Point3F(20, 0, 1), false, 0, 0, 0},
       {"past the north wall", Point3F(-20, 4.1f, 2), Point3F(20, 4.1f, 2), false, 0, 0, 0},
       {"over the roof", Point3F(-20, 0, 7.1f), Point3F(20, 0, 7.1f), false, 0, 0, 0},
   };
   for (const auto& c : cases)
   {
      RayInfo info;
      ASSERT_EQ(l.castRay(c.start, c.end, info), c.hit) << c.name;
      if (!c.hit) continue;
      EXPECT_NEAR(info.point[c.axis], c.at, 1e-3f) << c.name;
      Point3F normal(0, 0, 0);
      normal[c.axis] = c.normal;
      EXPECT_NEAR((info.normal - normal).len(), 0.0f, 1e-4f) << c.name;
      // The face hit is a drawn surface facing the ray.
      ASSERT_LT(info.face, l.surfaces.size()) << c.name;
      const PlaneF face = l.getSurfacePlane(l.surfaces[info.face]);
      EXPECT_NEAR((Point3F(face.x, face.y, face.z) - normal).len(), 0.0f, 1e-4f) << c.name;
   }

   // A sweep from every side at three heights and five places along each
   // wall: every ray stops at the wall's outer face, but those into the
   // doorway.
   U32 rays = 0;
   for (U32 side = 0; side < 4; side++)
      for (F32 z : {0.5f, 3.0f, 6.5f})
         for (F32 along : {-0.9f, -0.5f, 0.0f, 0.5f, 0.9f})
         {
            const U32 axis = side / 2;
            const F32 sign = side % 2 ? 1.0f : -1.0f;
            const F32 wall = axis == 0 ? HouseX : HouseY;
            Point3F start(0, 0, z), end(0, 0, z);
            start[axis] = sign * 30;
            end[axis] = 0;
            start[1 - axis] = end[1 - axis] = along * (axis == 0 ? HouseY : HouseX);
            const bool doorway = side == 1 && std::fabs(start.y) < 1.5f && z < 4;
            RayInfo info;
            EXPECT_EQ(l.castRay(start, end, info), !doorway) << side << " " << z << " " << along;
            if (!doorway)
            {
               EXPECT_NEAR(info.point[axis], sign * wall, 1e-3f) << side << " " << z << " " << along;
            }
            rays++;
         }
   EXPECT_EQ(rays, 60u);
}

TEST(DemoHouse, HullsHoldTheWallsButNotTheDoorway)
{
   auto res = loadDemoHouse();
   if (!res) GTEST_SKIP() << "needs KG_TEST_SOURCE_DIR";
   Interior& l = *res->detailLevels[0];
   // A hull per brush: four walls (the east one in three), roof and floor.
   EXPECT_EQ(l.collisionHulls.size(), 8u);
   struct
   {
      const char* name;
      Box3F box;
      bool found;
   } cases[] = {
       {"across the west wall", Box3F(Point3F(-6.5f, -1, 1), Point3F(-5.5f, 1, 2)), true},
       {"across the north wall", Box3F(Point3F(-1, 3.5f, 1), Point3F(1, 4.5f, 2)), true},
       {"on the roof", Box3F(Point3F(-1, -1, 6.9f), Point3F(1, 1, 7.5f)), true},
       {"on the floor", Box3F(Point3F(-1, -1, -0.1f), Point3F(1, 1, 1)), true},
       {"in the doorway", Box3F(Point3F(5.5f, -1, 0.5f), Point3F(6.5f, 1, 3.5f)), false},
       {"in the room", Box3F(Point3F(-4, -3, 0.5f), Point3F(4, 3, 6)), false},
   };
   Vector<U16> hulls;
   for (const auto& c : cases)
      EXPECT_EQ(l.findHullsInBox(c.box, hulls), c.found) << c.name;
}
