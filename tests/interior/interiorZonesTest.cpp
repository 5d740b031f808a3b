#include <gtest/gtest.h>

#include <algorithm>

#include "core/memStream.h"
#include "interior/csgPlane.h"
#include "interiorWriter.h"
#include "math/mMatrix.h"

using namespace interiorWriter;

namespace
{
std::unique_ptr<InteriorResource> loadRooms()
{
   std::vector<U8> bytes = write(twoRoomFile());
   MemStream stream(U32(bytes.size()), bytes.data(), true, false);
   std::unique_ptr<InteriorResource> res(new InteriorResource);
   if (!res->read(stream)) res.reset();
   return res;
}
} // namespace

TEST(InteriorZones, ZonesInABox)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   const Interior& l = *res->detailLevels[0];
   MatrixF identity(true);
   struct
   {
      const char* name;
      Box3F box;
      std::vector<U32> zones;
      bool outside;
   } cases[] = {
       {"across the inner portal", Box3F(Point3F(-1, 3, 1), Point3F(1, 6, 2)), {1, 2}, false},
       {"across the opening to zone 0", Box3F(Point3F(-1, -1, 1), Point3F(1, 1, 2)), {1}, true},
       {"in the wall", Box3F(Point3F(-1, 4.2f, 1), Point3F(1, 4.8f, 2)), {}, true},
       {"in room 2 up to the no-zone leaf", Box3F(Point3F(-1, 8, 1), Point3F(1, 10, 2)), {2}, false},
   };
   for (const auto& c : cases)
   {
      Vector<U32> zones;
      EXPECT_EQ(l.getZonesInBox(c.box, identity, zones), c.outside) << c.name;
      std::vector<U32> got(zones.begin(), zones.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.zones) << c.name;
   }
   // The matrix places the box: moved 4 along y, the room 1 box sits across the portal.
   MatrixF moved(true);
   moved.setPosition(Point3F(0, 4, 0));
   Vector<U32> zones;
   EXPECT_FALSE(l.getZonesInBox(Box3F(Point3F(-1, -1, 1), Point3F(1, 2, 2)), moved, zones));
   EXPECT_EQ(zones.size(), 2u);
}

TEST(InteriorZones, PortalScoping)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   const Interior& l = *res->detailLevels[0];
   struct
   {
      const char* name;
      S32 zone;
      Point3F camera;
      std::vector<U8> marks;
      bool outside;
   } cases[] = {
       {"outside the building", -1, Point3F(0, -5, 1), {1, 1, 1}, true},
       {"in room 1, on its side of the portal", 1, Point3F(0, 2, 1), {0, 1, 1}, false},
       {"zone 1 but past the portal", 1, Point3F(0, 6, 1), {0, 1, 0}, false},
       {"on the portal plane", 1, Point3F(0, 4, 1), {0, 1, 1}, false},
       {"in room 2 looking back", 2, Point3F(0, 7, 1), {0, 1, 1}, false},
   };
   for (const auto& c : cases)
   {
      Vector<U8> marks;
      EXPECT_EQ(l.scopeZones(c.zone, c.camera, marks), c.outside) << c.name;
      EXPECT_EQ(std::vector<U8>(marks.begin(), marks.end()), c.marks) << c.name;
   }
}

TEST(InteriorZones, ClipperKeepsTheFront)
{
   const PlaneF plane(0, 0, 1, 0);
   struct
   {
      const char* name;
      F32 z0, z1; // heights of the square's two far corners
      U32 count;
   } cases[] = {
       {"in front", 1, 1, 4},
       {"on the plane", 0, 0, 0},
       {"behind", -1, -1, 0},
       {"half across", 1, -1, 4},
   };
   for (const auto& c : cases)
   {
      Point3F points[CSGPlane::MaxWindingPoints] = {Point3F(0, 0, c.z0), Point3F(1, 0, c.z0),
                                                    Point3F(1, 1, c.z1), Point3F(0, 1, c.z1)};
      U32 count = 4;
      CSGPlane::clipWindingToPlaneFront(plane, points, count);
      EXPECT_EQ(count, c.count) << c.name;
      for (U32 i = 0; i < count; i++)
         EXPECT_GE(points[i].z, -1e-5f) << c.name;
   }
}
