/*
 * Reads the two-room building from interiorWriter back through InteriorResource::read and checks
 * the zone queries of its first detail level. The tests cover which zones a box touches, which
 * zones a camera scopes through the portal, and how the plane clipper keeps the front of a
 * winding. They also check the per-zone viewports and frustums that computeZoneViews leaves in
 * Interior::zoneViews(). Each test that needs the building loads its own copy, so ZoneViews can
 * rewrite the portal's polygons without touching the others.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/memStream.h"
#include "interior/csgPlane.h"
#include "interiorWriter.h"
#include "math/mMatrix.h"

using namespace interiorWriter;

namespace
{
// Writes twoRoomFile to bytes and reads them back from a MemStream over those bytes; a failed read
// returns null, and each caller checks that with ASSERT_TRUE.
std::unique_ptr<InteriorResource> loadZonedRooms()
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
   auto res = loadZonedRooms();
   ASSERT_TRUE(res);
   const Interior& l = *res->detailLevels[0];
   MatrixF identity(true);
   // Boxes are in level space, placed by the identity matrix. The expected return is the outside
   // flag, and zones lists the rooms touched. The box inside the wall reaches only the solid leaf,
   // so no room. The box reaching y = 10 also meets the no-zone leaf past y = 9, which adds no
   // zone and no outside flag.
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
      // Sorted, so the order in which zones are found does not matter to the check.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.zones) << c.name;
   }
   // The matrix places the box: moved 4 along y, the room 1 box sits across the portal.
   MatrixF moved(true);
   moved.setPosition(Point3F(0, 4, 0));
   Vector<U32> zones;
   // The box at y -1..2, moved 4 along y, covers 3..6, across the wall at 4..5, which gives zones
   // 1 and 2 and no outside flag.
   EXPECT_FALSE(l.getZonesInBox(Box3F(Point3F(-1, -1, 1), Point3F(1, 2, 2)), moved, zones));
   EXPECT_EQ(zones.size(), 2u);
}

TEST(InteriorZones, PortalScoping)
{
   auto res = loadZonedRooms();
   ASSERT_TRUE(res);
   const Interior& l = *res->detailLevels[0];
   // marks holds one byte per zone 0..2. Starting in zone 1, the camera must be on zone 1's side
   // of the portal plane y = 4, or on it, for zone 2 to be marked; at y = 6 it is not.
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
   // The plane z = 0 facing +z; points with z above 0 are in front.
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
   // In "half across", corners at z = 1 and z = -1 are cut where z = 0, halfway along y. That
   // leaves the two front corners and two cut points at y = 0.5. A square lying on the plane keeps
   // nothing.
   for (const auto& c : cases)
   {
      // The array is sized to CSGPlane::MaxWindingPoints because the clipper writes its result
      // back in place and a clipped winding can gain points.
      Point3F points[CSGPlane::MaxWindingPoints] = {Point3F(0, 0, c.z0), Point3F(1, 0, c.z0),
                                                    Point3F(1, 1, c.z1), Point3F(0, 1, c.z1)};
      U32 count = 4;
      CSGPlane::clipWindingToPlaneFront(plane, points, count);
      EXPECT_EQ(count, c.count) << c.name;
      for (U32 i = 0; i < count; i++)
         EXPECT_GE(points[i].z, -1e-5f) << c.name;
   }
}

namespace
{
// An 800 x 600 view from a camera at c looking along +y (up +z): frustum
// -1 .. 1 by -0.75 .. 0.75 at near distance 1.
Interior::ZoneViewSetup viewFrom(const Point3F& c)
{
   Interior::ZoneViewSetup s;
   const F64 frustum[6] = {-1, 1, -0.75, 0.75, 1, 100};
   std::copy(frustum, frustum + 6, s.frustum);
   s.viewport = RectI(0, 0, 800, 600);
   s.cameraPoint = c;
   // These rows map level space to clip space: clip x is x - cx, clip y is (z - cz) / 0.75, and w
   // is the depth y - cy. With near 1 and far 100, a = 101 / 99 and b = 200 / 99 send depth 1 to z
   // / w = -1, and depth 100 to (10100 - 200) / 99 / 100 = 1.
   const F32 a = 101.0f / 99.0f, b = 200.0f / 99.0f;
   const F32 rows[4][4] = {
       {1, 0, 0, -c.x}, {0, 0, 1 / 0.75f, -c.z / 0.75f}, {0, a, 0, -a * c.y - b}, {0, 1, 0, -c.y}};
   s.levelToClip.identity();
   for (U32 r = 0; r < 4; r++)
      for (U32 k = 0; k < 4; k++)
         s.levelToClip(r, k) = rows[r][k];
   return s;
}

// Replaces the wall portal's polygons by rectangles in the plane y = 4,
// each spanning x0 .. x1 and z -10 .. 10.
void setPortalPolygons(Interior& l, std::initializer_list<std::pair<F32, F32>> spans)
{
   // The old runs, windings and points stay where they are. The portal is pointed at new runs
   // appended at the end, so each call makes the arrays longer.
   l.portals[0].windingRunStart = l.windingRuns.size();
   l.portals[0].windingRunCount = U16(spans.size());
   for (const auto& span : spans)
   {
      const U32 first = l.points.size(), start = l.windings.size();
      // At these distances, z -10..10 covers the whole view height, so only x limits each
      // rectangle.
      for (const Point3F& p : {Point3F(span.first, 4, -10), Point3F(span.second, 4, -10),
                               Point3F(span.second, 4, 10), Point3F(span.first, 4, 10)})
         l.points.push_back(Interior::PaddedPoint{p, 0.0f});
      for (U32 i = 0; i < 4; i++)
         l.windings.push_back(first + i);
      l.windingRuns.push_back(Interior::WindingRun{start, 4});
   }
}
} // namespace

// Per-zone views: portals narrow the view to the pixels they cover, rounded
// outward; a portal seen from behind or clipped away is not crossed.
TEST(InteriorZones, ZoneViews)
{
   auto res = loadZonedRooms();
   ASSERT_TRUE(res);
   Interior& l = *res->detailLevels[0];
   const RectI none(0, 0, 0, 0), full(0, 0, 800, 600);
   // In "the right half", the camera at y = 2 is 2 from the portal. x 0.0101 maps to x / w =
   // 0.00505, pixel (1 + 0.00505) * 400 = 402.02, rounded outward to 402. x 3 is past the right
   // edge, so the view ends at 800, width 398. The span -1..-0.5 maps to pixels 200..300, and its
   // union with 402..800 gives 200 with width 600.
   struct
   {
      const char* name;
      std::initializer_list<std::pair<F32, F32>> spans;
      Point3F camera;
      S32 startZone;
      RectI zone1, zone2; // width 0: not visible
   } cases[] = {
       {"from outside the building", {{0.0101f, 3}}, Point3F(0, 2, 1.5f), -1, full, full},
       {"the right half", {{0.0101f, 3}}, Point3F(0, 2, 1.5f), 1, full, RectI(402, 0, 398, 600)},
       {"two polygons unite",
        {{-1, -0.5f}, {0.0101f, 3}},
        Point3F(0, 2, 1.5f),
        1,
        full,
        RectI(200, 0, 600, 600)},
       {"seen from behind", {{0.0101f, 3}}, Point3F(0, 2, 1.5f), 2, none, full},
       {"outside the frustum", {{5, 6}}, Point3F(0, 2, 1.5f), 1, full, none},
       {"camera on the portal plane", {{0.0101f, 3}}, Point3F(0, 4, 1.5f), 1, full, full},
   };
   for (const auto& c : cases)
   {
      setPortalPolygons(l, c.spans);
      l.computeZoneViews(viewFrom(c.camera), c.startZone);
      const Vector<Interior::ZoneView>& views = Interior::zoneViews();
      ASSERT_GE(views.size(), 3u) << c.name;
      // Zone 0 is visible, with the full view, only when the camera starts outside.
      const RectI* want[3] = {c.startZone < 0 ? &full : &none, &c.zone1, &c.zone2};
      for (U32 z = 0; z < 3; z++)
      {
         EXPECT_EQ(views[z].visible, want[z]->extent.x > 0 ? 1 : 0) << c.name << " zone " << z;
         if (!views[z].visible) continue;
         EXPECT_EQ(views[z].viewport.point.x, want[z]->point.x) << c.name << " zone " << z;
         EXPECT_EQ(views[z].viewport.point.y, want[z]->point.y) << c.name << " zone " << z;
         EXPECT_EQ(views[z].viewport.extent.x, want[z]->extent.x) << c.name << " zone " << z;
         EXPECT_EQ(views[z].viewport.extent.y, want[z]->extent.y) << c.name << " zone " << z;
         // The frustum covers the rounded viewport.
         EXPECT_NEAR(views[z].frustum[0], -1.0 + want[z]->point.x / 400.0, 1e-6) << c.name;
         EXPECT_NEAR(views[z].frustum[1], -1.0 + (want[z]->point.x + want[z]->extent.x) / 400.0, 1e-6)
             << c.name;
      }
   }
}
